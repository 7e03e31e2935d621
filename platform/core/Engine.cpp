#include "platform/core/Engine.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/Log.h"
#include "platform/core/SceneBuilder.h"

namespace kelvo {
namespace {

Engine* currentEngine = nullptr;

bool ReadJsonFile(const std::filesystem::path& path, Json& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string();
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    out = Json::parse(buffer.str(), nullptr, false);
    if (out.is_discarded()) {
        error = path.string() + " is not valid JSON";
        return false;
    }
    return true;
}

}  // namespace

Engine::Engine(EngineOptions options)
    : options_(std::move(options)),
      active_(std::make_unique<Scene>("", -1)),
      persistent_(std::make_unique<Scene>("DontDestroyOnLoad", -1)) {
    clock_.SetFixedStep(options_.fixedStep, options_.frameTime);
    screen_.width = options_.screenWidth;
    screen_.height = options_.screenHeight;
    currentEngine = this;
}

Engine::~Engine() {
    // Components may still reach the engine while they are destroyed.
    active_->DestroyAll();
    persistent_->DestroyAll();
    for (auto& state : routines_) state->top = Routine{};
    routines_.clear();
    if (currentEngine == this) currentEngine = nullptr;
}

Engine* Engine::Current() { return currentEngine; }

void Engine::LoadScene(int buildIndex) { pendingScene_ = buildIndex; }

bool Engine::LoadSceneNow(int buildIndex) {
    auto path = options_.assetsFolder / "scenes" / (std::to_string(buildIndex) + ".json");
    Json file;
    std::string error;
    if (!ReadJsonFile(path, file, error)) {
        Log::Error("Scene " + std::to_string(buildIndex) + " cannot be loaded: " + error);
        return false;
    }
    std::string name = file.is_object() && file.contains("name") && file["name"].is_string()
                           ? file["name"].get<std::string>() : std::to_string(buildIndex);
    active_->DestroyAll();
    active_ = std::make_unique<Scene>(name, buildIndex);
    const Json empty = Json::array();
    const Json& elements = file.is_object() && file.contains("elements") ? file["elements"] : empty;
    SceneBuilder builder(active_->Root(), [this](std::string_view name) { return Template(name); });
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

const Json* Engine::Template(std::string_view name) {
    std::string key(name);
    if (auto it = templates_.find(key); it != templates_.end()) return &it->second;
    Json file;
    std::string error;
    if (name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos ||
        !ReadJsonFile(options_.assetsFolder / "templates" / (key + ".json"), file, error)) {
        Log::Error("Template \"" + key + "\" cannot be loaded: " + (error.empty() ? "not a template name" : error));
        return nullptr;
    }
    return &templates_.emplace(key, std::move(file)).first->second;
}

Element* Engine::Instantiate(std::string_view templateName, Element* parent) {
    const Json* file = Template(templateName);
    if (!file) return nullptr;
    Element& under = parent ? *parent : active_->Root();
    Scene* scene = under.GetScene() ? under.GetScene() : active_.get();
    SceneBuilder builder(scene->Root(), [this](std::string_view name) { return Template(name); });
    Element* root = builder.BuildTemplate(*file, under);
    if (!root) Log::Error("Template \"" + std::string(templateName) + "\" cannot be built: " + builder.Error());
    return root;
}

void Engine::StartRoutine(Routine routine) {
    if (!routine) return;
    auto state = std::make_shared<RoutineState>();
    state->top = std::move(routine);
    Resume(state);
    if (state->done || state->cancelled) state->top = Routine{};
    else Schedule(std::move(state));
}

std::size_t Engine::RoutineCount() const {
    return static_cast<std::size_t>(std::count_if(routines_.begin(), routines_.end(),
                                                  [](const auto& s) { return !s->done && !s->cancelled; }));
}

void Engine::Resume(const std::shared_ptr<RoutineState>& state) {
    if (state->done || state->cancelled || !state->top) return;
    auto top = state->top.GetHandle();
    if (!top.promise().state) {
        // The frame and its state refer to each other until the frame is destroyed, which the
        // scheduler does as soon as the routine ends or is stopped.
        top.promise().state = state;
        state->leaf = top;
    }
    state->running = true;
    state->leaf.resume();
    state->running = false;
}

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

void Engine::Track(const std::shared_ptr<Component>& component) { components_.push_back(component); }

void Engine::Schedule(std::shared_ptr<RoutineState> state) { routines_.push_back(std::move(state)); }

void Engine::QueueDestroy(std::shared_ptr<Element> element) { destroyElements_.push_back(std::move(element)); }

void Engine::QueueDestroy(std::shared_ptr<Component> component) { destroyComponents_.push_back(std::move(component)); }

void Engine::RunFrame() {
    clock_.BeginFrame();
    input_.BeginFrame();
    for (std::size_t i = 0; i < pumps_.size(); ++i) {
        auto pump = pumps_[i].second;  // a pump may remove itself
        pump();
    }
    StartPending();
    UpdateComponents();
    ResumeRoutines();
    RunQueued();
    DrawInterface();
    if (presenter_) presenter_->Present(*this);
    EndOfFrame();
}

void Engine::StartPending() {
    // Components added during a Start start in the same pass.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        auto c = components_[i].lock();
        if (!c || c->started_ || c->destroyed_ || !c->IsActiveAndEnabled()) continue;
        c->started_ = true;
        c->Start();
    }
}

void Engine::UpdateComponents() {
    std::size_t count = components_.size();  // components added now update from the next frame
    for (std::size_t i = 0; i < count; ++i) {
        auto c = components_[i].lock();
        if (c && c->started_ && c->IsActiveAndEnabled()) c->Update();
    }
}

void Engine::ResumeRoutines() {
    std::int64_t frame = clock_.FrameCount();
    double time = clock_.Time(), real = clock_.RealTime();
    std::size_t count = routines_.size();  // routines started now wait for their own frame
    for (std::size_t i = 0; i < count; ++i) {
        auto state = routines_[i];
        if (state->done || state->cancelled) continue;
        const Wait& w = state->wait;
        if (frame <= w.suspendedFrame) continue;
        // The clocks are sums of frame times; a tolerance keeps "at or after" exact.
        constexpr double tolerance = 1e-9;
        if (w.clock == Wait::Clock::Game && time + tolerance < w.until) continue;
        if (w.clock == Wait::Clock::Real && real + tolerance < w.until) continue;
        if (w.condition && !w.condition()) continue;
        Resume(state);
    }
    // Ended routines are released here, outside any routine.
    std::erase_if(routines_, [](const std::shared_ptr<RoutineState>& s) {
        if (!s->done && !s->cancelled) return false;
        s->top = Routine{};
        if (s->owner && s->done) std::erase(s->owner->routines_, s);
        return true;
    });
}

void Engine::RunQueued() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(queueMutex_);
        work.swap(queue_);
    }
    for (auto& w : work) w();
}

void Engine::DrawInterface() {
    drawList_.Clear();
    std::size_t count = components_.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto c = components_[i].lock();
        if (c && c->started_ && c->IsActiveAndEnabled()) c->OnGUI();
    }
}

void Engine::EndOfFrame() {
    while (!destroyElements_.empty() || !destroyComponents_.empty()) {
        auto elements = std::move(destroyElements_);
        auto components = std::move(destroyComponents_);
        destroyElements_.clear();
        destroyComponents_.clear();
        for (auto& c : components) c->DestroyNow();
        for (auto& e : elements) e->DestroyNow();
    }
    std::erase_if(components_, [](const std::weak_ptr<Component>& c) { return c.expired(); });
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
