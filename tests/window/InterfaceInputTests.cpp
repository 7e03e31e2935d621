// The pointer and the keyboard on the interface controls, through the engine's input queue:
// clicks, slider drags, drop-down lists, and editing a focused field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Interface.h"
#include "platform/ui/InterfaceInput.h"

namespace kelvo {
namespace {

// Runs the interface controls inside an engine and checks what their listeners and values report.
// Each test places controls under a bare canvas root and then works them in one of two ways.
// Pointer steps are queued as touches and act only when a frame runs, so every helper queues one
// phase and runs one frame. Keyboard steps call the interface input directly, and their effect is
// checked at once, without a frame. SetUp has to install the interface first, because both ways
// depend on it.
struct InterfaceInputTest : ::testing::Test {
    Engine engine;
    Element* canvas = nullptr;

    void SetUp() override {
        InstallInterface(engine);
        canvas = &engine.ActiveScene().CreateRoot("Canvas");
    }

    // A control of `size` with its centre at `centre` (screen units, origin bottom left).
    Element& Control(const std::string& name, Vec2 centre, Vec2 size) {
        // With both anchors on the canvas corner, the anchored position is an offset from that
        // corner and sizeDelta is the whole size. A centre of {200, 200} and a size of {100, 50}
        // cover x 150 to 250 and y 175 to 225.
        Element& e = canvas->CreateChild(name);
        e.rect.anchorMin = e.rect.anchorMax = {0, 0};
        e.rect.anchoredPosition = centre;
        e.rect.sizeDelta = size;
        e.AddComponent<Image>();
        return e;
    }

    // The lookup result is dereferenced unchecked, so this may be called only after SetUp has
    // installed the interface.
    InterfaceInput& Ui() { return *FindInterfaceInput(engine); }

