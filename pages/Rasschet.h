#pragma once
// The request form: name, phone and e-mail sent to the support address with the subject of the
// button that sends it. Missing or invalid fields blink instead.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/ui/Controls.h"

namespace kelvo {

class Rasschet : public Component {
public:
    Ref<InputField> fio;
    Ref<InputField> tel;
    Ref<InputField> mail;
    Ref<Element> popup;
    Ref<Element> error;

    void RasschetButton(std::string subject);

private:
    Routine Send(std::string subject, std::string message);
    Routine ShowNotice(Ref<Element> notice);
};

}  // namespace kelvo
