#pragma once
namespace kelvo {

// Registers the AR viewing component types with the type table: the recognition component, the
// per-marker controller, the player controls, the 3D content components, and the AR kit's image tracker and camera picture
// renderer.
void RegisterViewingTypes();

}  // namespace kelvo
