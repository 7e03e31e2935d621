// Reads an FBX text file and runs every parsing stage on it the way the import driver does (the
// animation stage, the node stage, N geometry workers, the light and camera stages, the node and
// geometry connection passes), waiting for each, and prints MB/s of the whole and the process's
// peak resident memory. Run one configuration per process so that the peak is its own.
// --animated writes FILE first: NODES nodes animated by nine curves of KEYS keys each.
//
//   bench_quill_parse FILE.fbx [--threads N] [--main-thread] [--runs R] [--animated NODES KEYS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/quill-parse/AnimationFile.h"
#include "fbx/reader/QuillThread.h"
#include "fbx/stages/Quill.h"
#include "fbx/stages/QuillAnimations.h"
#include "fbx/stages/QuillGeometries.h"
#include "fbx/stages/QuillModel.h"

namespace {

using namespace Brenn::Quill;
namespace fs = std::filesystem;

long PeakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

template <class Ready>
void WaitFor(Ready ready) {
    while (!ready()) std::this_thread::yield();
}

// One import's parsing side; returns the number of connections the two passes hit.
int ParseOnce(const fs::path& file, int threads, bool mainThread) {
    FBXSetting setting;
    setting.paths.urlModels = file.parent_path().string() + "/";
    setting.paths.filename = file.stem().string();
    setting.paths.maxThreads = threads;
    setting.paths.runnningMethode = mainThread ? RunnningMethode::MainThread : RunnningMethode::AsyncThread;
    Quill document(setting);
    document.Load();
    WaitFor([&] { return !document.IsRunning(); });
    if (document.ReadFailed()) {
        std::fprintf(stderr, "read failed: %s\n", std::string(FBXStatusName(setting.Status)).c_str());
        std::exit(1);
    }
    document.GetAnimations();
    document.GetGeometries();
    document.GetModels();
    document.GetLights();
    document.GetCameras();
    int hits = 0;
    for (const PassKind* kind : {&ModelPass, &GeometryPass}) {
        for (int i = document.PassFrom(); i < document.GetListCount() - document.PassSkip(); i += document.PassSkip())
            if (document.Pass(i, *kind, [&hits](const Connection&) { ++hits; }) == 0) break;
    }
    WaitFor([&] {
        return document.IsLclTransformReady() && document.IsGeometriesReady() && document.IsLightsReady() &&
               document.IsCamerasReady() && document.IsAnimationsReady();
    });
    QuillThread::WaitForJobs();
    return hits + static_cast<int>(document.Animations()->animCurveNode.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.fbx [--threads N] [--main-thread] [--runs R]\n", argv[0]);
        return 2;
    }
    fs::path file = fs::absolute(argv[1]);
    int threads = 2, runs = 3;
    bool mainThread = false;
    for (int i = 2; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--threads" && i + 1 < argc) threads = std::atoi(argv[++i]);
        else if (flag == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (flag == "--main-thread") mainThread = true;
        else if (flag == "--animated" && i + 2 < argc) {
            const int nodes = std::atoi(argv[i + 1]), keys = std::atoi(argv[i + 2]);
            i += 2;
            if (Bench::WriteAnimationFile(file.string(), nodes, keys) == 0) {
                std::fprintf(stderr, "cannot write %s\n", file.c_str());
                return 1;
            }
        }
    }
    const double mb = static_cast<double>(fs::file_size(file)) / 1e6;
    double best = 0;
    int hits = 0;
    for (int r = 0; r < runs; ++r) {
        auto start = std::chrono::steady_clock::now();
        hits = ParseOnce(file, threads, mainThread);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r == 0 || seconds < best) best = seconds;
    }
    const double peak = static_cast<double>(PeakKb()) / 1e3;
    std::printf("%s %s: %.1f MB, %d connections and curve nodes, best %.3f s, %.1f MB/s, peak %.1f MB (%.2f x file)\n",
                file.filename().c_str(), mainThread ? "main-thread" : ("threads " + std::to_string(threads)).c_str(),
                mb, hits, best, mb / best, peak, peak / mb);
    return 0;
}
