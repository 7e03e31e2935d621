#pragma once
// A check of an imported tree, as a renderer and an animation player rely on it: indices within
// vertex counts, whole triangles, per-vertex lists as long as the positions, finite transforms,
// positions and bounds, a material in every slot and one slot per sub-mesh, and clip bindings that
// name existing elements.
#include <optional>
#include <string>

namespace kelvo {
class Element;
class Mesh;
}

namespace Brenn::Quill {

// The first fault below and including `root`, described with the element's path; none when the
// tree is sound.
std::optional<std::string> CheckScene(const kelvo::Element& root);
// The first fault of one mesh's lists and bounds.
std::optional<std::string> CheckMesh(const kelvo::Mesh& mesh);

}  // namespace Brenn::Quill
