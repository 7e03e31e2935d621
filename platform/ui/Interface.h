#pragma once
// The interface's link to the frame loop: the component types' registration, the interface ray
// cast, and the pointer handling that turns a press and release on a control into a click.
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/Engine.h"

namespace kelvo {

// Registers the interface component types ("Text", "Button", ...). Safe to call more than once.
void RegisterUiTypes();

// Registers the types and installs the pointer handling as a frame pump of the engine.
void InstallInterface(Engine& engine);

// The elements whose raycast-target graphics lie under a screen point, topmost first: later
// siblings and children are drawn over earlier ones. Active elements of the active and the
// persistent scene only.
std::vector<Element*> RaycastAll(Engine& engine, Vec2 screenPoint);

// Where a screen point meets a world canvas (an interface drawn in 3D), as the point of the
// canvas's own layout rectangle it falls on; none when it misses the canvas's plane. A window
// installs one (null removes it); without one a world canvas is hit where its layout lies.
using WorldCanvasPointing = std::function<std::optional<Vec2>(const Element& canvas, Vec2 screenPoint)>;
void SetWorldCanvasPointing(WorldCanvasPointing pointing);

}  // namespace kelvo
