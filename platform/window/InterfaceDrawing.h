#pragma once
// Turns the interface of a frame into an InterfaceBatch: the elements of the active and the
// persistent scene in hierarchy order (an element's graphics, then its children), each control
// with its own parts (a field's text or placeholder, caret and selection; a toggle's box; a
// slider's fill and handle; a drop-down's choice, and its open list over everything), then the
// immediate-mode draw list on top. The children of an element with a RectMask are clipped to it.
#include "platform/core/Engine.h"
#include "platform/ui/Graphic.h"
#include "platform/window/FontLibrary.h"
#include "platform/window/InterfaceBatch.h"

namespace kelvo {

class InterfaceInput;

class InterfaceDrawing {
public:
    explicit InterfaceDrawing(FontLibrary& fontLibrary) : fonts(fontLibrary) {}

    // `scale` is window pixels per canvas unit (texts are rasterised at their pixel size).
    void Build(Engine& engine, const InterfaceInput* input, float scale, InterfaceBatch& out);
    // The sub-tree of an interface drawn in 3D (a world canvas), the canvas's own graphics
    // first, in the same units; `scale` is the pixels of its picture per canvas unit.
    void BuildCanvas(const Element& canvas, const InterfaceInput* input, double realTime, float scale, InterfaceBatch& out);

    // Text in a rectangle, wrapped to its width, placed by `alignment`.
    void DrawText(const ScreenRectangle& rect, std::string_view text, float fontSize, bool bold, TextAnchor alignment,
                  Color color, bool bestFit = false, float minSize = 10);
    // The width in canvas units of a single line of text.
    float TextWidth(std::string_view text, float fontSize, bool bold);

private:
    void Begin(const InterfaceInput* input, double realTime, float scale, InterfaceBatch& out);
    void DrawElement(const Element& e);
    void DrawGraphics(const Element& e);
    void DrawField(const Element& e, const ScreenRectangle& r);
    void DrawToggle(const Element& e, const ScreenRectangle& r);
    void DrawSlider(const Element& e, const ScreenRectangle& r);
    void DrawDropdown(const Element& e, const ScreenRectangle& r);
    void DrawOpenList(const Element& e);
    void DrawList(const kelvo::DrawList& list, float screenHeight);
    void Solid(const ScreenRectangle& r, Color c);

    FontLibrary& fonts;
    InterfaceBatch* out = nullptr;
    const InterfaceInput* input = nullptr;
    float scale = 1;
    double time = 0;
};

}  // namespace kelvo
