// `quill export` to .glb and to .gltf against `quill import` alone on the 100 MB generated file
// (33 meshes of 100 x 100 quads). The commands run in turn, each as a child process, so that a
// busy moment of the machine falls on all of them alike; the time is the best of the runs, the
// peak memory the largest maximum resident size. Goals: import plus export at most 1.3 times the
// import alone, peak memory at most 1.5 times the file.
//
//   bench_quill_export [--runs N] [--data FOLDER]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/quill/QuillRuns.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    int runs = 5;
    fs::path data = QUILL_BENCH_DATA;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        else if (flag == "--data") data = argv[i + 1];
    }
    const std::string file = Quill::Bench::EnsureGridFile(data, "grid_33x100.fbx", {33, 100, 4});
    const double mb = static_cast<double>(fs::file_size(file)) / 1e6;
    const fs::path out = fs::temp_directory_path() / ("bench-quill-export-" + std::to_string(::getpid()));
    fs::create_directories(out);

    struct Command {
        std::string label;
        std::vector<std::string> arguments;
        double best = 0;
        long peakKb = 0;
    };
    std::vector<Command> commands{
        {"import", {"import", file}},
        {"export .glb", {"export", file, (out / "grid.glb").string()}},
        {"export .gltf", {"export", file, (out / "grid.gltf").string()}},
    };
    for (int r = 0; r < runs; ++r) {
        for (Command& c : commands) {
            const Quill::Bench::Run run = Quill::Bench::RunQuill(c.arguments);
            if (run.status != 0) {
                std::fprintf(stderr, "%s failed (exit %d)\n", c.label.c_str(), run.status);
                fs::remove_all(out);
                return 1;
            }
            c.best = r == 0 ? run.seconds : std::min(c.best, run.seconds);
            c.peakKb = std::max(c.peakKb, run.maxRssKb);
        }
    }
    fs::remove_all(out);

    const double importSeconds = commands.front().best;
    std::printf("%.1f MB file, best of %d runs\n", mb, runs);
    std::printf("%-14s %9s %12s %6s %9s %10s %6s\n", "command", "seconds", "x import", "goal", "peak MB", "peak/file",
                "goal");
    for (const Command& c : commands) {
        const double ratio = c.best / importSeconds, peak = static_cast<double>(c.peakKb) / 1e3;
        const bool isExport = &c != &commands.front();
        std::printf("%-14s %9.3f %12.2f %6s %9.1f %10.2f %6s\n", c.label.c_str(), c.best, ratio,
                    isExport ? (ratio <= 1.3 ? "met" : "missed") : "-", peak, peak / mb,
                    isExport ? (peak / mb <= 1.5 ? "met" : "missed") : "-");
    }
    return 0;
}
