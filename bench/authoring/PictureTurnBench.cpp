// bench_picture_turn: the file turn must stay within 1.3 times the codec's decode + encode, and
// the process's peak memory within three decoded pictures (picture_MB each).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "authoring/PictureTurns.h"
#include "platform/media/ImageCodec.h"
#include "platform/os/Files.h"

namespace kelvo {
namespace {

constexpr int width = 4000, height = 3000;

// A photograph-like picture: smooth gradients with fine detail, so the JPEG is of a usual size.
const std::vector<uint8_t>& PhotoJpeg() {
    static const std::vector<uint8_t> jpeg = [] {
        Picture p(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto noise = static_cast<uint8_t>((x * 7919 + y * 104729) % 23);
                p.At(x, y) = {static_cast<uint8_t>(x * 255 / width + noise), static_cast<uint8_t>(y * 255 / height),
                              static_cast<uint8_t>((x + y) % 256), 255};
            }
        return EncodeJpeg(p, 90);
    }();
    return jpeg;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void DecodeEncode(benchmark::State& state) {
    const auto& jpeg = PhotoJpeg();
    for (auto _ : state) {
        auto picture = DecodeJpeg(jpeg);
        benchmark::DoNotOptimize(EncodeJpeg(*picture, 75));
    }
    state.counters["peak_MB"] = PeakMegabytes();
}

// The same with the file read and written whole (fsync and rename) as the turn does: what the
// turn costs beyond the codec and the disk.
void DecodeEncodeFile(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "kelvo-bench-plain.jpg";
    Files::WriteAtomic(path, PhotoJpeg());
    for (auto _ : state) {
        auto picture = DecodeJpeg(*Files::ReadBytes(path));
        Files::WriteAtomic(path, EncodeJpeg(*picture, 75));
    }
    std::filesystem::remove(path);
}

// The turn alone, in memory.
void TurnPicture(benchmark::State& state) {
    const auto picture = DecodeJpeg(PhotoJpeg());
    for (auto _ : state) benchmark::DoNotOptimize(RotateCounterClockwise(*picture));
}

void TurnFile(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "kelvo-bench-turn.jpg";
    Files::WriteAtomic(path, PhotoJpeg());
    for (auto _ : state) {
        const FileTurn turn = TurnPictureFile(path);
        if (!turn.written) state.SkipWithError("the turned picture was not written");
    }
    std::filesystem::remove(path);
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["picture_MB"] = width * height * 4 / (1024.0 * 1024.0);
}

BENCHMARK(DecodeEncode)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(DecodeEncodeFile)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(TurnPicture)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(TurnFile)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
}  // namespace kelvo

BENCHMARK_MAIN();
