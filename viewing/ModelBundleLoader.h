#pragma once
// Loads a model bundle (viewing/ModelBundleFile.h): unpacks it into the model cache of the data
// folder and imports its model with Quill over the following frames.
#include <filesystem>
#include <functional>

#include "platform/core/Component.h"
#include "platform/core/Element.h"
#include "platform/core/Ref.h"

namespace kelvo {

class ModelBundleLoader : public Component {
public:
    using Done = std::function<void(Element* model)>;

    // Starts loading the bundle at `archive`. `done` is called once: with the model's root node,
    // now the last child of `parent`, or with nullptr after one log line (a refused archive or
    // manifest, a failed import, or `parent` destroyed meanwhile). A refused archive calls it at
    // once; an import calls it on a later frame, unless the scene is left before it ends.
    static void LoadModelBundle(const std::filesystem::path& archive, Element& parent, Done done);

    // The data folder's "cache/models": each bundle unpacks into a folder of its file's name.
    static std::filesystem::path CacheFolder();

private:
    Routine Import(std::filesystem::path model, Ref<Element> parent, Done done);
};

}  // namespace kelvo
