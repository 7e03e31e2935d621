/*
 * Drives the program frame by frame and swaps scenes between frames. RunFrame feeds the clock and
 * input, then hands the shared world its start, update, routine and drawing steps, and EndOfFrame
 * applies what was put off meanwhile. Two scenes share that world: the active one, replaced on
 * each load, and the persistent one. The run helpers at the end repeat RunFrame until a count, a
 * game time or a condition is reached.
 */
#include "platform/core/Engine.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/core/AssetFiles.h"
#include "platform/core/Log.h"
#include "platform/core/SceneBuilder.h"

namespace kelvo {
namespace {

Engine* currentEngine = nullptr;

}  // namespace

// Members initialise in the header's order: options is filled before assets reads its folder, and
// world exists before the scenes that point to it.
Engine::Engine(EngineOptions engineOptions)
    : options(std::move(engineOptions)),
      assets(std::make_unique<AssetFiles>(options.assetsFolder)),
      active(std::make_unique<Scene>("", -1, &world)),
      persistent(std::make_unique<Scene>("DontDestroyOnLoad", -1, &world)) {
    clock.SetFixedStep(options.fixedStep, options.frameTime);
    screen.width = options.screenWidth;
    screen.height = options.screenHeight;
    currentEngine = this;
}

Engine::~Engine() {
    // Components may still reach the engine while they are destroyed.
    active->DestroyAll();
    persistent->DestroyAll();
    world.ReleaseRoutines();
    // A later engine may have taken over the pointer; it is cleared only while it still names this
    // one.
    if (currentEngine == this) currentEngine = nullptr;
}

Engine* Engine::Current() { return currentEngine; }

// Only records the request: the last call in a frame wins, and a negative index withdraws a
// pending load.
void Engine::LoadScene(int buildIndex) { pendingScene = buildIndex; }

bool Engine::LoadSceneNow(int buildIndex) {
    Json file;
    std::string error;
    // Reading comes before any destruction, so an unreadable file leaves the active scene as it
    // was.
    if (!assets->ReadScene(buildIndex, file, error)) {
        Log::Error("Scene " + std::to_string(buildIndex) + " cannot be loaded: " + error);
        return false;
    }
    // Without a string "name" the index serves: scene 3 is then called "3".
    std::string name = file.is_object() && file.contains("name") && file["name"].is_string()
                           ? file["name"].get<std::string>() : std::to_string(buildIndex);
    active->DestroyAll();
    active = std::make_unique<Scene>(name, buildIndex, &world);
    const Json empty = Json::array();
    const Json& elements = file.is_object() && file.contains("elements") ? file["elements"] : empty;
    SceneBuilder builder(active->Root(), [this](std::string_view name) { return assets->Template(name); });
    if (!builder.BuildScene(elements)) {
        Log::Error("Scene " + std::to_string(buildIndex) + " cannot be loaded: " + builder.Error());
        return false;
    }
    return true;
}

// Climbs to the element just below the holder, so passing Canvas/Menu/Login moves the whole
// Canvas.
void Engine::DontDestroyOnLoad(Element& element) {
    Element* root = &element;
    while (root->Parent() && root->Parent()->Parent()) root = root->Parent();
    if (root->GetScene() == persistent.get()) return;
    root->SetParent(&persistent->Root(), true);
}

// Returns null both for an unknown template and for a failed build; only the latter is logged
// here.
Element* Engine::Instantiate(std::string_view templateName, Element* parent) {
    const Json* file = assets->Template(templateName);
    if (!file) return nullptr;
    Element& under = parent ? *parent : active->Root();
    Scene* scene = under.GetScene() ? under.GetScene() : active.get();
    SceneBuilder builder(scene->Root(), [this](std::string_view name) { return assets->Template(name); });
    Element* root = builder.BuildTemplate(*file, under);
    if (!root) Log::Error("Template \"" + std::string(templateName) + "\" cannot be built: " + builder.Error());
    return root;
}

void Engine::StartRoutine(Routine routine) { world.StartRoutine(std::move(routine)); }

std::size_t Engine::RoutineCount() const { return world.RoutineCount(); }

void Engine::Post(std::function<void()> work) {
    std::lock_guard lock(queueMutex);
    queue.push_back(std::move(work));
}

int Engine::AddFramePump(std::function<void()> pump) {
    int id = nextPumpId++;
    pumps.emplace_back(id, std::move(pump));
    return id;
}

void Engine::RemoveFramePump(int id) {
    std::erase_if(pumps, [id](const auto& p) { return p.first == id; });
}

void Engine::RunFrame() {
    clock.BeginFrame();
    input.BeginFrame();
    // The pumps of this frame are those registered when it began: one may remove itself or
    // another (which then does not run) or add one (which first runs in the next frame).
    const auto framePumps = pumps;
    // Running from the copy keeps a pump's callable alive while it removes itself from the live
    // list.
    for (const auto& [id, pump] : framePumps)
        if (std::ranges::any_of(pumps, [id = id](const auto& p) { return p.first == id; })) pump();
    world.StartPending();
    world.UpdateComponents();
    world.ResumeRoutines();
    RunQueued();
    drawList.Clear();
    drawList.ReadInput(input, static_cast<float>(screen.height));
    world.DrawInterface();
    if (presenter) presenter->Present(*this);
    EndOfFrame();
}

void Engine::RunQueued() {
    std::vector<std::function<void()>> work;
    {
        // The lock covers only the swap, so work may call Post without deadlock; what it posts
        // waits for the next frame.
        std::lock_guard lock(queueMutex);
        work.swap(queue);
    }
    for (auto& w : work) w();
}

void Engine::EndOfFrame() {
    world.DestroyQueued();
    if (pendingScene >= 0) {
        int index = pendingScene;
        // Cleared before loading, so a LoadScene call made during the load stays pending for the
        // next frame.
        pendingScene = -1;
        LoadSceneNow(index);
    }
}

void Engine::RunFrames(int count) {
    for (int i = 0; i < count; ++i) RunFrame();
}

// With 1/60 s steps at normal time scale, Advance(0.04) runs three frames, overshooting to 0.05.
// Zero or negative seconds run none.
void Engine::Advance(double seconds) {
    double until = clock.Time() + seconds;
    // A frame of zero length cannot advance time; guard against a zero time scale.
    for (int guard = 0; clock.Time() < until && guard < 10000000; ++guard) {
        RunFrame();
        if (clock.TimeScale() == 0) break;
    }
}

bool Engine::RunUntil(const std::function<bool()>& condition, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (condition()) return true;
        RunFrame();
    }
    // The last frame may have met the condition, so maxFrames of 2 means up to three checks.
    return condition();
}

bool Engine::RunUntilWithin(const std::function<bool()>& condition, double realSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto limit = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(realSeconds));
    // The condition is tested before the limit, so one that already holds succeeds even with zero
    // seconds.
    while (!condition()) {
        if (Clock::now() >= limit) return false;
        RunFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace kelvo
