#pragma once
// The system clipboard, plain text. The text is always kept in the process (tests and the
// automation driver read it from there); when a desktop session is running (WAYLAND_DISPLAY or
// DISPLAY set) it is also handed to the desktop's clipboard through wl-copy or xclip.
#include <string>
#include <string_view>

namespace kelvo {

class Clipboard {
public:
    static void SetText(std::string_view text);
    // The text last put on the clipboard by this process.
    static std::string Text();
    static void Clear();
};

}  // namespace kelvo
