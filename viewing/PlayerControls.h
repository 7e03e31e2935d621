#pragma once
// The marker player's parts as the viewing code reaches them: the controls on its
// "Canvas/Video" child (a "PlayPause2") and the content buttons' "DataTargetInput", both through
// their registered operations and fields.
#include <string>
#include <string_view>
#include <vector>

#include "account/Records.h"
#include "platform/core/Element.h"
#include "platform/core/Scene.h"

namespace kelvo::viewing {

inline constexpr std::string_view playerControlsType = "PlayPause2";

// The controls on the player's "Canvas/Video"; null when there are none.
Component* PlayerControlsOf(const Element& player);
// Every player's controls in the scene, inactive ones included.
std::vector<Component*> AllPlayerControls(const Scene& scene);
// Runs an operation of the controls ("Play", "Pause", "SetURL" with the URL); nothing for null.
void RunControl(Component* controls, std::string_view operation, std::string_view argument = {});
void PauseEveryPlayer(const Scene& scene);

// Fills the button's "DataTargetInput" from an entry: the player it switches and the file name
// that names its video cache file.
void FillDataTargetInput(Element& button, const account::MetaJson& entry, Element* player, const std::string& fileName);

}  // namespace kelvo::viewing
