#pragma once
// Turns a node's mesh into a terrain: a height field sampled by casting vertical rays onto the
// mesh, textured with the main textures of the node's materials. Each operation does nothing
// (and returns null) for a node without a mesh; otherwise it returns the terrain's node.
#include "platform/core/Element.h"

namespace Brenn::Quill::Utils::Extensions {

// Heightmap resolution 512; the node is destroyed.
kelvo::Element* ToTerrain(kelvo::Element* node);
// As above; the terrain node is put under `root` at its origin, unrotated.
kelvo::Element* ToTerrain(kelvo::Element* node, kelvo::Element* root);
// The given heightmap resolution and half of it as the base map resolution; the node's parent is
// destroyed when it has one, otherwise the node.
kelvo::Element* ToTerrain(kelvo::Element* node, int heightMapResolution);

}  // namespace Brenn::Quill::Utils::Extensions
