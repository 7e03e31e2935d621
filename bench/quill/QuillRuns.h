#pragma once
// Runs of the `quill` command as a child process, so that its wall time and peak memory are its
// own, and the generated files the benchmarks read.
#include <filesystem>
#include <string>
#include <vector>

#include "bench/quill/FbxGenerator.h"

namespace Quill::Bench {

struct Run {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;
};

// `quill ARGUMENTS`, standard output discarded.
Run RunQuill(const std::vector<std::string>& arguments);

// The generated file `name` in `folder`, written first when it is not there yet (exits on failure).
std::string EnsureGridFile(const std::filesystem::path& folder, const std::string& name, const GridFile& layout);

}  // namespace Quill::Bench
