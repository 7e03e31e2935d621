/*
 * Opens an SDL window with an OpenGL 3.3 core context and shows the engine's scenes and interface
 * in it. Present polls events, brings the window and the engine's Screen into agreement, then
 * draws and swaps; SyncScreen has to come before Draw because it works out the canvas mapping that
 * Draw uses. Draw skips a frame whose digest equals the last one drawn. Run paces its loop by
 * whether a frame was drawn and how long ago input came.
 */
#include "platform/window/DesktopWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include <SDL.h>
#include <epoxy/gl.h>

#include "platform/core/Log.h"
#include "platform/media/ImageCodec.h"
#include "platform/os/Files.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Interface.h"
#include "platform/ui/InterfaceInput.h"
#include "platform/window/CameraView.h"
#include "platform/window/CanvasMapping.h"
#include "platform/window/EventTranslator.h"
#include "platform/window/FrameDigest.h"
#include "platform/window/FontLibrary.h"
#include "platform/window/GlInterfacePass.h"
#include "platform/window/GlSceneRenderer.h"
#include "platform/window/GlTextures.h"
#include "platform/window/InterfaceDrawing.h"

namespace kelvo {

namespace {

using WallClock = std::chrono::steady_clock;
// After a second without input and with nothing drawn, the loop waits up to 100 ms a turn, which
// leaves about ten frames a second.
constexpr double idleAfterSeconds = 1.0;
constexpr int idleWaitMs = 100;
constexpr double frameCap = 1.0 / 60.0;

// Looks at root elements only, the active scene's first, so its scaler wins over one in the
// persistent scene. On null, SyncScreen uses a 1080 x 1920 reference that follows the width.
const CanvasScaler* FindCanvasScaler(Engine& engine) {
    for (Scene* s : {&engine.ActiveScene(), &engine.PersistentScene()})
        for (const auto& root : s->Roots())
            if (root->ActiveInHierarchy())
                if (auto* c = root->GetComponent<CanvasScaler>()) return c;
    return nullptr;
}

// Mixes both halves of the frame, so a change in the scene or in the interface alone is enough to
// redraw.
std::uint64_t Digest(const InterfaceBatch& batch, std::uint64_t scene) {
    FrameDigest digest;
    digest.MixValue(scene);
    batch.MixInto(digest);
    return digest.Value();
}

// Epoxy gives the version as major * 10 + minor, so 3.3 is 33. A context must be current.
bool AtLeastGl33() {
    const int version = epoxy_gl_version();
    return version >= 33;
}

std::string GlVersionText() {
    // glGetString can return null, from which a std::string must not be built.
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return text ? text : "none";
}

// The version of the context the driver gives when nothing is asked of it, where that is older
// than 3.3; empty otherwise.
std::string OlderGlOffered(SDL_Window* window) {
    // Drops the 3.3 core request, which would otherwise apply to this attempt too.
    SDL_GL_ResetAttributes();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return {};
    // Read while the context still exists; the text belongs to the driver, so it is copied.
    std::string version = AtLeastGl33() ? std::string() : GlVersionText();
    SDL_GL_DeleteContext(context);
    return version;
}

// A desktop session names its display; without one SDL would fall back to drivers that show
// nothing (or take over the console), unless a driver is asked for by name.
bool DisplayNamed() {
    // A variable that is set but empty counts as unset.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

}  // namespace

// What the window owns, and what it last told SDL (title, text input, sleep, orientation), so that
// SyncScreen calls SDL only when something changes.
struct DesktopWindow::Impl {
    Engine& engine;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<FontLibrary> fonts;
    std::unique_ptr<GlTextures> textures;
    std::unique_ptr<GlInterfacePass> interfacePass;
    std::unique_ptr<GlSceneRenderer> sceneRenderer;
    std::unique_ptr<InterfaceDrawing> drawing;
    InterfaceBatch batch;
    EventTranslator events;
    CanvasMapping mapping;
    std::string title;
    std::string shownTitle;
    bool alwaysDraw = false;
    // Digest of the last frame drawn; Capture resets it to force a redraw.
    std::uint64_t lastDigest = 0;
    WallClock::time_point lastInput = WallClock::now();
    bool textInput = false;
    bool sleepHeld = false;
    ScreenOrientation orientation = ScreenOrientation::Portrait;
    bool orientationSeen = false;

