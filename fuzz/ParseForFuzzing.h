#pragma once
// The fuzz entry's parsing half, also run by the document tests.
#include <string_view>

#include "fbx/reader/FBXSetting.h"

namespace Brenn::Quill {

// Runs the reader and every parsing stage synchronously over a text, then every connection pass
// over the result. Returns the final status.
FBXStatus ParseForFuzzing(std::string_view text);

}  // namespace Brenn::Quill
