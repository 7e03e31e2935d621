#pragma once
namespace kelvo {
// Registers the pages' components: the account controllers KelvoAkkaunt and
// KelvoAkkauntOneScene, and the profile, top-up and contact forms.
void RegisterPageTypes();
}  // namespace kelvo
