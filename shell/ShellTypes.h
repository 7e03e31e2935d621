#pragma once
namespace kelvo {

// Registers the screen shell's component types with the type table.
void RegisterShellTypes();

}  // namespace kelvo
