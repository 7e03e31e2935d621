#pragma once
namespace kelvo {
// Registers the account controllers KelvoAkkaunt and KelvoAkkauntOneScene, with the marker
// management and media types their rows use.
void RegisterAccountPageTypes();
}  // namespace kelvo
