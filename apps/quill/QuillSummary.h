#pragma once
// What an import built, as JSON: the status, the statistics and the node tree with local
// transforms; mesh nodes add their vertex, triangle and sub-mesh counts, bounds, material slots
// and collider; the slot materials with their colours and textures (per shader property, with
// scale and offset), and the decoded textures with their size and format.
#include <nlohmann/json.hpp>

#include "fbx/engine/QuillImport.h"
#include "platform/core/Element.h"

namespace Brenn::Quill {

nlohmann::json SummarizeNode(const kelvo::Element& node);
// Text from the file reaches the summary as valid UTF-8: bytes of malformed sequences become U+FFFD.
nlohmann::json SummarizeImport(const QuillImport& import);

}  // namespace Brenn::Quill
