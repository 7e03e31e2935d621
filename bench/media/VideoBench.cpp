// Video player timings on a 1080p 30 fps H.264 clip made here: a test picture under moving
// noise, so the decoder has real detail to work on (x264 "medium", quality 23).
//
//   build/release/bench/media/bench_video
//
// FirstFrame*: Prepare until prepared (the first frame in the texture), local file and loopback
// http from the reference service. Seek: a paused seek until the target frame is shown.
// ReadRotation: the container-only property read. Playback1080p: 4 s of real-time playback at
// 60 frames a second; counters frame_ms_mean/max (frame thread per frame) and decoder_core_pct.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <variant>

#include "apps/kelvo-service/Media.h"
#include "apps/kelvo-service/Server.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/media/MediaInput.h"
#include "platform/media/Mp4Writer.h"
#include "platform/media/TestClip.h"
#include "platform/media/VideoPlayer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int width = 1920, height = 1080, rate = 30;

// Made on first use and kept for the process. The process id in the name keeps benches running at
// the same time out of each other's files.
const fs::path& Folder() {
    static const fs::path folder = [] {
        auto path = fs::temp_directory_path() / ("kelvo-video-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// Encodes the 150 frames once, on the first call; later calls return the path. Callers ask for it
// before they start a clock, so encoding is never part of a result. A failed write aborts, since
// no benchmark here could go on without the clip.
const fs::path& Clip1080() {
    static const fs::path path = [] {
        const auto file = Folder() / "noisy1080.mp4";
        auto created = kelvo::Mp4Writer::Create(file, {.width = width, .height = height, .frameRate = rate});
        auto& writer = *std::get<std::unique_ptr<kelvo::Mp4Writer>>(created);
        std::mt19937 random(7);
        for (int i = 0; i < 5 * rate; ++i) {
            kelvo::Picture frame = kelvo::TestClipFrame(width, height, i);
            // Noise in 4 x 4 cells that drifts by a cell a frame.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // Adding the frame number to the cell's column moves the pattern left by 4
                    // pixels a frame: x = 8 in frame 0 and x = 4 in frame 1 share a cell.
                    const auto cell = static_cast<unsigned>(((x / 4 + i) * 73856093) ^ ((y / 4) * 19349663));
                    // The remainder 0 to 60 becomes a shift of -30 to 30, added alike to red,
                    // green and blue.
                    const int n = static_cast<int>(cell % 61) - 30;
                    auto& p = frame.At(x, y);
                    // Clamped before the cast, or 250 + 30 would wrap round to 24 instead of
                    // staying at 255.
                    p.r = static_cast<uint8_t>(std::clamp(p.r + n, 0, 255));
                    p.g = static_cast<uint8_t>(std::clamp(p.g + n, 0, 255));
                    p.b = static_cast<uint8_t>(std::clamp(p.b + n, 0, 255));
                }
            if (writer.AddFrame(frame)) std::abort();
        }
        if (writer.Finish()) std::abort();
        return file;
    }();
    return path;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Bench {
    kelvo::Engine engine{kelvo::EngineOptions{.fixedStep = false}};
    Bench() { kelvo::Log::SetConsoleOutput(false); }
    // Every call adds a new root element with its own player. The scene owns it, so the reference
    // is good until the element is destroyed.
    kelvo::VideoPlayer& Player(const std::string& url) {
        auto& player = engine.ActiveScene().CreateRoot("video").AddComponent<kelvo::VideoPlayer>();
        player.url = url;
        return player;
    }
};

// Each iteration prepares a new player, so nothing is reused from the last one. The time is set
// before the element is destroyed and the extra frame run, which keeps the clearing up out of the
// result.
void FirstFrame(benchmark::State& state, const std::string& url) {
    Bench bench;
    for (auto _ : state) {
        auto& player = bench.Player(url);
        const auto start = Clock::now();
        player.Prepare();
        if (!bench.engine.RunUntilWithin([&] { return player.IsPrepared(); }, 30)) state.SkipWithError("not prepared");
        state.SetIterationTime(Seconds(Clock::now() - start));
        player.GetElement().Destroy();
        bench.engine.RunFrame();
    }
}

void FirstFrameFile(benchmark::State& state) { FirstFrame(state, Clip1080().string()); }
BENCHMARK(FirstFrameFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void FirstFrameHttp(benchmark::State& state) {
    kelvo::service::Settings settings;
    // Port 0 lets the system choose a free port, so the address must be taken from ListenUrl after
    // the start.
    settings.port = 0;
    settings.dataDir = Folder() / "service";
    settings.keepAliveSeconds = 1;
    kelvo::service::Server server(settings);
    server.Start();
    std::ifstream in(Clip1080(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // The clip is put straight into the media folder rather than uploaded, and the name that Save
    // returns is the one the URL must use.
    const auto name = kelvo::service::MediaStore(settings.dataDir / "media").Save(bytes, kelvo::service::MediaKind::Mp4);
    FirstFrame(state, server.ListenUrl() + "/media/" + name);
}
BENCHMARK(FirstFrameHttp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// One player serves all iterations and is never told to play, so the shown frame changes only
// through the seeks. The fixed seed gives every run the same targets.
void Seek(benchmark::State& state) {
    Bench bench;
    auto& player = bench.Player(Clip1080().string());
    player.Prepare();
    bench.engine.RunUntilWithin([&] { return player.IsPrepared(); }, 30);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> frame(0, 5 * rate - 1);
    for (auto _ : state) {
        // The time of a whole frame: frame 75 is 2.5 s.
        const double target = frame(random) / static_cast<double>(rate);
        const auto start = Clock::now();
        player.SetTime(target);
        // Frames are 0.033 s apart, so a tolerance of 0.01 s accepts the target frame and neither
        // neighbour.
        if (!bench.engine.RunUntilWithin([&] { return std::abs(player.ShownFrameTime() - target) < 0.01; }, 30))
            state.SkipWithError("seek not shown");
        state.SetIterationTime(Seconds(Clock::now() - start));
    }
}
BENCHMARK(Seek)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void ReadRotation(benchmark::State& state) {
    const auto turned = Folder() / "turned.mp4";
    kelvo::WriteTestClip(turned, {.width = 1280, .height = 720, .seconds = 5, .rotation = 90});
    for (auto _ : state) {
        const auto read = kelvo::ReadVideoProperties(turned.string());
        // The type is checked first, because std::get throws if the read returned something other
        // than the properties. Checking for 90 proves that the rotation was really read.
        if (!std::holds_alternative<kelvo::VideoInfo>(read) || std::get<kelvo::VideoInfo>(read).rotation != 90)
            state.SkipWithError("rotation not read");
    }
}
BENCHMARK(ReadRotation)->Unit(benchmark::kMillisecond);

// Processor time of the calling thread alone; sleeping does not add to it.
double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor time of all the process's threads together, which may grow faster than the wall clock.
double ProcessCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void Playback1080p(benchmark::State& state) {
    for (auto _ : state) {
        Bench bench;
        auto& player = bench.Player(Clip1080().string());
        player.Play();
        // Opening the clip is waited for here, so the counters below cover steady playback only.
        bench.engine.RunUntilWithin([&] { return player.IsPrepared(); }, 30);
        double frameTotal = 0, frameMax = 0;
        int frames = 0;
        const double cpuStart = ProcessCpu(), threadStart = ThreadCpu();
        const auto start = Clock::now();
        auto next = start;
        while (Clock::now() - start < std::chrono::seconds(4)) {
            // The deadline advances from the last deadline, not from now, so one slow frame does
            // not shift the ones after it. When late, sleep_until returns at once and the loop
            // catches up.
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
            const auto before = Clock::now();
            bench.engine.RunFrame();
            const double spent = Seconds(Clock::now() - before) * 1000;
            frameTotal += spent;
            frameMax = std::max(frameMax, spent);
            ++frames;
        }
        const double wall = Seconds(Clock::now() - start);
        // What the process used beyond this thread is put down to the decoder. With 2.0 s for the
        // process and 0.8 s for this thread over 4 s, that is 1.2 s or 30 % of a core; several
        // busy threads can exceed 100 %.
        const double decoder = (ProcessCpu() - cpuStart) - (ThreadCpu() - threadStart);
        state.counters["frame_ms_mean"] = frameTotal / frames;
        state.counters["frame_ms_max"] = frameMax;
        state.counters["decoder_core_pct"] = 100 * decoder / wall;
        // Comes out near 4 when playback keeps pace with the clock. The clip lasts 5 s, so the
        // loop ends before it does.
        state.counters["shown_at_s"] = player.ShownFrameTime();
    }
}
BENCHMARK(Playback1080p)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
