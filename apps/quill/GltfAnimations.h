#pragma once
// An engine clip as a glTF animation: every animated node gets a translation, rotation and
// scale channel for the properties its curves drive, sampled at the clip's frame rate from 0 to
// the clip's length (linear between samples), so the glTF moves as the engine's curves do.
#include <unordered_map>

#include "apps/quill/GltfDocument.h"
#include "platform/core/Element.h"
#include "platform/render/AnimationClip.h"

namespace Brenn::Quill {

// Bindings whose path names no exported node are left out; a clip with no channel left adds
// nothing.
void AddAnimation(GltfDocument& document, const kelvo::AnimationClip& clip, const kelvo::Element& root,
                  const std::unordered_map<const kelvo::Element*, int>& nodes);

}  // namespace Brenn::Quill
