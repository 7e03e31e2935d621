#pragma once

namespace kelvo {

// Registers the 3D content components (touch control, colouring, model packages) for scene
// files, templates and the automation driver.
void RegisterContentTypes();

}  // namespace kelvo
