// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A real mosquitto broker for tests and benchmarks: started on 127.0.0.1 with a free
// port and a configuration file of its own in a scratch directory (never the system
// service), and a plain libmosquitto client to talk to it from the other side.

#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char **environ;

namespace mqtttest
{

inline std::string findProgram(const std::string &name)
{
    for (const char *dir : {"/usr/sbin/", "/usr/bin/", "/usr/local/sbin/", "/usr/local/bin/"}) {
        const std::string path = dir + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

inline int freeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

inline bool accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

class Broker
{
public:
    // users: name and password pairs; with any, anonymous clients are refused.
    explicit Broker(std::vector<std::pair<std::string, std::string>> users = {},
                    std::string extraConfig = {})
    {
        char tmpl[] = "/tmp/zd-mqtt-XXXXXX";
        m_dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        m_port = freeLoopbackPort();
        std::ofstream conf(m_dir + "/mosquitto.conf");
        conf << "listener " << m_port << " 127.0.0.1\n"
             << "persistence false\n"
             // Run as root, the broker would switch to its own user, which cannot read
             // this private scratch directory.
             << (geteuid() == 0 ? "user root\n" : "")
             << "log_dest file " << m_dir << "/broker.log\n"
             << extraConfig;
        if (users.empty()) {
            conf << "allow_anonymous true\n";
        } else {
            conf << "allow_anonymous false\npassword_file " << m_dir << "/passwd\n";
            // The first call creates the file ("-c"), later ones add to it.
            bool first = true;
            for (const auto &[user, password] : users) {
                std::vector<std::string> args{findProgram("mosquitto_passwd"), "-b"};
                if (first) args.insert(args.begin() + 1, "-c");
                args.insert(args.end(), {m_dir + "/passwd", user, password});
                run(args);
                first = false;
            }
        }
    }
    ~Broker()
    {
        Kill();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    Broker(const Broker &) = delete;
    Broker &operator=(const Broker &) = delete;

    static bool Available() { return !findProgram("mosquitto").empty(); }

    // Starts the broker and waits until it takes connections.
    bool Start()
    {
        if (m_pid > 0) return true;
        const std::string program = findProgram("mosquitto");
        if (program.empty()) return false;
        const std::string conf = m_dir + "/mosquitto.conf";
        std::vector<char *> argv{const_cast<char *>(program.c_str()), const_cast<char *>("-c"),
                                 const_cast<char *>(conf.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(),
                                   environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            m_pid = -1;
            return false;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!accepts(m_port)) {
            if (std::chrono::steady_clock::now() > end || waitpid(m_pid, nullptr, WNOHANG) != 0) {
                Kill();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Ends the broker at once, as a crash or a pulled cable would.
    void Kill()
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0); // already reaped when it ended by itself: harmless
        m_pid = -1;
    }

    // Stops (or lets go on) the broker: its connections stay open, but it reads
    // nothing and answers nothing, as a hung broker would.
    void Pause(bool on)
    {
        if (m_pid > 0) ::kill(m_pid, on ? SIGSTOP : SIGCONT);
    }

    int Port() const { return m_port; }
    const std::string &Dir() const { return m_dir; }

private:
    static void run(std::vector<std::string> args)
    {
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0)
            waitpid(pid, nullptr, 0);
    }

    std::string m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
};

// The other side: a plain client with the library's own network thread.
class Client
{
public:
    struct Message {
        std::string Topic;
        std::string Payload;
        int QoS = 0;
    };

    explicit Client(int port, const char *user = nullptr, const char *password = nullptr)
    {
        mosquitto_lib_init();
        m_client = mosquitto_new(nullptr, true, this);
        if (user) mosquitto_username_pw_set(m_client, user, password);
        mosquitto_connect_callback_set(m_client, [](mosquitto *, void *self, int rc) {
            auto *c = static_cast<Client *>(self);
            std::lock_guard lock(c->m_lock);
            c->m_connack = rc;
            c->m_changed.notify_all();
        });
        mosquitto_subscribe_callback_set(
            m_client, [](mosquitto *, void *self, int, int, const int *) {
                auto *c = static_cast<Client *>(self);
                std::lock_guard lock(c->m_lock);
                ++c->m_subacks;
                c->m_changed.notify_all();
            });
        mosquitto_message_callback_set(
            m_client, [](mosquitto *, void *self, const mosquitto_message *m) {
                auto *c = static_cast<Client *>(self);
                std::lock_guard lock(c->m_lock);
                c->m_messages.push_back(
                    {m->topic,
                     std::string(static_cast<const char *>(m->payload),
                                 static_cast<size_t>(m->payloadlen)),
                     m->qos});
                c->m_changed.notify_all();
            });
        mosquitto_connect(m_client, "127.0.0.1", port, 30);
        mosquitto_loop_start(m_client);
    }
    ~Client()
    {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, false);
        mosquitto_destroy(m_client);
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool WaitConnected()
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(20),
                                  [this] { return m_connack >= 0; })
               && m_connack == 0;
    }
    // Subscribes and waits for the broker's confirmation.
    bool Subscribe(const std::string &topic, int qos = 0)
    {
        if (!WaitConnected()) return false;
        int before = 0;
        {
            std::lock_guard lock(m_lock);
            before = m_subacks;
        }
        mosquitto_subscribe(m_client, nullptr, topic.c_str(), qos);
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return m_subacks > before; });
    }
    bool Publish(const std::string &topic, std::string_view payload, int qos = 0)
    {
        return mosquitto_publish(m_client, nullptr, topic.c_str(),
                                 static_cast<int>(payload.size()), payload.data(), qos, false)
               == MOSQ_ERR_SUCCESS;
    }
    // Waits until at least count messages arrived; returns all of them.
    std::vector<Message> WaitMessages(size_t count,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, timeout, [&] { return m_messages.size() >= count; });
        return m_messages;
    }
    // Waits until a message on the topic whose payload holds `part` has arrived
    // (the whole payload when `whole`).
    bool WaitMessage(const std::string &topic, const std::string &part,
                     std::chrono::milliseconds timeout, bool whole = true)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] {
            for (const Message &m : m_messages)
                if (m.Topic == topic
                    && (whole ? m.Payload == part : m.Payload.find(part) != std::string::npos))
                    return true;
            return false;
        });
    }
    std::vector<Message> Messages()
    {
        std::lock_guard lock(m_lock);
        return m_messages;
    }

private:
    mosquitto *m_client = nullptr;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_connack = -1;
    int m_subacks = 0;
    std::vector<Message> m_messages;
};

} // namespace mqtttest
