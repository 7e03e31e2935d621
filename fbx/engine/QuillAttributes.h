#pragma once
// The light and camera connection passes: a node connected to a light attribute gets a light
// component, one connected to a camera attribute a disabled camera. Codes as every pass: 0 stop,
// 1 handled (also an attribute of another kind, a node that is not there or that already has
// one), 2 a line of another kind.
#include "fbx/stages/Quill.h"
#include "platform/render/Light.h"

namespace Brenn::Quill {

// The engine light type of a file's light type code.
kelvo::LightType LightTypeOf(int lighType);

int SetLights(Quill& document, int i);
int SetCameras(Quill& document, int i);

}  // namespace Brenn::Quill
