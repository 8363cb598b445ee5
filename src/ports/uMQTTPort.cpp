// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uMQTTPort.h"

#include <mosquitto.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "core/uResStrings.h"
#include "ports/uMQTTCredentials.h"

namespace
{

// Also bounds how long a stop request waits, since the loop checks m_stop once per round.
constexpr int LoopMs = 20; // how long the network thread waits for traffic per round
constexpr int KeepAliveSeconds = 30;

// The library is initialised once per process, however many ports connect or from which threads.
void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// Unique per run and per port: two windows on one broker must not take over each
// other's session.
std::string newClientId()
{
    static std::atomic<int> counter{0};
    std::random_device random;
    char id[64];
    // The id combines the process id, a counter shared by all ports of this process and a random
    // 32-bit value.
    std::snprintf(id, sizeof id, "zandrel-%d-%d-%08x", static_cast<int>(getpid()),
                  counter.fetch_add(1), static_cast<unsigned>(random()));
    return id;
}

// With MOSQ_ERR_ERRNO the library leaves the reason in errno.
std::string errorText(int rc)
{
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
    return mosquitto_strerror(rc);
}

} // namespace

TMQTTPort::TMQTTPort(IFrameReceiver &receiver) : TZDPort(receiver) {}

TMQTTPort::~TMQTTPort()
{
    notifyBoxDestroyed();
    Disconnect();
}

