// The desktop window's costs, measured on the real client in a window (run it on a display, or
// under Xvfb: xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bench/window/bench_window):
//
//   first frame   from the client's start to the launch scene's first frame on screen
//   cabinet page  CPU time of one drawn frame of the menu scene's markers page, signed in
//                 against the reference service, and its draw calls
//   model viewer  the same with the largest fixture imported (the mesh drawn every frame)
//   idle          CPU share of a core while the window shows an unchanging page, nobody using it
//
// CPU time per frame is the engine's frame (input, updates, routines, the interface pass) and
// the renderer's work on the CPU up to the buffer swap; the swap, where software rasterisation
// completes, is left out.
#include <sys/resource.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/kelvo-service/Server.h"
#include "apps/kelvo/ClientSetup.h"
#include "platform/automation/AutomationDriver.h"
#include "platform/os/CredentialStore.h"
#include "platform/os/Files.h"
#include "platform/window/DesktopWindow.h"

namespace {

using namespace kelvo;
namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

double Seconds(WallClock::time_point from) { return std::chrono::duration<double>(WallClock::now() - from).count(); }

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Session {
    std::unique_ptr<Client> client;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<AutomationDriver> driver;
    std::ostringstream printed;

    Session(const fs::path& folder, const std::string& serviceUrl, int scene, bool alwaysDraw) {
        fs::create_directories(folder);
        ClientOptions options;
        options.scene = scene;
        options.dataFolder = folder / "client";
        options.quiet = true;
        if (!serviceUrl.empty()) {
            options.configFile = folder / "kelvo.json";
            Files::WriteAtomic(options.configFile, "{\"serviceBase\": \"" + serviceUrl + "\", \"mediaBase\": \"" + serviceUrl + "\"}");
        }
        std::string error;
        client = StartClient(options, error);
        if (!client) throw std::runtime_error(error);
        WindowOptions w;
        w.width = 540;
        w.height = 960;
        w.vsync = false;
        w.alwaysDraw = alwaysDraw;
        window = DesktopWindow::Open(client->Engine(), w, error);
        if (!window) throw std::runtime_error(error);
        client->Engine().SetPresenter(window.get());
        driver = std::make_unique<AutomationDriver>(client->Engine(), printed);
    }
    ~Session() {
        if (client) client->Engine().SetPresenter(nullptr);
        window.reset();
    }
    void Lines(const std::vector<std::string>& lines) {
        for (const auto& line : lines)
            if (!driver->RunLine(line)) throw std::runtime_error(driver->Error());
    }
};

struct FrameFigure {
    double medianMs, worstMs;
    int drawCalls;
};

// Runs frames that are all drawn; the CPU time of each is its whole frame less the swap.
FrameFigure MeasureFrames(Session& s, int frames) {
    std::vector<double> times;
    int calls = 0;
    for (int i = 0; i < frames; ++i) {
        const auto start = WallClock::now();
        s.client->Engine().RunFrame();
        times.push_back(Seconds(start) - s.window->SwapSeconds());
        calls = s.window->LastFrame().drawCalls;
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2] * 1e3, times.back() * 1e3, calls};
}

void Report(const char* name, const FrameFigure& f) {
    std::printf("%-34s median %.3f ms, worst %.3f ms CPU a frame, %d draw calls\n", name, f.medianMs, f.worstMs, f.drawCalls);
}

}  // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / ("kelvo-window-bench-" + std::to_string(::getpid()));
    SetCredentialStore(std::make_unique<MemoryCredentialStore>());
    try {
        // First frame on screen: start-up of the client and the window, one frame drawn and swapped.
        {
            const auto start = WallClock::now();
            Session s(root / "first", "", 0, false);
            const double opened = Seconds(start);
            s.client->Engine().RunFrame();
            std::printf("%-34s %.1f ms from the client's start (%.1f ms of it to the open window)\n",
                        "first frame (launch scene)", Seconds(start) * 1e3, opened * 1e3);
        }

        service::Settings settings;
        settings.port = 0;
        settings.dataDir = root / "service";
        settings.demo = true;
        settings.passwordIterations = 1000;
        settings.threads = 8;
        service::Server server(settings);
        server.Start();
        {
            Session s(root / "cabinet", server.ListenUrl(), 2, true);
            s.Lines({"frames 3", "call Canvas KelvoAkkaunt.AutorizePage", "frames 2", "type Canvas/Pages/Autorize/Login demo@kelvo.test",
                     "type Canvas/Pages/Autorize/Password kelvo-demo", "tap Canvas/Pages/Autorize/SignIn",
                     "until Canvas/Pages/Profile active true", "tap Canvas/TopBar/MenuButton", "wait 1",
                     "tap Canvas/LeftMenu/MyMarkers", "until Canvas/Pages/MyMarkers/List/Panel active true", "frames 30"});
            Report("cabinet page (my markers)", MeasureFrames(s, 300));
        }
        {
            Session s(root / "viewer", "", 3, true);
            s.Lines({"frames 2", "type Canvas/Settings/PathModels ../shared/fixtures/fbx/",
                     "type Canvas/Settings/Filename maya_slime_7500_ascii", "type Canvas/Settings/GlobalScaling 1",
                     "tap Canvas/Settings/Load", "until maya_slime_7500_ascii/Slime_002:Slime_Body_high active true 60", "frames 30"});
            Report("model viewer (maya_slime_7500)", MeasureFrames(s, 200));
        }
        {
            // Idle: the window's own loop on an unchanging page, closed after a few seconds.
            Session s(root / "idle", "", 1, false);
            s.Lines({"frames 5"});
            SDL_InitSubSystem(SDL_INIT_TIMER);
            constexpr Uint32 idleMs = 6000;
            SDL_AddTimer(
                idleMs,
                [](Uint32, void*) -> Uint32 {
                    SDL_Event quit{};
                    quit.type = SDL_QUIT;
                    SDL_PushEvent(&quit);
                    return 0;
                },
                nullptr);
            const double cpuBefore = ProcessCpuSeconds();
            const auto start = WallClock::now();
            s.window->Run();
            const double share = (ProcessCpuSeconds() - cpuBefore) / Seconds(start);
            std::printf("%-34s %.2f %% of a core over %.1f s (the first second at full rate)\n", "idle window", share * 100,
                        Seconds(start));
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_window: " << e.what() << "\n";
        fs::remove_all(root);
        return 1;
    }
    fs::remove_all(root);
    return 0;
}
