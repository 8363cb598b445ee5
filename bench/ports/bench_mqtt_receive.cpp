// MQTT receive: messages of one frame each published to a real mosquitto broker on
// 127.0.0.1, received by a TMQTTPort and delivered through the hub to a dependant,
// against a bare libmosquitto subscriber on the same traffic. The publisher keeps at
// most Window messages in flight, so that the broker never has to drop one and both
// sides see exactly the same messages.

#include <mosquitto.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "benchSummary.h"
#include "core/uTerminal.h"
#include "mqttBroker.h"
#include "ports/uMQTTPort.h"

namespace
{

constexpr int Batch = 256;     // messages per benchmark iteration
constexpr long Window = 64;    // messages published but not yet counted
constexpr int Messages = 1024; // distinct payloads, published round-robin
const char *const Topic = "bench/in";

std::atomic<long> g_received{0};

class Instrument final : public IHubInstrument
{
public:
    bool IsChanged() const override { return false; }
    void Refresh() override {}
};

// Stands in for the formula manager: counts every recalculation.
class CountingFormulas final : public IHubFormulas
{
public:
    void Calculate(IHubInstrument *) override
    {
        g_received.fetch_add(1, std::memory_order_release);
    }
    void StringUpdate(IHubInstrument *) override {}
};

const std::vector<std::string> &payloads()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (int i = 0; i < Messages; ++i)
            out.push_back("#5F" + std::to_string(i) + "," + std::to_string(i % 97) + ";");
        return out;
    }();
    return list;
}

mqtttest::Broker &broker()
{
    static mqtttest::Broker b;
    static const bool started = b.Start();
    (void)started;
    return b;
}

// Waits until the receiver has counted all but `inFlight` of the published messages;
// false when it stopped counting (a message was lost), and `sent` is corrected.
bool waitForReceiver(long &sent, long inFlight)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (sent - g_received.load(std::memory_order_acquire) > inFlight) {
        if (std::chrono::steady_clock::now() > giveUp) {
            sent = g_received.load();
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

void publishBatch(mqtttest::Client &publisher, long &sent, size_t &next)
{
    const auto &texts = payloads();
    for (int i = 0; i < Batch; ++i) {
        waitForReceiver(sent, Window - 1);
        publisher.Publish(Topic, texts[next]);
        next = (next + 1) % texts.size();
        ++sent;
    }
}

// Runs the benchmark loop once the receiver is subscribed.
void run(benchmark::State &state)
{
    mqtttest::Client publisher(broker().Port());
    if (!publisher.WaitConnected()) {
        state.SkipWithError("the publisher did not connect");
        return;
    }
    long sent = 0;
    size_t next = 0;
    for (auto _ : state)
        publishBatch(publisher, sent, next);
    waitForReceiver(sent, 0);
    state.counters["messages"] =
        benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
}

void BM_MqttReceivePort(benchmark::State &state)
{
    g_received = 0;
    TTerminal hub;
    Instrument el;
    CountingFormulas formulas;
    hub.AddDependant(5, &el);
    TTerminal::TLinks links;
    links.Formulas = &formulas;
    hub.SetLinks(links);

    TMQTTPort port(hub);
    port.BrokerPort = broker().Port();
    port.ReceiveTopic = Topic;
    port.Connect();
    if (!port.Connected()) {
        state.SkipWithError("the port did not connect");
        return;
    }
    port.Start();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!port.Subscribed() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run(state);
    port.Disconnect();
}

void BM_MqttReceiveBareSubscriber(benchmark::State &state)
{
    g_received = 0;
    mosquitto_lib_init();
    mosquitto *sub = mosquitto_new(nullptr, true, nullptr);
    std::atomic<bool> subscribed{false};
    mosquitto_user_data_set(sub, &subscribed);
    mosquitto_connect_callback_set(sub, [](mosquitto *m, void *, int) {
        mosquitto_subscribe(m, nullptr, Topic, 0);
    });
    mosquitto_subscribe_callback_set(sub, [](mosquitto *, void *flag, int, int, const int *) {
        static_cast<std::atomic<bool> *>(flag)->store(true);
    });
    mosquitto_message_callback_set(sub, [](mosquitto *, void *, const mosquitto_message *) {
        g_received.fetch_add(1, std::memory_order_release);
    });
    mosquitto_connect(sub, "127.0.0.1", broker().Port(), 30);
    mosquitto_loop_start(sub);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!subscribed && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run(state);
    mosquitto_disconnect(sub);
    mosquitto_loop_stop(sub, false);
    mosquitto_destroy(sub);
}

BENCHMARK(BM_MqttReceivePort)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_MqttReceiveBareSubscriber)->UseRealTime()->MinTime(1.0);

double rate(const zdbench::CollectingReporter &r, const std::string &name)
{
    for (const auto &[run, counters] : r.counters)
        if (run.rfind(name + "/", 0) == 0 || run == name)
            if (auto it = counters.find("messages"); it != counters.end()) return it->second;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (!mqtttest::Broker::Available()) {
        std::fprintf(stderr, "mosquitto is not installed\n");
        return 1;
    }
    return zdbench::runAndSummarise(argc, argv, [](const zdbench::CollectingReporter &r) {
        const double port = rate(r, "BM_MqttReceivePort");
        const double bare = rate(r, "BM_MqttReceiveBareSubscriber");
        zdbench::printFigure("mqtt_receive", port, "messages/s");
        zdbench::printFigure("mqtt_receive_ratio_vs_libmosquitto", bare > 0 ? port / bare : 0,
                             "ratio");
    });
}
