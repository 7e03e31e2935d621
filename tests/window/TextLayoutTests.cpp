// What the window draws, before any GL: the font (found through fontconfig, Cyrillic included),
// line breaking, the canvas scaler's mapping, and how the interface batches into runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Utf8.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Interface.h"
#include "platform/ui/InterfaceInput.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/VerticalLayout.h"
#include "platform/window/CanvasMapping.h"
#include "platform/window/FontLibrary.h"
#include "platform/window/InterfaceDrawing.h"

namespace kelvo {
namespace {

// Checks what text and interface elements become before anything reaches OpenGL: glyph layouts,
// the canvas size for a given window, and the vertex runs of a batch. All the tests share one
// lazily built FontLibrary, and the batching fixture's InterfaceDrawing draws from that same one.
// The font tests tell glyphs apart by their address, so an address taken from one layout must
// still name the same glyph after later layouts. The batching tests build a small scene under one
// canvas, call Build, and read runs and vertices in drawing order, six vertices to a quad.
FontLibrary& Fonts() {
    static FontLibrary fonts;
    return fonts;
}

TEST(FontLibraryTest, CyrillicLettersAreRealGlyphsNotTheMissingBox) {
    ASSERT_TRUE(Fonts().HasFont());
    // A wrap width of 0 sets no limit, so only line feeds would break the text.
    const TextLines& missing = Fonts().Layout("\U000F0000", 20, false, 0);  // a private-use point no font has
    ASSERT_EQ(missing.glyphs.size(), 1u);
    const AtlasGlyph* box = missing.glyphs[0].glyph;
    for (const char* text : {"Привет", "Личный кабинет", "Ёж"}) {
        const TextLines& lines = Fonts().Layout(text, 20, false, 0);
        // Spaces count too: "Личный кабинет" must give 14 glyphs, one of them for the space.
        ASSERT_EQ(lines.glyphs.size(), CharacterCount(text)) << text;
        for (const PlacedGlyph& g : lines.glyphs) EXPECT_NE(g.glyph, box) << text;
    }
    // Bold is a face of its own: its glyphs differ in the atlas.
    EXPECT_NE(Fonts().Layout("Ж", 20, true, 0).glyphs[0].glyph, Fonts().Layout("Ж", 20, false, 0).glyphs[0].glyph);
}

// Every text the scenes and templates ship is drawn with real glyphs: a symbol the interface font
// lacks would show as the missing box.
TEST(FontLibraryTest, EveryShippedTextHasItsGlyphs) {
    ASSERT_TRUE(Fonts().HasFont());
    const AtlasGlyph* box = Fonts().Layout("\U000F0000", 20, false, 0).glyphs.at(0).glyph;
    std::vector<std::string> texts;
    // The lambda is handed itself as `self` because it cannot name itself, and the explicit void
    // return type is needed for the recursive call to compile. Values under the two keys are taken
    // at any depth, but only when they are strings.
    auto collect = [&](auto& self, const nlohmann::json& node) -> void {
        if (node.is_object()) {
            for (const char* key : {"text", "placeholder"})
                if (auto it = node.find(key); it != node.end() && it->is_string()) texts.push_back(it->get<std::string>());
        }
        // Structured means an object or an array; iterating an object yields its values, so nested
        // elements are reached either way.
        if (node.is_structured())
            for (const auto& child : node) self(self, child);
    };
    int files = 0;
    // The iterator does not descend into subfolders. A missing folder or malformed JSON throws,
    // which fails the test.
    for (const char* folder : {"scenes", "templates"})
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KELVO_ASSETS_DIR) / folder)) {
            if (entry.path().extension() != ".json") continue;
            std::ifstream in(entry.path());
            collect(collect, nlohmann::json::parse(in));
            ++files;
        }
    // Without this, folders holding no JSON would leave nothing to check and the test would pass.
    ASSERT_GT(files, 0);
    for (const std::string& text : texts)
        for (const PlacedGlyph& g : Fonts().Layout(text, 20, false, 0).glyphs) EXPECT_NE(g.glyph, box) << text;
}

TEST(FontLibraryTest, LinesBreakAtSpacesWithinTheWidthAndAtLineFeeds) {
    const TextLines& one = Fonts().Layout("один два три", 20, false, 0);
    ASSERT_EQ(one.lineWidths.size(), 1u);
    // The unwrapped width sets the limit below: at 70% of it the three words cannot share one
    // line, yet they must still fit on two.
    const float full = one.lineWidths[0];
    const TextLines& wrapped = Fonts().Layout("один два три", 20, false, full * 0.7f);
    ASSERT_EQ(wrapped.lineWidths.size(), 2u);
    for (float w : wrapped.lineWidths) EXPECT_LE(w, full * 0.7f);
    EXPECT_FLOAT_EQ(wrapped.Height(), 2 * wrapped.lineHeight);
    // A word longer than the width is cut where it no longer fits.
    EXPECT_GT(Fonts().Layout("длинноеслово", 20, false, 30).lineWidths.size(), 2u);
    // The final line feed opens a third, empty line after "а" and "б".
    EXPECT_EQ(Fonts().Layout("а\nб\n", 20, false, 0).lineWidths.size(), 3u);
    EXPECT_EQ(Fonts().Layout("", 20, false, 0).glyphs.size(), 0u);
}

