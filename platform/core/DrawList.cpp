#include "platform/core/DrawList.h"

#include <algorithm>

namespace kelvo {

void DrawList::BeginArea(float x, float y, float width, float height) {
    openAreas_.push_back(commands_.size());
    commands_.push_back({DrawCommand::Kind::BeginArea, {x, y, width, height}, {}, {}, depth_, color_, {}});
}

void DrawList::EndArea() {
    if (!openAreas_.empty()) openAreas_.pop_back();
    commands_.push_back({DrawCommand::Kind::EndArea, {}, {}, {}, depth_, color_, {}});
}

void DrawList::Box(float x, float y, float width, float height, std::string text) {
    commands_.push_back({DrawCommand::Kind::Box, {x, y, width, height}, std::move(text), {}, depth_, color_, {}});
}

void DrawList::Label(std::string text) {
    auto lines = 1 + std::count(text.begin(), text.end(), '\n');
    if (!viewContent_.empty()) viewContent_.back() += static_cast<float>(lines) * lineHeight;
    commands_.push_back({DrawCommand::Kind::Label, {}, std::move(text), {}, depth_, color_, {}});
}

void DrawList::DrawTexture(float x, float y, float width, float height, TexturePtr texture) {
    commands_.push_back({DrawCommand::Kind::Texture, {x, y, width, height}, {}, {}, depth_, color_, std::move(texture)});
}

Vec2 DrawList::BeginScrollView(Vec2 scroll) {
    openViews_.push_back(commands_.size());
    viewContent_.push_back(0);
    GuiRect area = openAreas_.empty() ? GuiRect{} : commands_[openAreas_.back()].rect;
    commands_.push_back({DrawCommand::Kind::BeginScrollView, area, {}, scroll, depth_, color_, {}});
    return scroll;
}

void DrawList::EndScrollView() {
    if (!openViews_.empty()) {
        auto& begin = commands_[openViews_.back()];
        float maxScroll = std::max(0.0f, viewContent_.back() - begin.rect.height);
        begin.scroll.x = std::max(0.0f, std::min(begin.scroll.x, 0.0f));
        begin.scroll.y = std::clamp(begin.scroll.y, 0.0f, maxScroll);
        openViews_.pop_back();
        viewContent_.pop_back();
    }
    commands_.push_back({DrawCommand::Kind::EndScrollView, {}, {}, {}, depth_, color_, {}});
}

void DrawList::Clear() {
    commands_.clear();
    openAreas_.clear();
    openViews_.clear();
    viewContent_.clear();
    depth_ = 0;
    color_ = Color::White();
}

}  // namespace kelvo