// Validates the settings, builds a client, and drives the connect on the calling thread until the
// broker answers or ConnectCheckMs runs out. Only on success is the client published to m_client;
// a failure records a TConnectFailure and destroys the client. The base Connect runs on both
// paths.
void TMQTTPort::Connect()
{
    if (Connected()) {
        PortTrace("MQTT: Verbindung ist bereits vorhanden");
        return;
    }
    resetErrorReport();
    initLibrary();
    // Settings are copied here, so the callbacks and Send go on using these values even when the
    // public fields are edited while connected.
    m_mapping = Mapping;
    // Only QoS 0 and 1 are used; a setting of 2 becomes 1.
    m_qos = std::clamp(QoS, 0, 1);
    m_receiveTopic = ReceiveTopic;
    m_sendTopic = SendTopic;
    m_prefix = Prefix;
    // With prefix "lab" the channel mode subscribes to "lab/+", one level below the prefix.
    m_subscription = m_mapping == TMQTTMapping::Channels ? m_prefix + "/+" : m_receiveTopic;
    // -1 means no CONNACK yet; onConnect stores the broker's return code here.
    m_connack.store(-1);
    m_attempts.store(0);
    clearFailure();
    const std::string broker = Host + ":" + std::to_string(BrokerPort);

    std::string error;
    // Stays InvalidSetting only while a setting check fails; once the checks pass it becomes
    // Other.
    TConnectFailure failure = TConnectFailure::InvalidSetting;
    // Channel mode checks the topic of channel 0 as a sample of the prefix + "/out/<n>" form.
    const std::string sendCheck =
        m_mapping == TMQTTMapping::Channels ? m_prefix + "/out/0" : m_sendTopic;
    if (m_subscription.empty() || mosquitto_sub_topic_check(m_subscription.c_str()) != 0)
        error = "ungültiges Empfangs-Topic '" + m_subscription + "'";
    else if (mosquitto_pub_topic_check(sendCheck.c_str()) != 0)
        error = "ungültiges Sende-Topic '" + sendCheck + "'";
    else if (BrokerPort < 1 || BrokerPort > 65535)
        error = "ungültiger Port " + std::to_string(BrokerPort);

    mosquitto *client = nullptr;
    if (error.empty()) {
        failure = TConnectFailure::Other;
        // Clean session; `this` becomes the user data that each static callback casts back.
        client = mosquitto_new(newClientId().c_str(), true, this);
        if (!client) error = "kein Speicher";
    }
    // The socket's own error, read right where the library reports it.
    auto connectError = [&](int rc) {
        // errno is saved first, because building the error text may change it.
        const int err = errno;
        error = errorText(rc);
        if (rc == MOSQ_ERR_EAI)
            failure = TConnectFailure::HostNotFound;
        else if (rc == MOSQ_ERR_ERRNO && err == ECONNREFUSED)
            failure = TConnectFailure::ConnectionRefused;
        else if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN)
            failure = TConnectFailure::ConnectionRefused;
    };
    int rc = MOSQ_ERR_SUCCESS;
    if (client) {
        // Send publishes from other threads while the network thread runs the loop, so the library
        // must lock its state.
        mosquitto_threaded_set(client, true);
        mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_connect_callback_set(client, &TMQTTPort::onConnect);
        mosquitto_disconnect_callback_set(client, &TMQTTPort::onDisconnect);
        mosquitto_subscribe_callback_set(client, &TMQTTPort::onSubscribe);
        mosquitto_message_callback_set(client, &TMQTTPort::onMessage);
        mosquitto_publish_callback_set(client, &TMQTTPort::onPublish);
        if (!UserName.empty()) {
            // The stored password, looked up by BrokerKey(), is used only when the project holds
            // none; if both are empty, only the user name is sent.
            const std::string password =
                Password.empty() ? LoadMQTTPassword(BrokerKey(), UserName) : Password;
            rc = mosquitto_username_pw_set(client, UserName.c_str(),
                                           password.empty() ? nullptr : password.c_str());
        }
        if (rc == MOSQ_ERR_SUCCESS && UseTLS) {
            // Certificates and the broker's name are always checked.
            if (CAFile.empty())
                rc = mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            else
                rc = mosquitto_tls_set(client, CAFile.c_str(), nullptr, nullptr, nullptr,
                                       nullptr);
            if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_insecure_set(client, false);
            if (rc != MOSQ_ERR_SUCCESS) error = "TLS: " + errorText(rc);
        }
        // Asynchronous, so that a broker that does not answer costs at most the
        // connect check and never the operating system's TCP timeout.
        if (error.empty()) {
            rc = mosquitto_connect_async(client, Host.c_str(), BrokerPort, KeepAliveSeconds);
            if (rc != MOSQ_ERR_SUCCESS) connectError(rc);
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(ConnectCheckMs);
        // Runs the network on this thread until onConnect has stored a code, an error ends it, or
        // the deadline passes.
        while (error.empty() && m_connack.load() < 0) {
            rc = mosquitto_loop(client, LoopMs, 1);
            // A refused login ends the loop with an error after its answer arrived.
            if (m_connack.load() >= 0) break;
            if (rc != MOSQ_ERR_SUCCESS) {
                connectError(rc);
            } else if (std::chrono::steady_clock::now() > deadline) {
                error = "keine Antwort des Brokers";
                failure = TConnectFailure::NoAnswer;
            }
        }
        // A nonzero CONNACK code means the broker answered and refused.
        if (error.empty() && m_connack.load() != 0) {
            const int refused = m_connack.load();
            error = std::string("abgelehnt: ") + mosquitto_connack_string(refused);
            // 4: bad user name or password, 5: not authorised.
            failure = refused == 4 || refused == 5 ? TConnectFailure::LoginRefused
                                                   : TConnectFailure::Other;
        }
    }

    if (error.empty()) {
        PortTrace("MQTT:Connect erfolgreich");
        // Queue and drop counters start fresh for every connection.
        m_queued.store(0);
        m_dropped.store(0);
        m_droppedTold = 0;
        m_droppedShown = false;
        reportProblem({});
        prepareReceive();
        // m_client is set under m_sendLock and before the link goes Up, so Send sees either no
        // client or a complete one.
        std::lock_guard lock(m_sendLock);
        m_client = client;
        m_link.store(TMQTTLink::Up, std::memory_order_release);
        setConnected(true);
    } else {
        PortTrace("MQTT:Connect fehlgeschlagen; " + error);
        // HostNotFound names only the host; Other prefixes "host:port" to the message.
        setFailure(failure, failure == TConnectFailure::HostNotFound ? Host : broker,
                   failure == TConnectFailure::Other ? broker + ": " + error : error);
        if (client) mosquitto_destroy(client);
    }
    TZDPort::Connect();
}