    // Press, Move and Release all use finger 0, so the phases belong to one touch. Each gets a
    // frame of its own, so a press and its release are never handled in the same frame.
    void Press(Vec2 at) {
        engine.GetInput().QueueTouch({0, at, TouchPhase::Began});
        engine.RunFrame();
    }
    void Move(Vec2 at) {
        engine.GetInput().QueueTouch({0, at, TouchPhase::Moved});
        engine.RunFrame();
    }
    void Release(Vec2 at) {
        engine.GetInput().QueueTouch({0, at, TouchPhase::Ended});
        engine.RunFrame();
    }
    void Click(Vec2 at) {
        Press(at);
        Release(at);
    }
};

TEST_F(InterfaceInputTest, AClickNeedsThePressAndTheReleaseOnTheSameButton) {
    auto& a = Control("A", {200, 200}, {100, 50}).AddComponent<Button>();
    auto& b = Control("B", {200, 400}, {100, 50}).AddComponent<Button>();
    int clicksA = 0, clicksB = 0;
    a.onClick.AddListener([&] { ++clicksA; });
    b.onClick.AddListener([&] { ++clicksB; });
    engine.RunFrame();
    // Off the centre but still inside A, so the whole rectangle counts and not just its middle.
    Click({210, 205});
    EXPECT_EQ(clicksA, 1);
    Press({200, 200});
    Release({200, 400});  // slid off onto the other button
    EXPECT_EQ(clicksA, 1);
    EXPECT_EQ(clicksB, 0);
    a.interactable = false;
    // A full click on A again: the count stays at 1 because a control that is not interactable
    // takes no click.
    Click({200, 200});
    EXPECT_EQ(clicksA, 1);
}

TEST_F(InterfaceInputTest, ADragMovesASliderAlongItsWidthAndStopsAtItsEnds) {
    Element& e = Control("Volume", {300, 300}, {400, 40});  // from x 100 to 500
    auto& slider = e.AddComponent<Slider>();
    slider.minValue = 0;
    slider.maxValue = 10;
    std::vector<float> seen;
    slider.onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    engine.RunFrame();
    Press({200, 300});
    // The press alone already sets the value: (200 - 100) / 400 of the range 0 to 10 is 2.5.
    EXPECT_FLOAT_EQ(slider.Value(), 2.5f);
    // Only x matters to the value: (400 - 100) / 400 * 10 = 7.5, although y has moved by 20.
    Move({400, 320});
    EXPECT_FLOAT_EQ(slider.Value(), 7.5f);
    Move({900, 300});  // past the end, still held
    EXPECT_FLOAT_EQ(slider.Value(), 10);
    Release({900, 300});
    // Were the drag still alive, x 100 would pull the value down to 0.
    engine.GetInput().QueueMouse({100, 300}, false);  // the pointer moves on, released
    engine.RunFrame();
    EXPECT_FLOAT_EQ(slider.Value(), 10);
    // Three changes, three calls: the release at an unchanged value and the later pointer move add
    // none.
    EXPECT_EQ(seen, (std::vector<float>{2.5f, 7.5f, 10}));
}

TEST_F(InterfaceInputTest, ADropdownOpensItsListAndAnEntryClickChoosesIt) {
    Element& e = Control("Kind", {300, 1000}, {300, 60});  // list entries below: y 910..970, 850..910, ...
    auto& d = e.AddComponent<Dropdown>();
    d.options = {"Первый", "Второй", "Третий"};
    engine.RunFrame();
    Click({300, 1000});
    ASSERT_EQ(Ui().OpenDropdown(), &e);
    const ScreenRectangle third = DropdownEntryRect(e, 2);
    // The control's lower edge is 1000 - 30 = 970, and the entry with index 2 ends three heights
    // of 60 below it, at 790.
    EXPECT_FLOAT_EQ(third.y, 1000 - 30 - 3 * 60);
    Click({third.x + 10, third.y + 10});
    EXPECT_EQ(d.Value(), 2);
    EXPECT_EQ(Ui().OpenDropdown(), nullptr);
    // A click beside an open list closes it without choosing.
    Click({300, 1000});
    Click({800, 200});
    EXPECT_EQ(d.Value(), 2);
    EXPECT_EQ(Ui().OpenDropdown(), nullptr);
}

// The control spans y 30 to 90. A first entry below it would reach down to -30, off the screen, so
// the entries stack from the upper edge instead: 90, then 150. The rectangles can be asked for
// without opening the list.
TEST_F(InterfaceInputTest, ADropdownNearTheBottomOpensUpwards) {
    Element& e = Control("Low", {300, 60}, {300, 60});
    e.AddComponent<Dropdown>().options = {"a", "b"};
    EXPECT_FLOAT_EQ(DropdownEntryRect(e, 0).y, 90);
    EXPECT_FLOAT_EQ(DropdownEntryRect(e, 1).y, 150);
}

TEST_F(InterfaceInputTest, TypedTextGoesToTheClickedFieldAndLeavingItEndsTheEdit) {
    auto& field = Control("Name", {300, 300}, {400, 60}).AddComponent<InputField>();
    std::vector<std::string> changes, ends;
    field.onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
    field.onEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });
    engine.RunFrame();
    Ui().TypeText("ignored");  // nothing focused yet
    Click({300, 300});
    ASSERT_EQ(Ui().Focused(), &field);
    Ui().TypeText("Иван");
    Ui().TypeText(" П");
    EXPECT_EQ(field.text, "Иван П");
    Ui().Key(EditKey::Backspace);  // one letter of two bytes
    EXPECT_EQ(field.text, "Иван ");
    // Home puts the caret before "И", Right steps over that whole two-byte letter, and Delete then
    // removes the "в" after the caret.
    Ui().Key(EditKey::Home);
    Ui().Key(EditKey::Right);
    Ui().Key(EditKey::Delete);
    EXPECT_EQ(field.text, "Иан ");
    EXPECT_TRUE(ends.empty());
    Click({900, 900});  // elsewhere
    EXPECT_EQ(Ui().Focused(), nullptr);
    // The end of the edit is reported once, with the final text.
    EXPECT_EQ(ends, (std::vector<std::string>{"Иан "}));
    // Two typed pieces, one Backspace and one Delete. Home and Right only move the caret, and the
    // text typed before the focus never arrived.
    EXPECT_EQ(changes.size(), 4u);
}

