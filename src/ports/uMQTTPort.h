// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "core/uTerminal.h"
#include "ports/uPorts.h"

struct mosquitto;
struct mosquitto_message;

// How messages and frames correspond.
enum class TMQTTMapping {
    // A message's payload is a frame stream (as a UDP datagram); every sent frame is
    // published as it is.
    Frames,
    // "<prefix>/<n>" carries the number or text of channel n; sending on channel n
    // publishes the plain value on "<prefix>/out/<n>".
    Channels,
};

// Where the link to the broker stands, for the status shown while connected.
enum class TMQTTLink { Down, Up, Away };

// A client of an MQTT broker. Connecting opens the session and waits for the broker's
// answer, so that an unreachable broker or a refused login fails like a UDP bind;
// Start subscribes and runs the port's network thread. A broker lost after that is
// reconnected by the thread with a growing delay; meanwhile sends are not delivered.
class TMQTTPort final : public TZDPort
{
public:
    explicit TMQTTPort(IFrameReceiver &receiver = Terminal());
    ~TMQTTPort() override;

    TPortKind Kind() const override { return TPortKind::MQTT; }
    void Connect() override;
    void Disconnect() override;
    bool Start() override;
    bool Send(std::string_view text) override;
    std::string Describe() const override;
    bool Away() const override { return Link() == TMQTTLink::Away; }

    TMQTTLink Link() const { return m_link.load(std::memory_order_acquire); }
    // True once the broker confirmed the subscription of this session (tests wait on it).
    bool Subscribed() const { return m_subscribed.load(std::memory_order_acquire); }
    // Reconnect attempts since the link was lost.
    int ReconnectAttempts() const { return m_attempts.load(std::memory_order_relaxed); }
    // Messages handed to the library and not yet written out (or, with QoS 1,
    // acknowledged), and those refused because that backlog was full, this connection.
    int Queued() const { return m_queued.load(std::memory_order_relaxed); }
    uint64_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }
    // A broker that accepts the connection but reads nothing would otherwise let the
    // library's queue grow without end: beyond this backlog sends are refused.
    static constexpr int MaxQueuedMessages = 10000;
    // "host:port", the key of the stored password.
    std::string BrokerKey() const { return Host + ":" + std::to_string(BrokerPort); }

    static constexpr int ConnectCheckMs = 3000;
    static constexpr int FirstRetryMs = 250;
    static constexpr int MaxRetryMs = 8000;

    // Loopback by default, as every new port.
    std::string Host = "127.0.0.1";
    int BrokerPort = 1883;
    TMQTTMapping Mapping = TMQTTMapping::Frames;
    std::string ReceiveTopic = "zandrel/in";
    std::string SendTopic = "zandrel/out";
    std::string Prefix = "zandrel";
    int QoS = 0; // 0 or 1
    std::string UserName;
    // Never written to the project file; an empty one is looked up in the user's
    // stored passwords at connect.
    std::string Password;
    bool UseTLS = false;
    std::string CAFile; // empty: the system's certificate store

private:
    static void onConnect(mosquitto *, void *self, int rc);
    static void onDisconnect(mosquitto *, void *self, int rc);
    static void onSubscribe(mosquitto *, void *self, int mid, int count, const int *granted);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *msg);
    static void onPublish(mosquitto *, void *self, int mid);

    void networkLoop();
    void subscribe();
    void receiveChannel(const char *topic, const char *payload, size_t size);
    bool publishFrame(std::string_view frame);
    void release();
    bool waitRetry(int ms);
    // Network thread: tells how many messages were refused, at most every few seconds.
    void reportDropped();

    std::mutex m_sendLock; // the client against a concurrent disconnect
    mosquitto *m_client = nullptr;
    std::string m_receiveTopic, m_sendTopic, m_prefix, m_subscription;
    TMQTTMapping m_mapping = TMQTTMapping::Frames;
    int m_qos = 0;
    std::atomic<TMQTTLink> m_link{TMQTTLink::Down};
    std::atomic<bool> m_subscribed{false};
    std::atomic<int> m_attempts{0};
    std::atomic<int> m_connack{-1}; // the broker's answer to the last CONNECT
    std::atomic<int> m_queued{0};
    std::atomic<uint64_t> m_dropped{0};
    uint64_t m_droppedTold = 0; // network thread, with the two below
    bool m_droppedShown = false;
    std::chrono::steady_clock::time_point m_droppedToldAt{};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false}; // started: reconnects subscribe again
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
};