// Returns true without doing anything when not connected or when the thread already runs.
// m_running is set before subscribing, because onConnect only resubscribes once it sees m_running;
// during Connect it is false, so onConnect just stores the code.
bool TMQTTPort::Start()
{
    if (!Connected() || m_thread.joinable()) return true;
    m_stop.store(false);
    m_running.store(true, std::memory_order_release);
    subscribe();
    return startThread(m_thread, [this] { networkLoop(); });
}

void TMQTTPort::subscribe()
{
    // The result is not checked; onSubscribe sets m_subscribed when the broker confirms.
    mosquitto_subscribe(m_client, nullptr, m_subscription.c_str(), m_qos);
}

// Runs until Disconnect sets m_stop. After a failed round it marks the link Away, waits, and asks
// for a reconnect; the wait doubles each time, FirstRetryMs, twice that, four times, and so on up
// to MaxRetryMs.
void TMQTTPort::networkLoop()
{
    int delay = FirstRetryMs;
    while (!m_stop.load(std::memory_order_relaxed)) {
        const int rc = mosquitto_loop(m_client, LoopMs, 1);
        reportDropped();
        if (rc == MOSQ_ERR_SUCCESS) {
            // The delay resets only after onConnect has set the link Up again, so a socket that
            // opens without a CONNACK keeps the back-off growing.
            if (Link() == TMQTTLink::Up) delay = FirstRetryMs;
            continue;
        }
        if (m_stop.load(std::memory_order_relaxed)) break;
        if (Link() == TMQTTLink::Up) {
            m_link.store(TMQTTLink::Away, std::memory_order_release);
            PortTrace("MQTT: Verbindung zum Broker verloren; " + errorText(rc));
        }
        m_subscribed.store(false, std::memory_order_release);
        // False means Disconnect asked to stop during the wait.
        if (!waitRetry(delay)) break;
        delay = std::min(delay * 2, MaxRetryMs);
        m_attempts.fetch_add(1, std::memory_order_relaxed);
        // The next loop round sees the answer; onConnect subscribes again.
        mosquitto_reconnect_async(m_client);
    }
}

// Returns false as soon as m_stop is set and true after the full wait. Disconnect sets m_stop
// under m_wakeLock before notifying, so the wake-up cannot fall between the predicate check and
// the wait.
bool TMQTTPort::waitRetry(int ms)
{
    std::unique_lock lock(m_wakeLock);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                            [this] { return m_stop.load(std::memory_order_relaxed); });
}

// Called from mosquitto_loop, on Connect's thread at first and later on the network thread. Before
// Start, m_running is false, so only the code is stored.
void TMQTTPort::onConnect(mosquitto *, void *self, int rc)
{
    auto *port = static_cast<TMQTTPort *>(self);
    port->m_connack.store(rc);
    if (rc != 0 || !port->m_running.load(std::memory_order_acquire)) return;
    // A reconnect: the session is new (clean), so the subscription is too.
    port->subscribe();
    // A new session: what waited in the old one was dropped with it.
    port->m_queued.store(0, std::memory_order_relaxed);
    port->m_link.store(TMQTTLink::Up, std::memory_order_release);
    PortTrace("MQTT: wieder mit dem Broker verbunden");
}

// Counts one completed message off m_queued. The compare-exchange loop never takes it below zero,
// which late completions from before a reconnect reset would otherwise do.
void TMQTTPort::onPublish(mosquitto *, void *self, int)
{
    auto *port = static_cast<TMQTTPort *>(self);
    // After a reconnect the count starts anew while older messages may still end.
    int n = port->m_queued.load(std::memory_order_relaxed);
    while (n > 0 && !port->m_queued.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
    }
}

