/*
 * Asks the service once at start and applies its answer to the listed controls; a failed request
 * leaves them as they are.
 */
#include "pages/ButtonVisible.h"

#include "account/Answers.h"
#include "account/Service.h"
#include "platform/core/Element.h"

namespace kelvo {

void ButtonVisible::Start() { StartRoutine(AskEnable()); }

Routine ButtonVisible::AskEnable() {
    auto answer = co_await account::Service().Enable();
    if (!answer) co_return;
    const bool show = !account::HidesStoreControls(answer.Text());
    for (auto& element : go)
        if (element) element->SetActive(show);
}

}  // namespace kelvo
