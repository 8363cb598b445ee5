// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Modbus servers for the tests, on 127.0.0.1 or a pseudo-terminal: one built on libmodbus
// (counts requests by function code and can hold them at a gate) and one built on
// pymodbus, an implementation independent of the library the port uses.

#include <fcntl.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawn so that the Python child inherits this process's environment.
extern char **environ;

namespace modbustest
{

// Coil and Discrete hold bits. Input and Holding hold 16-bit registers.
enum class Area { Coil, Discrete, Input, Holding };

// What the port's tests need of a server: contents to set and writes to see.
class Server
{
public:
    virtual ~Server() = default;
    virtual int port() const = 0;
    virtual void set(Area area, int address, std::vector<int> values) = 0;
    // A register or coil as the clients left it.
    virtual int get(Area area, int address) = 0;
};

// A libmodbus server on 127.0.0.1 (TCP) or on a pseudo-terminal's master (RTU).
class LibServer final : public Server
{
public:
    // Passed to modbus_mapping_new as the entry count of each of the four tables.
    static constexpr int Size = 2000; // addresses per area; beyond answers exception 2

    // TCP on the port, 0 for a free one.
    explicit LibServer(int port = 0) { startTcp(port); }
    // RTU on an open descriptor (a pseudo-terminal's master); not owned.
    struct Rtu {};
    // No modbus_connect is made here. modbus_set_socket points the context at the given
    // descriptor, so the device path is never opened. The server answers as unit 1 at 19200 baud,
    // 8E1.
    LibServer(Rtu, int fd)
    {
        m_ctx = modbus_new_rtu("/dev/null", 19200, 'E', 8, 1);
        modbus_set_slave(m_ctx, 1);
        modbus_set_socket(m_ctx, fd);
        m_rtuFd = fd;
        begin();
    }
    ~LibServer() override { stop(); }
    LibServer(const LibServer &) = delete;
    LibServer &operator=(const LibServer &) = delete;

    int port() const override { return m_port; }

    // Writes consecutive addresses from address onward. It holds m_lock, which answer() also holds
    // while replying, so no reply sees a half-done write. Bits are stored as 0 or 1, and registers
    // keep the low 16 bits (70000 becomes 4464). The tables are indexed directly, so address plus
    // count must stay within Size.
    void set(Area area, int address, std::vector<int> values) override
    {
        std::lock_guard lock(m_lock);
        for (size_t i = 0; i < values.size(); ++i) {
            const int a = address + static_cast<int>(i);
            switch (area) {
            case Area::Coil: m_map->tab_bits[a] = values[i] != 0; break;
            case Area::Discrete: m_map->tab_input_bits[a] = values[i] != 0; break;
            case Area::Input: m_map->tab_input_registers[a] = static_cast<uint16_t>(values[i]); break;
            case Area::Holding: m_map->tab_registers[a] = static_cast<uint16_t>(values[i]); break;
            }
        }
    }
    // Holding falls out of the switch to the final return.
    int get(Area area, int address) override
    {
        std::lock_guard lock(m_lock);
        switch (area) {
        case Area::Coil: return m_map->tab_bits[address];
        case Area::Discrete: return m_map->tab_input_bits[address];
        case Area::Input: return m_map->tab_input_registers[address];
        case Area::Holding: break;
        }
        return m_map->tab_registers[address];
    }

    // Requests answered so far, by function code.
    int requests(int function)
    {
        std::lock_guard lock(m_lock);
        // Masking with 0x7F keeps the index within the 128 counters.
        return m_requests[static_cast<size_t>(function & 0x7F)];
    }
    int allRequests()
    {
        std::lock_guard lock(m_lock);
        int n = 0;
        for (int c : m_requests) n += c;
        return n;
    }
    // While closed, requests wait before they are answered; waiting() tells how many.
    void closeGate()
    {
        std::lock_guard lock(m_gateLock);
        m_gateOpen = false;
    }
    void openGate()
    {
        {
            std::lock_guard lock(m_gateLock);
            m_gateOpen = true;
        }
        m_gate.notify_all();
    }
    int waiting() const { return m_waiting.load(); }

