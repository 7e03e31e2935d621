/*
 * Builds both folder texts from one data folder string, each ending in a slash, and skips unset
 * fields.
 */
#include "fbx/demo/QuillFilePath.h"

#include "platform/os/Files.h"

namespace Brenn::Quill {

void QuillFilePath::Start() {
    const std::string data = kelvo::Files::DataFolder().string();
    if (pathModels) pathModels->SetText(data + "/models/");
    if (pathTextures) pathTextures->SetText(data + "/models/tex/");
    if (filename) filename->SetText("levelGeometry");
}

}  // namespace Brenn::Quill
