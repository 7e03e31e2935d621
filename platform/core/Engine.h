#pragma once
// The engine object: it owns the clock, the scenes, the routine scheduler, input, the screen,
// the main-thread queue and the frame pumps, and runs frames.
//
// One frame: input; frame pumps (network); Start of new components; Update; routine
// resumption; queued main-thread work; the interface drawing pass; presenting (a window); then
// destroys and a requested scene load take effect. Components of a newly loaded scene start in the next frame.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/DrawList.h"
#include "platform/core/Input.h"
#include "platform/core/Routine.h"
#include "platform/core/Scene.h"
#include "platform/core/Screen.h"
#include "platform/core/World.h"

namespace kelvo {

struct EngineOptions {
    std::filesystem::path assetsFolder = "assets";  // scenes/N.json and templates/NAME.json
    bool fixedStep = true;
    double frameTime = 1.0 / 60.0;
    int screenWidth = 1080;
    int screenHeight = 1920;
};

class AssetFiles;
class Engine;

// What shows the frames: a window draws each frame after its interface pass. Headless runs have
// none.
class FramePresenter {
public:
    virtual ~FramePresenter() = default;
    virtual void Present(Engine& engine) = 0;
};

class Engine {
public:
    explicit Engine(EngineOptions engineOptions = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this process, or null when none exists.
    static Engine* Current();

    const EngineOptions& Options() const { return options; }
    Clock& GetClock() { return clock; }
    Input& GetInput() { return input; }
    Screen& GetScreen() { return screen; }
    DrawList& GetDrawList() { return drawList; }

    // Scenes. The active scene is replaced whole by LoadScene at the end of the frame; the
    // persistent scene's elements survive every load.
    Scene& ActiveScene() { return *active; }
    Scene& PersistentScene() { return *persistent; }
    void LoadScene(int buildIndex);
    // Loads a scene file at once, replacing the active scene (start-up and tests).
    bool LoadSceneNow(int buildIndex);
    bool IsSceneLoadPending() const { return pendingScene >= 0; }
    // Moves a root element into the persistent scene.
    void DontDestroyOnLoad(Element& element);

    // Templates: assets/templates/NAME.json, instantiated under a parent (null: a scene root).
    Element* Instantiate(std::string_view templateName, Element* parent = nullptr);

    // Routines not owned by any component (scripts, tests).
    void StartRoutine(Routine routine);
    std::size_t RoutineCount() const;

    // The thread that created the engine runs its frames.
    bool IsFrameThread() const { return std::this_thread::get_id() == frameThread; }
    // Work for the frame thread, from any thread; runs in the next frame's queue step.
    void Post(std::function<void()> work);
    // Called once per frame on the frame thread, after input. Returns an id for RemoveFramePump.
    int AddFramePump(std::function<void()> pump);
    void RemoveFramePump(int id);

    // The presenter stays the caller's; null removes it.
    void SetPresenter(FramePresenter* framePresenter) { presenter = framePresenter; }

    // Frames.
    void RunFrame();
    void RunFrames(int count);
    // Runs frames until `seconds` of game time have passed.
    void Advance(double seconds);
    // Runs frames until the condition holds, at most maxFrames; true when it held.
    bool RunUntil(const std::function<bool()>& condition, int maxFrames = 100000);
    // Runs frames until the condition holds or `realSeconds` of wall time have passed, pausing
    // briefly between frames so that worker and network threads get to run; true when it held.
    bool RunUntilWithin(const std::function<bool()>& condition, double realSeconds);

private:
    void RunQueued();
    void EndOfFrame();

    EngineOptions options;
    std::thread::id frameThread = std::this_thread::get_id();
    Clock clock;
    Input input;
    Screen screen;
    DrawList drawList;
    std::unique_ptr<AssetFiles> assets;
    World world{clock, screen};
    std::unique_ptr<Scene> active;
    std::unique_ptr<Scene> persistent;
    int pendingScene = -1;

    std::mutex queueMutex;
    std::vector<std::function<void()>> queue;
    std::vector<std::pair<int, std::function<void()>>> pumps;
    int nextPumpId = 1;
    FramePresenter* presenter = nullptr;
};

}  // namespace kelvo
