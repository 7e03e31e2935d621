#pragma once
// The engine side of the animation stage: the clip made from the document's animation stack on
// the root node's animation component, each curve node's curves bound to the transform of the
// node it animates (by the path of names below the root), playback, and the animator method.
#include <string>
#include <string_view>

#include "fbx/stages/Quill.h"
#include "platform/core/Element.h"

namespace Brenn::Quill {

class QuillAnimations;

// Clip pass: the first ";AnimLayer::…, AnimStack::name" line makes the clip "name" on the root
// node and ends the pass (0); other lines return 1.
int SetAnimationComponent(Quill& document, int i);
// Curve node pass: binds the curves of one ";AnimCurveNode::kind, Model::node" connection.
int GetAnimations(Quill& document, int i);

// The "/"-separated names from the root's child down to `node`; empty for the top node itself.
std::string RelativePath(const kelvo::Element& node);

// Binds the curves of one curve node on the root's current clip; nothing without a clip or for
// a kind other than "T", "R" and "S".
void SetCurve(QuillAnimations& animations, kelvo::Element& root, kelvo::Element& node, const std::string& path,
              std::string_view kind, std::string_view curveNodeId);

// Stops, makes rotation keys continuous, sets the wrap mode of the setting, rewinds and plays.
void PlayAnimations(Quill& document);
// The animator method: the root gets an animator with the setting's controller.
void SetAnimatorComponent(Quill& document);

}  // namespace Brenn::Quill
