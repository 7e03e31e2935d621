#pragma once
// The pay control of the viewing screen: pays for a recognised marker of the signed-in account
// from the balance, or sends the user to the balance page when it is too low.
#include <string>

#include "platform/core/Element.h"
#include "platform/core/Ref.h"

namespace kelvo {

class PayTarget : public Component {
public:
    std::string uid;      // the recognised marker's target UID; "" for a public marker
    std::string user_id;  // the account paying; "" for a public marker
    std::string balans = "0";
    Ref<Element> popup;   // shown after a successful payment
    Ref<Element> button;  // the pay button

    void Pay();

private:
    Routine PayStep();
    Routine ViewingPay();
};

}  // namespace kelvo
