/*
 * Takes a bundle from archive to scene in two stages. LoadModelBundle unpacks and checks it at
 * once and reports a refusal through `done` straight away; Import then runs as a routine on a
 * temporary root element, waits for the importer, hands the model to the parent and removes that
 * element.
 */
#include "viewing/ModelBundleLoader.h"

#include "fbx/QuillImport.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Utf8.h"
#include "platform/os/Files.h"
#include "platform/os/ZipArchive.h"
#include "viewing/ModelBundleFile.h"

namespace kelvo {
namespace fs = std::filesystem;

fs::path ModelBundleLoader::CacheFolder() { return Files::DataFolder() / "cache" / "models"; }

void ModelBundleLoader::LoadModelBundle(const fs::path& archive, Element& parent, Done done) {
    const auto name = Files::SafeFileName(archive.stem().string());
    Scene* scene = parent.GetScene();
    if (!name || !scene) {
        Log::Error("Model bundle: nowhere to load " + ToValidUtf8(archive.filename().string()));
        done(nullptr);
        return;
    }
    // "car.zip" unpacks into "cache/models/car", so archives with the same stem share a folder.
    const fs::path folder = CacheFolder() / *name;
    if (!ZipArchive::Unpack(archive, folder)) return done(nullptr);
    auto model = BundleModelPath(folder);
    if (!model) return done(nullptr);
    // The routine belongs to this element and not to `parent`, so it can outlive the parent and
    // still report the result.
    Element& holder = scene->CreateRoot("ModelBundleLoader " + *name);
    // Added before the routine starts, because Import uses the component without testing for null.
    holder.AddComponent<Brenn::Quill::QuillImport>();
    auto& loader = holder.AddComponent<ModelBundleLoader>();
    loader.StartRoutine(loader.Import(std::move(*model), Ref<Element>(&parent), std::move(done)));
}

Routine ModelBundleLoader::Import(fs::path model, Ref<Element> parent, Done done) {
    auto* import = GetElement().GetComponent<Brenn::Quill::QuillImport>();
    auto& paths = import->setting.paths;
    paths.urlModels = model.parent_path().string() + "/";
    // "parts/cube.fbx" is passed as a folder ending in "parts/" and the name "cube", since the
    // importer adds the extension itself.
    paths.filename = model.stem().string();
    paths.urlTextures = paths.urlModels;  // textures lie beside the model
    co_await NextFrame();  // the importer starts before it loads
    import->Load();
    // The raw pointer stays usable during the wait because the importer sits on the holder, which
    // Import destroys only at its end.
    co_await WaitUntil([import] { return import->IsDone(); });
    Element* root = import->GetObject();
    if (!root || !import->IsStatusGood()) {
        Log::Error("Model bundle: " + ToValidUtf8(model.filename().string()) + " ended with Status: " +
                   std::string(Brenn::Quill::FBXStatusName(import->setting.Status)));
        root = nullptr;
    } else if (!parent) {
        Log::Error("Model bundle: the model's place is gone");
        // With no parent left to take it, the imported model would otherwise remain in the scene
        // unused.
        root->Destroy();
        root = nullptr;
    } else {
        root->SetParent(parent.Get(), false);
    }
    GetElement().Destroy();
    done(root);
}

}  // namespace kelvo
