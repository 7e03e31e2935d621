// Component lifecycle order, destruction at the end of the frame and weak references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"

namespace kelvo {
namespace {

// Logs component callbacks as strings in the order they arrive and compares them with the exact
// sequence expected from engine frames. A Probe writes through this pointer, which the fixture
// aims at its own vector before a test body and clears afterwards. The tests change elements or
// components, run frames by hand and empty the log between phases, so that a comparison covers one
// step. Frame pumps are checked the same way, but push their entries directly.
std::vector<std::string>* journal = nullptr;

class Probe : public Component {
public:
    explicit Probe(std::string name = "p") : label(std::move(name)) {}
    std::string label;

protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    void Note(const char* what) {
        // The journal is null once TearDown has run, so callbacks that arrive while the fixture's
        // engine is being destroyed are dropped.
        if (journal) journal->push_back(label + "." + what);
    }
};

struct LifecycleTest : ::testing::Test {
    std::vector<std::string> events;
    // Declared after events, so it is destroyed first and the vector outlives the components.
    Engine engine;
    void SetUp() override { journal = &events; }
    void TearDown() override { journal = nullptr; }
};

TEST_F(LifecycleTest, OrderFromCreationToDestruction) {
    Element& e = engine.ActiveScene().CreateRoot("E");
    e.AddComponent<Probe>();
    // No frame has run yet: both callbacks come from inside AddComponent. Start waits for the
    // first frame and precedes Update there, which is why two frames give one Start and two
    // Updates.
    EXPECT_EQ(events, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
    engine.RunFrames(2);
    EXPECT_EQ(events, (std::vector<std::string>{"p.Awake", "p.OnEnable", "p.Start", "p.Update", "p.Update"}));
    events.clear();
    e.Destroy();
    EXPECT_TRUE(events.empty()) << "destroy takes effect at the end of the frame";
    engine.RunFrame();
    // The element marked for destruction still gets this frame's Update; only then is it disabled
    // and destroyed.
    EXPECT_EQ(events, (std::vector<std::string>{"p.Update", "p.OnDisable", "p.OnDestroy"}));
}

TEST_F(LifecycleTest, InactiveElementAwakesOnlyWhenActivated) {
    Element& e = engine.ActiveScene().CreateRoot("E");
    e.SetActive(false);
    // On an inactive element even Awake is held back, so the frame below logs nothing.
    e.AddComponent<Probe>();
    engine.RunFrame();
    EXPECT_TRUE(events.empty());
    e.SetActive(true);
    engine.RunFrame();
    EXPECT_EQ(events, (std::vector<std::string>{"p.Awake", "p.OnEnable", "p.Start", "p.Update"}));
    events.clear();
    e.SetActive(false);
    e.SetActive(true);
    // Both entries come from the SetActive calls themselves, without a frame. Awake and Start are
    // not repeated on reactivation.
    EXPECT_EQ(events, (std::vector<std::string>{"p.OnDisable", "p.OnEnable"}));
}

TEST_F(LifecycleTest, ReparentingUnderAnInactiveParentDeactivatesTheSubtree) {
    Element& hidden = engine.ActiveScene().CreateRoot("Hidden");
    hidden.SetActive(false);
    Element& e = engine.ActiveScene().CreateRoot("E");
    Element& child = e.CreateChild("Child");
    child.AddComponent<Probe>();
    events.clear();
    e.SetParent(&hidden);
    EXPECT_FALSE(child.ActiveInHierarchy());
    // The probe sits one level below the moved element, so the change has to travel down the
    // subtree. Its own active flag stays set, which is why moving back out is enough to reactivate
    // it.
    EXPECT_EQ(events, (std::vector<std::string>{"p.OnDisable"}));
    e.SetParent(nullptr);
    EXPECT_TRUE(child.ActiveInHierarchy());
    EXPECT_EQ(hidden.CreateChild("New").ActiveInHierarchy(), false);
}

TEST_F(LifecycleTest, DisabledComponentGetsNoUpdates) {
    Element& e = engine.ActiveScene().CreateRoot("E");
    auto& p = e.AddComponent<Probe>();
    engine.RunFrame();
    events.clear();
    p.SetEnabled(false);
    engine.RunFrames(2);
    // The single entry comes from SetEnabled; the two frames add nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"p.OnDisable"}));
}

TEST_F(LifecycleTest, ReferencesReadEmptyOnceTheTargetIsDestroyed) {
    Element& e = engine.ActiveScene().CreateRoot("E");
    Element& child = e.CreateChild("Child");
    Ref<Element> toChild(&child);
    Ref<Probe> toProbe(&child.AddComponent<Probe>());
    // Only the parent is destroyed; both references point below it and must empty along with it.
    e.Destroy();
    EXPECT_TRUE(toChild) << "still there until the end of the frame";
    engine.RunFrame();
    EXPECT_FALSE(toChild);
    EXPECT_FALSE(toProbe);
    EXPECT_EQ(toProbe.Get(), nullptr);
}

TEST_F(LifecycleTest, DestroyingAComponentAloneKeepsTheElement) {
    Element& e = engine.ActiveScene().CreateRoot("E");
    auto& p = e.AddComponent<Probe>();
    Ref<Probe> ref(&p);
    p.Destroy();
    engine.RunFrame();
    EXPECT_FALSE(ref);
    EXPECT_EQ(engine.ActiveScene().Find("E"), &e);
    EXPECT_TRUE(e.Components().empty());
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
    struct Spawner : Component {
        bool spawned = false;
        void Update() override {
            if (spawned) return;
            // Set before adding, so that later updates do not add a second probe.
            spawned = true;
            GetElement().AddComponent<Probe>("child");
        }
    };
    Element& e = engine.ActiveScene().CreateRoot("E");
    e.AddComponent<Spawner>();
    engine.RunFrame();
    engine.RunFrame();
    // The probe awakes inside the first frame's Update but starts in the second. Had it started in
    // the first, a second child.Update would follow.
    EXPECT_EQ(events, (std::vector<std::string>{"child.Awake", "child.OnEnable", "child.Start", "child.Update"}));
}

TEST_F(LifecycleTest, ElementMadeOutsideASceneStartsOnceItJoinsOne) {
    auto loose = std::make_shared<Element>("Loose");
    loose->AddComponent<Probe>();
    engine.RunFrame();
    EXPECT_EQ(events, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
    // Awake and OnEnable needed no scene, but Start and Update come only after the element hangs
    // under a scene's root.
    loose->SetParent(&engine.ActiveScene().Root());
    engine.RunFrames(2);
    EXPECT_EQ(events, (std::vector<std::string>{"p.Awake", "p.OnEnable", "p.Start", "p.Update", "p.Update"}));
}

TEST_F(LifecycleTest, EachEngineRunsTheComponentsAndDestroysOfItsOwnScenes) {
    Element& first = engine.ActiveScene().CreateRoot("E");
    first.AddComponent<Probe>("first");
    Engine second;
    Element& other = second.ActiveScene().CreateRoot("E");
    other.AddComponent<Probe>("second");
    events.clear();
    second.RunFrame();
    EXPECT_EQ(events, (std::vector<std::string>{"second.Start", "second.Update"}));
    events.clear();
    first.Destroy();
    // The destroy belongs to the first engine, so a frame of the second must not carry it out.
    second.RunFrame();
    EXPECT_EQ(events, (std::vector<std::string>{"second.Update"}));
    engine.RunFrame();
    // This is the first engine's first frame, so its probe starts, updates and is destroyed all
    // within it.
    EXPECT_EQ(events, (std::vector<std::string>{"second.Update", "first.Start", "first.Update", "first.OnDisable",
                                                "first.OnDestroy"}));
}

// The pumps a frame runs are those registered when it began: one that removes itself leaves the
// next one running, one removed by an earlier pump does not run, one added runs from the next frame.
TEST_F(LifecycleTest, FramePumpsRemovedOrAddedDuringAFrame) {
    int self = 0, victim = 0;
    // The closure captures both ids by reference because they are assigned only after AddFramePump
    // returns. They must stay alive while the pump can run.
    self = engine.AddFramePump([&] {
        events.push_back("self");
        engine.RemoveFramePump(self);
        engine.RemoveFramePump(victim);
        engine.AddFramePump([&] { events.push_back("added"); });
    });
    victim = engine.AddFramePump([&] { events.push_back("victim"); });
    engine.AddFramePump([&] { events.push_back("after"); });
    engine.RunFrame();
    EXPECT_EQ(events, (std::vector<std::string>{"self", "after"}));
    events.clear();
    engine.RunFrame();
    // Pumps run in the order they were registered, so the late one comes last.
    EXPECT_EQ(events, (std::vector<std::string>{"after", "added"}));
}

}  // namespace
}  // namespace kelvo
