#include "pages/EditProfile.h"

#include "account/AccountFiles.h"
#include "account/Answers.h"
#include "account/Service.h"
#include "platform/core/Element.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/os/Files.h"
#include "platform/ui/Graphic.h"
#include "shell/SceneInScene.h"

namespace kelvo {
namespace {

constexpr const char* savedText = "Данные успешно изменены!";
constexpr const char* refusedText = "Не удалось изменить данные, попробуйте еще раз!";
constexpr double noticeSeconds = 2;

std::string Typed(const Ref<InputField>& field) { return field ? field->text : std::string(); }

}  // namespace

void EditProfile::Edit() { StartRoutine(Save()); }

void EditProfile::ShowOutcome(const std::string& text) {
    if (!otv || otv->ChildCount() == 0 || otv->Child(0)->ChildCount() == 0) return;
    if (auto* label = otv->Child(0)->Child(0)->GetComponent<Text>()) label->text = text;
}

Routine EditProfile::Save() {
    const account::AccountFiles files;
    auto record = files.ReadAccount();
    if (!record) {
        Log::Error(record.Error());
        co_return;
    }
    const std::string id = record->ID;

    // No photo chosen since the page loaded: the save goes with an empty "file2" part, which the
    // service reads as "keep the current photo". A chosen file that cannot be read any more is
    // refused here rather than sent as if no photo had been chosen.
    std::vector<std::uint8_t> photo;
    if (!path.empty()) {
        auto bytes = Files::ReadBytes(path);
        if (!bytes) {
            Log::Error("Cannot read the chosen photo " + path);
            if (otv) otv->SetActive(true);
            ShowOutcome(refusedText);
            co_await WaitSeconds(noticeSeconds);
            if (otv) otv->SetActive(false);
            co_return;
        }
        photo = std::move(*bytes);
    }

    auto call = account::Service().EditProfile(id, Typed(fam), Typed(name), Typed(otch), Typed(phone), Typed(mail),
                                               std::move(photo));
    if (otv) otv->SetActive(true);
    auto answer = co_await std::move(call);
    if (!answer) co_return;

    if (account::IsProfileChanged(answer.Text())) {
        ShowOutcome(savedText);
        StartRoutine(Login(id));
        co_await WaitSeconds(noticeSeconds);
        SceneInScene::pageName = "profile";
        auto* engine = Engine::Current();
        engine->LoadScene(engine->ActiveScene().BuildIndex());
        co_return;
    }
    ShowOutcome(refusedText);
    co_await WaitSeconds(noticeSeconds);
    if (otv) otv->SetActive(false);
}

Routine EditProfile::Login(std::string id) {
    auto answer = co_await account::Service().UserPereLogin(id);
    if (!answer) co_return;
    auto checked = account::ReadAccount(answer.Text());
    if (!checked) {
        Log::Error(checked.Error());
        co_return;
    }
    // An error record (the account unknown or no longer active) would sign the user out; the
    // file keeps the record it has.
    if (checked->ERROR_MESSAGE != "0") co_return;
    account::AccountFiles().WriteAccountText(answer.Text());
}

}  // namespace kelvo
