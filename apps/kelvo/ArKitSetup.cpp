/*
 * Chooses between the vision and the scripted AR kit, leaving a kit that is already installed
 * untouched.
 */
#include "apps/kelvo/ArKitSetup.h"

#include "platform/ar/ScriptedKit.h"
#include "platform/ar/vision/VisionKit.h"

namespace kelvo {

void InstallArKit(bool scripted) {
    if (ArKit::Current()) return;
    if (scripted) ArKit::Install(std::make_shared<ScriptedKit>());
    else ArKit::Install(std::make_shared<VisionKit>());
}

}  // namespace kelvo
