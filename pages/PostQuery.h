#pragma once
// A one-field poster: posts a value under the field name `api` to `url` and reports the
// answer in the log only.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Routine.h"

namespace kelvo {

class PostQuery : public Component {
public:
    std::string url;
    std::string api;

    void Send(std::string value);

private:
    Routine Post(std::string value);
};

}  // namespace kelvo
