/*
 * Connects marker players with the rest of the viewer: finds a player's controls, pauses all
 * players of a scene, and copies a meta entry's placement, link and caption into a button's
 * DataTargetInput.
 */
#include "viewing/PlayerControls.h"

#include "viewing/DataTargetInput.h"

namespace kelvo::viewing {

PlayPause2* PlayerControlsOf(const Element& player) {
    const Element* video = player.Find("Canvas/Video");
    return video ? video->GetComponent<PlayPause2>() : nullptr;
}

void PauseEveryPlayer(const Scene& scene) {
    // The argument widens the search beyond the active controls that PauseAllPlayPause2 covers.
    for (PlayPause2* controls : scene.FindObjectsOfType<PlayPause2>(true)) controls->Pause();
}

void FillDataTargetInput(Element& button, const account::MetaJson& entry, Element* player, const std::string& fileName) {
    auto* input = button.GetComponent<DataTargetInput>();
    // A button without this component is left untouched.
    if (!input) return;
    input->quad = Ref<Element>(player);
    input->scaleX = entry.scaleX;
    input->scaleY = entry.scaleY;
    input->positionX = entry.positionX;
    input->positionY = entry.positionY;
    input->url = entry.url;
    input->nameTh = fileName;
    input->transparent = entry.transparent;
    input->buttonLink = entry.buttonLink;
    input->buttonText = entry.buttonText;
}

}  // namespace kelvo::viewing
