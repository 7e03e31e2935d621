#pragma once
// Start-up of the client: configuration, data folder, component types, the engine and the first
// scene. Shared by the program and the end-to-end tests.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/Engine.h"

namespace kelvo {

struct ClientOptions {
    int scene = 0;
    std::filesystem::path dataFolder;    // empty: the default data folder
    std::filesystem::path configFile;    // empty: the defaults
    std::filesystem::path assetsFolder;  // empty: the installed assets, else the source tree's
    std::string camera;                  // empty: the configuration's, else the default device
    bool quiet = false;
    bool realTime = false;  // game time follows the wall clock (a window), else a fixed step a frame
    // The AR kit installed when none is: the vision kit on camera frames, or the scripted kit
    // that automation scripts drive (ar-recognize, ar-track, ar-lose).
    bool scriptedKit = false;
};

class Client {
public:
    explicit Client(EngineOptions options) : engine(std::move(options)) {}
    kelvo::Engine& Engine() { return engine; }

private:
    kelvo::Engine engine;
};

// Null with `error` set when the configuration is bad or the first scene cannot be loaded.
std::unique_ptr<Client> StartClient(const ClientOptions& options, std::string& error);

// Registers the component types of every subsystem of the client (the interface types come with
// InstallInterface).
void RegisterClientTypes();

}  // namespace kelvo
