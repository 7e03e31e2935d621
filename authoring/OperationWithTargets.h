#pragma once
// Deletes every marker selected in the markers list: each selection toggle's element is named
// with its marker's ID.
#include <vector>

#include "authoring/MarkerPopup.h"

namespace kelvo {

class OperationWithTargets : public MarkerPopup {
public:
    std::vector<Ref<Toggle>> toggles;

    void DeleteTargets();
};

}  // namespace kelvo
