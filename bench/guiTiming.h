// SPDX-License-Identifier: GPL-3.0-or-later
// What the flood benchmarks of the window measure besides the frames: how long the GUI
// thread spends in one event, and the process's resident memory.
#pragma once

#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace zdbench
{

// Times every outermost event dispatch of the GUI thread.
class TimingApp final : public QApplication
{
public:
    using QApplication::QApplication;
    // Only the outermost dispatch is timed; events sent while a handler runs pass straight
    // through, and their time counts toward the outer event. The type and class are read before
    // dispatching.
    bool notify(QObject *receiver, QEvent *event) override
    {
        // The post-increment runs on both paths, and each path decrements once after its call.
        if (m_depth++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        const int type = event->type();
        const char *cls = receiver->metaObject()->className();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        const bool r = QApplication::notify(receiver, event);
        --m_depth;
        // Wall time picks the event recorded by type and class; the CPU maximum is kept on its
        // own, so it may belong to a different event.
        if (measuring) {
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (ms > longestMs) {
                longestMs = ms;
                longestType = type;
                longestClass = cls;
            }
            longestCpuMs = std::max(longestCpuMs, threadCpuMs() - cpuStart);
        }
        return r;
    }
    // CPU time of the calling thread alone, in milliseconds.
    static double threadCpuMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    }
    // Set by the caller; while false, dispatch is timed but nothing is recorded.
    bool measuring = false;
    double longestMs = 0;
    double longestCpuMs = 0;
    int longestType = 0;
    const char *longestClass = "";

private:
    int m_depth = 0;
};

// Resident pages are the second field of statm; times the page size, divided by 1048576 to give
// MiB. If the file cannot be read, the result is 0.
inline double residentMB()
{
    long pages = 0;
    long resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Runs a local event loop for ms milliseconds, so events keep being dispatched, and timed through
// notify, while the caller waits.
inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace zdbench
