/*
 * Measures a command by forking, executing it and collecting its own resource usage, and keeps
 * generated input files on disk between benchmark runs.
 */
#include "bench/quill/QuillRuns.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace Quill::Bench {

namespace fs = std::filesystem;

Run RunQuill(const std::vector<std::string>& arguments) {
    std::vector<std::string> args{QUILL_BINARY};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer into args, which must stay unchanged until execv.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    // Otherwise the child would inherit pending output and print it again.
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        execv(argv[0], argv.data());
        // Reached only if execv fails; _exit skips the parent's exit handlers.
        _exit(127);
    }
    Run run;
    if (child < 0) return run;
    int status = 0;
    rusage usage{};
    // Usage covers this child alone, not earlier ones.
    wait4(child, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxRssKb = usage.ru_maxrss;
    // Death by a signal gives -1, as does a failed fork.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string EnsureGridFile(const fs::path& folder, const std::string& name, const GridFile& layout) {
    fs::create_directories(folder);
    fs::path path = folder / name;
    // Files are matched by name alone, so a changed layout needs a new name.
    if (!fs::exists(path)) {
        std::printf("generating %s ...\n", path.c_str());
        std::fflush(stdout);
        if (WriteGridFile(path.string(), layout) == 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
    }
    return path.string();
}

}  // namespace Quill::Bench
