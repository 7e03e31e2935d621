// Model bundles. Unpack: a bundle of a generated 16-mesh FBX text model (about 8 MB) and a
// 1024 x 1024 PNG texture, unpacked into a fresh folder each time (bytes are unpacked bytes).
// Load: the demo cube's bundle from archive to a model standing under its target, unpacking and
// importing included, frames run back to back.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "bench/quill/FbxGenerator.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/media/ImageCodec.h"
#include "platform/os/Files.h"
#include "platform/render/RenderTypes.h"
#include "viewing/DemoCube.h"
#include "viewing/ModelBundleFile.h"
#include "viewing/ModelBundleLoader.h"

namespace {

using namespace kelvo;
namespace fs = std::filesystem;

// Gives both benchmarks one scratch folder, which main removes after the last run. Each benchmark
// prepares its archive there before its timed loop, so the loop measures unpacking alone in one
// case and the whole way from archive to model in the other.
fs::path WorkFolder() {
    // The initializer runs on the first call only, so the random suffix is drawn once and later
    // calls get the same path.
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("kelvo-bundle-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// Noise in red and green keeps the PNG from compressing well. The fixed seed yields the same
// picture on each call, so a second call can stand for the first when sizes are added up.
std::string NoisePng(int side) {
    Picture picture(side, side);
    std::mt19937 random(3);
    for (Rgba& p : picture.Pixels()) p = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), 90, 255};
    const auto png = EncodePng(picture);
    return {png.begin(), png.end()};
}

void BM_UnpackBundle(benchmark::State& state) {
    const fs::path model = WorkFolder() / "grid.fbx";
    Quill::Bench::WriteGridFile(model.string(), {.meshes = 16, .quads = 60, .materials = 4});
    const fs::path archive = WorkFolder() / "grid.zip";
    if (!WriteModelBundle(archive, {"grid.fbx", *Files::ReadText(model)}, {{"noise.png", NoisePng(1024)}})) {
        state.SkipWithError("bundle not written");
        return;
    }
    const auto unpackedBytes = fs::file_size(model) + NoisePng(1024).size();
    for (auto _ : state) {
        if (!ZipArchive::Unpack(archive, WorkFolder() / "unpacked")) state.SkipWithError("not unpacked");
    }
    // Counts the model and texture sizes before packing, once per iteration, so the rate is in
    // unpacked bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * unpackedBytes));
}
BENCHMARK(BM_UnpackBundle)->Unit(benchmark::kMillisecond);

void BM_LoadDemoCube(benchmark::State& state) {
    RegisterRenderTypes();
    Log::SetConsoleOutput(false);
    Files::SetDataFolder(WorkFolder() / "data");
    const fs::path archive = WorkFolder() / "cube.zip";
    WriteDemoCubeBundle(archive);
    Engine engine;
    for (auto _ : state) {
        Element& target = engine.ActiveScene().CreateRoot("Target");
        bool done = false, loaded = false;
        // A null model means the load failed: done then ends the wait while loaded stays false,
        // and the run is reported as an error.
        ModelBundleLoader::LoadModelBundle(archive, target, [&](Element* model) {
            done = true;
            loaded = model != nullptr;
        });
        if (!engine.RunUntilWithin([&done] { return done; }, 20) || !loaded) state.SkipWithError("no model");
        target.Destroy();
        // This frame after Destroy lies inside the timed loop, so clearing away the model counts
        // towards the result.
        engine.RunFrame();
    }
}
BENCHMARK(BM_LoadDemoCube)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the folder can be removed once the benchmarks have
// finished.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(WorkFolder());
    return 0;
}
