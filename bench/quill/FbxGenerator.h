#pragma once
// Writes FBX 7.4 text files the way exporters lay them out: header, definitions, objects
// (Geometry with Vertices, PolygonVertexIndex, LayerElementNormal, LayerElementUV and
// LayerElementMaterial, then Model and Material), and connections with their ";A::x, B::y"
// comment lines. Every mesh is a grid of quads on a gently curved surface, so normals differ
// from corner to corner and numbers carry full precision.
#include <cstdint>
#include <string>

namespace Quill::Bench {

struct GridFile {
    int meshes = 1;
    int quads = 10;     // quads per side of each grid
    int materials = 4;  // shared by the meshes in turn
    // Each material's colour map: a texture object of its own ("tex<k>.png"), connected through
    // "DiffuseColor", its 8 x 8 PNG embedded in a video object, Base64 in two quoted strings.
    bool embeddedTextures = false;
};

// Writes the file whole (temporary name, then rename). Returns its size in bytes, 0 on failure.
std::uint64_t WriteGridFile(const std::string& path, const GridFile& layout);

}  // namespace Quill::Bench
