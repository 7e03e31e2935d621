#pragma once
namespace kelvo {

// Registers the AR viewing component types with the type table.
void RegisterViewingTypes();

}  // namespace kelvo
