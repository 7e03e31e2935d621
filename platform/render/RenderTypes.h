#pragma once
// Registers the render components with the type table (scene files, templates, the automation
// driver). Safe to call more than once.
namespace kelvo {
void RegisterRenderTypes();
}
