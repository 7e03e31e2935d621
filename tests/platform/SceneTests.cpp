// Scenes and templates from data files, the type table, lookups and scene loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/Engine.h"
#include "platform/core/Registry.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// Writes small scene and template files to a temporary folder, loads them through an engine and
// checks the resulting trees, fields and references. Linker is the component those files name, and
// registering it ties their JSON keys to its members, so that must happen before a load.
// References are written as paths, which become elements or components according to the field's
// type. The fixture builds the files and a new engine for each test.
class Linker : public Component {
public:
    Ref<Element> target;
    Ref<Linker> partner;
    std::vector<Ref<Element>> items;
    int count = 0;
    std::string label;
    // Counts Start calls, so a test can tell a component that was loaded from one that has
    // started. It is not registered as a field.
    int started = 0;
    void Bump(int by) { count += by; }

protected:
    void Start() override { ++started; }
};

// SetUp calls this for each test, so the same name may be registered repeatedly in one process.
void RegisterLinker() {
    Registry::Add<Linker>("Linker", [](TypeBuilder<Linker>& t) {
        t.Field("target", &Linker::target);
        t.Field("partner", &Linker::partner);
        t.Field("items", &Linker::items);
        t.Field("count", &Linker::count);
        t.Field("label", &Linker::label);
        t.Operation("Bump", &Linker::Bump);
    });
}

struct SceneTest : ::testing::Test {
    // The process id keeps test processes running at the same time out of each other's folders.
    fs::path assets = fs::temp_directory_path() / ("kelvo-scene-test-" + std::to_string(::getpid()));
    // Held by pointer so that it can be created after the files are written and destroyed before
    // they are removed.
    std::unique_ptr<Engine> engine;

    void SetUp() override {
        RegisterLinker();
        fs::create_directories(assets / "scenes");
        fs::create_directories(assets / "templates");
        // Menu refers to Page and Hidden, which come after it in the file, so references can be
        // resolved only once the elements exist.
        Write("scenes/0.json", R"({"name": "Launch", "elements": [
            {"name": "Canvas", "tag": "MainCanvas", "children": [
                {"name": "Menu", "tag": "Menu", "components": [
                    {"type": "Linker", "target": "Canvas/Page", "partner": "Canvas/Page", "count": 3,
                     "items": ["Canvas/Page", "Canvas/Hidden"], "label": "Меню"}]},
                {"name": "Page", "components": [{"type": "Linker"}]},
                {"name": "Hidden", "tag": "Menu", "active": false}
            ]}]})");
        Write("scenes/1.json", R"({"name": "Main", "elements": [{"name": "World", "components": [{"type": "Linker"}]}]})");
        // The only element has no name, and loading this scene is expected to fail.
        Write("scenes/5.json", R"({"name": "Broken", "elements": [{"children": []}]})");
        Write("scenes/3.json", R"({"name": "Placed", "elements": [
            {"name": "Canvas", "children": [
                {"name": "Header"},
                {"name": "First", "template": "Row", "active": false},
                {"name": "Second", "template": "Page"}]},
            {"name": "Loop", "template": "Loop"}]})");
        // The leading slash makes the path start at the scene root instead of at the template's
        // own root.
        Write("templates/Page.json", R"({"name": "Page", "components": [{"type": "Linker", "target": "/Canvas/Header"}],
                                       "children": [{"name": "Inner", "template": "Row"}]})");
        // Places itself as its own child, so expanding it would never end.
        Write("templates/Loop.json", R"({"name": "Loop", "children": [{"name": "Again", "template": "Loop"}]})");
        // Label is looked up below the copy's root, and a single dot means that root itself.
        Write("templates/Row.json", R"({"name": "Row", "components": [{"type": "Linker", "target": "Label", "partner": "."}],
                                      "children": [{"name": "Label"}]})");
        engine = std::make_unique<Engine>(EngineOptions{.assetsFolder = assets});
    }
    void TearDown() override {
        engine.reset();
        fs::remove_all(assets);
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(assets / name) << text; }
};

TEST_F(SceneTest, FieldsAndReferencesResolveFromTheSceneRoot) {
    ASSERT_TRUE(engine->LoadSceneNow(0));
    Scene& s = engine->ActiveScene();
    EXPECT_EQ(s.Name(), "Launch");
    auto* menu = s.Find("Canvas/Menu")->GetComponent<Linker>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->count, 3);
    EXPECT_EQ(menu->label, "Меню");
    EXPECT_EQ(menu->target.Get(), s.Find("Canvas/Page"));
    // The same path text gives an element for target but that element's Linker for partner.
    EXPECT_EQ(menu->partner.Get(), s.Find("Canvas/Page")->GetComponent<Linker>());
    ASSERT_EQ(menu->items.size(), 2u);
    // Hidden is inactive, yet a path still reaches it.
    EXPECT_EQ(menu->items[1].Get(), s.Find("Canvas/Hidden"));
}

TEST_F(SceneTest, LookupsByTagAndTypeSeeActiveElementsOnly) {
    ASSERT_TRUE(engine->LoadSceneNow(0));
    Scene& s = engine->ActiveScene();
    EXPECT_EQ(s.FindWithTag("MainCanvas"), s.Find("Canvas"));
    // Two elements carry this tag, but Hidden is inactive and does not count until it is activated
    // below.
    EXPECT_EQ(s.FindAllWithTag("Menu").size(), 1u);
    EXPECT_EQ(s.FindObjectsOfType<Linker>().size(), 2u);
    s.Find("Canvas/Hidden")->SetActive(true);
    EXPECT_EQ(s.FindAllWithTag("Menu").size(), 2u);
    EXPECT_EQ(s.Find("Canvas/Nothing"), nullptr);
    EXPECT_EQ(s.Find("Canvas")->Child(1)->name, "Page");
}

