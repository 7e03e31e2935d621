#pragma once
// Loads a model bundle (viewing/ModelBundleFile.h): unpacks it into the model cache of the data
// folder and imports its model with Quill over the following frames.
#include <filesystem>
#include <functional>
#include <string>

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
    // Downloads the bundle at `url` into the model cache, named after the address's last segment
    // (with ".zip"), and loads it as LoadModelBundle does. A failed download, or an address
    // whose last segment names no file, calls `done` with nullptr after one log line.
    static void DownloadModelBundle(const std::string& url, Element& parent, Done done);

    // The data folder's "cache/models": each bundle unpacks into a folder of its file's name.
    static std::filesystem::path CacheFolder();

private:
    // An element of the scene's root carrying a loader of its own, gone when its work ends.
    static ModelBundleLoader& NewLoader(Scene& scene, const std::string& name);
    Routine Import(std::filesystem::path model, Ref<Element> parent, Done done);
    Routine Download(std::string url, std::filesystem::path archive, Ref<Element> parent, Done done);
};

}  // namespace kelvo
