#pragma once
namespace kelvo {
// Registers the marker management components: EditMyReal, OperationWithTargets, PayTarget.
void RegisterMarkerManagementTypes();
}  // namespace kelvo
