#pragma once
// Downloads a zipped model package and unpacks it into the temporary folder's "unzip", then logs
// the first ".obj" file it holds.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Element.h"

namespace kelvo {

class UnzipAndRead : public Component {
public:
    // Starts Load; `element` is not used.
    void LoadObj(std::string url, std::string fileName, Element* element);
    Routine Load(std::string url, std::string fileName, Element* element);
};

}  // namespace kelvo
