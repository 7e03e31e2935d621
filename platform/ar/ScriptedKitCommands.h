#pragma once
// Automation script commands for the scripted AR kit:
//
//   ar-recognize UID [NAME [META [SCALE]]]   the recognizers report one target (META: Base64 text)
//   ar-track KEY X Y Z [RX RY RZ]            the target (UID, or name without one) is tracked at
//                                            that camera-space position and rotation (degrees)
//   ar-lose KEY                              the target is no longer tracked
#include "platform/ar/ScriptedKit.h"
#include "platform/automation/AutomationDriver.h"

namespace kelvo {

// The kit must outlive the driver.
void AddScriptedKitCommands(AutomationDriver& driver, ScriptedKit& kit);

}  // namespace kelvo
