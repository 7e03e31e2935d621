/*
 * Makes three component types known to the Registry under string names, each with the fields and
 * operations that can be reached by name. The two types built on MarkerPopup run its Describe
 * first, so the inherited fields are listed ahead of their own. A name string is separate from the
 * member pointer beside it: renaming a C++ member leaves the registered name as it was.
 */
#include "authoring/MarkerManagementTypes.h"

#include "authoring/EditMyReal.h"
#include "authoring/OperationWithTargets.h"
#include "authoring/PayTarget.h"
#include "platform/core/Registry.h"

namespace kelvo {

void RegisterMarkerManagementTypes() {
    Registry::Add<EditMyReal>("EditMyReal", [](TypeBuilder<EditMyReal>& t) {
        MarkerPopup::Describe(t);
        t.Field("id", &EditMyReal::id)
            .Field("toggle", &EditMyReal::toggle)
            .Field("buy", &EditMyReal::buy)
            .Field("panel", &EditMyReal::panel)
            .Field("buttonBuy", &EditMyReal::buttonBuy)
            .Field("textBuy", &EditMyReal::textBuy);
        t.Operation("UpClose", &EditMyReal::UpClose)
            .Operation("DeleteTargets", &EditMyReal::DeleteTargets)
            .Operation("BuyTarget", &EditMyReal::BuyTarget);
    });
    Registry::Add<OperationWithTargets>("OperationWithTargets", [](TypeBuilder<OperationWithTargets>& t) {
        MarkerPopup::Describe(t);
        t.Field("toggles", &OperationWithTargets::toggles);
        t.Operation("DeleteTargets", &OperationWithTargets::DeleteTargets);
    });
    // PayTarget derives from Component directly, so there is no shared pop-up description to run
    // here; its popup field is its own.
    Registry::Add<PayTarget>("PayTarget", [](TypeBuilder<PayTarget>& t) {
        t.Field("uid", &PayTarget::uid)
            .Field("user_id", &PayTarget::user_id)
            .Field("balans", &PayTarget::balans)
            .Field("popup", &PayTarget::popup)
            .Field("button", &PayTarget::button);
        t.Operation("Pay", &PayTarget::Pay);
    });
}

}  // namespace kelvo
