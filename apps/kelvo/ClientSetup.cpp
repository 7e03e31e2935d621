/*
 * Brings the client up in one fixed order: log and configuration first, then the data folder,
 * camera and AR kit, then the engine, the component types and the interface, and the first scene
 * last. A failure returns null with a message in the caller's string, and an engine that was
 * already made is destroyed with its client.
 */
#include "apps/kelvo/ClientSetup.h"

#include "account/Config.h"
#include "account/Service.h"
#include "apps/kelvo/ArKitSetup.h"
#include "apps/kelvo/AssetsFolder.h"
#include "authoring/AuthoringTypes.h"
#include "fbx/demo/QuillTypes.h"
#include "pages/PageTypes.h"
#include "platform/core/Log.h"
#include "platform/media/CameraCapture.h"
#include "platform/media/VideoPlayer.h"
#include "platform/os/Files.h"
#include "platform/render/RenderTypes.h"
#include "platform/ui/Interface.h"
#include "shell/ShellTypes.h"
#include "viewing/ViewingTypes.h"

namespace kelvo {

void RegisterClientTypes() {
    RegisterShellTypes();
    RegisterMediaTypes();
    RegisterRenderTypes();
    RegisterAuthoringTypes();
    RegisterPageTypes();
    RegisterViewingTypes();
    Brenn::Quill::RegisterQuillTypes();
}

std::unique_ptr<Client> StartClient(const ClientOptions& options, std::string& error) {
    Log::SetConsoleOutput(!options.quiet);
    account::KelvoConfig config;
    if (!options.configFile.empty()) {
        // A configuration file that was named but fails to load ends the start; without a name the
        // defaults stay.
        auto loaded = account::LoadConfig(options.configFile);
        if (!loaded) {
            error = loaded.Error();
            return nullptr;
        }
        config = *loaded;
    }
    if (!options.dataFolder.empty()) Files::SetDataFolder(options.dataFolder);
    // The command line's camera wins over the configuration's.
    CameraCapture::SetSource(options.camera.empty() ? config.camera : options.camera);
    InstallArKit(options.scriptedKit);

    EngineOptions engineOptions;
    engineOptions.assetsFolder = options.assetsFolder;
    if (engineOptions.assetsFolder.empty()) {
        const auto search = FindAssetsFolder();
        if (!search.found) {
            error = "no scenes found; looked in";
            // Lists the folders tried, so the user can see where assets were expected.
            for (const auto& folder : search.looked) error += " " + folder.string();
            error += " (give --assets DIR)";
            return nullptr;
        }
        engineOptions.assetsFolder = *search.found;
    }
    engineOptions.fixedStep = !options.realTime;
    auto client = std::make_unique<Client>(engineOptions);
    account::UseService(config);
    // Precedes the creation of "InAppManager" below, which asks for its component by name, and the
    // loading of the first scene.
    RegisterClientTypes();
    InstallInterface(client->Engine());
    // The store client lives for the whole run: it initialises the store at start, and credits
    // purchases still pending whenever a scene starts, whichever pages that scene shows.
    client->Engine().PersistentScene().CreateRoot("InAppManager").AddComponent("InAppManager");
    if (!client->Engine().LoadSceneNow(options.scene)) {
        error = "scene " + std::to_string(options.scene) + " cannot be loaded from " + engineOptions.assetsFolder.string();
        return nullptr;
    }
    return client;
}

}  // namespace kelvo
