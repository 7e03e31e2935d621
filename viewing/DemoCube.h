#pragma once
// A small model of our own for the demo data and the tests: a textured cube of side 100 (one unit
// after the importer's 0.01 scale) as FBX 7.4 text, with a checkered PNG for its colour map.
#include <filesystem>
#include <string>

namespace kelvo {

inline constexpr const char* demoCubeTextureName = "cube.png";

std::string DemoCubeFbx();
std::string DemoCubeTexture();
// The cube's model bundle ("cube.fbx" and its texture).
bool WriteDemoCubeBundle(const std::filesystem::path& archive);

}  // namespace kelvo
