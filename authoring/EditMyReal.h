#pragma once
// One item of the markers list: shows the pay button or the paid label, opens its detail panel,
// deletes its marker and pays for it from the balance.
#include <string>

#include "authoring/MarkerPopup.h"

namespace kelvo {

class EditMyReal : public MarkerPopup {
public:
    std::string id;      // the marker ID, for deletion
    std::string toggle;  // the marker's target UID from "GetUID"; empty until it has come
    bool buy = false;    // paid for
    Ref<Element> panel;
    Ref<Element> buttonBuy;  // its first child is its label
    Ref<Element> textBuy;

    void UpClose();
    void DeleteTargets();
    void BuyTarget();

protected:
    void Start() override;

private:
    Routine Buy(std::string userId);
    Routine ListPay(std::string userId);
};

}  // namespace kelvo
