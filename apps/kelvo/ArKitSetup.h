#pragma once
namespace kelvo {

// Installs the client's AR kit unless one is installed (tests bring their own): the vision kit
// that finds markers in the camera picture, or the scripted kit that automation scripts drive.
void InstallArKit(bool scripted);

}  // namespace kelvo
