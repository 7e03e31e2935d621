#pragma once
// The profile editor: sends the profile fields with the chosen photo, re-reads the account and
// reopens the profile page.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/ui/Controls.h"

namespace kelvo {

class EditProfile : public Component {
public:
    Ref<InputField> fam;
    Ref<InputField> name;
    Ref<InputField> otch;
    Ref<InputField> phone;
    Ref<InputField> mail;
    // The photo chosen with KelvoAkkaunt.SetImage since the page loaded; "" when none was.
    std::string path;
    // The answer pop-up; the outcome text is the first child of its first child.
    Ref<Element> otv;

    void Edit();

private:
    Routine Save();
    // The account re-read; ends with the component, so it writes only before the page reloads.
    Routine Login(std::string id);
    void ShowOutcome(const std::string& text);
};

}  // namespace kelvo
