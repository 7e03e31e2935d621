#pragma once
namespace kelvo {

// Registers the player controls, the full-screen panel and the content buttons' video loading.
void RegisterVideoControlTypes();

}  // namespace kelvo