TEST_F(InterfaceInputTest, FieldsKeepTheirLimitAndContentType) {
    struct Case {
        InputField::ContentType type;
        int limit;
        std::string typed, expected;
    };
    // A limit of 0 means no limit, and a limit counts characters, not bytes: "абв" takes six
    // bytes. The content types filter character by character without judging the whole, so "12-34"
    // and "1,5.2" pass although neither is a number.
    const Case cases[] = {
        {InputField::ContentType::Standard, 3, "абвгд", "абв"},
        {InputField::ContentType::Integer, 0, "12a-3 4", "12-34"},
        {InputField::ContentType::Decimal, 0, "1,5x.2", "1,5.2"},
        {InputField::ContentType::Email, 0, "a b@c", "ab@c"},
        {InputField::ContentType::Standard, 0, "ok\xff\n", "ok\xEF\xBF\xBD"},  // malformed byte shown, line feed dropped
    };
    for (const Case& c : cases) {
        auto& field = Control("F", {300, 300}, {400, 60}).AddComponent<InputField>();
        field.contentType = c.type;
        field.characterLimit = c.limit;
        Ui().Focus(&field);
        Ui().TypeText(c.typed);
        EXPECT_EQ(field.text, c.expected) << c.typed;
        Ui().Unfocus();
        // The next case puts its field in the same place, so the used one is hidden first.
        field.GetElement().SetActive(false);
    }
}

TEST_F(InterfaceInputTest, SelectAllThenTypingReplacesTheText) {
    auto& field = Control("F", {300, 300}, {400, 60}).AddComponent<InputField>();
    field.text = "старый";
    Ui().Focus(&field);
    // The caret is a byte offset and starts at the end of the text: 12 for these six Cyrillic
    // letters.
    EXPECT_EQ(Ui().Caret(), field.text.size());
    Ui().Key(EditKey::SelectAll);
    Ui().TypeText("new");
    EXPECT_EQ(field.text, "new");
}

TEST_F(InterfaceInputTest, TabWalksTheFieldsInOrderAndEnterEndsTheEdit) {
    auto& first = Control("First", {300, 500}, {400, 60}).AddComponent<InputField>();
    auto& second = Control("Second", {300, 400}, {400, 60}).AddComponent<InputField>();
    auto& locked = Control("Locked", {300, 300}, {400, 60}).AddComponent<InputField>();
    locked.interactable = false;
    int ends = 0;
    first.onEndEdit.AddListener([&](const std::string&) { ++ends; });
    // With nothing focused, Tab starts at the first field. The fields are created from top to
    // bottom, so creation order and screen order agree here.
    Ui().Key(EditKey::Tab);
    EXPECT_EQ(Ui().Focused(), &first);
    Ui().Key(EditKey::Tab);
    EXPECT_EQ(Ui().Focused(), &second);
    EXPECT_EQ(ends, 1);
    Ui().Key(EditKey::Tab);  // the locked field is skipped: back to the first
    EXPECT_EQ(Ui().Focused(), &first);
    // Going back from the first field wraps round to the end and skips the locked field in this
    // direction too.
    Ui().Key(EditKey::BackTab);
    EXPECT_EQ(Ui().Focused(), &second);
    Ui().Key(EditKey::Enter);
    EXPECT_EQ(Ui().Focused(), nullptr);
}

TEST_F(InterfaceInputTest, EnterClicksTheFormsDefaultButtonAfterTheEditEnds) {
    auto& field = Control("Password", {300, 400}, {400, 60}).AddComponent<InputField>();
    auto& button = Control("SignIn", {300, 300}, {400, 60}).AddComponent<Button>();
    field.submit = Ref<Element>(&button.GetElement());
    std::vector<std::string> order;
    field.onEndEdit.AddListener([&](const std::string& t) { order.push_back("end " + t); });
    button.onClick.AddListener([&] { order.push_back("click"); });
    Ui().Focus(&field);
    Ui().TypeText("kelvo-demo");
    Ui().Key(EditKey::Enter);
    // The edit ends before the click, so a click handler already finds the finished text reported.
    EXPECT_EQ(order, (std::vector<std::string>{"end kelvo-demo", "click"}));
    // Escape leaves the field without submitting; a disabled button is not clicked.
    Ui().Focus(&field);
    Ui().Key(EditKey::Escape);
    button.interactable = false;
    Ui().Focus(&field);
    Ui().Key(EditKey::Enter);
    // The two entries from before, one "end" for Escape and one "end" for Enter. A click from
    // either would make it five.
    EXPECT_EQ(order.size(), 4u);
}

TEST_F(InterfaceInputTest, AFieldThatIsHiddenLosesTheKeyboard) {
    Element& e = Control("F", {300, 300}, {400, 60});
    auto& field = e.AddComponent<InputField>();
    Ui().Focus(&field);
    e.SetActive(false);
    // The focus is checked only after a frame has run, not straight after SetActive.
    engine.RunFrame();
    EXPECT_EQ(Ui().Focused(), nullptr);
}

}  // namespace
}  // namespace kelvo
