#pragma once
// The marker player's parts as the viewing code reaches them: the controls on its
// "Canvas/Video" child, and the content buttons that switch it.
#include <string>

#include "account/Records.h"
#include "platform/core/Element.h"
#include "platform/core/Scene.h"
#include "viewing/PlayPause.h"

namespace kelvo::viewing {

// The controls on the player's "Canvas/Video"; null when there are none.
PlayPause2* PlayerControlsOf(const Element& player);
// Pauses every player's controls in the scene, those of hidden markers included.
void PauseEveryPlayer(const Scene& scene);

// Fills the button's "DataTargetInput" from an entry: the player it switches and the file name
// that names its video cache file.
void FillDataTargetInput(Element& button, const account::MetaJson& entry, Element* player, const std::string& fileName);

}  // namespace kelvo::viewing
