// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the URL port tests. One thread serves
// all connections with poll(); every request is recorded and answered by the
// handler, which may also hold the answer back (a server that does not answer).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace porttest
{

// Filled by tryServe: Path is the text between the first and second space of the request line, and
// Body is exactly Content-Length bytes.
struct HttpRequest {
    std::string Method;
    std::string Path;
    std::map<std::string, std::string> Headers; // names in lower case
    std::string Body;
};

// Status goes into the status line unchanged. A held answer is stored on its connection and sent
// only after Release().
struct HttpAnswer {
    std::string Body;
    bool Hold = false; // keep the connection open without answering until Release()
    int Status = 200;
};

class TestHttpServer
{
public:
    using Handler = std::function<HttpAnswer(const HttpRequest &)>;

    // Binding to port 0 on the loopback lets the kernel pick a free port, which getsockname reads
    // back for url(). The thread starts last, so run() sees a listening socket and a set port.
    explicit TestHttpServer(Handler handler) : m_handler(std::move(handler))
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(m_listen, 64);
        socklen_t len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    // The loop checks m_stop at least every 10 ms poll, so the join returns promptly. Descriptors
    // are closed only after the join, so run() never touches a closed socket.
    ~TestHttpServer()
    {
        m_stop = true;
        m_thread.join();
        for (Conn &c : m_conns)
            close(c.Fd);
        close(m_listen);
    }
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    std::string url(const std::string &path = "/zd") const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    int port() const { return m_port; }

    // Returns a copy under the lock, because run() appends from its own thread.
    std::vector<HttpRequest> requests()
    {
        std::lock_guard lock(m_lock);
        return m_requests;
    }
    size_t requestCount()
    {
        std::lock_guard lock(m_lock);
        return m_requests.size();
    }
    // Answers every held request from now on.
    void Release() { m_release = true; }

private:
    // Touched only by the run thread. In collects bytes until a whole request is there; Held and
    // Answer keep a deferred answer.
    struct Conn {
        int Fd;
        std::string In;
        bool Held = false;
        HttpAnswer Answer;
    };

    // Each pass polls the listener at index 0 and the connections at 1..n in m_conns order, with a
    // 10 ms timeout so that m_stop and m_release are noticed even without traffic.
    void run()
    {
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (Conn &c : m_conns)
                fds.push_back({c.Fd, POLLIN, 0});
            poll(fds.data(), fds.size(), 10);
            if (fds[0].revents & POLLIN) {
                const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) m_conns.push_back({fd, {}, false, {}});
            }
            for (size_t i = 0; i < m_conns.size(); ++i) {
                Conn &c = m_conns[i];
                bool closeIt = false;
                // A connection accepted in this pass has no poll entry, and an erase shifts later
                // connections against their entries. The fd comparison therefore skips any entry
                // that is not this connection's, instead of reading another socket's events.
                if (i + 1 < fds.size() && fds[i + 1].fd == c.Fd && fds[i + 1].revents) {
                    char buf[4096];
                    // MSG_DONTWAIT keeps the single thread from blocking. A result of 0 (peer
                    // closed) or an error closes the connection.
                    const ssize_t n = recv(c.Fd, buf, sizeof buf, MSG_DONTWAIT);
                    if (n <= 0)
                        closeIt = true; // the client gave up or finished
                    else if (!c.Held)
                        c.In.append(buf, static_cast<size_t>(n));
                }
                // Tried on every pass, not just when bytes arrived, so a request completed by an
                // earlier read is still served.
                if (!closeIt && !c.Held) closeIt = tryServe(c);
                if (!closeIt && c.Held && m_release) {
                    answer(c.Fd, c.Answer);
                    closeIt = true;
                }
                if (closeIt) {
                    close(c.Fd);
                    // Unsigned wrap is defined: at i == 0 the decrement gives the maximum, and ++i
                    // brings it back to 0, the element that moved into this slot.
                    m_conns.erase(m_conns.begin() + static_cast<long>(i));
                    --i;
                }
            }
        }
    }

    // True when the connection is done (answered, one request per connection).
    bool tryServe(Conn &c)
    {
        // The head ends at the first blank line; until it has arrived, the connection keeps
        // waiting.
        const size_t headEnd = c.In.find("\r\n\r\n");
        if (headEnd == std::string::npos) return false;
        HttpRequest r;
        const std::string head = c.In.substr(0, headEnd);
        size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        // "POST /zd HTTP/1.1" gives Method "POST" and Path "/zd".
        r.Method = first.substr(0, first.find(' '));
        const size_t p1 = first.find(' ') + 1;
        r.Path = first.substr(p1, first.find(' ', p1) - p1);
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            size_t e = head.find("\r\n", pos);
            if (e == std::string::npos) e = head.size();
            const std::string line = head.substr(pos, e - pos);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                // Names are lower-cased so that the lookup of "content-length" matches any
                // spelling. For a repeated header, the last one wins.
                for (char &ch : name)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                size_t v = colon + 1;
                // Only leading spaces are skipped; trailing text is kept as sent.
                while (v < line.size() && line[v] == ' ')
                    ++v;
                r.Headers[name] = line.substr(v);
            }
            pos = e + 2;
        }
        size_t length = 0;
        if (auto it = r.Headers.find("content-length"); it != r.Headers.end())
            length = std::stoul(it->second);
        // headEnd + 4 is the first body byte. With headEnd 100 and length 5, the buffer needs 109
        // bytes before the request is handled; bytes beyond the body are ignored.
        if (c.In.size() < headEnd + 4 + length) return false;
        r.Body = c.In.substr(headEnd + 4, length);
        // The handler runs on the server thread. The request is recorded even when its answer is
        // held.
        HttpAnswer a = m_handler(r);
        {
            std::lock_guard lock(m_lock);
            m_requests.push_back(r);
        }
        // Holding applies only before Release(); after it, an answer marked Hold goes out at once.
        if (a.Hold && !m_release) {
            c.Held = true;
            c.Answer = a;
            return false;
        }
        answer(c.Fd, a);
        return true;
    }

    static void answer(int fd, const HttpAnswer &a)
    {
        // The reason phrase is a fixed "X". "Connection: close" matches the server closing each
        // connection after one answer.
        const std::string out = "HTTP/1.1 " + std::to_string(a.Status) +
                                " X\r\nContent-Length: " + std::to_string(a.Body.size()) +
                                "\r\nConnection: close\r\n\r\n" + a.Body;
        size_t done = 0;
        // Loops over partial sends. MSG_NOSIGNAL turns a vanished client into an error return
        // instead of SIGPIPE, and the answer is abandoned then.
        while (done < out.size()) {
            const ssize_t n = send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    // Atomic because the test thread sets both flags while run() reads them.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_release{false};
    // Guards only m_requests; m_conns belongs to the run thread alone.
    std::mutex m_lock;
    std::vector<HttpRequest> m_requests;
    std::vector<Conn> m_conns;
};

} // namespace porttest
