/*
 * Checks the three fields of the form, mails them as one text and shows one of two notices for two
 * seconds.
 */
#include "pages/Rasschet.h"

#include "account/Answers.h"
#include "account/Service.h"
#include "pages/FieldBlink.h"
#include "pages/MailAddress.h"
#include "platform/core/Element.h"

namespace kelvo {
namespace {

constexpr double noticeSeconds = 2;

}  // namespace

void Rasschet::RasschetButton(std::string subject) {
    // A field that is not wired counts as not given: nothing can blink for it, yet the form is not
    // sent.
    const bool fioGiven = fio && !fio->text.empty();
    const bool telGiven = tel && !tel->text.empty();
    const bool mailValid = mail && IsMailAddress(mail->text);
    // All three are tested before the return, so several bad fields blink together.
    if (fio && !fioGiven) BlinkField(*this, *fio);
    if (tel && !telGiven) BlinkField(*this, *tel);
    if (mail && !mailValid) BlinkField(*this, *mail);
    if (!fioGiven || !telGiven || !mailValid) return;
    StartRoutine(Send(std::move(subject), "от: " + fio->text + "\nmail: " + mail->text + "\nтелефон: " + tel->text));
}

Routine Rasschet::Send(std::string subject, std::string message) {
    auto answer = co_await account::Service().SendMail(account::Service().Config().supportEmail, subject, message);
    // A failed request and an answer that does not confirm the mail both end in the error notice.
    co_await ShowNotice(answer && account::IsMailSent(answer.Text()) ? popup : error);
}

Routine Rasschet::ShowNotice(Ref<Element> notice) {
    if (!notice) co_return;
    notice->SetActive(true);
    co_await WaitSeconds(noticeSeconds);
    // The element may have gone during the wait, so the reference is tested again.
    if (notice) notice->SetActive(false);
}

}  // namespace kelvo
