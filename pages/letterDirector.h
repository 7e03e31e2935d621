#pragma once
// The letter to the director: name, e-mail and text relayed by the service as typed.
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/ui/Controls.h"

namespace kelvo {

class letterDirector : public Component {
public:
    Ref<InputField> name;
    Ref<InputField> email;
    Ref<InputField> message;
    // The answer pop-up; its first child is the outcome text.
    Ref<Element> otv;

    void send();

private:
    Routine Send();
};

}  // namespace kelvo
