// One frame of the viewing scene with one tracked marker and its 720p video playing on it, the
// camera at 640 x 480: the client against the reference service (demo data, the demo markers'
// video a generated 1280 x 720 clip), the vision kit fed with moving views of the demo marker.
//   viewing_frame_bench
// cpu_time is the frame thread's time for one frame (tracker events, video upload, interface);
// pipeline_ms is a camera frame's way through the kit's pipeline (tracking, the camera picture)
// on the camera's thread; lag_frames is how far the picture on the marker is behind its video's
// clock, in video frames (mean and most); tracked_share the share of frames with the marker tracked.
//
// BM_ViewingFrameInWindow is the same frame presented in a window of 540 x 960 (run on a display
// or under Xvfb: xvfb-run -a -s "-screen 0 1280x1024x24" viewing_frame_bench); without a display
// it is skipped. Its cpu_time adds the window's work on the frame thread (the interface and the
// marker player's picture laid out, the GL calls); present_ms is the presenting's wall time less
// the buffer swap, drawn_share the share of frames drawn (not equal to the one before).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "apps/kelvo-service/Server.h"
#include "apps/kelvo/ClientSetup.h"
#include "platform/ar/CloudDefaults.h"
#include "platform/ar/vision/VisionKit.h"
#include "platform/core/Log.h"
#include "platform/media/TestClip.h"
#include "platform/media/VideoPlayer.h"
#include "platform/os/Files.h"
#include "platform/window/DesktopWindow.h"
#include "tests/viewing/DemoCamera.h"
#include "viewing/ImageTargetController.h"

namespace {

using namespace kelvo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Viewing {
    fs::path root = fs::temp_directory_path() / ("kelvo-viewing-bench-" + std::to_string(std::random_device{}()));
    std::unique_ptr<service::Server> server;
    std::unique_ptr<Client> client;
    std::unique_ptr<test::MovingCamera> camera;
    VideoPlayer* video = nullptr;
    viewing::ImageTargetController* marker = nullptr;
    std::string problem;

    Viewing() {
        fs::create_directories(root / "client");
        ClipOptions clip;
        clip.width = 1280;
        clip.height = 720;
        clip.seconds = 4;
        clip.sampleRate = 0;
        if (auto failure = WriteTestClip(root / "clip.mp4", clip)) {
            problem = "cannot make the clip: " + *failure;
            return;
        }
        service::Settings settings;
        settings.port = 0;
        settings.dataDir = root / "service";
        settings.demo = true;
        settings.demoVideo = root / "clip.mp4";
        settings.cloudKey = demoCloudKey;
        settings.cloudSecret = demoCloudSecret;
        settings.passwordIterations = 1000;
        server = std::make_unique<service::Server>(settings);
        server->Start();

        Log::SetConsoleOutput(false);
        Files::WriteAtomic(root / "kelvo.json", "{\"serviceBase\": \"" + server->ListenUrl() + "\", \"mediaBase\": \"" +
                                                     server->ListenUrl() + "\"}");
        CloudTimings fast;
        fast.interval = std::chrono::milliseconds(50);
        fast.firstPause = std::chrono::milliseconds(100);
        ArKit::Install(std::make_shared<VisionKit>(VisionSettings{}, fast));
        ClientOptions options;
        options.scene = 1;
        options.dataFolder = root / "client";
        options.configFile = root / "kelvo.json";
        options.quiet = true;
        options.realTime = true;
        client = StartClient(options, problem);
        if (!client) return;

        camera = std::make_unique<test::MovingCamera>(test::PaidDemoMarkerPhoto(server->ListenUrl(), "demo@kelvo.test", "kelvo-demo"));
        Engine& engine = client->Engine();
        const bool playing = engine.RunUntilWithin([&] {
            ArKit::Current()->Frames()->OnFrame(camera->Next());
            for (auto* controller : engine.ActiveScene().FindObjectsOfType<viewing::ImageTargetController>())
                if (controller->Tracked && controller->GetElement().ChildCount() > 0)
                    if (Element* v = controller->GetElement().Child(0)->Find("Canvas/Video"))
                        if (auto* player = v->GetComponent<VideoPlayer>(); player && player->IsPlaying()) {
                            video = player;
                            marker = controller;
                        }
            return video != nullptr;
        }, 60);
        if (!playing) problem = "the demo marker's video never played on it";
        else video->isLooping = true;
    }
    ~Viewing() {
        client.reset();
        ArKit::Install(nullptr);
        if (server) server->Stop();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

void MeasureFrames(benchmark::State& state, Viewing& viewing, const DesktopWindow* window) {
    Engine& engine = viewing.client->Engine();
    double pipelineSeconds = 0, lagSum = 0, lagMost = 0, presentSeconds = 0;
    std::int64_t frames = 0, tracked = 0, drawn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const CameraFrame frame = viewing.camera->Next();
        const auto start = Clock::now();
        ArKit::Current()->Frames()->OnFrame(frame);
        pipelineSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        state.ResumeTiming();
        engine.RunFrame();
        const double lag = std::max(0.0, (viewing.video->Time() - viewing.video->ShownFrameTime()) * viewing.video->FrameRate());
        lagSum += lag;
        lagMost = std::max(lagMost, lag);
        tracked += viewing.marker->Tracked;
        if (window) {
            presentSeconds += window->CpuSeconds();
            drawn += window->LastFrame().drawn;
        }
        ++frames;
    }
    if (frames == 0) return;
    const auto perFrame = [frames](double value) { return value / static_cast<double>(frames); };
    state.counters["pipeline_ms"] = perFrame(pipelineSeconds * 1000);
    state.counters["lag_frames"] = perFrame(lagSum);
    state.counters["lag_frames_most"] = lagMost;
    state.counters["tracked_share"] = perFrame(static_cast<double>(tracked));
    if (window) {
        state.counters["present_ms"] = perFrame(presentSeconds * 1000);
        state.counters["drawn_share"] = perFrame(static_cast<double>(drawn));
    }
}

void BM_ViewingFrame(benchmark::State& state) {
    Viewing viewing;
    if (!viewing.problem.empty()) {
        state.SkipWithError(viewing.problem.c_str());
        return;
    }
    MeasureFrames(state, viewing, nullptr);
}
// A camera frame takes its tracking time on top: a fixed count keeps the run to seconds.
BENCHMARK(BM_ViewingFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

void BM_ViewingFrameInWindow(benchmark::State& state) {
    Viewing viewing;
    if (!viewing.problem.empty()) {
        state.SkipWithError(viewing.problem.c_str());
        return;
    }
    std::string error;
    WindowOptions options;
    options.width = 540;
    options.height = 960;
    options.hidden = true;
    options.vsync = false;
    auto window = DesktopWindow::Open(viewing.client->Engine(), options, error);
    if (!window) {
        state.SkipWithError(error.c_str());
        return;
    }
    viewing.client->Engine().SetPresenter(window.get());
    MeasureFrames(state, viewing, window.get());
    viewing.client->Engine().SetPresenter(nullptr);
}
BENCHMARK(BM_ViewingFrameInWindow)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
