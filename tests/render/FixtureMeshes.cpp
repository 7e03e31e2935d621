/*
 * Reads geometry out of FBX text by searching for labels, without parsing the node tree. For each
 * vertex array it takes the next polygon index array, turns both into number lists, splits the
 * polygons and builds a mesh from the result.
 */
#include "tests/render/FixtureMeshes.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

namespace kelvo::fixtures {
namespace {

// The numbers of the array whose header starts at `at` ("Name: *N {" ... "a: n,n,n" ... "}").
template <class T>
std::optional<std::vector<T>> ReadArray(std::string_view text, std::size_t at) {
    const std::size_t open = text.find('{', at), close = text.find('}', at);
    // Braces that are missing or in the wrong order mean that there is no array to read.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    std::string_view body = text.substr(open + 1, close - open - 1);
    const std::size_t colon = body.find("a:");
    if (colon == std::string_view::npos) return std::nullopt;
    body.remove_prefix(colon + 2);
    std::vector<T> values;
    const char* p = body.data();
    const char* end = body.data() + body.size();
    // from_chars does not skip blanks or commas, so the separators go first. Text that is no
    // number fails the whole array: "1.5" read as int gives 1 and then stops at ".5".
    while (p < end) {
        while (p < end && (*p == ',' || *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
        if (p == end) break;
        T value{};
        const auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc()) return std::nullopt;
        values.push_back(value);
        p = next;
    }
    return values;
}

}  // namespace

std::vector<MeshPtr> FixtureMeshes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<MeshPtr> meshes;
    for (std::size_t at = text.find("Vertices: *"); at != std::string::npos; at = text.find("Vertices: *", at + 1)) {
        const std::size_t indexAt = text.find("PolygonVertexIndex: *", at);
        // Later vertex arrays would find no index array either, so the search can end.
        if (indexAt == std::string::npos) break;
        const auto coordinates = ReadArray<float>(text, at);
        const auto polygons = ReadArray<int>(text, indexAt);
        if (!coordinates || !polygons || coordinates->size() % 3 != 0) continue;
        std::vector<Vec3> vertices;
        for (std::size_t i = 0; i + 2 < coordinates->size(); i += 3)
            vertices.push_back({(*coordinates)[i], (*coordinates)[i + 1], (*coordinates)[i + 2]});
        // A negative index ends a polygon and stands for -index - 1.
        std::vector<int> triangles, polygon;
        for (const int raw : *polygons) {
            polygon.push_back(raw < 0 ? -raw - 1 : raw);
            if (raw >= 0) continue;
            // Corners 0, 1, 2, -4 name the quad 0 1 2 3 and give 0 1 2 and 0 2 3. Fewer than three
            // corners give no triangle.
            for (std::size_t k = 1; k + 1 < polygon.size(); ++k) triangles.insert(triangles.end(), {polygon[0], polygon[k], polygon[k + 1]});
            polygon.clear();
        }
        auto mesh = std::make_shared<Mesh>();
        mesh->SetVertices(std::move(vertices));
        mesh->SetSubMeshCount(1);
        // Refused when an index names no vertex, which is why the vertices and the sub-mesh count
        // are set first.
        if (!mesh->SetTriangles(std::move(triangles))) continue;
        mesh->RecalculateBounds();
        meshes.push_back(std::move(mesh));
    }
    return meshes;
}

}  // namespace kelvo::fixtures