TEST(FontLibraryTest, MalformedTextLaysOutAsReplacementCharacters) {
    // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
    // one. The two invalid bytes must each give one glyph: a, two replacements, b.
    const TextLines& lines = Fonts().Layout("a\xff\xfe" "b", 16, false, 0);
    EXPECT_EQ(lines.glyphs.size(), 4u);
}

TEST(CanvasMappingTest, TheScalerFollowsWidthHeightOrABlend) {
    struct Case {
        int w, h;
        float match, scale;
        int canvasW, canvasH;
    };
    // With match 0 the scale is width / 1080: 540 / 1080 = 0.5, so 960 pixels become 1920 units.
    // With match 1 it is height / 1920: 1080 / 1920 = 0.5625, and 1920 / 0.5625 is about 3413.
    // Halfway is the geometric mean, sqrt(1 × 0.5625) = 0.75, giving 1080 / 0.75 = 1440.
    const Case cases[] = {
        {540, 960, 0, 0.5f, 1080, 1920},
        {540, 1200, 0, 0.5f, 1080, 2400},   // taller phone: more room below, same width
        {1920, 1080, 1, 0.5625f, 3413, 1920},
        {1080, 1080, 0.5f, 0.75f, 1440, 1440},  // the log-space blend of 1 and 0.5625
        {1, 1, 0, 1.0f / 1080, 1080, 1080},
    };
    for (const Case& c : cases) {
        const CanvasMapping m = MapCanvas(c.w, c.h, {1080, 1920}, c.match);
        EXPECT_NEAR(m.scale, c.scale, 1e-3f) << c.w << "x" << c.h;
        EXPECT_NEAR(m.canvasWidth, c.canvasW, 1) << c.w << "x" << c.h;
        EXPECT_NEAR(m.canvasHeight, c.canvasH, 1) << c.w << "x" << c.h;
    }
    // An empty window and an empty reference size must still give a positive scale, so that
    // dividing by it stays possible.
    const CanvasMapping zero = MapCanvas(0, 0, {0, 0}, 0);
    EXPECT_GT(zero.scale, 0);
    EXPECT_GE(zero.canvasWidth, 1);
}

// Each test gets a fresh engine, canvas and batch. Build may be called repeatedly after scene
// changes: it replaces the batch's contents, so the counts describe the latest scene alone.
struct InterfaceBatchingTest : ::testing::Test {
    Engine engine;
    Element* canvas = nullptr;
    InterfaceDrawing drawing{Fonts()};
    InterfaceBatch batch;

    void SetUp() override {
        InstallInterface(engine);
        canvas = &engine.ActiveScene().CreateRoot("Canvas");
    }
    Element& Add(const std::string& name, float y) {
        Element& e = canvas->CreateChild(name);
        e.rect.anchoredPosition = {0, y};
        e.rect.sizeDelta = {400, 80};
        return e;
    }
    void Build() { drawing.Build(engine, FindInterfaceInput(engine), 0.5f, batch); }
};

TEST_F(InterfaceBatchingTest, RectanglesAndTextsShareOneRunUntilAPictureComesBetween) {
    for (int i = 0; i < 5; ++i) {
        Element& row = Add("Row" + std::to_string(i), static_cast<float>(i * 100));
        row.AddComponent<Image>().color = {0.2f, 0.3f, 0.4f, 1};
        row.CreateChild("Label").AddComponent<Text>().text = "Строка " + std::to_string(i);
        row.AddComponent<Button>();
    }
    Build();
    // Five backgrounds and five labels fit one run, so plain rectangles and glyphs must draw from
    // the same texture.
    EXPECT_EQ(batch.Runs().size(), 1u);

    auto picture = std::make_shared<Texture>(2, 2);
    Add("Photo", -300).AddComponent<RawImage>().texture = picture;
    Add("After", -400).AddComponent<Image>();
    Build();
    // "After" could share the first run's texture, but joining it would draw it before the photo.
    // Keeping the order costs a third run.
    ASSERT_EQ(batch.Runs().size(), 3u);
    EXPECT_EQ(batch.Runs()[1].texture, picture);
    EXPECT_EQ(batch.Runs()[1].count, 6u);
}

TEST_F(InterfaceBatchingTest, LaterSiblingsAndChildrenDrawOverEarlierOnes) {
    Element& back = Add("Back", 0);
    back.AddComponent<Image>().color = {1, 0, 0, 1};
    back.CreateChild("Child").AddComponent<Image>().color = {0, 1, 0, 1};
    Add("Front", 0).AddComponent<Image>().color = {0, 0, 1, 1};
    Build();
    // Three quads of six vertices, so the quads start at 0, 6 and 12: the parent, its child, then
    // the parent's next sibling.
    ASSERT_EQ(batch.Vertices().size(), 18u);
    EXPECT_EQ(batch.Vertices()[0].r, 255);
    EXPECT_EQ(batch.Vertices()[6].g, 255);
    EXPECT_EQ(batch.Vertices()[12].b, 255);
}

