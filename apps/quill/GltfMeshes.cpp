/*
 * Packs an engine mesh into one part of the glTF buffer and describes it with accessors. The
 * layout is computed first and fixes where each list lies; the accessors are made from it at once,
 * while the bytes are produced later, when the buffer is written. Both stages rely on the same
 * layout, so the mesh must not change in between. Positions, normals, tangents and texture
 * coordinates are converted to glTF's space on the way, and the triangle winding is reversed.
 */
#include "apps/quill/GltfMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "apps/quill/GltfSpace.h"

namespace Brenn::Quill {

namespace {

// Where each list of one mesh lies in its part of the buffer, each at a multiple of 4 bytes.
struct MeshLayout {
    std::size_t vertices = 0;
    // Offsets from the start of the part; empty when the mesh lacks that list.
    std::optional<std::size_t> normals, uv, tangents;  // positions are first
    struct IndexList {
        std::size_t subMesh = 0;
        std::size_t at = 0;
        std::size_t count = 0;
        // True for 16-bit indices, which go up to 65534 here: glTF reserves 65535, the greatest
        // short, as the restart value.
        bool shorts = true;
    };
    std::vector<IndexList> lists;
    std::size_t length = 0;
};

// Positions come first at 12 bytes each. Four vertices with normals and texture coordinates put
// normals at 48, texture coordinates at 96 and the first index list at 128; six short indices then
// end the part at 140.
MeshLayout LayOut(const kelvo::Mesh& mesh) {
    MeshLayout layout;
    const std::size_t n = layout.vertices = mesh.VertexCount();
    std::size_t end = n * 12;
    const auto take = [&end](std::size_t bytes) {
        const std::size_t at = end;
        end += bytes;
        return at;
    };
    // A list counts only when it has one entry per vertex, since glTF wants equal counts for all
    // attributes of a primitive.
    if (mesh.Normals().size() == n) layout.normals = take(n * 12);
    if (mesh.UV().size() == n) layout.uv = take(n * 8);
    // Tangents are of use only together with normals, so they are dropped without them.
    if (layout.normals && mesh.Tangents().size() == n) layout.tangents = take(n * 16);
    for (std::size_t b = 0; b < mesh.SubMeshCount(); ++b) {
        const std::vector<int>& triangles = mesh.Triangles(b);
        if (triangles.empty()) continue;
        // Indices name existing vertices: only a mesh of more vertices than a short counts
        // needs a look at them.
        const bool shorts = n <= 65535 || *std::max_element(triangles.begin(), triangles.end()) < 65535;
        // A short list with an odd count ends off the 4-byte grid: three indices at 128 end at
        // 134, and the next list starts at 136.
        end = PaddedTo4(end);
        layout.lists.push_back({b, take(triangles.size() * (shorts ? 2 : 4)), triangles.size(), shorts});
    }
    layout.length = end;
    return layout;
}

template <std::size_t N>
void Put(std::uint8_t*& at, const float (&values)[N]) {
    std::memcpy(at, values, sizeof values);
    at += sizeof values;
}

// Rejects NaN, infinite and nearly zero vectors, which cannot be scaled to unit length reliably.
bool IsUnitable(kelvo::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && v.Length() > 1e-5f; }

// Unit normals, as glTF requires. A zero normal in the mesh (no direction to draw it lit by)
// takes the smooth normal of the faces around its vertex, and up when those have no area.
void PutUnitNormals(const kelvo::Mesh& mesh, std::uint8_t* at) {
    std::optional<kelvo::Mesh> smooth;
    for (std::size_t k = 0; k < mesh.Normals().size(); ++k) {
        kelvo::Vec3 normal = mesh.Normals()[k];
        if (!IsUnitable(normal)) {
            // The copy is made at the first unusable normal and reused for later ones, so a mesh
            // with good normals never pays for it and the shared mesh stays untouched.
            if (!smooth) {
                smooth.emplace(mesh);
                smooth->RecalculateNormals();
            }
            normal = IsUnitable(smooth->Normals()[k]) ? smooth->Normals()[k] : kelvo::Vec3{0, 1, 0};
        }
        const kelvo::Vec3 g = GltfSpace::Point(normal.Normalized());
        Put(at, {g.x, g.y, g.z});
    }
}

// The mirror between the two spaces turns clockwise faces counter-clockwise again.
template <class Index>
void PutIndices(const std::vector<int>& triangles, std::uint8_t* at) {
    // Swapping the last two corners turns triangle 0, 1, 2 into 0, 2, 1.
    for (std::size_t k = 0; k + 2 < triangles.size(); k += 3) {
        const Index corners[3] = {static_cast<Index>(triangles[k]), static_cast<Index>(triangles[k + 2]),
                                  static_cast<Index>(triangles[k + 1])};
        std::memcpy(at, corners, sizeof corners);
        at += sizeof corners;
    }
}

// Writes the lists at the offsets chosen by LayOut. The output arrives zeroed, so the gaps between
// index lists need no writing.
void Fill(const kelvo::Mesh& mesh, const MeshLayout& layout, std::span<std::uint8_t> out) {
    std::uint8_t* at = out.data();
    for (const kelvo::Vec3 v : mesh.Vertices()) {
        const kelvo::Vec3 g = GltfSpace::Point(v);
        Put(at, {g.x, g.y, g.z});
    }
    if (layout.normals) PutUnitNormals(mesh, out.data() + *layout.normals);
    if (layout.uv) {
        at = out.data() + *layout.uv;
        for (const kelvo::Vec2 t : mesh.UV()) {
            const kelvo::Vec2 g = GltfSpace::TexCoord(t);
            Put(at, {g.x, g.y});
        }
    }
    if (layout.tangents) {
        at = out.data() + *layout.tangents;
        for (const kelvo::Vec4 t : mesh.Tangents()) {
            const kelvo::Vec4 g = GltfSpace::Tangent(t);
            // glTF allows just 1 and -1 for the handedness in w; zero counts as 1.
            Put(at, {g.x, g.y, g.z, g.w < 0 ? -1.0f : 1.0f});
        }
    }
    for (const MeshLayout::IndexList& list : layout.lists) {
        if (list.shorts) PutIndices<std::uint16_t>(mesh.Triangles(list.subMesh), out.data() + list.at);
        else PutIndices<std::uint32_t>(mesh.Triangles(list.subMesh), out.data() + list.at);
    }
}

}  // namespace

// Expects a mesh with at least one vertex, otherwise the position bounds would stay inverted; the
// scene writer skips empty meshes before calling.
GltfMeshAccessors AddMeshAccessors(GltfDocument& document, const kelvo::MeshPtr& mesh) {
    MeshLayout layout = LayOut(*mesh);
    const std::size_t n = layout.vertices;
    GltfBounds bounds(3);
    for (const kelvo::Vec3 v : mesh->Vertices()) {
        // Bounds are taken after the same conversion Fill applies, so they match the stored
        // positions. glTF requires them for POSITION.
        const kelvo::Vec3 g = GltfSpace::Point(v);
        const float point[3] = {g.x, g.y, g.z};
        bounds.Add(point);
    }
    // The offset is known immediately, but the function runs when the buffer is written, possibly
    // on another thread. It captures copies of the mesh pointer and the layout because the locals
    // here are gone by then.
    const std::size_t part = document.buffer.Add(
        layout.length, [mesh, layout](std::span<std::uint8_t> out) { Fill(*mesh, layout, out); });

    // Offsets in the layout are relative to the part: with the part at 1000 and texture
    // coordinates at 96, four vertices give a view of 32 bytes at 1096.
    const auto floats = [&](std::size_t at, std::size_t components) {
        return document.AddView(part + at, n * components * 4, arrayBufferTarget);
    };
    GltfMeshAccessors out;
    out.attributes["POSITION"] = document.AddAccessor(floats(0, 3), floatComponent, n, "VEC3", bounds);
    if (layout.normals)
        out.attributes["NORMAL"] = document.AddAccessor(floats(*layout.normals, 3), floatComponent, n, "VEC3");
    if (layout.uv)
        out.attributes["TEXCOORD_0"] = document.AddAccessor(floats(*layout.uv, 2), floatComponent, n, "VEC2");
    if (layout.tangents)
        out.attributes["TANGENT"] = document.AddAccessor(floats(*layout.tangents, 4), floatComponent, n, "VEC4");
    for (const MeshLayout::IndexList& list : layout.lists) {
        const int view = document.AddView(part + list.at, list.count * (list.shorts ? 2 : 4), elementArrayBufferTarget);
        const int accessor = document.AddAccessor(view, list.shorts ? unsignedShortComponent : unsignedIntComponent,
                                                  list.count, "SCALAR");
        // The sub-mesh number travels along so that the caller can find the matching material
        // slot.
        out.indices.push_back({list.subMesh, accessor});
    }
    return out;
}

}  // namespace Brenn::Quill