    explicit Impl(Engine& e) : engine(e) {}
    // Tears down in reverse order of creation: the renderers before the textures and fonts they
    // were given, all GL objects while the context still exists, then the context before its
    // window. Also runs when Open fails halfway, hence the null checks.
    ~Impl() {
        drawing.reset();
        sceneRenderer.reset();
        interfacePass.reset();
        textures.reset();
        fonts.reset();
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

std::unique_ptr<DesktopWindow> DesktopWindow::Open(Engine& engine, const WindowOptions& options, std::string& error) {
    if (!DisplayNamed()) {
        error = "no display; run with --headless or set DISPLAY";
        return nullptr;
    }
    // The font is found and read while SDL and the GL driver start, which takes the longest.
    auto fonts = std::async(std::launch::async, [] { return std::make_unique<FontLibrary>(); });
    // Returning early from here on still waits for the font thread, because the future from
    // std::async joins it when destroyed.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display (") + SDL_GetError() + "); run with --headless or set DISPLAY";
        return nullptr;
    }
    // Made only once the video subsystem has started, since its destructor shuts that down again.
    auto impl = std::make_unique<Impl>(engine);
    impl->title = options.title;
    impl->alwaysDraw = options.alwaysDraw;
    // SDL reads these when it creates the window and the context, so they have to be set before
    // both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);

    int width = options.width, height = options.height;
    if (width <= 0 || height <= 0) {
        // Portrait, shaped as today's phones (9 by 19.5), within the desktop's usable height:
        // the pages' lower parts get the room that they have on a phone.
        SDL_Rect usable{0, 0, 1280, 800};
        SDL_GetDisplayUsableBounds(0, &usable);
        // A usable height of 1000 gives a window 900 high and 900 * 18 / 39 = 415 wide.
        height = std::max(240, usable.h * 9 / 10);
        width = height * 18 / 39;
    }
    // With high DPI allowed, the window can have more pixels than points: drawing uses the
    // drawable's size, while pointer positions are mapped from the window's size in points.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!impl->window) {
        error = std::string("cannot open a window (") + SDL_GetError() + "); run with --headless or set DISPLAY";
        return nullptr;
    }
    impl->context = SDL_GL_CreateContext(impl->window);
    if (!impl->context) {
        // A driver below 3.3 refuses the core context outright; the one it does give names its version.
        const std::string refusal = SDL_GetError();
        // The refusal is copied first because this second attempt can overwrite SDL's error text.
        const std::string found = OlderGlOffered(impl->window);
        error = found.empty() ? "no OpenGL 3.3 core context (" + refusal + "); run with --headless or set DISPLAY"
                              : "OpenGL 3.3 is needed, found " + found + "; run with --headless";
        return nullptr;
    }
    if (!AtLeastGl33()) {
        error = "OpenGL 3.3 is needed, found " + GlVersionText() + "; run with --headless";
        return nullptr;
    }
    // A driver may not honour this, so Run asks SDL for the interval in force and also times the
    // frame.
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    // Waits for the font thread if it is still reading. The objects below take references to the
    // ones made before them, which fixes their order.
    impl->fonts = fonts.get();
    impl->textures = std::make_unique<GlTextures>();
    impl->interfacePass = std::make_unique<GlInterfacePass>();
    impl->sceneRenderer = std::make_unique<GlSceneRenderer>(*impl->textures, *impl->fonts, *impl->interfacePass);
    impl->drawing = std::make_unique<InterfaceDrawing>(*impl->fonts);
    // Fingers on an interface drawn in 3D land where the scene shows it.
    SetWorldCanvasPointing([&engine](const Element& canvas, Vec2 point) { return ScreenPointOnCanvas(engine, canvas, point); });
    auto window = std::unique_ptr<DesktopWindow>(new DesktopWindow(std::move(impl)));
    // Gives the engine a screen size before its first frame, and records the orientation standing
    // at start so that it does not turn the window.
    window->SyncScreen();
    return window;
}

DesktopWindow::DesktopWindow(std::unique_ptr<Impl> window) : impl(std::move(window)) {}

DesktopWindow::~DesktopWindow() {
    // The hook set in Open refers to the engine, so it is taken out before the window goes.
    SetWorldCanvasPointing(nullptr);
    if (impl->textInput) SDL_StopTextInput();
    if (impl->sleepHeld) SDL_EnableScreenSaver();
}

int DesktopWindow::PixelWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl->window, &w, &h);
    return w;
}

