#pragma once
// Engine meshes of the geometry objects of an FBX 7 text file: positions and polygons, each
// polygon split into a fan of triangles, in one sub-mesh. Only what ray casts need: no normals,
// texture coordinates or materials. Tests and benchmarks read the fixtures with it without the
// importer.
#include <string>
#include <vector>

#include "platform/render/Mesh.h"

namespace kelvo::fixtures {

// Empty when the file cannot be read; a geometry whose arrays do not parse is left out.
std::vector<MeshPtr> FixtureMeshes(const std::string& path);

}  // namespace kelvo::fixtures
