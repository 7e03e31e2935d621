#pragma once
// Registers the importer, its loader and the demo components of the model-viewing scene with the
// type table, so scene files can hold them. Safe to call more than once.
namespace Brenn::Quill {
void RegisterQuillTypes();
}
