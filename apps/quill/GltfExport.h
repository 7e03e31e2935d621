#pragma once
// The scene an import built, as glTF 2.0: the node tree with local transforms, one mesh per
// engine mesh (a primitive per non-empty sub-mesh with positions, normals, texture coordinates,
// tangents and indices), the slot materials and their textures, cameras, lights
// (KHR_lights_punctual) and the root's current clip as an animation. See GltfSpace.h for how
// the engine's space maps onto glTF's.
#include <filesystem>

#include "apps/quill/GltfDocument.h"
#include "platform/core/Element.h"

namespace Brenn::Quill {

GltfDocument BuildGltf(const kelvo::Element& root);

// A .glb file for a path ending in ".glb", else a .gltf with its side files. False when a file
// cannot be written (nothing half-written is left in its place).
bool WriteGltfFile(const std::filesystem::path& path, GltfDocument& document);

}  // namespace Brenn::Quill
