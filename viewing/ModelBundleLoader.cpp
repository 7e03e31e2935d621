#include "viewing/ModelBundleLoader.h"

#include "fbx/engine/QuillImport.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Utf8.h"
#include "platform/net/Http.h"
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
    const fs::path folder = CacheFolder() / *name;
    if (!ZipArchive::Unpack(archive, folder)) return done(nullptr);
    auto model = BundleModelPath(folder);
    if (!model) return done(nullptr);
    ModelBundleLoader& loader = NewLoader(*scene, *name);
    loader.GetElement().AddComponent<Brenn::Quill::QuillImport>();
    loader.StartRoutine(loader.Import(std::move(*model), Ref<Element>(&parent), std::move(done)));
}

void ModelBundleLoader::DownloadModelBundle(const std::string& url, Element& parent, Done done) {
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const auto name = Files::SafeFileName(path.substr(path.rfind('/') + 1));
    Scene* scene = parent.GetScene();
    if (!name || !scene) {
        Log::Error("Model bundle: " + ToValidUtf8(url) + " names no bundle to download");
        done(nullptr);
        return;
    }
    ModelBundleLoader& loader = NewLoader(*scene, *name);
    loader.StartRoutine(loader.Download(url, CacheFolder() / (*name + ".zip"), Ref<Element>(&parent), std::move(done)));
}

ModelBundleLoader& ModelBundleLoader::NewLoader(Scene& scene, const std::string& name) {
    return scene.CreateRoot("ModelBundleLoader " + name).AddComponent<ModelBundleLoader>();
}

Routine ModelBundleLoader::Download(std::string url, fs::path archive, Ref<Element> parent, Done done) {
    const auto request = Http().Get(url);
    co_await WaitUntil([fetch = request.get()] { return fetch->IsDone(); });
    GetElement().Destroy();
    if (!request->Succeeded()) {
        Log::Error("Model bundle: " + ToValidUtf8(url) + ": " + request->Error());
        co_return done(nullptr);
    }
    const auto bytes = request->Bytes();
    if (!Files::WriteAtomic(archive, std::vector<std::uint8_t>(bytes.begin(), bytes.end()))) {
        Log::Error("Model bundle: cannot write " + ToValidUtf8(archive.string()));
        co_return done(nullptr);
    }
    if (!parent) {
        Log::Error("Model bundle: the model's place is gone");
        co_return done(nullptr);
    }
    LoadModelBundle(archive, *parent, std::move(done));
    Files::Delete(archive);  // unpacked (or refused) by now
}

Routine ModelBundleLoader::Import(fs::path model, Ref<Element> parent, Done done) {
    auto* import = GetElement().GetComponent<Brenn::Quill::QuillImport>();
    auto& paths = import->setting.paths;
    paths.urlModels = model.parent_path().string() + "/";
    paths.filename = model.stem().string();
    paths.urlTextures = paths.urlModels;  // textures lie beside the model
    co_await NextFrame();  // the importer starts before it loads
    // The importer takes one model at a time and answers Wait while another is under way (two
    // model markers found together): this one tries again on the next frame.
    do {
        import->Load();
        co_await WaitUntil([import] { return import->IsDone(); });
        if (import->setting.Status == Brenn::Quill::FBXStatus::Wait) co_await NextFrame();
    } while (import->setting.Status == Brenn::Quill::FBXStatus::Wait);
    Element* root = import->GetObject();
    if (!root || !import->IsStatusGood()) {
        Log::Error("Model bundle: " + ToValidUtf8(model.filename().string()) + " ended with Status: " +
                   std::string(Brenn::Quill::FBXStatusName(import->setting.Status)));
        root = nullptr;
    } else if (!parent) {
        Log::Error("Model bundle: the model's place is gone");
        root->Destroy();
        root = nullptr;
    } else {
        root->SetParent(parent.Get(), false);
    }
    GetElement().Destroy();
    done(root);
}

}  // namespace kelvo
