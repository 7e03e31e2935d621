#pragma once
// Immediate-mode interface drawing: components record areas, boxes, labels and scroll views in
// their OnGUI pass each frame. The list is kept until the next pass, so tests and a window can
// read what was drawn.
//
// Scroll views answer the pointer: a press inside a view (where it was drawn in the last frame)
// grabs it, and while the pointer is held the view's content follows it; the wheel scrolls the
// view under the pointer. Views are told apart by the order in which a frame begins them.
#include <string>
#include <vector>

#include "platform/core/Input.h"
#include "platform/core/Math.h"
#include "platform/core/Texture.h"

namespace kelvo {

// Interface drawing coordinates: pixels from the top left of the screen.
struct GuiRect {
    float x = 0, y = 0, width = 0, height = 0;
};

struct DrawCommand {
    enum class Kind { BeginArea, EndArea, Box, Label, BeginScrollView, EndScrollView, Texture };
    Kind kind;
    GuiRect rect;
    std::string text;
    Vec2 scroll{};
    int depth = 0;
    Color color = Color::White();  // the drawing colour when the command was recorded
    TexturePtr texture;            // Texture commands
};

class DrawList {
public:
    // Lower depth draws in front.
    void SetDepth(int value) { depth = value; }
    int Depth() const { return depth; }
    // The colour (and alpha) later commands draw with; white after Clear().
    void SetColor(Color value) { color = value; }
    Color GetColor() const { return color; }

    void BeginArea(float x, float y, float width, float height);
    void EndArea();
    void Box(float x, float y, float width, float height, std::string text);
    void Label(std::string text);
    // A texture stretched over the rectangle.
    void DrawTexture(float x, float y, float width, float height, TexturePtr texture);
    // Returns the scroll position to keep: `scroll` itself, or where the pointer moved it this
    // frame, clamped to the view's content as last drawn. The recorded view shows the position
    // clamped to its content.
    Vec2 BeginScrollView(Vec2 scroll);
    void EndScrollView();

    const std::vector<DrawCommand>& Commands() const { return commands; }
    // Starts a new list; the scroll views of the old one are where the next input lands.
    void Clear();
    // This frame's pointer and wheel, read after Clear and before the components draw.
    // `screenHeight` turns the input's bottom-left origin into the list's top-left one.
    void ReadInput(const Input& input, float screenHeight);

    static constexpr float lineHeight = 20;
    // The distance one notch of the mouse wheel scrolls.
    static constexpr float wheelStep = 3 * lineHeight;

private:
    struct OpenView {
        std::size_t command;
        std::size_t order;
        float content;
    };
    // A view of the last frame: its rectangle on the screen and how far it could scroll.
    struct PlacedView {
        GuiRect rect;
        float maxScroll;
    };
    void PlaceViews();

    std::vector<DrawCommand> commands;
    std::vector<std::size_t> openAreas;
    std::vector<OpenView> openViews;
    std::vector<float> maxScrolls;  // of this frame's views, in the order they began
    std::vector<PlacedView> placed;
    std::vector<float> moves;  // this frame's pointer movement of each placed view
    std::size_t viewsBegun = 0;
    int grabbed = -1;  // the placed view the pointer holds
    float grabY = 0;
    int depth = 0;
    Color color = Color::White();
};

}  // namespace kelvo
