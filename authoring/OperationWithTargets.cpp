/*
 * Joins the element names of the toggles that are on, for example 12 and 15 into "12,15", and
 * starts one delete routine for them all; with none on, or no account, nothing starts.
 */
#include "authoring/OperationWithTargets.h"

#include "platform/core/Element.h"

namespace kelvo {

void OperationWithTargets::DeleteTargets() {
    const auto userId = AccountId();
    if (!userId) return;
    std::string ids;
    for (const auto& t : toggles) {
        if (!t || !t->IsOn()) continue;
        if (!ids.empty()) ids += ',';
        ids += t->GetElement().name;
    }
    if (ids.empty()) return;
    StartRoutine(DeleteRoutine(*userId, ids));
}

}  // namespace kelvo
