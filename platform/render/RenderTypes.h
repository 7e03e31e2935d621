#pragma once
// Registers the render components (mesh filter and renderer, colliders, lights, cameras, the
// animation and model animator components, terrains) with the type table (scene files,
// templates, the automation driver). Safe to call more than once.
namespace kelvo {
void RegisterRenderTypes();
}
