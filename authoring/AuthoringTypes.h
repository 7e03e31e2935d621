#pragma once
namespace kelvo {
// Registers the marker authoring components: Main, RotateImage, DragAndDrop.
void RegisterAuthoringTypes();
}  // namespace kelvo
