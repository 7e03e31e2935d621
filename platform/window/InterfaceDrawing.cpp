/*
 * Walks the scenes' elements and the draw list and turns what they show into quads of an
 * InterfaceBatch. Build covers the flat interface and BuildCanvas a single world canvas; both go
 * through Begin, which sets the batch, input, scale and time that the drawing methods share, and
 * both drop the batch pointer at the end. Elements paint themselves before their children, so
 * children lie on top. Positions are in canvas units with y upwards, while text is laid out in
 * pixels and divided by the scale on its way into the batch.
 */
#include "platform/window/InterfaceDrawing.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Utf8.h"
#include "platform/ui/Controls.h"
#include "platform/ui/InterfaceInput.h"
#include "platform/ui/ScrollRect.h"

namespace kelvo {

namespace {

constexpr Color accent{0.23f, 0.52f, 0.93f, 1};
constexpr Color dark{0.12f, 0.12f, 0.14f, 1};
constexpr Color placeholderGrey{0.5f, 0.5f, 0.55f, 1};
constexpr float guiLineHeight = DrawList::lineHeight;
constexpr float guiFontSize = 14;

// Lowers the alpha alone, whereas Darker scales the colour and keeps the alpha.
Color Faded(Color c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }
Color Darker(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }
Color Times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Text on a control's own background: dark on light backgrounds, white on dark or see-through ones.
Color TextColorOn(const Element& e) {
    const auto* image = e.GetComponent<Image>();
    if (!image) return Color::White();
    const Color c = image->color;
    const float luminance = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    // Alpha weighs in: a white image at alpha 0.4 scores 0.4 and gets white text, at alpha 0.6 it
    // scores 0.6 and gets dark text.
    return luminance * c.a > 0.5f ? dark : Color::White();
}

ScreenRectangle Inset(const ScreenRectangle& r, float dx, float dy) {
    // An inset larger than the rectangle gives size zero rather than a negative one.
    return {r.x + dx, r.y + dy, std::max(0.0f, r.width - 2 * dx), std::max(0.0f, r.height - 2 * dy)};
}

// A control 40 units high gets size 18; one 16 high would get 7.2 and is held at 10.
float ControlFontSize(const ScreenRectangle& r) { return std::clamp(r.height * 0.45f, 10.0f, 48.0f); }

std::string Masked(const InputField& f) {
    if (f.contentType != InputField::ContentType::Password) return f.text;
    std::string dots;
    // One dot per character, not per byte, so the masked text differs in byte length from the real
    // one and offsets must go through MaskedOffset.
    for (std::size_t n = CharacterCount(f.text); n > 0; --n) dots += "\u2022";
    return dots;
}

// The masked text's byte offset for an offset into the real text.
std::size_t MaskedOffset(const InputField& f, std::size_t offset) {
    if (f.contentType != InputField::ContentType::Password) return offset;
    // Counts the characters before the offset and multiplies by the bytes of one dot. In UTF-8 a
    // dot takes 3 bytes, so an offset behind two characters becomes 6, whatever their own lengths.
    return CharacterCount(std::string_view(f.text).substr(0, offset)) * std::string("\u2022").size();
}

}  // namespace

void InterfaceDrawing::Solid(const ScreenRectangle& r, Color c) {
    // All four corners sample the same atlas point. Using the atlas rather than no texture lets
    // fills and text under one clip share a run.
    out->Quad(r, {fonts.SolidU(), fonts.SolidV(), fonts.SolidU(), fonts.SolidV()}, c, nullptr);
}

float InterfaceDrawing::TextWidth(std::string_view text, float fontSize, bool bold) {
    // Measures at the same rounded pixel size that DrawText uses, so carets and selections line up
    // with the drawn glyphs. Only the first line's width is returned, or 0 without lines.
    const int pixels = std::max(1, static_cast<int>(std::lround(fontSize * scale)));
    const TextLines& lines = fonts.Layout(text, pixels, bold, 0);
    return lines.lineWidths.empty() ? 0 : lines.lineWidths.front() / scale;
}

void InterfaceDrawing::DrawText(const ScreenRectangle& rect, std::string_view text, float fontSize, bool bold,
                                TextAnchor alignment, Color color, bool bestFit, float minSize) {
    if (text.empty() || color.a <= 0) return;
    const float wrapWidth = rect.width * scale;
    int pixels = std::max(1, static_cast<int>(std::lround(fontSize * scale)));
    const TextLines* lines = &fonts.Layout(text, pixels, bold, wrapWidth);
    if (bestFit) {
        const int smallest = std::max(1, static_cast<int>(std::lround(minSize * scale)));
        // Shrinks by a tenth per step until the text fits or the smallest size is reached: 20, 18,
        // 16, 14, 12, 10, 9. Integer division rounds down, so each step makes progress, and the
        // lower bound of 1 keeps the size from reaching 0.
        while (pixels > smallest && lines->Height() > rect.height * scale) {
            pixels = std::max(smallest, pixels * 9 / 10);
            lines = &fonts.Layout(text, pixels, bold, wrapWidth);
        }
    }
    // Relies on the anchors being numbered row by row from the upper left: value 5 gives column 2
    // and row 1, the right end of the middle row.
    const int column = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;
    const float height = lines->Height() / scale;
    // This is the text's upper edge, with y upwards. In the middle row, a rectangle from 0 to 40
    // with text 20 high gives 30, leaving 10 above and below.
    const float top = row == 0 ? rect.y + rect.height : row == 1 ? rect.y + (rect.height + height) / 2 : rect.y + height;
    // Whole pixels keep the glyphs sharp.
    const float topPx = std::round(top * scale);
    const float atlas = static_cast<float>(FontLibrary::atlasSize);
    const std::size_t count = lines->lineWidths.size();
    for (std::size_t line = 0; line < count; ++line) {
        const float width = lines->lineWidths[line] / scale;
        const float left = column == 0 ? rect.x : column == 1 ? rect.x + (rect.width - width) / 2 : rect.x + rect.width - width;
        const float leftPx = std::round(left * scale);
        // A line's glyphs end where the next line's start; the last line takes the rest.
        const std::size_t end = line + 1 < count ? lines->lineStarts[line + 1] : lines->glyphs.size();
        for (std::size_t i = lines->lineStarts[line]; i < end; ++i) {
            const PlacedGlyph& p = lines->glyphs[i];
            const AtlasGlyph& g = *p.glyph;
            // Glyphs without a picture, such as spaces, need no quad; their advance is already in
            // the positions of the others.
            if (g.width == 0) continue;
            const float x = (leftPx + std::round(p.x) + static_cast<float>(g.bearingX)) / scale;
            // Layout positions count downwards from the top of the text, so they are subtracted;
            // the bearing then leads up from the baseline to the glyph's upper edge.
            const float yTop = (topPx - std::round(p.y) + static_cast<float>(g.bearingY)) / scale;
            const float h = static_cast<float>(g.height) / scale;
            // The atlas runs top row first: the quad's bottom samples the glyph's last row.
            out->Quad({x, yTop - h, static_cast<float>(g.width) / scale, h},
                       {static_cast<float>(g.x) / atlas, static_cast<float>(g.y + g.height) / atlas,
                        static_cast<float>(g.x + g.width) / atlas, static_cast<float>(g.y) / atlas},
                       color, nullptr);
        }
    }
}

// Must run before any drawing method, since they write through the batch pointer without checking
// it. The input may be null, which draws everything as unpressed and unfocused. A factor of zero
// or less becomes 1, because the scale is a divisor.
void InterfaceDrawing::Begin(const InterfaceInput* ui, double realTime, float factor, InterfaceBatch& batch) {
    batch.Clear();
    out = &batch;
    input = ui;
    scale = factor > 0 ? factor : 1;
    time = realTime;
}

void InterfaceDrawing::Build(Engine& engine, const InterfaceInput* ui, float factor, InterfaceBatch& batch) {
    Begin(ui, engine.GetClock().RealTime(), factor, batch);
    // Trimmed before this batch lays out any text, so DrawText holds no layout from the cache
    // while it runs.
    fonts.TrimCache();
    for (Scene* s : {&engine.ActiveScene(), &engine.PersistentScene()})
        for (const auto& root : s->Roots()) DrawElement(*root);
    // The open list comes after both scenes, when no element's clip is left on the stack. It thus
    // covers its neighbours and is not cut by a scroll view around the dropdown.
    if (input)
        if (Element* open = input->OpenDropdown(); open && open->ActiveInHierarchy()) DrawOpenList(*open);
    DrawList(engine.GetDrawList(), static_cast<float>(engine.GetScreen().height));
    out = nullptr;
}

void InterfaceDrawing::BuildCanvas(const Element& canvas, const InterfaceInput* ui, double realTime, float factor,
                                   InterfaceBatch& batch) {
    Begin(ui, realTime, factor, batch);
    if (canvas.ActiveInHierarchy()) {
        // DrawElement would return at once for a world canvas, so the canvas's own graphics are
        // drawn directly. Its children do go through DrawElement, which leaves out further world
        // canvases nested below. An inactive canvas gives an empty batch.
        DrawGraphics(canvas);
        for (const auto& child : canvas.Children()) DrawElement(*child);
    }
    out = nullptr;
}

void InterfaceDrawing::DrawElement(const Element& e) {
    // The scene renderer draws these in 3D.
    if (!e.ActiveInHierarchy() || e.GetComponent<WorldCanvas>()) return;
    DrawGraphics(e);
    const bool clips = ClipsChildren(e);
    // Pushed after the element's own graphics, so the clip affects the children alone.
    if (clips) out->PushClip(e.ScreenRect());
    for (const auto& child : e.Children()) DrawElement(*child);
    if (clips) out->PopClip();
}

void InterfaceDrawing::DrawGraphics(const Element& e) {
    if (e.Components().empty()) return;
    const ScreenRectangle r = e.ScreenRect();
    const auto* button = e.GetComponent<Button>();
    const bool pressed = input && input->Pressed() == &e;
    const bool disabled = button && !button->interactable;
    for (const auto& c : e.Components()) {
        if (!c->IsEnabled()) continue;
        if (auto* raw = dynamic_cast<const RawImage*>(c.get())) {
            // The component holds offset and size, the batch wants two corners: offset 0.25 with
            // size 0.5 samples from 0.25 to 0.75.
            const UvRect uv{raw->uvRect.x, raw->uvRect.y, raw->uvRect.x + raw->uvRect.z, raw->uvRect.y + raw->uvRect.w};
            if (raw->texture)
                out->Quad(r, uv, raw->color, raw->texture);
            else
                Solid(r, raw->color);
        } else if (auto* image = dynamic_cast<const Image*>(c.get())) {
            Color color = image->color;
            if (pressed) color = Darker(color, 0.8f);
            if (disabled) color = Faded(color, 0.5f);
            Solid(r, color);
        } else if (auto* text = dynamic_cast<const Text*>(c.get())) {
            DrawText(r, text->text, static_cast<float>(text->fontSize), text->bold, text->alignment, text->color,
                     text->bestFit, static_cast<float>(text->minSize));
        }
    }
    // Control parts follow the loop so that they lie over the element's images, wherever those
    // stand among its components.
    if (e.GetComponent<InputField>()) DrawField(e, r);
    if (e.GetComponent<Toggle>()) DrawToggle(e, r);
    if (e.GetComponent<Slider>()) DrawSlider(e, r);
    if (e.GetComponent<Dropdown>()) DrawDropdown(e, r);
}

void InterfaceDrawing::DrawField(const Element& e, const ScreenRectangle& r) {
    const auto& f = *e.GetComponent<InputField>();
    const float size = ControlFontSize(r);
    const ScreenRectangle area = Inset(r, std::min(20.0f, r.height * 0.3f), 0);
    const bool focused = input && input->Focused() == &f;
    const Color ink = TextColorOn(e);
    std::string shown = Masked(f);
    // The caret is held within the text in case the text became shorter. Without focus it is 0, so
    // a long text shows from its start.
    std::size_t caret = focused ? MaskedOffset(f, std::min(input->Caret(), f.text.size())) : 0;
    if (focused && !input->Composition().empty()) {
        // Text still being composed is inserted into the shown copy only, leaving the field's own
        // text alone, and the caret moves behind it.
        shown.insert(std::min(caret, shown.size()), input->Composition());
        caret += input->Composition().size();
    }
    out->PushClip(r);
    if (shown.empty() && !focused) {
        DrawText(area, f.placeholder, size, false, TextAnchor::MiddleLeft, Faded(ink, f.interactable ? 0.55f : 0.3f));
    } else {
        // Long texts scroll so that the caret stays in view.
        const float caretX = TextWidth(std::string_view(shown).substr(0, std::min(caret, shown.size())), size, false);
        // With the caret at 250 in an area 200 wide, the text moves 50 to the left and the caret
        // sits at the right edge. The text area grows to the full text width plus 1, so the line
        // does not wrap, and the clip on the field cuts the overhang.
        const float shift = std::max(0.0f, caretX - area.width);
        const ScreenRectangle textArea{area.x - shift, area.y, std::max(area.width + shift, TextWidth(shown, size, false) + 1),
                                       area.height};
        if (focused && input->Caret() != input->SelectionAnchor()) {
            const std::size_t a = MaskedOffset(f, std::min(input->SelectionAnchor(), f.text.size()));
            // The anchor may lie on either side of the caret, so the smaller offset gives the left
            // edge.
            const float x0 = TextWidth(std::string_view(shown).substr(0, std::min(a, caret)), size, false);
            const float x1 = TextWidth(std::string_view(shown).substr(0, std::max(a, caret)), size, false);
            Solid({textArea.x + x0, r.y + r.height * 0.2f, x1 - x0, r.height * 0.6f}, Faded(accent, 0.4f));
        }
        DrawText(textArea, shown, size, false, TextAnchor::MiddleLeft, Faded(ink, f.interactable ? 1.0f : 0.5f));
        // The caret blinks twice a second.
        if (focused && std::fmod(time, 1.0) < 0.5)
            Solid({textArea.x + caretX, r.y + r.height * 0.2f, std::max(2.0f, 1.0f / scale), r.height * 0.6f}, ink);
    }
    out->PopClip();
}

void InterfaceDrawing::DrawToggle(const Element& e, const ScreenRectangle& r) {
    const auto& t = *e.GetComponent<Toggle>();
    const float side = std::min(r.height * 0.7f, 64.0f);
    // The gap on the right equals the gaps above and below: a row 50 high has a box of 35 and gaps
    // of 7.5.
    const ScreenRectangle box{r.x + r.width - side - (r.height - side) / 2, r.y + (r.height - side) / 2, side, side};
    Solid(box, Color{0.55f, 0.55f, 0.6f, 1});
    Solid(Inset(box, side * 0.08f, side * 0.08f), Color::White());
    if (t.IsOn()) Solid(Inset(box, side * 0.22f, side * 0.22f), accent);
}

void InterfaceDrawing::DrawSlider(const Element& e, const ScreenRectangle& r) {
    const auto& s = *e.GetComponent<Slider>();
    const float range = s.maxValue - s.minValue;
    // An empty range counts as 0 instead of dividing by zero. Reversed limits work too: from 10 to
    // 0, value 5 gives -5 / -10 = 0.5.
    const float t = range != 0 ? std::clamp((s.Value() - s.minValue) / range, 0.0f, 1.0f) : 0;
    Solid({r.x, r.y, r.width * t, r.height}, accent);
    const float handle = r.height * 1.4f;
    // Centred on the end of the fill. On a slider 20 high the handle is 28 high and 14 wide, so it
    // stands out 4 above and below, and 7 sideways at either end.
    Solid({r.x + r.width * t - handle / 4, r.y + (r.height - handle) / 2, handle / 2, handle}, Color::White());
}

void InterfaceDrawing::DrawDropdown(const Element& e, const ScreenRectangle& r) {
    const auto& d = *e.GetComponent<Dropdown>();
    const float size = ControlFontSize(r);
    const ScreenRectangle area = Inset(r, std::min(20.0f, r.height * 0.3f), 0);
    const Color ink = TextColorOn(e);
    // A negative value turns into a huge index and fails the test below, so just the arrow is
    // drawn.
    const auto index = static_cast<std::size_t>(d.Value());
    out->PushClip(r);
    if (index < d.options.size())
        DrawText({area.x, area.y, area.width - size, area.height}, d.options[index], size, false, TextAnchor::MiddleLeft, ink);
    DrawText(area, "\u25BE", size, false, TextAnchor::MiddleRight, ink);
    out->PopClip();
}

void InterfaceDrawing::DrawOpenList(const Element& e) {
    const auto* d = e.GetComponent<Dropdown>();
    if (!d) return;
    const float size = ControlFontSize(e.ScreenRect());
    for (int i = 0; i < static_cast<int>(d->options.size()); ++i) {
        const ScreenRectangle r = DropdownEntryRect(e, i);
        Solid(r, i == d->Value() ? Color{0.85f, 0.9f, 1, 1} : Color::White());
        // A separator along the entry's lower edge, at least one pixel thick: at scale 0.5 it
        // takes 2 units.
        Solid({r.x, r.y, r.width, std::max(1.0f, 1.0f / scale)}, Color{0.8f, 0.8f, 0.82f, 1});
        DrawText(Inset(r, std::min(20.0f, r.height * 0.3f), 0), d->options[static_cast<std::size_t>(i)], size, false,
                 TextAnchor::MiddleLeft, dark);
    }
}

void InterfaceDrawing::DrawList(const kelvo::DrawList& list, float screenHeight) {
    // Draw-list rectangles run from the top left; areas and scroll views move what they hold.
    struct Frame {
        float x, y, width, height, cursor;
        bool clips;
    };
    // The base frame stays on the stack for the whole pass, so back() is valid. Its width of 0
    // marks that no area is open.
    std::vector<Frame> frames{{0, 0, 0, 0, 0, false}};
    auto toScreen = [&](const GuiRect& g) {
        const Frame& f = frames.back();
        // Flips y using the frame on top at the time of the call: on a screen 600 high, a
        // rectangle at y 10 with height 30 gets its lower edge at 560.
        return ScreenRectangle{f.x + g.x, screenHeight - (f.y + g.y) - g.height, g.width, g.height};
    };
    for (const DrawCommand& c : list.Commands()) {
        switch (c.kind) {
            case DrawCommand::Kind::BeginArea: {
                const Frame& f = frames.back();
                // The new frame is built from f before push_back runs; afterwards f may dangle, as
                // the vector can move its frames.
                frames.push_back({f.x + c.rect.x, f.y + c.rect.y, c.rect.width, c.rect.height, 0, false});
                break;
            }
            case DrawCommand::Kind::BeginScrollView: {
                const Frame& f = frames.back();
                // The clip is the visible window of the enclosing frame, so it must be computed
                // before the scrolled frame goes on top. That frame is shifted against the scroll
                // offset, moving the content under a fixed clip.
                out->PushClip(toScreen({0, 0, f.width, f.height}));
                frames.push_back({f.x - c.scroll.x, f.y - c.scroll.y, f.width, f.height, 0, true});
                break;
            }
            case DrawCommand::Kind::EndArea:
            case DrawCommand::Kind::EndScrollView:
                // An end without a beginning is ignored, which protects the base frame. Only
                // scroll views pushed a clip, so the flag decides whether one is popped.
                if (frames.size() > 1) {
                    if (frames.back().clips) out->PopClip();
                    frames.pop_back();
                }
                break;
            case DrawCommand::Kind::Box: {
                const ScreenRectangle r = toScreen(c.rect);
                Solid(r, Times(Color{0.1f, 0.1f, 0.1f, 0.7f}, c.color));
                // As y points upwards, taking 2 off the height lowers the top edge and so the
                // title.
                DrawText({r.x, r.y, r.width, r.height - 2}, c.text, guiFontSize, false, TextAnchor::UpperCenter,
                         Times(Color::White(), c.color));
                break;
            }
            case DrawCommand::Kind::Label: {
                Frame& f = frames.back();
                const auto lines = static_cast<float>(1 + std::count(c.text.begin(), c.text.end(), '\n'));
                // Labels have no rectangle of their own: they stack down the frame from its
                // cursor, which moves on by one line height per line of text. Outside an area they
                // are 400 wide.
                const ScreenRectangle r = toScreen({0, f.cursor, f.width > 0 ? f.width : 400, lines * guiLineHeight});
                DrawText(r, c.text, guiFontSize, false, TextAnchor::UpperLeft, Times(Color::White(), c.color));
                f.cursor += lines * guiLineHeight;
                break;
            }
            case DrawCommand::Kind::Texture:
                if (c.texture) out->Quad(toScreen(c.rect), {}, c.color, c.texture);
                break;
        }
    }
    // Areas and scroll views left open are closed here, so their clips do not stay on the batch's
    // stack.
    while (frames.size() > 1) {
        if (frames.back().clips) out->PopClip();
        frames.pop_back();
    }
}

}  // namespace kelvo
