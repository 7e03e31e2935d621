// Cost of one frame's HttpClient::Poll while many requests are in flight against a loopback
// server that holds its answers until the measurement is over.
#include <benchmark/benchmark.h>

#include <thread>

#include "platform/net/HttpClient.h"
#include "tests/net/RecordingServer.h"

namespace {

void PollWithRequestsInFlight(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    kelvo::test::RecordingServer server(count + 8);
    kelvo::HttpClient client;
    std::vector<std::shared_ptr<kelvo::HttpRequest>> requests;
    for (int i = 0; i < count; ++i)
        requests.push_back(client.Get(server.Url("/held/" + std::to_string(i))));
    // Let the connections open and the requests reach the server before measuring.
    for (int frame = 0; frame < 50; ++frame) {
        client.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (auto _ : state) client.Poll();
    state.counters["in_flight"] = static_cast<double>(client.InFlight());

    server.Release();
    for (const auto& request : requests) client.WaitUntilDone(*request, std::chrono::seconds(30));
}
BENCHMARK(PollWithRequestsInFlight)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