    // Ends the server: listening socket and every client connection close.
    void stop()
    {
        // Returns at once if no thread is running, which makes a second call harmless. The gate is
        // opened and m_stop is set so that a request parked in answer() wakes up. The pipe byte
        // then breaks poll, and only after the join are the sockets and the context freed, since
        // the loop no longer uses them.
        if (!m_thread.joinable()) return;
        openGate();
        m_stop = true;
        const char c = 0;
        (void)!::write(m_wake[1], &c, 1);
        m_thread.join();
        for (int fd : m_clients) ::close(fd);
        m_clients.clear();
        if (m_listen >= 0) ::close(m_listen);
        m_listen = -1;
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        // The RTU descriptor is borrowed, so it is detached from the context before the context is
        // freed.
        if (m_rtuFd >= 0) modbus_set_socket(m_ctx, -1);
        modbus_free(m_ctx);
        modbus_mapping_free(m_map);
        m_ctx = nullptr;
        m_map = nullptr;
    }
    // A new server on the same port (after stop), with empty contents.
    void restart()
    {
        // Binds the same m_port again with a fresh, zeroed mapping. m_requests is not cleared, so
        // the request counts carry over.
        stop();
        startTcp(m_port);
    }

private:
    void startTcp(int port)
    {
        // With port 0, the kernel picks a free port. getsockname reads it back so that port() and
        // restart() know it. The listen backlog is 8.
        m_ctx = modbus_new_tcp("127.0.0.1", port);
        m_listen = modbus_tcp_listen(m_ctx, 8);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        begin();
    }
    void begin()
    {
        // Both constructors call this last, after m_ctx and the sockets are set. It allocates the
        // tables, clears m_stop, creates the wake pipe and starts the serving thread.
        m_map = modbus_mapping_new(Size, Size, Size, Size);
        m_stop = false;
        if (::pipe2(m_wake, O_CLOEXEC) != 0) std::abort();
        m_thread = std::thread([this] { loop(); });
    }
    void loop()
    {
        // Sized for the longer of the RTU and TCP frames, so one buffer fits either mode.
        std::vector<uint8_t> query(MODBUS_RTU_MAX_ADU_LENGTH + MODBUS_TCP_MAX_ADU_LENGTH);
        while (!m_stop) {
            // The poll set is rebuilt each round because m_clients changes. Index 0 is always the
            // wake pipe. The one-second timeout only loops back to check m_stop again.
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}};
            if (m_listen >= 0) fds.push_back({m_listen, POLLIN, 0});
            if (m_rtuFd >= 0) fds.push_back({m_rtuFd, POLLIN, 0});
            for (int fd : m_clients) fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
            if (fds[0].revents) break;
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                // A new connection is only stored here and is polled from the next round on.
                if (fds[i].fd == m_listen) {
                    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                    if (fd >= 0) m_clients.push_back(fd);
                    continue;
                }
                // The single context is pointed at whichever socket is readable, so modbus_receive
                // and the modbus_reply in answer() both use that socket.
                modbus_set_socket(m_ctx, fds[i].fd);
                const int rc = modbus_receive(m_ctx, query.data());
                if (rc > 0) {
                    // On a TCP client, a negative result closes that connection and drops it from
                    // m_clients. On the RTU descriptor, the input is flushed and the descriptor is
                    // kept.
                    answer(query.data(), rc);
                } else if (rc < 0 && fds[i].fd != m_rtuFd) {
                    ::close(fds[i].fd);
                    m_clients.erase(std::find(m_clients.begin(), m_clients.end(), fds[i].fd));
                } else if (rc < 0) {
                    modbus_flush(m_ctx);
                }
            }
        }
    }
    void answer(const uint8_t *query, int length)
    {
        {
            // m_waiting counts a request only while it is held at the gate. The wait also ends on
            // m_stop, so stop() is never stuck behind a closed gate.
            std::unique_lock gate(m_gateLock);
            ++m_waiting;
            m_gate.wait(gate, [this] { return m_gateOpen || m_stop; });
            --m_waiting;
        }
        // The function code is the first byte after the header, whose length differs between TCP
        // and RTU. It is counted and answered under m_lock, so the contents cannot change halfway
        // through a reply.
        const int function = query[modbus_get_header_length(m_ctx)];
        std::lock_guard lock(m_lock);
        ++m_requests[static_cast<size_t>(function & 0x7F)];
        modbus_reply(m_ctx, query, length, m_map);
    }

    modbus_t *m_ctx = nullptr;
    modbus_mapping_t *m_map = nullptr;
    // m_listen is -1 in RTU mode and m_rtuFd is -1 in TCP mode, and loop() uses these values to
    // tell the two modes apart.
    int m_listen = -1, m_port = 0, m_rtuFd = -1;
    int m_wake[2] = {-1, -1};
    std::vector<int> m_clients;
    std::thread m_thread;
    // Atomic because stop() writes it while the serving thread reads it.
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::array<int, 128> m_requests{};
    std::mutex m_gateLock;
    std::condition_variable m_gate;
    // Guarded by m_gateLock and read in the wait predicate of answer().
    bool m_gateOpen = true;
    std::atomic<int> m_waiting{0};
};

