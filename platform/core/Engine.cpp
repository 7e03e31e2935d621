#include "platform/core/Engine.h"

#include <chrono>
#include <thread>

#include "platform/core/AssetFiles.h"
#include "platform/core/Log.h"
#include "platform/core/SceneBuilder.h"

namespace kelvo {
namespace {

Engine* currentEngine = nullptr;

}  // namespace

Engine::Engine(EngineOptions options)
    : options_(std::move(options)),
      assets_(std::make_unique<AssetFiles>(options_.assetsFolder)),
      active_(std::make_unique<Scene>("", -1, &world_)),
      persistent_(std::make_unique<Scene>("DontDestroyOnLoad", -1, &world_)) {
    clock_.SetFixedStep(options_.fixedStep, options_.frameTime);
    screen_.width = options_.screenWidth;
    screen_.height = options_.screenHeight;
    currentEngine = this;
}

Engine::~Engine() {
    // Components may still reach the engine while they are destroyed.
    active_->DestroyAll();
    persistent_->DestroyAll();
    world_.ReleaseRoutines();
    if (currentEngine == this) currentEngine = nullptr;
}

Engine* Engine::Current() { return currentEngine; }

void Engine::LoadScene(int buildIndex) { pendingScene_ = buildIndex; }

bool Engine::LoadSceneNow(int buildIndex) {
    Json file;
    std::string error;
    if (!assets_->ReadScene(buildIndex, file, error)) {
        Log::Error("Scene " + std::to_string(buildIndex) + " cannot be loaded: " + error);
        return false;
    }
    std::string name = file.is_object() && file.contains("name") && file["name"].is_string()
                           ? file["name"].get<std::string>() : std::to_string(buildIndex);
    active_->DestroyAll();
    active_ = std::make_unique<Scene>(name, buildIndex, &world_);
    const Json empty = Json::array();
    const Json& elements = file.is_object() && file.contains("elements") ? file["elements"] : empty;
    SceneBuilder builder(active_->Root(), [this](std::string_view name) { return assets_->Template(name); });
    if (!builder.BuildScene(elements)) {
        Log::Error("Scene " + std::to_string(buildIndex) + " cannot be loaded: " + builder.Error());
        return false;
    }
    return true;
}

void Engine::DontDestroyOnLoad(Element& element) {
    Element* root = &element;
    while (root->Parent() && root->Parent()->Parent()) root = root->Parent();
    if (root->GetScene() == persistent_.get()) return;
    root->SetParent(&persistent_->Root(), true);
}

Element* Engine::Instantiate(std::string_view templateName, Element* parent) {
    const Json* file = assets_->Template(templateName);
    if (!file) return nullptr;
    Element& under = parent ? *parent : active_->Root();
    Scene* scene = under.GetScene() ? under.GetScene() : active_.get();
    SceneBuilder builder(scene->Root(), [this](std::string_view name) { return assets_->Template(name); });
    Element* root = builder.BuildTemplate(*file, under);
    if (!root) Log::Error("Template \"" + std::string(templateName) + "\" cannot be built: " + builder.Error());
    return root;
}

void Engine::StartRoutine(Routine routine) { world_.StartRoutine(std::move(routine)); }

std::size_t Engine::RoutineCount() const { return world_.RoutineCount(); }

void Engine::Post(std::function<void()> work) {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(work));
}

int Engine::AddFramePump(std::function<void()> pump) {
    int id = nextPumpId_++;
    pumps_.emplace_back(id, std::move(pump));
    return id;
}

void Engine::RemoveFramePump(int id) {
    std::erase_if(pumps_, [id](const auto& p) { return p.first == id; });
}

void Engine::RunFrame() {
    clock_.BeginFrame();
    input_.BeginFrame();
    for (std::size_t i = 0; i < pumps_.size(); ++i) {
        auto pump = pumps_[i].second;  // a pump may remove itself
        pump();
    }
    world_.StartPending();
    world_.UpdateComponents();
    world_.ResumeRoutines();
    RunQueued();
    drawList_.Clear();
    world_.DrawInterface();
    if (presenter_) presenter_->Present(*this);
    EndOfFrame();
}

void Engine::RunQueued() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(queueMutex_);
        work.swap(queue_);
    }
    for (auto& w : work) w();
}

void Engine::EndOfFrame() {
    world_.DestroyQueued();
    if (pendingScene_ >= 0) {
        int index = pendingScene_;
        pendingScene_ = -1;
        LoadSceneNow(index);
    }
}

void Engine::RunFrames(int count) {
    for (int i = 0; i < count; ++i) RunFrame();
}

void Engine::Advance(double seconds) {
    double until = clock_.Time() + seconds;
    // A frame of zero length cannot advance time; guard against a zero time scale.
    for (int guard = 0; clock_.Time() < until && guard < 10000000; ++guard) {
        RunFrame();
        if (clock_.TimeScale() == 0) break;
    }
}

bool Engine::RunUntil(const std::function<bool()>& condition, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (condition()) return true;
        RunFrame();
    }
    return condition();
}

bool Engine::RunUntilWithin(const std::function<bool()>& condition, double realSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto limit = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(realSeconds));
    while (!condition()) {
        if (Clock::now() >= limit) return false;
        RunFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace kelvo
