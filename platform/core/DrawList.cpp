/*
 * Records interface drawing as a flat list of commands, each stamped with the depth and colour in
 * force at that moment. Begin and end calls keep stacks of the areas and scroll views still open.
 * Labels add to the content height of the innermost view, and closing that view uses the total to
 * correct its earlier command.
 */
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
    if (!viewContent.empty()) viewContent.back() += static_cast<float>(lines) * lineHeight;
    commands.push_back({DrawCommand::Kind::Label, {}, std::move(text), {}, depth, color, {}});
}

void DrawList::DrawTexture(float x, float y, float width, float height, TexturePtr texture) {
    commands.push_back({DrawCommand::Kind::Texture, {x, y, width, height}, {}, {}, depth, color, std::move(texture)});
}

Vec2 DrawList::BeginScrollView(Vec2 scroll) {
    openViews.push_back(commands.size());
    viewContent.push_back(0);
    GuiRect area = openAreas.empty() ? GuiRect{} : commands[openAreas.back()].rect;
    commands.push_back({DrawCommand::Kind::BeginScrollView, area, {}, scroll, depth, color, {}});
    return scroll;
}

void DrawList::EndScrollView() {
    if (!openViews.empty()) {
        auto& begin = commands[openViews.back()];
        // With 5 label lines of 20 in a view 60 high, the content is 100 and the limit 40, so a
        // scroll of 70 is recorded as 40. Content shorter than the view gives a limit of 0.
        float maxScroll = std::max(0.0f, viewContent.back() - begin.rect.height);
        begin.scroll.x = std::max(0.0f, std::min(begin.scroll.x, 0.0f));
        begin.scroll.y = std::clamp(begin.scroll.y, 0.0f, maxScroll);
        openViews.pop_back();
        viewContent.pop_back();
    }
    commands.push_back({DrawCommand::Kind::EndScrollView, {}, {}, {}, depth, color, {}});
}

void DrawList::Clear() {
    commands.clear();
    openAreas.clear();
    openViews.clear();
    viewContent.clear();
    depth = 0;
    color = Color::White();
}

}  // namespace kelvo
