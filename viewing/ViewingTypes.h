#pragma once
namespace kelvo {

// Registers the viewing scene's component types: the recognition component, the per-marker
// controller, and the AR kit's image tracker and camera picture renderer.
void RegisterViewingTypes();

}  // namespace kelvo