// The pymodbus server of tests/support/modbus_server.py, run by the system's Python.
class PyServer final : public Server
{
public:
    static bool Available()
    {
        // Runs the system's python3 to import pymodbus, and an exit status of 0 means it can be
        // used.
        return std::system("/usr/bin/python3 -c 'import pymodbus' >/dev/null 2>&1") == 0;
    }

    explicit PyServer(const std::string &script)
    {
        // The script gets the port as its argument. Its stdin is in[0], its stdout is out[1], and
        // stderr goes to /dev/null. Every pipe end is close-on-exec, so only the dup2 copies reach
        // the child.
        m_port = freePort();
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string portText = std::to_string(m_port);
        char *argv[] = {const_cast<char *>("/usr/bin/python3"), const_cast<char *>(script.c_str()),
                        const_cast<char *>(portText.c_str()), nullptr};
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = ::fdopen(out[0], "r");
        m_reader = std::thread([this] { read(); });
    }
    ~PyServer() override
    {
        // The child is killed and reaped first, so its stdout closes and fgets in read() returns.
        // Only then can the join finish and m_out be closed.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_in);
        m_reader.join();
        std::fclose(m_out);
    }
    PyServer(const PyServer &) = delete;
    PyServer &operator=(const PyServer &) = delete;

    int port() const override { return m_port; }
    // True once the server takes connections.
    bool listening() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = loopback(m_port);
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }

    void set(Area area, int address, std::vector<int> values) override
    {
        // For example, set(Area::Holding, 3, {1, 2}) sends "set hr 3 1 2". m_lock is held across
        // the write, so an "ok" cannot arrive before the wait starts. The call waits up to 20
        // seconds for one more "ok" than before.
        std::string line = std::string("set ") + name(area) + " " + std::to_string(address);
        for (int v : values) line += " " + std::to_string(v);
        line += "\n";
        std::unique_lock lock(m_lock);
        const size_t answers = m_oks;
        (void)!::write(m_in, line.data(), line.size());
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_oks > answers; });
    }
    // Always returns -1. Writes by clients show up in writes().
    int get(Area, int) override { return -1; } // what was written shows in writes()

    // The "write ..." lines printed so far.
    std::vector<std::string> writes()
    {
        std::lock_guard lock(m_lock);
        return m_writes;
    }

    static sockaddr_in loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

private:
    static const char *name(Area area)
    {
        switch (area) {
        case Area::Coil: return "co";
        case Area::Discrete: return "di";
        case Area::Input: return "ir";
        case Area::Holding: break;
        }
        return "hr";
    }
    static int freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(0);
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        ::close(fd);
        return ntohs(a.sin_port);
    }
    void read()
    {
        char line[4096];
        // Each stdout line loses its trailing CR and LF. "ok" counts as an acknowledgement, lines
        // starting with "write " are kept, and other lines are dropped. Every line wakes any
        // waiter.
        while (std::fgets(line, sizeof line, m_out)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            std::lock_guard lock(m_lock);
            if (text == "ok")
                ++m_oks;
            else if (text.rfind("write ", 0) == 0)
                m_writes.push_back(text);
            m_changed.notify_all();
        }
    }

    int m_port = 0;
    pid_t m_pid = -1;
    int m_in = -1;
    FILE *m_out = nullptr;
    std::thread m_reader;
    std::mutex m_lock;
    std::condition_variable m_changed;
    size_t m_oks = 0;
    std::vector<std::string> m_writes;
};

} // namespace modbustest
