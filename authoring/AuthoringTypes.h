#pragma once
namespace kelvo {
// Registers the marker authoring components: the new-marker page (Main, RotateImage,
// DragAndDrop) and the management of existing markers (EditMyReal, OperationWithTargets,
// PayTarget).
void RegisterAuthoringTypes();
}  // namespace kelvo
