// A marker video's road into the cache: streamed to a temporary file, flushed and renamed
// (DownloadVideo), against the same body fetched whole into memory by a GET. Both run under the
// frame loop; "longest_frame_ms" is the longest frame seen while one runs, "MiB/s" the rate.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/net/Http.h"
#include "platform/os/Files.h"
#include "tests/viewing/VideoServer.h"
#include "viewing/VideoCache.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Holds what both benchmarks need: an engine, a scratch folder and a server that serves a body of
// the requested size. Each benchmark builds one Setup outside its timed loop, starts a transfer
// per iteration and lets RunUntil turn the frame loop until that transfer has ended. The longest
// frames are summed over the iterations, and Report turns the sum into a mean.
struct Setup {
    explicit Setup(std::size_t bytes) : server(kelvo::test::VideoBytes(bytes)) {
        folder = fs::temp_directory_path() / ("kelvo-bench-video-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        kelvo::Files::SetDataFolder(folder);
        kelvo::Log::SetConsoleOutput(false);
    }
    ~Setup() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the process.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Runs frames until `done`; the longest frame in milliseconds.
    template <class Done>
    double RunUntil(Done done) {
        double longest = 0;
        while (!done()) {
            const auto start = Clock::now();
            engine.RunFrame();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        return longest;
    }

    kelvo::Engine engine;
    fs::path folder;
    kelvo::test::VideoServer server;
};

void Report(benchmark::State& state, std::size_t bytes, double longest) {
    // The sum is divided by the iteration count: longest frames of 4, 6 and 5 ms are reported as
    // 5.
    state.counters["longest_frame_ms"] = benchmark::Counter(longest, benchmark::Counter::kAvgIterations);
    // Takes the bytes of one iteration; the flag multiplies by the iteration count before dividing
    // by the time.
    state.counters["MiB/s"] = benchmark::Counter(static_cast<double>(bytes) / (1 << 20),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void DownloadIntoCache(benchmark::State& state) {
    // The argument is in MiB: 8 becomes 8,388,608 bytes.
    const auto bytes = static_cast<std::size_t>(state.range(0)) << 20;
    Setup setup(bytes);
    kelvo::Element& player = setup.engine.ActiveScene().CreateRoot("Player");
    double longest = 0;
    for (auto _ : state) {
        kelvo::Files::Delete(setup.folder / "v.mp4");
        bool done = false;
        // The coroutine reaches its captures through this lambda object, so the lambda must
        // outlive it; waiting for done within the same loop body keeps it alive.
        auto download = [&]() -> kelvo::Routine {
            kelvo::Routine fetch = kelvo::DownloadVideo(setup.server.Url("v.mp4"), setup.folder / "v.mp4", &player, {});
            co_await fetch;
            done = true;
        };
        setup.engine.StartRoutine(download());
        longest += setup.RunUntil([&] { return done; });
    }
    // Checks only the file left by the last iteration, whereas GetIntoMemory checks each body.
    if (fs::file_size(setup.folder / "v.mp4") != bytes) state.SkipWithError("incomplete cache file");
    Report(state, bytes, longest);
}

void GetIntoMemory(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0)) << 20;
    Setup setup(bytes);
    double longest = 0;
    for (auto _ : state) {
        const auto request = kelvo::Http().Get(setup.server.Url("v.mp4"));
        longest += setup.RunUntil([&] { return request->IsDone(); });
        if (request->Bytes().size() != bytes) state.SkipWithError("incomplete body");
    }
    Report(state, bytes, longest);
}

// Wall time is used because a transfer is largely waiting, which the CPU time of this thread would
// not show.
BENCHMARK(DownloadIntoCache)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GetIntoMemory)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
