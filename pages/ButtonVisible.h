#pragma once
// Shows or hides a set of controls by the service's "enable" switch when it starts.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"

namespace kelvo {

class ButtonVisible : public Component {
public:
    std::vector<Ref<Element>> go;

    void Start() override;

private:
    Routine AskEnable();
};

}  // namespace kelvo
