#pragma once
// The hand-over record between scenes: lives for the whole app run and is never reset.
#include <string>

namespace kelvo {

// Build indices of the client's scenes.
inline constexpr int mainSceneIndex = 1;
inline constexpr int menuSceneIndex = 2;

struct SceneInScene {
    static inline std::string pageName;  // the page the next scene opens; "" for none
    static inline int textColor = 0;     // index of the highlighted menu entry
    static inline std::string uid;       // a target UID waiting to be paid; "" for none

    static const std::string& Page() { return pageName; }
    static void Page(std::string value) { pageName = std::move(value); }
    static int TextColor() { return textColor; }
    static void TextColor(int value) { textColor = value; }
    static const std::string& Uid() { return uid; }
    static void Uid(std::string value) { uid = std::move(value); }
};

}  // namespace kelvo
