#pragma once
// The scene nodes of an import: the model connection pass that makes and parents them, and the
// step that gives each node the local transform its model object converted.
#include "fbx/reader/FBXSetting.h"
#include "fbx/stages/Quill.h"
#include "platform/core/Element.h"

namespace Brenn::Quill {

// Model connection pass (code 0 to stop, 1 otherwise). Nodes are made at the top of the
// importer's scene; the root node is named after the file and placed where the importer is.
int SetModels(Quill& document, int i, kelvo::Element& importer);
// Applies every model object's transform to the node of its name, in document order (a name
// that several objects share ends with the last one's). The model stage must be done.
void SetLclTransform(Quill& document);

}  // namespace Brenn::Quill
