#pragma once
// Immediate-mode interface drawing: components record areas, boxes, labels and scroll views in
// their OnGUI pass each frame. The list is kept until the next pass, so tests and a window can
// read what was drawn.
#include <string>
#include <vector>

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
    // Returns the scroll position to keep (where the user dragged it, if a window lets them).
    // The recorded view shows the position clamped to its content.
    Vec2 BeginScrollView(Vec2 scroll);
    void EndScrollView();

    const std::vector<DrawCommand>& Commands() const { return commands; }
    void Clear();

private:
    static constexpr float lineHeight = 20;
    std::vector<DrawCommand> commands;
    std::vector<std::size_t> openAreas, openViews;
    std::vector<float> viewContent;
    int depth = 0;
    Color color = Color::White();
};

}  // namespace kelvo
