#pragma once
// Wavefront OBJ models with their MTL materials, loaded into the scene: one element with a mesh
// (a sub-mesh per material) and its materials (diffuse colour and colour map). OBJ is
// right-handed, the engine left-handed: x is negated and each triangle's winding reversed.
#include <filesystem>
#include <string>

#include "platform/core/Element.h"

namespace kelvo {

// The model as a new child of parent named after the file, or null with the reason in error.
Element* LoadObjModel(const std::filesystem::path& file, Element& parent, std::string& error);

}  // namespace kelvo
