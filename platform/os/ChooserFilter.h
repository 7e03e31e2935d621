#pragma once
// What a desktop file chooser offers for a gallery request: a filter's name and its file-name
// patterns, made from the request's kind and content type.
#include <string>
#include <vector>

#include "platform/os/GalleryPicker.h"

namespace kelvo {

struct ChooserFilter {
    std::string name;
    std::vector<std::string> patterns;  // "*.png", ...
};

ChooserFilter FilterFor(const GalleryRequest& request);

}  // namespace kelvo
