#pragma once
// The parts of a marker player ("PlayerKelvoHor" or "PlayerKelvoVert") that the video loading
// steps reach by child name: "Canvas"/"Video" with its video player and controls, the logo and
// download progress shown while loading, and the link button under "Canvas2".
#include <string>

#include "platform/core/Element.h"
#include "platform/core/Ref.h"

namespace kelvo {

class PlayPause2;

// Sets an optional part's active flag; nothing when it is not there.
void SetActiveIf(const Ref<Element>& element, bool active);

// "Canvas"/"Logo" and "Canvas"/"Download" together.
void ShowLoading(Element& player, bool shown);
void SetDownloadProgress(Element& player, float share);
PlayPause2* PlayerControls(Element& player);
// "Canvas2"/"Button": active with its ButtonLink's link and caption (the text of its first child)
// when both are given; otherwise inactive, with both emptied.
void SetLinkButton(Element& player, const std::string& link, const std::string& caption);

}  // namespace kelvo
