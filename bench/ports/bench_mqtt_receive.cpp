// SPDX-License-Identifier: GPL-3.0-or-later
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

#include "mqttBroker.h"
#include "portBenchSupport.h"
#include "ports/uMQTTPort.h"

namespace
{

using namespace portbench;

const char *const Topic = "bench/in";

mqtttest::Broker &broker()
{
    static mqtttest::Broker b;
    static const bool started = b.Start();
    (void)started;
    return b;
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
        sendBatch(sent, next, [&](const std::string &p) { publisher.Publish(Topic, p); });
    waitForReceiver(sent, 0);
    state.counters["messages"] =
        benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
}

void BM_MqttReceivePort(benchmark::State &state)
{
    CountingHub counting;
    TMQTTPort port(counting.Hub);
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

} // namespace

int main(int argc, char **argv)
{
    if (!mqtttest::Broker::Available()) {
        std::fprintf(stderr, "mosquitto is not installed\n");
        return 1;
    }
    return zdbench::runAndSummarise(argc, argv, [](const zdbench::CollectingReporter &r) {
        const double port = rate(r, "BM_MqttReceivePort", "messages");
        const double bare = rate(r, "BM_MqttReceiveBareSubscriber", "messages");
        zdbench::printFigure("mqtt_receive", port, "messages/s");
        zdbench::printFigure("mqtt_receive_ratio_vs_libmosquitto", bare > 0 ? port / bare : 0,
                             "ratio");
    });
}
