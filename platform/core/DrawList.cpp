#include "platform/core/DrawList.h"

#include <algorithm>

namespace kelvo {

void DrawList::BeginArea(float x, float y, float width, float height) {
    // An index is kept because the command vector may reallocate as it grows, which would leave a
    // pointer dangling.
    openAreas.push_back(commands.size());
    commands.push_back({DrawCommand::Kind::BeginArea, {x, y, width, height}, {}, {}, depth, color, {}});
}

void DrawList::EndArea() {
    if (!openAreas.empty()) openAreas.pop_back();
    commands.push_back({DrawCommand::Kind::EndArea, {}, {}, {}, depth, color, {}});
}

void DrawList::Box(float x, float y, float width, float height, std::string text) {
    commands.push_back({DrawCommand::Kind::Box, {x, y, width, height}, std::move(text), {}, depth, color, {}});
}

void DrawList::Label(std::string text) {
    auto lines = 1 + std::count(text.begin(), text.end(), '\n');
    if (!openViews.empty()) openViews.back().content += static_cast<float>(lines) * lineHeight;
    commands.push_back({DrawCommand::Kind::Label, {}, std::move(text), {}, depth, color, {}});
}

void DrawList::DrawTexture(float x, float y, float width, float height, TexturePtr texture) {
    commands.push_back({DrawCommand::Kind::Texture, {x, y, width, height}, {}, {}, depth, color, std::move(texture)});
}

Vec2 DrawList::BeginScrollView(Vec2 scroll) {
    const std::size_t order = viewsBegun++;
    if (order < moves.size() && moves[order] != 0) {
        // From where the view showed it (a position past the end shows the end), by the movement.
        const float maxScroll = placed[order].maxScroll;
        scroll.y = std::clamp(std::clamp(scroll.y, 0.0f, maxScroll) + moves[order], 0.0f, maxScroll);
    }
    openViews.push_back({commands.size(), order, 0});
    maxScrolls.push_back(0);
    GuiRect area = openAreas.empty() ? GuiRect{} : commands[openAreas.back()].rect;
    commands.push_back({DrawCommand::Kind::BeginScrollView, area, {}, scroll, depth, color, {}});
    return scroll;
}

void DrawList::EndScrollView() {
    if (!openViews.empty()) {
        const OpenView& view = openViews.back();
        auto& begin = commands[view.command];
        const float maxScroll = std::max(0.0f, view.content - begin.rect.height);
        begin.scroll.x = std::max(0.0f, std::min(begin.scroll.x, 0.0f));
        begin.scroll.y = std::clamp(begin.scroll.y, 0.0f, maxScroll);
        maxScrolls[view.order] = maxScroll;
        openViews.pop_back();
    }
    commands.push_back({DrawCommand::Kind::EndScrollView, {}, {}, {}, depth, color, {}});
}

void DrawList::Clear() {
    PlaceViews();
    commands.clear();
    openAreas.clear();
    openViews.clear();
    maxScrolls.clear();
    moves.assign(placed.size(), 0);
    if (grabbed >= static_cast<int>(placed.size())) grabbed = -1;  // the held view is gone
    viewsBegun = 0;
    depth = 0;
    color = Color::White();
}

void DrawList::PlaceViews() {
    // Areas and scroll views move what they hold, as the list is drawn.
    placed.clear();
    std::vector<Vec2> origins{{0, 0}};
    for (const DrawCommand& c : commands) {
        const Vec2 origin = origins.back();
        switch (c.kind) {
            case DrawCommand::Kind::BeginArea: origins.push_back({origin.x + c.rect.x, origin.y + c.rect.y}); break;
            case DrawCommand::Kind::BeginScrollView: {
                const std::size_t order = placed.size();
                const float maxScroll = order < maxScrolls.size() ? maxScrolls[order] : 0;
                placed.push_back({{origin.x, origin.y, c.rect.width, c.rect.height}, maxScroll});
                origins.push_back({origin.x - c.scroll.x, origin.y - c.scroll.y});
                break;
            }
            case DrawCommand::Kind::EndArea:
            case DrawCommand::Kind::EndScrollView:
                if (origins.size() > 1) origins.pop_back();
                break;
            default: break;
        }
    }
}

void DrawList::ReadInput(const Input& input, float screenHeight) {
    const Vec2 pointer{input.MousePosition().x, screenHeight - input.MousePosition().y};
    // The innermost view under the pointer: nested views are placed after the views holding them.
    auto viewAt = [&]() -> int {
        for (std::size_t i = placed.size(); i-- > 0;) {
            const GuiRect& r = placed[i].rect;
            if (pointer.x >= r.x && pointer.x < r.x + r.width && pointer.y >= r.y && pointer.y < r.y + r.height)
                return static_cast<int>(i);
        }
        return -1;
    };
    if (input.GetMouseButtonDown(0)) {
        grabbed = viewAt();
        grabY = pointer.y;
    } else if (input.GetMouseButton(0) || input.GetMouseButtonUp(0)) {
        // The content follows the pointer: moving down shows what is above.
        if (grabbed >= 0) moves[static_cast<std::size_t>(grabbed)] -= pointer.y - grabY;
        grabY = pointer.y;
    }
    if (!input.GetMouseButton(0)) grabbed = -1;
    if (const float wheel = input.MouseScrollDelta(); wheel != 0) {
        // A notch away from the user scrolls up.
        if (const int view = viewAt(); view >= 0) moves[static_cast<std::size_t>(view)] -= wheel * wheelStep;
    }
}

}  // namespace kelvo