// Called on the network thread after every round. Once the shown drop report exists and the queue
// is empty, it clears the box and posts the total as a notice. Otherwise it reports new drops,
// updating at most every 5 s while shown: dropped 10 at 0 s shows "10"; 15 at 3 s stays silent; 15
// at 5 s shows "15".
void TMQTTPort::reportDropped()
{
    const uint64_t dropped = m_dropped.load(std::memory_order_relaxed);
    const std::string count = std::to_string(dropped);
    if (m_droppedShown && m_queued.load(std::memory_order_relaxed) == 0) {
        // Written out again: the box is clear, the terminal keeps the final count.
        reportProblem({});
        postNotice(FillIn(ResStr("umqttport.sdrained",
                                 "MQTT: Der Broker nimmt wieder an; %1 Nachrichten wurden verworfen."),
                          {count}));
        m_droppedShown = false;
        m_droppedTold = dropped;
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (dropped == m_droppedTold || (m_droppedShown && now - m_droppedToldAt < std::chrono::seconds(5)))
        return;
    reportProblem(FillIn(ResStr("umqttport.sdropped",
                                "MQTT: Der Broker nimmt nichts an; %1 Nachrichten verworfen"),
                         {count}));
    m_droppedShown = true;
    m_droppedTold = dropped;
    m_droppedToldAt = now;
}

void TMQTTPort::onDisconnect(mosquitto *, void *self, int)
{
    static_cast<TMQTTPort *>(self)->m_subscribed.store(false, std::memory_order_release);
}

void TMQTTPort::onSubscribe(mosquitto *, void *self, int, int, const int *)
{
    static_cast<TMQTTPort *>(self)->m_subscribed.store(true, std::memory_order_release);
}

// Ignored after a stop, or when the payload is null but its length is not. Frames mode feeds raw
// bytes as a chunk; channel mode builds one whole frame per message.
void TMQTTPort::onMessage(mosquitto *, void *self, const mosquitto_message *msg)
{
    auto *port = static_cast<TMQTTPort *>(self);
    if (port->m_stop.load(std::memory_order_relaxed) || (!msg->payload && msg->payloadlen))
        return;
    const auto *payload = static_cast<const char *>(msg->payload);
    const auto size = static_cast<size_t>(std::max(msg->payloadlen, 0));
    if (port->m_mapping == TMQTTMapping::Frames)
        port->scanner().FeedChunk(payload, size);
    else
        port->receiveChannel(msg->topic, payload, size);
}

// With prefix "lab", topic "lab/7" and payload "3.5" give "#7F3.5;", length 1+1+1+3+1 = 7; payload
// "on" gives "#7Son;". "lab/1234" and "lab/7/x" fail the digit check and are dropped.
void TMQTTPort::receiveChannel(const char *topic, const char *payload, size_t size)
{
    // "<prefix>/<n>", n from 0 to 999 without a sign; anything else is not ours.
    const size_t prefix = m_prefix.size();
    // The first prefix characters matched, so topic[prefix] exists, at worst as the terminating
    // zero.
    if (std::strncmp(topic, m_prefix.c_str(), prefix) != 0 || topic[prefix] != '/') return;
    const char *digits = topic + prefix + 1;
    const size_t count = std::strlen(digits);
    if (count == 0 || count > 3 || std::strspn(digits, "0123456789") != count) return;

    char frame[MaxFrameLength];
    const size_t length = 1 + count + 1 + size + 1;
    // Frames longer than MaxFrameLength are dropped and traced only once.
    if (length > sizeof frame) {
        traceOnce("MQTT: Nachricht zu lang für einen Kanal");
        return;
    }
    double value = 0;
    const bool number = FrameTextToFloat(std::string_view(payload, size), value);
    char *p = frame;
    *p++ = '#';
    std::memcpy(p, digits, count);
    p += count;
    *p++ = number ? 'F' : 'S';
    if (size) std::memcpy(p, payload, size);
    p += size;
    *p++ = ';';
    scanner().FeedFrame(std::string_view(frame, length));
}

// Holding m_sendLock keeps Disconnect and release from destroying the client during a publish.
// While the link is Away, nothing is queued and the call returns false.
bool TMQTTPort::Send(std::string_view text)
{
    std::lock_guard lock(m_sendLock);
    if (!Connected() || !m_client || Link() != TMQTTLink::Up) return false;
    return publishFrame(text);
}

// Frames mode publishes the text unchanged to the send topic. Channel mode parses it: "#12F3.5;"
// gives channel "12", value "3.5" and topic prefix + "/out/12".
bool TMQTTPort::publishFrame(std::string_view frame)
{
    auto publish = [this](const std::string &topic, std::string_view payload) {
        // Counted before it is handed over: the network thread may write it out and
        // count it off before mosquitto_publish returns.
        if (m_queued.fetch_add(1, std::memory_order_relaxed) >= MaxQueuedMessages) {
            m_queued.fetch_sub(1, std::memory_order_relaxed);
            m_dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        const int rc = mosquitto_publish(m_client, nullptr, topic.c_str(),
                                         static_cast<int>(payload.size()), payload.data(),
                                         m_qos, false);
        if (rc != MOSQ_ERR_SUCCESS) {
            m_queued.fetch_sub(1, std::memory_order_relaxed);
            traceOnce("MQTT: Fehler beim Senden; " + errorText(rc));
        }
        return rc == MOSQ_ERR_SUCCESS;
    };
    if (m_mapping == TMQTTMapping::Frames) return publish(m_sendTopic, frame);

    // "#<n>F<number>;" or "#<n>S<text>;", perhaps after the silent "/".
    if (!frame.empty() && frame.front() == '/') frame.remove_prefix(1);
    // "#0S;", with an empty text, is the shortest accepted frame.
    if (frame.size() < 4 || frame.front() != '#' || frame.back() != ';') return false;
    const size_t type = frame.find_first_not_of("0123456789", 1);
    // type 1 means no channel digits; above 4 means more than three.
    if (type == 1 || type == std::string_view::npos || type > 4) return false;
    const std::string channel(frame.substr(1, type - 1));
    const std::string_view value = frame.substr(type + 1, frame.size() - type - 2);
    const std::string topic = m_prefix + "/out/" + channel;
    if (frame[type] == 'S') return publish(topic, value);
    if (frame[type] != 'F') return false;
    // Plain numbers with a point, whatever separator the frame used.
    double number = 0;
    if (!FrameTextToFloat(value, number)) return false;
    // The number is sent back as text with a '.' separator.
    return publish(topic, FormatGeneral(number, '.'));
}

// The order matters. Connected goes false under m_sendLock, so no later Send passes its check.
// m_stop is set under m_wakeLock and then notified, which ends waitRetry. The thread is joined
// before release, so the loop never touches a destroyed client. A second call, as from the
// destructor, finds m_client null in release.
void TMQTTPort::Disconnect()
{
    {
        std::lock_guard lock(m_sendLock);
        setConnected(false);
    }
    {
        std::lock_guard lock(m_wakeLock);
        m_stop.store(true);
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    m_running.store(false, std::memory_order_release);
    release();
}

// Takes the client out under m_sendLock, then sends DISCONNECT and runs up to five 10 ms loop
// rounds to write it before destroying the client.
void TMQTTPort::release()
{
    mosquitto *client = nullptr;
    {
        std::lock_guard lock(m_sendLock);
        client = m_client;
        m_client = nullptr;
    }
    m_link.store(TMQTTLink::Down, std::memory_order_release);
    m_subscribed.store(false, std::memory_order_release);
    if (!client) return;
    // A polite goodbye, so the broker drops the session at once; a few short rounds
    // carry the packet out.
    if (mosquitto_disconnect(client) == MOSQ_ERR_SUCCESS)
        for (int i = 0; i < 5 && mosquitto_loop(client, 10, 1) == MOSQ_ERR_SUCCESS; ++i) {
        }
    mosquitto_destroy(client);
}

std::string TMQTTPort::Describe() const
{
    // Reads the current fields rather than the copies Connect took.
    return "MQTT " + Host + ":" + std::to_string(BrokerPort) + " "
           + (Mapping == TMQTTMapping::Channels ? Prefix + "/+" : ReceiveTopic);
}
