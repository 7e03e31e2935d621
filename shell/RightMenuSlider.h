#pragma once
// One side menu: its animators' "isHidden" parameter is true while the menu is open. A press on
// a point with no interface element under it closes the menu; the "RightMenu" shows its button
// only while more than one of its targets is present.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Animator.h"

namespace kelvo {

class RightMenuSlider : public Component {
public:
    Ref<Animator> anim;
    Ref<Animator> bAnim;
    std::vector<Ref<Element>> goTargets;

    void Open();
    void Close();
    void OpenClose();
    bool IsOpen() const;

protected:
    void Update() override;
};

}  // namespace kelvo