int DesktopWindow::PixelHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl->window, &w, &h);
    return h;
}

void DesktopWindow::SetSize(int width, int height) { SDL_SetWindowSize(impl->window, width, height); }

void DesktopWindow::PollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            // Only noted: the frame under way finishes, and Run's loop test then ends the loop.
            closeRequested = true;
            continue;
        }
        if (impl->events.Translate(impl->engine, event)) impl->lastInput = WallClock::now();
        if (event.type == SDL_WINDOWEVENT) impl->lastInput = WallClock::now();  // resized, shown, exposed
    }
}

void DesktopWindow::SyncScreen() {
    Engine& engine = impl->engine;
    Screen& screen = engine.GetScreen();
    int pointsW = 0, pointsH = 0;
    SDL_GetWindowSize(impl->window, &pointsW, &pointsH);
    // A new orientation request turns the window (portrait and landscape swap width and height);
    // the one standing at start leaves the size the window was opened with.
    if (screen.orientation != impl->orientation) {
        const bool wide = pointsW > pointsH;
        const bool wantsWide = screen.orientation == ScreenOrientation::LandscapeLeft || screen.orientation == ScreenOrientation::LandscapeRight;
        const bool wantsTall = screen.orientation == ScreenOrientation::Portrait || screen.orientation == ScreenOrientation::PortraitUpsideDown;
        // A 415 x 900 window becomes 900 x 415 when landscape is requested. A window that already
        // has the wanted shape stays as it is, as does one asked for an orientation that is
        // neither landscape nor portrait.
        if (impl->orientationSeen && ((wantsWide && !wide) || (wantsTall && wide))) {
            SDL_SetWindowSize(impl->window, pointsH, pointsW);
            // The rest of this call then works with the size just requested.
            std::swap(pointsW, pointsH);
        }
        impl->orientation = screen.orientation;
    }
    impl->orientationSeen = true;
    screen.deviceOrientation = pointsW > pointsH ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait;
    const bool holdAwake = screen.sleepTimeout == SleepTimeout::NeverSleep;
    // `sleepHeld` also tells the destructor whether the screen saver has to be enabled again.
    if (holdAwake != impl->sleepHeld) {
        holdAwake ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver();
        impl->sleepHeld = holdAwake;
    }
    const CanvasScaler* scaler = FindCanvasScaler(engine);
    // The engine's screen is measured in canvas units, not pixels: a 540 x 960 window with a 1080
    // x 1920 reference that follows the width has scale 0.5 and a canvas of 1080 x 1920.
    impl->mapping = MapCanvas(PixelWidth(), PixelHeight(), scaler ? scaler->referenceResolution : Vec2{1080, 1920},
                               scaler ? scaler->matchWidthOrHeight : 0);
    float dpi = 0;
    // When the display does not report its density, the previous value stays.
    if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(impl->window), &dpi, nullptr, nullptr) == 0) screen.dpi = dpi;
    screen.width = impl->mapping.canvasWidth;
    screen.height = impl->mapping.canvasHeight;
    // Set after the canvas size is known, as it turns pointer positions from window points into
    // canvas units.
    impl->events.SetMapping(pointsW, pointsH, screen.width, screen.height);

    const std::string title = impl->title + " \u2014 " + engine.ActiveScene().Name();
    if (title != impl->shownTitle) {
        SDL_SetWindowTitle(impl->window, title.c_str());
        impl->shownTitle = title;
    }
    InterfaceInput* ui = FindInterfaceInput(engine);
    const bool wantsText = ui && ui->Focused();
    // SDL delivers typed text and input-method composition only while text input is on, so it
    // follows whether a field has the focus.
    if (wantsText != impl->textInput) {
        wantsText ? SDL_StartTextInput() : SDL_StopTextInput();
        impl->textInput = wantsText;
    }
}