TEST_F(InterfaceBatchingTest, HiddenElementsDrawNothingAndFieldsClipTheirText) {
    Element& hidden = Add("Hidden", 0);
    hidden.AddComponent<Image>();
    hidden.SetActive(false);
    Build();
    EXPECT_TRUE(batch.Vertices().empty());

    auto& field = Add("Field", 0).AddComponent<InputField>();
    field.text = "очень длинный текст, который не помещается в поле ввода";
    Build();
    // The hidden element is still in the scene and the field has no Image, so the single run is
    // the field's text.
    ASSERT_EQ(batch.Runs().size(), 1u);
    EXPECT_TRUE(batch.Runs()[0].clipped);
    const ScreenRectangle r = field.GetElement().ScreenRect();
    EXPECT_FLOAT_EQ(batch.Runs()[0].clip.width, r.width);
}

TEST_F(InterfaceBatchingTest, AMaskedListDrawsOnlyTheRowsInViewInOneClippedRun) {
    Add("Page", 0).AddComponent<Image>();
    Element& list = Add("List", 0);
    list.rect.sizeDelta = {400, 800};
    list.AddComponent<VerticalLayout>();
    auto& view = list.AddComponent<ScrollRect>();
    list.AddComponent<RectMask>();
    for (int i = 0; i < 12; ++i) {
        Element& row = list.CreateChild("Row" + std::to_string(i));
        row.rect.sizeDelta = {400, 100};
        row.AddComponent<Image>();
    }
    Add("Footer", -600).AddComponent<Image>();
    engine.RunFrame();
    view.SetPosition(50);  // row 0 cut at the top, row 8 at the bottom
    Build();
    // The page and the footer lie outside the mask, and a change of clip ends a run even where the
    // texture stays the same.
    ASSERT_EQ(batch.Runs().size(), 3u);
    EXPECT_FALSE(batch.Runs()[0].clipped);
    EXPECT_TRUE(batch.Runs()[1].clipped);
    EXPECT_FALSE(batch.Runs()[2].clipped);
    const ScreenRectangle r = list.ScreenRect();
    EXPECT_FLOAT_EQ(batch.Runs()[1].clip.y, r.y);
    EXPECT_FLOAT_EQ(batch.Runs()[1].clip.height, r.height);
    // At position 50 the 800-unit view covers 50 to 850 of the list, which touches rows 0 to 8.
    // Rows 9 to 11 add no vertices.
    EXPECT_EQ(batch.Runs()[1].count, 9u * 6u);

    // A mask within the list clips to where both show, and the list's own clip resumes after it.
    Element& inner = list.Find("Row4")->CreateChild("Inner");
    inner.rect.sizeDelta = {200, 2000};
    inner.AddComponent<RectMask>();
    inner.CreateChild("Tall").AddComponent<Image>();
    inner.Find("Tall")->rect.sizeDelta = {200, 2000};
    Build();
    // The runs are the page, rows 0 to 4, the inner picture, rows 5 to 8, and the footer.
    ASSERT_EQ(batch.Runs().size(), 5u);
    EXPECT_EQ(batch.Runs()[2].count, 6u);
    EXPECT_FLOAT_EQ(batch.Runs()[2].clip.width, 200);
    // The inner mask is 2000 tall but the list shows only 800, so the intersection takes its width
    // from the inner mask and its height from the list.
    EXPECT_FLOAT_EQ(batch.Runs()[2].clip.height, r.height);
    EXPECT_FLOAT_EQ(batch.Runs()[3].clip.width, r.width);
}

TEST_F(InterfaceBatchingTest, APasswordShowsDotsAndAnEmptyFieldItsPlaceholder) {
    auto& field = Add("Password", 0).AddComponent<InputField>();
    field.contentType = InputField::ContentType::Password;
    field.placeholder = "Пароль";
    Build();
    // The unfocused field has no background, so every quad is one glyph.
    const std::size_t placeholderQuads = batch.Vertices().size() / 6;
    EXPECT_EQ(placeholderQuads, CharacterCount("Пароль"));
    field.text = "секрет12";
    Build();
    const std::size_t dots = batch.Vertices().size() / 6;
    // Dots are counted by character, not by byte: six Cyrillic letters and two digits take 14
    // bytes in UTF-8 but show 8 dots. The placeholder's six quads must be gone as well.
    EXPECT_EQ(dots, 8u);
    // Every dot is the same glyph: the same texture coordinates.
    EXPECT_EQ(batch.Vertices()[0].u, batch.Vertices()[6].u);
}

}  // namespace
}  // namespace kelvo
