#include "apps/quill/QuillCommand.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>
#include <thread>

#include "apps/quill/QuillSummary.h"
#include "apps/quill/SceneSummary.h"
#include "fbx/demo/QuillStadsPanel.h"
#include "fbx/engine/QuillImport.h"
#include "fbx/engine/QuillTexture2D.h"
#include "fbx/engine/SceneCheck.h"
#include "fbx/reader/QuillStads.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Utf8.h"
#include "platform/os/Files.h"
#include "platform/render/Animation.h"
#include "platform/render/RenderTypes.h"

namespace Brenn::Quill {

namespace fs = std::filesystem;

namespace {

// The importer reads folder + name + ".fbx". A file with another ending (box.FBX) is reached
// through a link of that form in a private temporary folder.
class ModelLocation {
public:
    explicit ModelLocation(const fs::path& file) {
        std::error_code error;
        fs::path absolute = fs::absolute(file, error);
        if (error) absolute = file;
        if (absolute.extension() == ".fbx") {
            folder = absolute.parent_path().string() + "/";
            name = absolute.stem().string();
            return;
        }
        name = absolute.stem().string();
        if (!fs::is_regular_file(absolute, error)) {
            folder = absolute.parent_path().string() + "/";  // the reader reports FileNotFound
            name = absolute.filename().string();
            return;
        }
        char pattern[] = "/tmp/quill-XXXXXX";
        if (const char* made = mkdtemp(pattern)) {
            link = made;
            fs::create_symlink(absolute, link / (name + ".fbx"), error);
            folder = link.string() + "/";
        }
    }
    ~ModelLocation() {
        std::error_code error;
        if (!link.empty()) fs::remove_all(link, error);
    }
    ModelLocation(const ModelLocation&) = delete;
    ModelLocation& operator=(const ModelLocation&) = delete;

    std::string folder;
    std::string name;

private:
    fs::path link;
};

bool IsWebAddress(const std::string& path) { return path.starts_with("http://") || path.starts_with("https://"); }

// A folder the importer appends file names to: it ends with a separator.
std::string AsFolder(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Where the model is: a folder or web folder and the name without ".fbx", as the importer takes
// them; and the folder its textures are in by default.
struct ModelSource {
    std::string folder;
    std::string name;
    std::string textures;
};

ModelSource WebSource(const std::string& address) {
    ModelSource source;
    const std::size_t slash = address.rfind('/');
    source.folder = address.substr(0, slash + 1);
    source.name = address.substr(slash + 1);
    if (source.name.ends_with(".fbx")) source.name.resize(source.name.size() - 4);
    source.textures = source.folder;
    return source;
}

// Runs frames until every texture load the import started has ended (or a minute has passed).
void WaitForTextures(kelvo::Engine& engine, const QuillImport& import) {
    const kelvo::Element* root = import.GetObject();
    const auto* loader = root ? root->GetComponent<QuillTexture2D>() : nullptr;
    if (!loader) return;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!loader->IsIdle() && std::chrono::steady_clock::now() < limit) {
        engine.RunFrame();
        std::this_thread::yield();
    }
}

bool WriteSummary(const std::string& target, const nlohmann::json& summary) {
    const std::string text = summary.dump(2) + "\n";
    if (target == "-") {
        std::cout << text;
        return static_cast<bool>(std::cout);
    }
    return kelvo::Files::WriteOutput(target, text);
}

}  // namespace

int RunImport(const ImportOptions& options, std::ostream& out) {
    kelvo::RegisterRenderTypes();
    kelvo::EngineOptions engineOptions;
    engineOptions.fixedStep = true;
    kelvo::Engine engine(engineOptions);
    std::optional<ModelLocation> location;
    ModelSource source;
    if (IsWebAddress(options.path)) {
        source = WebSource(options.path);
    } else {
        location.emplace(options.path);
        std::error_code error;
        source = {location->folder, location->name, AsFolder(fs::absolute(options.path, error).parent_path().string())};
    }
    if (!options.textures.empty()) source.textures = AsFolder(options.textures);

    kelvo::Element& holder = engine.ActiveScene().CreateRoot("Quill");
    auto& import = holder.AddComponent<QuillImport>();
    import.paced = false;  // nobody watches: no frame budgets
    FBXSetting& setting = import.setting;
    setting.paths.urlModels = source.folder;
    setting.paths.filename = source.name;
    setting.paths.urlTextures = source.textures;
    if (options.mainThread) setting.paths.runnningMethode = RunnningMethode::MainThread;
    if (options.threads) setting.paths.maxThreads = *options.threads;
    if (options.scale) setting.meshes.scaleFactor = *options.scale;
    if (options.collider) setting.meshes.colliderType = *options.collider;
    if (options.allMaps) {
        setting.textures.normalmaps = setting.textures.heightmaps = setting.textures.occlusionmaps = true;
        setting.textures.emissionmaps = setting.textures.detailmasks = true;
    }
    setting.lights.lightImported = Imported::Yes;
    setting.cameras.cameraImported = Imported::Yes;
    setting.animations.animationImported = Imported::Yes;

    engine.RunFrame();  // the components start (and reset the statistics) before the import
    std::error_code sizeError;
    const std::uintmax_t size = location ? fs::file_size(options.path, sizeError) : 0;
    if (!sizeError && size > options.maxFileBytes) {
        // Far more than an import can hold: refused before a byte is read, and reported as any
        // other failed import.
        import.setting.Status = FBXStatus::ExceedsMaximumSize;
    } else {
        import.Load();
        // Every stage ends whatever its input, so the import ends; frames are not throttled.
        while (!import.IsDone()) {
            engine.RunFrame();
            std::this_thread::yield();
        }
        WaitForTextures(engine, import);
        // The displayed progress eases toward the driver's figure over frames for whoever
        // watches; here it takes the figure at once.
        QuillStads::progress = import.porcentage;
    }

    // The frames an import takes depend on its threads, and clips play meanwhile: the summary shows
    // every clip at its start, so it is the same on every run.
    if (kelvo::Element* root = import.GetObject())
        for (auto* animation : root->GetComponentsInChildren<kelvo::Animation>(true)) animation->Rewind();

    // The statistics panel is made only now: nobody watches it draw during the import.
    out << holder.AddComponent<QuillStadsPanel>().GetStads() << "\n";
    out << "Status: " << FBXStatusName(import.setting.Status) << "\n";
    if (!options.json.empty() && !WriteSummary(options.json, SummarizeImport(import))) {
        kelvo::Log::Error("Cannot write the summary to " + options.json);
        return 2;
    }
    if (import.setting.Status != FBXStatus::Success) return 1;
    if (options.check && import.GetObject()) {
        if (auto fault = CheckScene(*import.GetObject())) {
            // Element and mesh names come from the file.
            out << "Scene check: " << kelvo::ToValidUtf8(*fault) << "\n";
            return 1;
        }
        out << "Scene check: sound\n";
    }
    if (options.sample && import.GetObject() && !PrintClipSample(*import.GetObject(), *options.sample, out))
        out << "No clip to sample\n";
    return options.afterImport ? options.afterImport(import, out) : 0;
}

}  // namespace Brenn::Quill
