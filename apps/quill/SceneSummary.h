#pragma once
// The lights, cameras and clips an import built, as JSON, and the sampled transforms of every
// node a clip animates.
#include <iosfwd>

#include <nlohmann/json.hpp>

#include "platform/core/Element.h"

namespace Brenn::Quill {

// Every light below `root` (its node's path, type, colour, range, intensity, spot angle, shadows,
// render mode, culling mask).
nlohmann::json SummarizeLights(const kelvo::Element& root);
// Every camera below `root` (path, enabled, field of view, clear mode, background, forward axis).
nlohmann::json SummarizeCameras(const kelvo::Element& root);
// The clips of the root's animation component: name, length, frame rate, wrap mode, the current
// one, and the bindings (path, property, key count).
nlohmann::json SummarizeClips(const kelvo::Element& root);

// Samples the root's current clip at `time` and prints one line per animated node, in binding
// order: its path (the root's name for the root), local position, rotation and scale. Returns
// false when there is no clip.
bool PrintClipSample(kelvo::Element& root, float time, std::ostream& out);

}  // namespace Brenn::Quill
