/*
 * Looks up the parts of a marker player by child path and sets them, anew on each call, so no
 * reference to a part is kept between calls. A part or component that is not there is skipped,
 * which lets the same calls run on a player with fewer parts.
 */
#include "viewing/MarkerPlayerParts.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "shell/LayoutHelpers.h"
#include "viewing/PlayPause.h"

namespace kelvo {

void SetActiveIf(const Ref<Element>& element, bool active) {
    if (element) element->SetActive(active);
}

void ShowLoading(Element& player, bool shown) {
    for (const char* part : {"Canvas/Logo", "Canvas/Download"})
        if (Element* element = player.Find(part)) element->SetActive(shown);
}

void SetDownloadProgress(Element& player, float share) {
    if (Element* download = player.Find("Canvas/Download"))
        if (auto* slider = download->GetComponent<Slider>()) slider->SetValue(share);
}

PlayPause2* PlayerControls(Element& player) {
    Element* video = player.Find("Canvas/Video");
    return video ? video->GetComponent<PlayPause2>() : nullptr;
}

void SetLinkButton(Element& player, const std::string& link, const std::string& caption) {
    Element* button = player.Find("Canvas2/Button");
    if (!button) return;
    const bool shown = !link.empty() && !caption.empty();
    button->SetActive(shown);
    // Emptied along with hiding, so that a link set by an earlier call does not stay behind on a
    // button that is now inactive.
    if (auto* target = button->GetComponent<ButtonLink>()) target->link = shown ? link : "";
    if (Element* label = button->Child(0))
        if (auto* text = label->GetComponent<Text>()) text->text = shown ? caption : "";
}

}  // namespace kelvo
