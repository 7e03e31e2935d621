#pragma once
// `quill terrain`: imports a file, turns one mesh node into a terrain and writes its height
// field as a 16-bit greyscale PNG.
#include <iosfwd>
#include <string>

namespace Brenn::Quill {

struct TerrainOptions {
    std::string path;        // the .fbx file or a web address of one
    std::string node;        // a path of names below the root, or the name of a node anywhere in it
    int resolution = 512;    // heightmap resolution asked for (the terrain takes the nearest 2^n + 1)
    std::string output;      // the PNG file
};

// 0 when the PNG is written; 1 when the import fails or the node has no mesh; 2 when the file
// cannot be written.
int RunTerrain(const TerrainOptions& options, std::ostream& out);

}  // namespace Brenn::Quill
