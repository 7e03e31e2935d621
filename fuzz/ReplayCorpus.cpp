// Replays inputs through the fuzz entry point, without libFuzzer, so any compiler's build runs
// them as an ordinary test:  quill_fuzz_replay FILE_OR_FOLDER...
// Exit 0 when every input ran, 2 when an argument cannot be read; a fault aborts as under the
// fuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

bool Replay(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::cout << file.filename().string() << std::endl;  // names the input a crash belongs to
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::cout << "Usage: quill_fuzz_replay FILE_OR_FOLDER...\n"
                     "Runs every file (every file in a folder, in name order) through the Quill fuzz entry point.\n";
        return argc < 2 ? 2 : 0;
    }
    int replayed = 0;
    for (int a = 1; a < argc; ++a) {
        std::error_code error;
        std::vector<fs::path> files;
        if (fs::is_directory(argv[a], error)) {
            for (const auto& entry : fs::directory_iterator(argv[a], error))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        } else {
            files.emplace_back(argv[a]);
        }
        for (const auto& file : files) {
            if (!Replay(file)) {
                std::cerr << "quill_fuzz_replay: cannot read " << file.string() << "\n";
                return 2;
            }
            ++replayed;
        }
        if (error) {
            std::cerr << "quill_fuzz_replay: cannot list " << argv[a] << ": " << error.message() << "\n";
            return 2;
        }
    }
    std::cout << replayed << " inputs replayed\n";
    return 0;
}
