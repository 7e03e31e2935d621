#pragma once
// The lighter account controller of scenes that show only the account summary and a menu: the
// balance comes from the account file, and there is no sign-in, no list and no page switching.
#include "pages/AccountSummary.h"

namespace kelvo {

class KelvoAkkauntOneScene : public AccountSummary {
public:
    void AutorizePage();
    void RegistrationPage();
    void Exit();

protected:
    void Start() override;
};

}  // namespace kelvo
