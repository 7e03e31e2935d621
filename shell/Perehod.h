#pragma once
// The launch scene's component: asks for the gallery and camera permissions and moves on to the
// main scene; its operations open the main scene or the new-marker page of the menu scene.
#include "platform/core/Component.h"

namespace kelvo {

class Perehod : public Component {
public:
    void Per();
    void PerPod();

protected:
    void Start() override;

private:
    Routine Launch();
};

}  // namespace kelvo
