// What happens once the tracker has loaded a marker: the pay caption, the primary player's
// set-up and its video source; and the author names asked from the service.
#include <charconv>

#include "account/AccountFiles.h"
#include "account/Answers.h"
#include "account/Service.h"
#include "platform/core/Engine.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/VideoPlayer.h"
#include "shell/LayoutHelpers.h"
#include "viewing/CloudRecognizeBehaviourNew.h"
#include "viewing/PlayerLayout.h"

namespace kelvo::viewing {

namespace {
// The balance from which the pay button says the marker is paid from it.
constexpr int captionBalance = 123;

bool BelowCaptionBalance(std::string_view balance) {
    int value = 0;
    const auto [end, ec] = std::from_chars(balance.data(), balance.data() + balance.size(), value);
    return ec != std::errc() || end != balance.data() + balance.size() || value < captionBalance;
}

Text* FirstChildText(Element* element) {
    if (!element || element->ChildCount() == 0) return nullptr;
    return element->Child(0)->GetComponent<Text>();
}
}  // namespace

void CloudRecognizeBehaviourNew::CompleteLoad(const std::shared_ptr<SpawnContext>& context) {
    const auto& entry = context->metaJson;
    if (entry.target_term == "1") {
        const auto account = account::AccountFiles().SignedInAccount();
        if (!account) return;
        if (Text* caption = FirstChildText(payButton.Get()))
            caption->text = BelowCaptionBalance(account->UF_BALANS) ? "Оплатить 123 руб" : "Оплатить 123 руб с баланса";
        if (account->ID == entry.user_id) SetUpPlayer(*context);
        return;
    }
    if (entry.target_term.empty() || entry.target_term == "A" || entry.target_term == "10") SetUpPlayer(*context);
}

void CloudRecognizeBehaviourNew::SetUpPlayer(const SpawnContext& context) {
    Element* player = context.quad.Get();
    if (!player) return;
    const auto& entry = context.metaJson;
    if (!entry.buttonLink.empty() && !entry.buttonText.empty())
        if (Element* link = player->Find("Canvas2/Button")) {
            link->SetActive(true);
            if (auto* button = link->GetComponent<ButtonLink>()) button->link = entry.buttonLink;
            if (Text* caption = FirstChildText(link)) caption->text = entry.buttonText;
        }
    const auto size = PlayerTextureSize(entry.scaleX, entry.scaleY);
    auto texture = std::make_shared<RenderTexture>(size.width, size.height, 0);
    if (Element* video = player->Find("Canvas/Video")) {
        if (auto* picture = video->GetComponent<RawImage>()) picture->texture = texture;
        if (auto* videoPlayer = video->GetComponent<VideoPlayer>()) videoPlayer->targetTexture = texture;
    }
    player->localPosition = {entry.positionX, entry.positionY, 0};
    player->localScale = PlayerScale(entry.scaleX, entry.scaleY);
}

Routine CloudRecognizeBehaviourNew::POST(std::string userId, Ref<Text> text) {
    const auto answer = co_await account::Service().GetUser(userId);
    if (!answer) co_return;
    const auto user = account::ReadAccount(answer.Text());
    if (!user || !text) co_return;
    text->text = user->LOGIN.empty() ? "No name" : user->LOGIN;
}

}  // namespace kelvo::viewing
