// 512 x 512 rays straight down onto a fixture mesh, as the terrain conversion casts them:
// testing every triangle for every ray, and through a mesh collider (its bounding volume
// hierarchy is built on the first cast, which is timed on its own). Items are rays.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/core/Element.h"
#include "platform/core/Scene.h"
#include "platform/render/Collider.h"
#include "platform/render/MeshBvh.h"
#include "platform/render/MeshRenderer.h"
#include "tests/render/FixtureMeshes.h"

namespace {

using namespace kelvo;

constexpr int side = 512;

struct Fixture {
    const char* file;
    std::size_t mesh;  // which geometry of the file
};
constexpr Fixture fixtures[] = {{"duck.fbx", 0}, {"maya_slime_7500_ascii.fbx", 0}};

MeshPtr LoadMesh(int which) {
    const Fixture& f = fixtures[which];
    const auto meshes = fixtures::FixtureMeshes(std::string(KELVO_FIXTURES_DIR) + "/fbx/" + f.file);
    return f.mesh < meshes.size() ? meshes[f.mesh] : nullptr;
}

// Calls cast(origin, length) for every ray of the grid; returns the hits.
template <class Cast>
long CastGrid(const Bounds& b, Cast&& cast) {
    const float top = b.Max().y + 0.0001f, length = b.Size().y + 0.0002f;
    const float xStep = (b.Size().x - 0.0019f) / side, zStep = (b.Size().z - 0.0019f) / side;
    long hits = 0;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const Vec3 origin{b.Min().x + 0.001f + static_cast<float>(i) * xStep, top, b.Min().z + 0.001f + static_cast<float>(j) * zStep};
            hits += cast(origin, length) ? 1 : 0;
        }
    return hits;
}

void Report(benchmark::State& state, const Mesh& mesh, long hits) {
    state.SetItemsProcessed(state.iterations() * side * side);
    state.counters["triangles"] = static_cast<double>(mesh.TriangleCount());
    state.counters["hits"] = static_cast<double>(hits);
    state.SetLabel(fixtures[state.range(0)].file);
}

void BM_GridEveryTriangle(benchmark::State& state) {
    const MeshPtr mesh = LoadMesh(static_cast<int>(state.range(0)));
    if (!mesh) return state.SkipWithError("fixture mesh missing");
    long hits = 0;
    for (auto _ : state)
        hits = CastGrid(mesh->GetBounds(), [&](Vec3 origin, float length) {
            return RaycastTriangles(*mesh, origin, {0, -1, 0}, length).has_value();
        });
    Report(state, *mesh, hits);
}

void BM_GridMeshCollider(benchmark::State& state) {
    const MeshPtr mesh = LoadMesh(static_cast<int>(state.range(0)));
    if (!mesh) return state.SkipWithError("fixture mesh missing");
    Scene scene("bench");
    Element& node = scene.CreateRoot("model");
    node.AddComponent<MeshFilter>().mesh = mesh;
    const auto& collider = node.AddComponent<MeshCollider>();
    collider.Raycast(Ray{{0, 0, 0}, {0, -1, 0}}, 0);  // builds the hierarchy
    long hits = 0;
    for (auto _ : state)  // a root element: world space is the mesh's own
        hits = CastGrid(mesh->GetBounds(), [&](Vec3 origin, float length) {
            return collider.Raycast(Ray{origin, {0, -1, 0}}, length).has_value();
        });
    Report(state, *mesh, hits);
}

void BM_HierarchyBuild(benchmark::State& state) {
    const MeshPtr mesh = LoadMesh(static_cast<int>(state.range(0)));
    if (!mesh) return state.SkipWithError("fixture mesh missing");
    std::size_t nodes = 0;
    for (auto _ : state) {
        const MeshBvh bvh(*mesh);
        nodes = bvh.NodeCount();
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.SetLabel(fixtures[state.range(0)].file);
}

}  // namespace

BENCHMARK(BM_GridEveryTriangle)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GridMeshCollider)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HierarchyBuild)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
