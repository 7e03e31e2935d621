// Import speed and peak memory of `quill import` on the largest fixture and on generated files
// (100 MB of 33 meshes of 100 x 100 quads; 30 MB of 1,461 meshes of 8 x 8 quads; 2,000 meshes
// each with a material of its own and an embedded texture), parsing on the
// frame loop, on the default workers and with --threads 4. Each run is a child process: MB/s is
// file size over the child's wall time (the median of the runs, as other work on the machine
// slows single runs), peak memory the largest maximum resident size of the runs.
//
//   bench_quill_import [--runs N] [--data FOLDER]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/quill/QuillRuns.h"

namespace fs = std::filesystem;
using Quill::Bench::Run;

int main(int argc, char** argv) {
    int runs = 5;
    fs::path data = QUILL_BENCH_DATA;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        else if (flag == "--data") data = argv[i + 1];
    }
    struct Target {
        std::string label;
        std::string path;
        double goalMBs;
    };
    std::vector<Target> targets{
        {"largest fixture", (fs::path(QUILL_FIXTURES) / "box_embedded_texture_fragmented.fbx").string(), 0},
        {"33 x 100x100 quads", Quill::Bench::EnsureGridFile(data, "grid_33x100.fbx", {33, 100, 4}), 420},
        {"1461 x 8x8 quads", Quill::Bench::EnsureGridFile(data, "grid_1461x8.fbx", {1461, 8, 8}), 260},
        {"2000 textured mats", Quill::Bench::EnsureGridFile(data, "grid_2000_textured.fbx", {2000, 2, 2000, true}), 0},
    };
    const std::vector<std::pair<std::string, std::vector<std::string>>> modes{
        {"--main-thread", {"--main-thread"}}, {"workers (default 2)", {}}, {"--threads 4", {"--threads", "4"}}};

    std::printf("%-20s %-20s %10s %10s %10s %12s %8s %6s\n", "file", "mode", "MB", "seconds", "MB/s", "peak MB",
                "peak/size", "goal");
    for (const Target& t : targets) {
        const double mb = static_cast<double>(fs::file_size(t.path)) / 1e6;
        for (const auto& [label, extra] : modes) {
            Run best;
            std::vector<double> seconds;
            for (int r = 0; r < runs; ++r) {
                std::vector<std::string> arguments{"import", t.path};
                arguments.insert(arguments.end(), extra.begin(), extra.end());
                Run run = Quill::Bench::RunQuill(arguments);
                if (run.status != 0) {
                    std::printf("%-20s %-20s failed (exit %d)\n", t.label.c_str(), label.c_str(), run.status);
                    best = run;
                    break;
                }
                seconds.push_back(run.seconds);
                best.maxRssKb = std::max(best.maxRssKb, run.maxRssKb);
                best.status = 0;
            }
            if (best.status != 0) continue;
            std::sort(seconds.begin(), seconds.end());
            best.seconds = seconds[seconds.size() / 2];
            const double peak = static_cast<double>(best.maxRssKb) / 1e3;
            std::printf("%-20s %-20s %10.1f %10.3f %10.1f %12.1f %8.2f %6s\n", t.label.c_str(), label.c_str(), mb,
                        best.seconds, mb / best.seconds, peak, peak / mb,
                        t.goalMBs > 0 ? (mb / best.seconds >= t.goalMBs ? "met" : "missed") : "-");
        }
    }
    return 0;
}
