#pragma once
// The desktop window: an SDL2 window with an OpenGL 3.3 core context that presents the engine's
// frames. Each presented frame takes the window's events (the mouse as a finger, touch, keys and
// text for the interface), keeps the engine's screen in step with the window (canvas size,
// orientation, screen saver), then draws the cameras' scenes and the interface over them.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/media/Picture.h"

namespace kelvo {

struct WindowOptions {
    int width = 0, height = 0;  // 0: portrait (9 by 19.5), fitted to the desktop
    std::string title = "Kelvo";
    bool hidden = false;         // for tests: a window that is never shown
    bool vsync = true;
    bool alwaysDraw = false;     // draw frames equal to the last one too (benchmarks)
};

struct FrameFigures {
    int drawCalls = 0;        // of the interface and the scene together
    int interfaceRuns = 0;
    bool drawn = false;       // false when the frame equalled the last one and was not drawn again
};

class DesktopWindow : public FramePresenter {
public:
    // Null with `error` set when there is no display or the context is older than OpenGL 3.3.
    static std::unique_ptr<DesktopWindow> Open(Engine& engine, const WindowOptions& options, std::string& error);
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    void Present(Engine& engine) override;

    // Runs frames until the window is closed, paced by vsync or a 60 Hz cap; an idle window
    // (no input, nothing changing on screen) runs few frames and sleeps on its events between.
    void Run();
    bool CloseRequested() const { return closeRequested; }

    // The current frame drawn again and read back (bottom row first), without running a frame.
    Picture Capture();
    // Capture() as a PNG file, written whole or not at all.
    bool SaveScreenshot(const std::filesystem::path& file, std::string& error);

    const FrameFigures& LastFrame() const { return figures; }
    int PixelWidth() const;
    int PixelHeight() const;
    // The window's size in screen points (input coordinates; differs from pixels on HiDPI).
    void SetSize(int width, int height);
    // Time of the last frame's presenting (events, building, issuing the GL calls) and of its
    // buffer swap, in seconds.
    double CpuSeconds() const { return cpuSeconds; }
    double SwapSeconds() const { return swapSeconds; }

private:
    struct Impl;
    explicit DesktopWindow(std::unique_ptr<Impl> impl);
    void PollEvents();
    void SyncScreen();
    bool Draw(bool force);

    std::unique_ptr<Impl> impl;
    bool closeRequested = false;
    FrameFigures figures;
    double cpuSeconds = 0, swapSeconds = 0;
};

}  // namespace kelvo
