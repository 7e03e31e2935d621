/*
 * Sends the typed letter through the service and shows the outcome in a pop-up for two seconds;
 * fields that are not wired go out as empty strings.
 */
#include "pages/letterDirector.h"

#include "account/Answers.h"
#include "account/Service.h"
#include "platform/core/Element.h"
#include "platform/ui/Graphic.h"

namespace kelvo {
namespace {

std::string Typed(const Ref<InputField>& field) { return field ? field->text : std::string(); }

}  // namespace

void letterDirector::send() { StartRoutine(Send()); }

Routine letterDirector::Send() {
    auto answer = co_await account::Service().SendMailDirector(Typed(name), Typed(email), Typed(message));
    // A request that fails outright ends here without a pop-up; the failure text below is for
    // answers that do not confirm the mail.
    if (!answer) co_return;
    if (!otv) co_return;
    if (otv->ChildCount() > 0)
        if (auto* text = otv->Child(0)->GetComponent<Text>())
            text->text = account::IsMailSent(answer.Text()) ? "Письмо успешно отправлено!"
                                                            : "Не удалось отправить письмо, попробуйте еще раз!";
    otv->SetActive(true);
    co_await WaitSeconds(2);
    if (otv) otv->SetActive(false);
}

}  // namespace kelvo
