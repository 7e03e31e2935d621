#pragma once
// The web top-up button: opens the service's payment page for the signed-in account, with the
// typed amount, or the price of the marker a page handed over.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Controls.h"

namespace kelvo {

class PayKelvo : public Component {
public:
    Ref<InputField> summ;
    std::string uid;

    // p: the payment option of the button.
    void Pay(std::string p);
};

}  // namespace kelvo