TEST_F(SceneTest, LoadReplacesTheSceneAtTheEndOfTheFrameAndStartsItNextFrame) {
    ASSERT_TRUE(engine->LoadSceneNow(0));
    engine->RunFrame();
    Element& keeper = engine->ActiveScene().CreateRoot("Keeper");
    engine->DontDestroyOnLoad(keeper);
    Ref<Element> old(engine->ActiveScene().Find("Canvas"));
    engine->LoadScene(1);
    // LoadScene only queues the change; the old tree stays whole until the frame ends.
    EXPECT_TRUE(old);
    EXPECT_EQ(engine->ActiveScene().Name(), "Launch");
    engine->RunFrame();
    EXPECT_FALSE(old);
    EXPECT_EQ(engine->ActiveScene().Name(), "Main");
    auto* world = engine->ActiveScene().Find("World")->GetComponent<Linker>();
    EXPECT_EQ(world->started, 0) << "the new scene's components start in the next frame";
    engine->RunFrame();
    EXPECT_EQ(world->started, 1);
    // The kept element is the same object, now found in the persistent scene, not in the one just
    // loaded.
    EXPECT_EQ(engine->PersistentScene().Find("Keeper"), &keeper);
}

TEST_F(SceneTest, MalformedOrMissingSceneLeavesAnErrorAndNoHalfBuiltTree) {
    ASSERT_FALSE(engine->LoadSceneNow(5));
    // The failed load must leave no elements behind. Scene 9, tried next, has no file at all.
    EXPECT_TRUE(engine->ActiveScene().Roots().empty());
    EXPECT_FALSE(engine->LoadSceneNow(9));
}

TEST_F(SceneTest, InstantiatedTemplatesPointIntoTheirOwnCopy) {
    ASSERT_TRUE(engine->LoadSceneNow(0));
    Element* parent = engine->ActiveScene().Find("Canvas/Page");
    Element* a = engine->Instantiate("Row", parent);
    Element* b = engine->Instantiate("Row", parent);
    ASSERT_TRUE(a && b);
    auto* la = a->GetComponent<Linker>();
    auto* lb = b->GetComponent<Linker>();
    // Both copies come from one template with the same path text, so each must find the label
    // below itself and not the other's.
    EXPECT_EQ(la->target.Get(), a->Find("Label"));
    EXPECT_EQ(lb->target.Get(), b->Find("Label"));
    EXPECT_EQ(la->partner.Get(), la);
    EXPECT_EQ(a->Parent(), parent);
    EXPECT_EQ(engine->Instantiate("Missing"), nullptr);
}

TEST_F(SceneTest, TemplatesPlacedInAFileResolveTheirOwnPathsAndSlashPathsFromTheScene) {
    // Scene 3 without its looping element, so that the placement rules can be checked on a load
    // that succeeds.
    Write("scenes/4.json", R"({"name": "Placed", "elements": [
        {"name": "Canvas", "children": [
            {"name": "Header"},
            {"name": "First", "template": "Row", "active": false},
            {"name": "Second", "template": "Page"}]}]})");
    ASSERT_TRUE(engine->LoadSceneNow(4));
    Scene& s = engine->ActiveScene();
    Element* first = s.Find("Canvas/First");
    ASSERT_NE(first, nullptr);
    // The placing entry supplies the name and active state, while the component and the label
    // child come from the template. Its references resolve although it is inactive.
    EXPECT_FALSE(first->ActiveSelf());
    EXPECT_EQ(first->GetComponent<Linker>()->target.Get(), s.Find("Canvas/First/Label"));
    auto* page = s.Find("Canvas/Second")->GetComponent<Linker>();
    EXPECT_EQ(page->target.Get(), s.Find("Canvas/Header"));
    auto* inner = s.Find("Canvas/Second/Inner")->GetComponent<Linker>();
    // Inner is a template placed inside another template, and its paths start at its own root, not
    // at the outer one's.
    EXPECT_EQ(inner->target.Get(), s.Find("Canvas/Second/Inner/Label"));
    EXPECT_FALSE(engine->LoadSceneNow(3)) << "a template that places itself is refused";
}

TEST_F(SceneTest, OperationsAndFieldsReachedThroughTheTypeTable) {
    ASSERT_TRUE(engine->LoadSceneNow(0));
    Component* c = engine->ActiveScene().Find("Canvas/Menu")->GetComponent("Linker");
    ASSERT_NE(c, nullptr);
    const TypeInfo* t = c->Type();
    ASSERT_NE(t, nullptr);
    // The argument arrives as text and is converted to the parameter's type: count goes from 3 to
    // 7.
    EXPECT_TRUE(t->FindOperation("Bump")->run(*c, "4"));
    // Text that is not a number is refused, and count stays at 7, as the next check shows.
    EXPECT_FALSE(t->FindOperation("Bump")->run(*c, "four"));
    EXPECT_EQ(t->FindField("count")->write(*c), Json(7));
    // Writing a reference turns it back into the path from the scene root, the form the file used.
    EXPECT_EQ(t->FindField("target")->write(*c), Json("Canvas/Page"));
}

}  // namespace
}  // namespace kelvo