bool DesktopWindow::Draw(bool force) {
    Engine& engine = impl->engine;
    const int w = PixelWidth(), h = PixelHeight();
    // The interface and the scene are prepared on each call, even for a frame that is then
    // skipped, since the digest is made from the result.
    impl->drawing->Build(engine, FindInterfaceInput(engine), impl->mapping.scale, impl->batch);
    const std::uint64_t sceneDigest = impl->sceneRenderer->Prepare(engine);
    const std::uint64_t digest = Digest(impl->batch, sceneDigest);
    figures.interfaceRuns = static_cast<int>(impl->batch.Runs().size());
    // The window keeps showing the last frame; returning false keeps Present from swapping.
    if (!force && digest == impl->lastDigest) {
        figures.drawn = false;
        figures.drawCalls = 0;
        return false;
    }
    impl->lastDigest = digest;
    glViewport(0, 0, w, h);
    // glClear obeys the scissor box, so one left on by earlier drawing would clear only part of
    // the window.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const int sceneCalls = impl->sceneRenderer->Draw(w, h);
    const Screen& screen = engine.GetScreen();
    // Drawn after the scene so that it lies on top. The rectangle is the canvas in its own units,
    // stretched over the w x h pixels.
    impl->interfacePass->Draw(impl->batch, *impl->textures, impl->fonts->Atlas(),
                               {0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)}, w, h);
    impl->textures->Collect();
    figures.drawCalls = sceneCalls + impl->interfacePass->DrawCalls();
    figures.drawn = true;
    return true;
}

void DesktopWindow::Present(Engine&) {
    const auto start = WallClock::now();
    PollEvents();
    SyncScreen();
    const bool minimised = (SDL_GetWindowFlags(impl->window) & SDL_WINDOW_MINIMIZED) != 0;
    const bool drawn = !minimised && Draw(impl->alwaysDraw);
    const auto swap = WallClock::now();
    // Taken before the swap, which may block for vsync, so that waiting is counted in swapSeconds
    // instead.
    cpuSeconds = std::chrono::duration<double>(swap - start).count();
    // After a swap the back buffer's content is undefined, so it is swapped only when a new frame
    // was drawn into it.
    if (drawn) SDL_GL_SwapWindow(impl->window);
    swapSeconds = std::chrono::duration<double>(WallClock::now() - swap).count();
}

void DesktopWindow::Run() {
    Engine& engine = impl->engine;
    while (!closeRequested) {
        const auto start = WallClock::now();
        engine.RunFrame();
        // Input that arrived during this frame is later than `start`; the difference is then
        // negative and the loop stays awake.
        const bool idle = !figures.drawn && std::chrono::duration<double>(start - impl->lastInput).count() > idleAfterSeconds;
        if (idle) {
            // Nothing changes on screen and nobody is using the window: sleep until an event,
            // still running a few frames a second for timers and answers from the network.
            SDL_WaitEventTimeout(nullptr, idleWaitMs);
            // Given no event to fill, SDL leaves the one that ended the wait in the queue, where
            // PollEvents finds it.
            continue;
        }
        const double spent = std::chrono::duration<double>(WallClock::now() - start).count();
        // Under a quarter of the 16.7 ms frame means that the swap did not wait, even with vsync
        // on. After 2 ms the thread sleeps about 14.7 ms; after 10 ms with vsync it goes straight
        // on.
        if (!figures.drawn || SDL_GL_GetSwapInterval() == 0 || spent < frameCap / 4) {
            // No vsync held the frame back: cap the rate.
            if (spent < frameCap) std::this_thread::sleep_for(std::chrono::duration<double>(frameCap - spent));
        }
    }
}

// Draws with force, so there is a fresh image in the back buffer even if nothing changed, and
// reads it without presenting it.
Picture DesktopWindow::Capture() {
    SyncScreen();
    Draw(true);
    const int w = PixelWidth(), h = PixelHeight();
    Picture picture(w, h);
    // Rows of four-byte pixels are multiples of 4 bytes at any width, so this alignment adds no
    // padding between them.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, picture.Bytes().data());
    // The frame is opaque whatever the blending left in alpha.
    for (Rgba& p : picture.Pixels()) p.a = 255;
    impl->lastDigest = 0;  // the back buffer no longer holds what was presented
    return picture;
}

bool DesktopWindow::SaveScreenshot(const std::filesystem::path& file, std::string& error) {
    const Picture picture = Capture();
    const auto png = EncodePng(picture);
    // Empty data means that encoding failed; nothing is written then.
    if (png.empty()) {
        error = "cannot encode the screenshot";
        return false;
    }
    if (!Files::WriteAtomic(file, png)) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace kelvo
