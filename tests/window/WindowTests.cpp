// The client in a real window (run under Xvfb with Mesa's software OpenGL): the main screens
// against the reference pictures in docs/screenshots, input pushed through SDL's event queue,
// the model viewer drawing an imported model with its texture, the in-app gallery chooser, and
// the viewing screen: the camera picture with a found marker's video playing on the marker; and
// the refusal of a driver older than OpenGL 3.3.
//
// KELVO_UPDATE_SCREENSHOTS=1 writes the pictures instead of comparing (scripts/screenshots does
// the same through the kelvo command).
#include <gtest/gtest.h>

#include <SDL.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <numbers>
#include <string>

#include "platform/ar/Pose.h"
#include "platform/ar/ScriptedKitCommands.h"
#include "platform/core/Base64.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/TestClip.h"
#include "platform/media/VideoPlayer.h"
#include "platform/os/Files.h"
#include "platform/os/GalleryPicker.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Interface.h"
#include "platform/ui/InterfaceInput.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/VerticalLayout.h"
#include "platform/window/DesktopWindow.h"
#include "platform/window/GalleryChooserPage.h"
#include "shell/Console.h"
#include "shell/SceneInScene.h"
#include "tests/ar/Photographs.h"
#include "tests/pages/PagesFixture.h"
#include "tests/viewing/VideoServer.h"
#include "viewing/ImageTargetController.h"

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;

const fs::path repository = KELVO_SOURCE_DIR;
constexpr int windowWidth = 540, windowHeight = 960;

// Pictures match when at most `maxDiffering` of the pixels differ by more than `tolerance` in
// any channel: font hinting noise passes, a missing text or a wrong colour does not. Pixels
// within `ignored` (picture pixels, bottom row first) are not compared.
struct Difference {
    bool sizeDiffers = false;
    double differing = 0;  // share of the pixels
};

struct PixelBox {
    int x0, y0, x1, y1;  // x0 and y0 within, x1 and y1 beyond
    bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

Difference Compare(const Picture& a, const Picture& b, const std::vector<PixelBox>& ignored = {}, int tolerance = 48) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return {true, 1};
    std::size_t count = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            if (std::any_of(ignored.begin(), ignored.end(), [x, y](const PixelBox& box) { return box.Holds(x, y); })) continue;
            const Rgba p = a.At(x, y), q = b.At(x, y);
            if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance || std::abs(p.b - q.b) > tolerance) ++count;
        }
    return {false, static_cast<double>(count) / (static_cast<double>(a.Width()) * a.Height())};
}

constexpr double maxDiffering = 0.0005;

Picture ReadPng(const fs::path& file) {
    auto bytes = Files::ReadBytes(file);
    if (!bytes) return {};
    auto decoded = DecodePng(*bytes);
    return decoded ? *decoded : Picture{};
}

class WindowFixture : public PagesFixture {
protected:
    std::unique_ptr<DesktopWindow> window;

    void OpenWindow(int scene) {
        StartClient(scene);
        std::string error;
        WindowOptions options;
        options.width = windowWidth;
        options.height = windowHeight;
        options.hidden = true;
        options.vsync = false;
        window = DesktopWindow::Open(GetEngine(), options, error);
        ASSERT_TRUE(window) << error;
        GetEngine().SetPresenter(window.get());
        GetEngine().RunFrame();
    }

    void TearDown() override {
        GalleryPicker::SetChooser(nullptr);
        if (window) GetEngine().SetPresenter(nullptr);
        window.reset();
        PagesFixture::TearDown();
    }

    // Where an element's centre is in window points.
    SDL_Point PointOf(const std::string& path) {
        Element* e = Find(path);
        EXPECT_TRUE(e) << path;
        return e ? PointOf(*e) : SDL_Point{};
    }
    SDL_Point PointOf(const Element& e) {
        const ScreenRectangle r = e.ScreenRect();
        const Screen& s = GetEngine().GetScreen();
        return {static_cast<int>((r.x + r.width / 2) / static_cast<float>(s.width) * windowWidth),
                static_cast<int>((1 - (r.y + r.height / 2) / static_cast<float>(s.height)) * windowHeight)};
    }

    static void PushButton(SDL_Point at, bool pressed) {
        SDL_Event e{};
        e.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = at.x;
        e.button.y = at.y;
        SDL_PushEvent(&e);
    }
    static void PushMotion(SDL_Point at, SDL_Point from) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = at.x;
        e.motion.y = at.y;
        e.motion.xrel = at.x - from.x;
        e.motion.yrel = at.y - from.y;
        SDL_PushEvent(&e);
    }
    static void PushText(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }
    // Events pushed now are taken at the end of the next frame and act in the one after.
    void Deliver() {
        GetEngine().RunFrame();
        GetEngine().RunFrame();
    }
    void Click(SDL_Point at) {
        PushButton(at, true);
        Deliver();
        PushButton(at, false);
        Deliver();
    }
    // Each change, made once the window has stopped drawing, draws the next frame.
    void ExpectEachChangeDrawn(const std::vector<std::pair<const char*, std::function<void()>>>& changes) {
        for (const auto& [what, change] : changes) {
            SCOPED_TRACE(what);
            ASSERT_TRUE(GetEngine().RunUntil([&] { return !window->LastFrame().drawn; }, 10))
                << "an unchanged frame is not drawn";
            change();
            GetEngine().RunFrame();
            EXPECT_TRUE(window->LastFrame().drawn);
        }
    }
    // Presses at `from`, moves to `to` in one step and lets go there.
    void Drag(SDL_Point from, SDL_Point to) {
        PushButton(from, true);
        Deliver();
        PushMotion(to, from);
        Deliver();
        PushButton(to, false);
        Deliver();
    }

    // The pixels of the window that the active elements of these names cover.
    std::vector<PixelBox> BoxesOf(const std::vector<std::string>& names) {
        std::vector<PixelBox> boxes;
        const Screen& s = GetEngine().GetScreen();
        const float toX = static_cast<float>(window->PixelWidth()) / static_cast<float>(s.width);
        const float toY = static_cast<float>(window->PixelHeight()) / static_cast<float>(s.height);
        const std::function<void(const Element&)> visit = [&](const Element& e) {
            if (!e.ActiveInHierarchy()) return;
            if (std::find(names.begin(), names.end(), e.name) != names.end()) {
                const ScreenRectangle r = e.ScreenRect();
                boxes.push_back({static_cast<int>(std::floor(r.x * toX)), static_cast<int>(std::floor(r.y * toY)),
                                 static_cast<int>(std::ceil((r.x + r.width) * toX)), static_cast<int>(std::ceil((r.y + r.height) * toY))});
            }
            for (const auto& child : e.Children()) visit(*child);
        };
        for (const auto& root : GetEngine().ActiveScene().Roots()) visit(*root);
        return boxes;
    }

    // Compares the window with docs/screenshots/NAME, but for the elements named `varying`, or
    // writes it there when asked to.
    void ExpectScreen(const std::string& relative, const std::vector<std::string>& varying = {}) {
        const fs::path reference = repository / relative;
        const Picture shown = window->Capture();
        if (std::getenv("KELVO_UPDATE_SCREENSHOTS")) {
            ASSERT_TRUE(Files::WriteAtomic(reference, EncodePng(shown)));
            return;
        }
        const Picture expected = ReadPng(reference);
        ASSERT_FALSE(expected.Empty()) << "no reference picture " << reference;
        const std::vector<PixelBox> ignored = BoxesOf(varying);
        EXPECT_EQ(ignored.empty(), varying.empty()) << relative << ": none of the varying elements is shown";
        const Difference d = Compare(shown, expected, ignored);
        if (d.sizeDiffers || d.differing > maxDiffering) {
            const fs::path actual = fs::temp_directory_path() / ("kelvo-actual-" + reference.filename().string());
            Files::WriteAtomic(actual, EncodePng(shown));
            ADD_FAILURE() << relative << " differs in " << d.differing * 100 << "% of the pixels; the window showed "
                          << actual;
        }
    }

    // Runs a script of the kelvo command, comparing each `screenshot FILE` with FILE; `varying`
    // names, by picture, the elements whose contents change from run to run.
    void RunScreenshotScript(const fs::path& script, const std::map<std::string, std::vector<std::string>>& varying = {}) {
        std::ifstream in(script);
        ASSERT_TRUE(in) << script;
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("screenshot ", 0) == 0) {
                const std::string file = line.substr(11);
                const auto changing = varying.find(fs::path(file).filename().string());
                ExpectScreen(file, changing == varying.end() ? std::vector<std::string>{} : changing->second);
                continue;
            }
            ASSERT_TRUE(Line(line)) << line;
        }
    }
};

TEST_F(WindowFixture, TheMainScreensLookAsTheirPictures) {
    OpenWindow(0);
    // As the kelvo command starts: the launch scene loaded and no frame run yet.
    ASSERT_TRUE(GetEngine().LoadSceneNow(0));
    // The markers list shows the days the demo markers were made and run out, which change every day,
    // and plays their videos, whose frame on the picture depends on how far the decoder has come.
    RunScreenshotScript(repository / "apps/kelvo/scripts/screenshots.kelvo", {{"my-markers.png", {"CreateDate", "ExpDate", "video"}}});
}

TEST_F(WindowFixture, TheModelViewerDrawsTheImportedModelWithItsTexture) {
    OpenWindow(3);
    RunScreenshotScript(repository / "apps/kelvo/scripts/viewer-screenshots.kelvo");
    // The textured box sits in the middle of the view: there the picture has the grey of its
    // paper texture, lit, where the background is blue.
    const Picture shown = window->Capture();
    const Rgba centre = shown.At(windowWidth * 5 / 8, windowHeight / 2);
    const Rgba background = shown.At(windowWidth - 20, 20);
    EXPECT_GT(background.b, background.r + 40);
    EXPECT_LT(std::abs(centre.r - centre.b), 16) << int(centre.r) << " " << int(centre.g) << " " << int(centre.b);
    EXPECT_LT(std::abs(centre.r - centre.g), 16);
    EXPECT_GT(centre.r, 60);
}

TEST_F(WindowFixture, AMouseClickOnTheMenuButtonRunsItsBinding) {
    OpenWindow(1);
    const Animator* menu = Get<Animator>("Canvas/LeftMenu");
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->GetBool("isHidden"));
    Click(PointOf("Canvas/TopBar/MenuButton"));
    EXPECT_TRUE(menu->GetBool("isHidden"));
}

TEST_F(WindowFixture, TypedTextReachesTheClickedField) {
    OpenWindow(2);
    ASSERT_TRUE(Line("call Canvas KelvoAkkaunt.AutorizePage"));
    ASSERT_TRUE(Line("frames 2"));
    Click(PointOf("Canvas/Pages/Autorize/Login"));
    // An input method's composition is shown in the field but is not its text until committed.
    SDL_Event composing{};
    composing.type = SDL_TEXTEDITING;
    std::strncpy(composing.edit.text, "дем", sizeof composing.edit.text - 1);
    SDL_PushEvent(&composing);
    Deliver();
    const InterfaceInput* ui = FindInterfaceInput(GetEngine());
    ASSERT_TRUE(ui);
    EXPECT_EQ(ui->Composition(), "дем");
    EXPECT_EQ(Get<InputField>("Canvas/Pages/Autorize/Login")->text, "");
    PushText("демо");
    PushText("@kelvo.test");
    Deliver();
    EXPECT_EQ(ui->Composition(), "");
    EXPECT_EQ(Get<InputField>("Canvas/Pages/Autorize/Login")->text, "демо@kelvo.test");
    // Tab moves on to the password field, whose text the keyboard then fills.
    SDL_Event tab{};
    tab.type = SDL_KEYDOWN;
    tab.key.keysym.sym = SDLK_TAB;
    tab.key.keysym.scancode = SDL_SCANCODE_TAB;
    SDL_PushEvent(&tab);
    PushText("kelvo-demo");
    Deliver();
    EXPECT_EQ(Get<InputField>("Canvas/Pages/Autorize/Password")->text, "kelvo-demo");
}

// Where the desktop has no file chooser, the window's own page lists the pictures of the XDG
// pictures folder; a mouse click on the second row picks that picture (as a private copy).
TEST_F(WindowFixture, TheInAppGalleryChooserPicksTheClickedPicture) {
    const fs::path xdg = DataFolder().parent_path() / "xdg";
    const fs::path pictures = xdg / "Bilder";
    fs::create_directories(pictures);
    ASSERT_TRUE(Files::WriteAtomic(xdg / "user-dirs.dirs", "XDG_PICTURES_DIR=\"" + pictures.string() + "\"\n"));
    const auto now = fs::file_time_type::clock::now();
    const std::pair<const char*, Rgba> files[] = {{"newer.png", {200, 0, 0, 255}}, {"older.png", {0, 0, 200, 255}}};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Files::WriteAtomic(pictures / files[i].first, EncodePng(Picture(8, 8, files[i].second))));
        fs::last_write_time(pictures / files[i].first, now - std::chrono::seconds(10 * (i + 1)));
    }
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> configHome = savedConfig ? std::optional<std::string>(savedConfig) : std::nullopt;
    setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);

    OpenWindow(1);
    GalleryPicker::SetChooser(InAppChooser());
    std::optional<std::optional<std::string>> answer;
    GalleryPicker::PickImage("Select a PNG image", "image/png", [&answer](std::optional<std::string> path) { answer = path; });
    Deliver();
    if (configHome) setenv("XDG_CONFIG_HOME", configHome->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    Element* row = GetEngine().PersistentScene().Find("GalleryChooser/List/Row1");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->GetComponentInChildren<Text>()->text, "older.png");
    // The page is drawn over the scene: a light row under the point that is clicked, on its dark
    // background.
    const SDL_Point at = PointOf(*row);
    const Picture shown = window->Capture();
    const auto brightness = [&shown](SDL_Point p) {
        const Rgba c = shown.At(p.x, shown.Height() - 1 - p.y);
        return c.r + c.g + c.b;
    };
    EXPECT_GT(brightness(at), 600);
    EXPECT_LT(brightness(PointOf(*GetEngine().PersistentScene().Find("GalleryChooser/Footer/Position"))), 150);

    Click(at);
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(Files::ReadBytes(**answer), Files::ReadBytes(pictures / "older.png"));
    EXPECT_FALSE(GalleryPicker::IsPicking());
    Deliver();
    EXPECT_FALSE(GetEngine().PersistentScene().Find("GalleryChooser"));
}

// The road of one marker with the mouse as the finger: the page turns the window upright, a
// photograph and a video are picked with clicks, the video is dragged over the photograph and
// made a step larger, saved, and the new marker is in "my markers".
TEST_F(WindowFixture, AMarkerIsMadeWithTheMouseAndListed) {
    ServiceProxy& proxy = UseProxy();
    const fs::path photo = DataFolder().parent_path() / "road-photo.jpg";
    const fs::path clip = DataFolder().parent_path() / "road-clip.mp4";
    ASSERT_TRUE(Files::WriteAtomic(photo, EncodeJpeg(Picture(400, 300, {200, 120, 40, 255}), 90)));
    ASSERT_FALSE(WriteTestClip(clip, {.width = 320, .height = 180, .seconds = 1, .sampleRate = 0}));
    WriteSignedIn(demoLogin);
    SceneInScene::pageName = "myreal";
    OpenWindow(2);
    const auto rows = [this] {
        std::size_t count = 0;
        if (Element* list = Find("Canvas/Pages/MyMarkers/List"))
            for (const auto& row : list->Children()) count += row->IsDestroyPending() ? 0 : 1;
        return count;
    };
    ASSERT_TRUE(RunUntil([&] { return proxy.Count("getReal") == 1 && rows() > 0; }));
    RunUntil([] { return false; }, 100);
    const std::size_t before = rows();
    GetEngine().GetScreen().orientation = ScreenOrientation::LandscapeLeft;
    GetEngine().RunFrames(3);
    ASSERT_GT(window->PixelWidth(), window->PixelHeight());

    const std::string page = "Canvas/Pages/NewMarker/";
    ASSERT_TRUE(Line("call Canvas KelvoAkkaunt.MenuScene addtarget"));
    SettleScene();
    GetEngine().RunFrames(3);
    EXPECT_EQ(window->PixelWidth(), windowWidth);
    EXPECT_EQ(window->PixelHeight(), windowHeight);

    ASSERT_TRUE(Line("answer gallery " + photo.string()));
    Click(PointOf(page + "Photo"));
    Click(PointOf(page + "PhotoChoice/Gallery"));
    ASSERT_TRUE(RunUntil([&] { return ActiveAt(page + "Preview/img"); }));
    ASSERT_TRUE(Line("answer gallery " + clip.string()));
    Click(PointOf(page + "Video"));
    Click(PointOf(page + "VideoChoice/Gallery"));
    const auto* shown = Get<RawImage>(page + "Preview/video");
    ASSERT_TRUE(RunUntil([&] { return shown->texture != nullptr; }));
    const auto* player = Get<VideoPlayer>(page + "Preview/video");
    ASSERT_TRUE(player->IsPlaying());

    // Pointer pixels move the overlay as they come: 30 window points right and 20 down are 60
    // and -40 on the 1080 x 1920 screen. A drag is no tap: the video keeps playing.
    Element* video = Find(page + "Preview/video");
    const Vec2 start = video->rect.anchoredPosition;
    const SDL_Point from = PointOf(*video);
    Drag(from, {from.x + 30, from.y + 20});
    EXPECT_EQ(video->rect.anchoredPosition.x, start.x + 60);
    EXPECT_EQ(video->rect.anchoredPosition.y, start.y - 40);
    EXPECT_TRUE(player->IsPlaying());
    Click(PointOf(page + "Size/Plus"));
    EXPECT_NEAR(video->localScale.x, 1.01, 1e-6);
    EXPECT_NEAR(video->localScale.y, 0.568125, 1e-6);

    Click(PointOf(page + "Save"));
    ASSERT_TRUE(RunUntil([&] { return TextAt(page + "LoadPanel/Status") == "маркер успешно сохранен"; }));
    const Element* img = Find(page + "Preview/img");
    const auto meta = nlohmann::json::parse(proxy.LastField("addTarget", "meta"));
    EXPECT_EQ(meta["positionX"].get<double>(), static_cast<double>(video->rect.anchoredPosition.x / (img->localScale.x * 400.0f)));
    EXPECT_EQ(meta["positionY"].get<double>(), static_cast<double>(video->rect.anchoredPosition.y / (img->localScale.y * 400.0f)));
    EXPECT_EQ(meta["scaleX"].get<double>(), static_cast<double>(video->localScale.x));
    Click(PointOf(page + "LoadPanel/Done/MyMarkers"));
    SettleScene();
    ASSERT_TRUE(RunUntil([&] { return ActiveAt("Canvas/Pages/MyMarkers") && rows() == before + 1; })) << before << " " << rows();
}

TEST_F(WindowFixture, ADragMovesASliderAndACtrlDragPinches) {
    OpenWindow(1);
    // A slider of the reference layout's full width, over everything.
    Element& holder = GetEngine().ActiveScene().CreateRoot("Test");
    Element& e = holder.CreateChild("Slider");
    e.rect.anchorMin = {0, 0.5f};
    e.rect.anchorMax = {1, 0.5f};
    e.rect.sizeDelta = {0, 100};
    e.AddComponent<Image>();
    auto& slider = e.AddComponent<Slider>();
    GetEngine().RunFrame();
    PushButton({windowWidth / 4, windowHeight / 2}, true);
    Deliver();
    EXPECT_NEAR(slider.Value(), 0.25f, 0.01f);
    PushMotion({windowWidth * 3 / 4, windowHeight / 2}, {windowWidth / 4, windowHeight / 2});
    Deliver();
    EXPECT_NEAR(slider.Value(), 0.75f, 0.01f);
    PushButton({windowWidth * 3 / 4, windowHeight / 2}, false);
    Deliver();

    // With Ctrl held the press is two fingers mirrored through the press point.
    holder.SetActive(false);
    SDL_SetModState(KMOD_LCTRL);
    const SDL_Point centre{200, 300};
    PushButton(centre, true);
    Deliver();
    const Input& input = GetEngine().GetInput();
    ASSERT_EQ(input.TouchCount(), 2);
    const float before = (input.GetTouch(0).position - input.GetTouch(1).position).Length();
    PushMotion({260, 300}, centre);
    Deliver();
    ASSERT_EQ(input.TouchCount(), 2);
    const Vec2 a = input.GetTouch(0).position, b = input.GetTouch(1).position;
    EXPECT_GT((a - b).Length(), before + 100);  // 120 points apart: 240 canvas units
    EXPECT_NEAR((a.x + b.x) / 2, 400, 2);       // around the press point
    PushButton({260, 300}, false);
    SDL_SetModState(KMOD_NONE);
    Deliver();
    ASSERT_EQ(input.TouchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Ended);
    GetEngine().RunFrame();
    EXPECT_EQ(input.TouchCount(), 0);
}

// The log console's scroll view, over the top half of the window, under the mouse: a drag moves
// its lines with the pointer and the wheel scrolls them, as the system's wheel setting says.
TEST_F(WindowFixture, TheMouseDragsAndWheelsTheConsolesLines) {
    OpenWindow(1);
    auto& console = GetEngine().ActiveScene().CreateRoot("Console").AddComponent<Console>();
    for (int i = 0; i < 100; ++i) Log::Info("line " + std::to_string(i));
    GetEngine().RunFrame();
    auto shown = [&] {
        for (const DrawCommand& c : GetEngine().GetDrawList().Commands())
            if (c.kind == DrawCommand::Kind::BeginScrollView) return c.scroll.y;
        return -1.0f;
    };
    const float bottom = shown();
    ASSERT_GT(bottom, 1000);
    // Window points are half the canvas's units.
    const SDL_Point from{windowWidth / 2, 100}, to{windowWidth / 2, 250};
    PushMotion(from, from);
    Drag(from, to);
    EXPECT_FLOAT_EQ(console.scroll.y, bottom - 300);
    struct Case {
        Sint32 notches;
        Uint32 direction;
        float moved;
    };
    const Case cases[] = {
        {1, SDL_MOUSEWHEEL_NORMAL, -2 * DrawList::lineHeight * 3},  // away from the user: up
        {-1, SDL_MOUSEWHEEL_NORMAL, 2 * DrawList::lineHeight * 3},
        {-1, SDL_MOUSEWHEEL_FLIPPED, -2 * DrawList::lineHeight * 3},
    };
    for (const Case& c : cases) {
        const float before = console.scroll.y;
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = 2 * c.notches;
        e.wheel.direction = c.direction;
        SDL_PushEvent(&e);
        Deliver();
        EXPECT_FLOAT_EQ(console.scroll.y, before + c.moved) << c.notches << " notches, direction " << c.direction;
    }
}

// A touch screen's fingers become touches of their own slots, at their share of the canvas.
TEST_F(WindowFixture, TouchScreenFingersBecomeTouchesOfTheirOwn) {
    OpenWindow(1);
    const auto pushFinger = [](Uint32 type, SDL_FingerID finger, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);
    };
    pushFinger(SDL_FINGERDOWN, 70, 0.25f, 0.25f);
    pushFinger(SDL_FINGERDOWN, 90, 0.75f, 0.5f);
    Deliver();
    const Input& input = GetEngine().GetInput();
    ASSERT_EQ(input.TouchCount(), 2);
    EXPECT_NEAR(input.GetTouch(0).position.x, 270, 1);
    EXPECT_NEAR(input.GetTouch(0).position.y, 1440, 1);  // a quarter down from the top
    EXPECT_NEAR(input.GetTouch(1).position.x, 810, 1);
    EXPECT_NEAR(input.GetTouch(1).position.y, 960, 1);
    EXPECT_NE(input.GetTouch(0).fingerId, input.GetTouch(1).fingerId);
    pushFinger(SDL_FINGERUP, 70, 0.25f, 0.25f);
    pushFinger(SDL_FINGERUP, 90, 0.75f, 0.5f);
    Deliver();
    ASSERT_EQ(input.TouchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Ended);
}

// Closing the window ends its loop (the program then ends as its script would). Should the close
// be missed, a timer ends the loop after 10 s and the test says so.
TEST_F(WindowFixture, ClosingTheWindowEndsItsLoop) {
    OpenWindow(1);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    static std::atomic<bool> timedOut = false;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
    const SDL_TimerID timer = SDL_AddTimer(
        10000,
        [](Uint32, void*) -> Uint32 {
            timedOut = true;
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            return 0;
        },
        nullptr);
    window->Run();
    SDL_RemoveTimer(timer);
    EXPECT_FALSE(timedOut) << "the close went unseen";
    EXPECT_TRUE(window->CloseRequested());
}

TEST_F(WindowFixture, AWindowShrunkToOnePixelKeepsRunningAndComesBackWhole) {
    OpenWindow(1);
    window->SetSize(1, 1);
    GetEngine().RunFrames(3);
    EXPECT_GE(GetEngine().GetScreen().width, 1);
    window->SetSize(windowWidth, windowHeight);
    GetEngine().RunFrames(3);
    EXPECT_EQ(GetEngine().GetScreen().width, 1080);
    EXPECT_EQ(GetEngine().GetScreen().height, 1920);
}

TEST_F(WindowFixture, OrientationRequestsTurnTheWindowAndSleepRequestsHoldTheScreenSaver) {
    OpenWindow(1);  // the main scene asks for a screen that never sleeps and turns with the device
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    Screen& screen = GetEngine().GetScreen();
    screen.orientation = ScreenOrientation::LandscapeLeft;
    GetEngine().RunFrames(3);
    EXPECT_GT(window->PixelWidth(), window->PixelHeight());
    EXPECT_TRUE(screen.IsLandscape());
    // In landscape the main scene's canvas follows the height: still 1920 units tall.
    EXPECT_EQ(screen.height, 1920);
    screen.orientation = ScreenOrientation::Portrait;
    GetEngine().RunFrames(3);
    EXPECT_EQ(window->PixelWidth(), windowWidth);
    EXPECT_EQ(screen.width, 1080);
    screen.sleepTimeout = SleepTimeout::SystemSetting;
    GetEngine().RunFrame();
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
}

// A camera in `holder` that draws into a new square render texture of `side` pixels, cleared to
// `background`.
std::shared_ptr<RenderTexture> OffscreenCamera(Element& holder, int side, Color background) {
    auto target = std::make_shared<RenderTexture>(side, side, 24);
    auto& camera = holder.CreateChild("Camera").AddComponent<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    camera.backgroundColor = background;
    camera.targetTexture = target;
    return target;
}

// A square of side 2 × `half` facing the camera, with one texture coordinate at every corner
// when `uv` is given; null when the mesh refuses its lists.
std::shared_ptr<Mesh> FlatSquare(float half, std::optional<Vec2> uv = std::nullopt) {
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices({{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}});
    if (uv && !mesh->SetUV({*uv, *uv, *uv, *uv})) return nullptr;
    mesh->SetSubMeshCount(1);
    if (!mesh->SetTriangles({0, 2, 1, 0, 3, 2})) return nullptr;
    return mesh;
}

TEST_F(WindowFixture, ACameraDrawsIntoARenderTextureThatIsReadBackAndShown) {
    OpenWindow(1);
    Element& holder = GetEngine().ActiveScene().CreateRoot("Target");
    const auto target = OffscreenCamera(holder, 64, {1, 0, 0, 1});
    // A green square in front of the camera, covering the middle of its view.
    Element& square = holder.CreateChild("Square");
    square.localPosition = {0, 0, 5};
    auto& squareFilter = square.AddComponent<MeshFilter>();
    squareFilter.mesh = FlatSquare(1);
    ASSERT_TRUE(squareFilter.mesh);
    auto& renderer = square.AddComponent<MeshRenderer>();
    renderer.SetSlots(1);
    renderer.GetMaterial()->SetMainColor({0, 1, 0, 1});
    // The picture on screen, over everything.
    Element& shown = holder.CreateChild("Shown");
    shown.rect.anchorMin = {0, 0};
    shown.rect.anchorMax = {1, 1};
    shown.rect.sizeDelta = {0, 0};
    shown.AddComponent<RawImage>().texture = target;

    target->readBackRequested = true;
    const auto revision = target->revision;
    GetEngine().RunFrame();
    EXPECT_FALSE(target->readBackRequested);
    EXPECT_NE(target->revision, revision);
    auto texel = [&](int x, int y) {
        const std::uint8_t* p = &target->pixels[(static_cast<std::size_t>(y) * 64 + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(texel(2, 2).r, 255);
    EXPECT_EQ(texel(2, 2).g, 0);
    EXPECT_GT(texel(32, 32).g, 30);
    EXPECT_EQ(texel(32, 32).r, 0);
    // The window shows the same picture: the GPU copy was not overwritten by an upload.
    const Picture screen = window->Capture();
    EXPECT_GT(screen.At(windowWidth / 2, windowHeight / 2).g, 30);
    EXPECT_EQ(screen.At(windowWidth / 2, windowHeight / 2).r, 0);
    EXPECT_EQ(screen.At(4, 4).r, 255);
}

TEST_F(WindowFixture, AMaterialsBlendModeDecidesWhatItsTexturesAlphaDoesAndTexturesRepeat) {
    OpenWindow(1);
    Element& holder = GetEngine().ActiveScene().CreateRoot("Target");
    const auto target = OffscreenCamera(holder, 16, {0, 0, 0, 1});
    // Two texels: red with no alpha at u = 0.25, opaque blue at u = 0.75.
    auto texture = std::make_shared<Texture>(2, 1);
    texture->pixels = {255, 0, 0, 0, 0, 0, 255, 255};
    Element& square = holder.CreateChild("Square");
    square.localPosition = {0, 0, 5};
    auto& filter = square.AddComponent<MeshFilter>();
    auto& renderer = square.AddComponent<MeshRenderer>();
    renderer.SetSlots(1);
    Material& material = *renderer.GetMaterial();
    material.SetTexture("_MainTex", texture);

    enum class Seen { Red, Blue, Background };
    struct Case {
        float mode;  // the standard shader's "_Mode": 0 opaque, 1 cut-out, 3 transparent
        float u;     // every corner's
        Seen expected;
    };
    const Case cases[] = {
        {0, 0.25f, Seen::Red},  // opaque: the texture's alpha is not the material's
        {1, 0.25f, Seen::Background},  // cut out
        {3, 0.25f, Seen::Background},  // blended away
        {3, 0.75f, Seen::Blue},
        {0, -0.25f, Seen::Blue},  // repeated, not clamped to the red edge
        {0, 1.75f, Seen::Blue},
    };
    for (const Case& c : cases) {
        material.SetFloat("_Mode", c.mode);
        filter.mesh = FlatSquare(4, Vec2{c.u, 0.5f});  // covering the view, of one texture coordinate
        ASSERT_TRUE(filter.mesh);
        target->readBackRequested = true;
        GetEngine().RunFrame();
        ASSERT_FALSE(target->readBackRequested);
        const std::uint8_t* p = &target->pixels[(8 * 16 + 8) * 4];
        const bool red = p[0] > 30 && p[1] == 0 && p[2] == 0, blue = p[2] > 30 && p[0] == 0 && p[1] == 0;
        const bool background = p[0] == 0 && p[1] == 0 && p[2] == 0;
        EXPECT_TRUE(c.expected == Seen::Red ? red : c.expected == Seen::Blue ? blue : background)
            << "mode " << c.mode << ", u " << c.u << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }

    // The window draws again when the material changes what it shows.
    ExpectEachChangeDrawn({
        {"texture offset", [&] { material.SetTextureOffset("_MainTex", {0.5f, 0}); }},
        {"texture scale", [&] { material.SetTextureScale("_MainTex", {2, 1}); }},
        {"normal map", [&] { material.SetTexture("_BumpMap", texture); }},
    });
}

// A colouring material shows the camera picture where this camera sees the page point its texture
// coordinates name, wherever on the screen the model itself stands.
TEST_F(WindowFixture, AColouringMaterialShowsThePictureWhereThePagePointOfItsCoordinatesIs) {
    OpenWindow(1);
    Element& holder = GetEngine().ActiveScene().CreateRoot("Target");
    const auto target = OffscreenCamera(holder, 32, {0, 0, 0, 1});
    // The camera picture, bottom row first: red, green; blue, white.
    auto picture = std::make_shared<RenderTexture>(2, 2);
    picture->pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // The page fills the camera's 60 degree view at depth 5, seen from behind (its left edge on
    // the view's right): (0.25, 0.25) on the page is the centre of the picture's green texel,
    // where the model's own coordinates would show red.
    const float half = 5 * std::tan(30 * Deg2Rad);
    Element& model = holder.CreateChild("Model");
    model.localPosition = {1.5f, 1.5f, 5};  // up right, over the white quarter
    auto& filter = model.AddComponent<MeshFilter>();
    auto& renderer = model.AddComponent<MeshRenderer>();
    renderer.SetSlots(1);
    Material& material = *renderer.GetMaterial();
    material.SetShader(*Shader::Find("Kelvo/Coloring"));
    material.SetTexture("_MainTex", picture);
    material.SetVector("_Uvpoint1", {half, half, 5, 1});
    material.SetVector("_Uvpoint2", {half, -half, 5, 1});
    material.SetVector("_Uvpoint3", {-half, half, 5, 1});
    material.SetVector("_Uvpoint4", {-half, -half, 5, 1});
    struct Case {
        Vec2 uv;
        Rgba seen;
    };
    const Case cases[] = {
        {{0.25f, 0.25f}, {0, 255, 0, 255}},
        {{0.75f, 0.25f}, {255, 0, 0, 255}},
        {{0.25f, 0.75f}, {255, 255, 255, 255}},
        {{0.75f, 0.75f}, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        filter.mesh = FlatSquare(0.25f, c.uv);
        ASSERT_TRUE(filter.mesh);
        target->readBackRequested = true;
        GetEngine().RunFrame();
        ASSERT_FALSE(target->readBackRequested);
        const std::uint8_t* p = &target->pixels[(24 * 32 + 24) * 4];
        const int seen[3] = {c.seen.r, c.seen.g, c.seen.b};
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(p[channel], seen[channel], 12) << c.uv.x << ", " << c.uv.y << " channel " << channel;
        const std::uint8_t* outside = &target->pixels[(8 * 32 + 8) * 4];
        EXPECT_EQ(outside[0] + outside[1] + outside[2], 0) << "only the model is drawn";
    }
}

// A white plane filling an orthographic view 4 units across, lit by one light at a time: what
// each light adds to the ambient light at points of the plane, by its kind, place, direction,
// range, cone, colour and intensity; and a change to any of these draws the window again.
TEST_F(WindowFixture, EachLightAddsToThePlaneAsItsKindPlaceAndDirectionSay) {
    OpenWindow(1);
    // The scene's own lights are put out: the plane sees only the light of each case.
    for (Scene* s : {&GetEngine().ActiveScene(), &GetEngine().PersistentScene()})
        s->ForEachElement([](Element& e) {
            if (auto* light = e.GetComponent<Light>()) light->SetEnabled(false);
        });
    Element& holder = GetEngine().ActiveScene().CreateRoot("Lit");
    constexpr int side = 64;
    const auto target = OffscreenCamera(holder, side, {0, 0, 0, 1});
    Camera& camera = *holder.Children().front()->GetComponent<Camera>();
    camera.orthographic = true;
    camera.orthographicSize = 2;
    Element& plane = holder.CreateChild("Plane");
    plane.localPosition = {0, 0, 5};
    plane.AddComponent<MeshFilter>().mesh = FlatSquare(4);
    auto& renderer = plane.AddComponent<MeshRenderer>();
    renderer.SetSlots(1);
    renderer.GetMaterial()->SetMainColor(Color::White());
    // The plane's colour at its point (x, y), channels 0..1.
    auto colourAt = [&](Vec2 at) {
        target->readBackRequested = true;
        GetEngine().RunFrame();
        EXPECT_FALSE(target->readBackRequested);
        const int x = std::clamp(static_cast<int>((at.x + 2) / 4 * side), 0, side - 1);
        const int y = std::clamp(static_cast<int>((at.y + 2) / 4 * side), 0, side - 1);
        const std::uint8_t* p = &target->pixels[(static_cast<std::size_t>(y) * side + x) * 4];
        return Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
    };
    const Color ambient = colourAt({0, 0});
    ASSERT_GT(ambient.r, 0.1f) << "the plane is drawn";
    ASSERT_LT(ambient.r, 0.4f) << "no light but the ambient one";

    Element& parent = holder.CreateChild("Lamp holder");
    Element& lamp = parent.CreateChild("Lamp");
    Light& light = lamp.AddComponent<Light>();
    // What a light adds at a point of the plane, per channel, within `tolerance`.
    struct Probe {
        Vec2 at;
        Color added;
        float tolerance;
    };
    struct Case {
        const char* name;
        LightType type;
        Vec3 position, aim;
        Color color = Color::White();
        float intensity = 1, range = 10, spotAngle = 60;
        bool enabled = true, active = true;
        std::vector<Probe> probes;
    };
    const Color none{0, 0, 0, 1};
    const float cos60 = 0.5f, sin60 = std::sqrt(3.0f) / 2;
    const std::vector<Case> cases{
        {"a directional light straight on", LightType::Directional, {0, 0, 0}, {0, 0, 1}, Color::White(), 0.5f,
         10, 60, true, true, {{{0, 0}, {0.5f, 0.5f, 0.5f, 1}, 0.03f}, {{-1.5f, 1.5f}, {0.5f, 0.5f, 0.5f, 1}, 0.03f}}},
        {"a directional light at 60 degrees lights by the cosine", LightType::Directional, {0, 0, 0},
         {sin60, 0, cos60}, Color::White(), 0.5f, 10, 60, true, true,
         {{{0, 0}, {0.25f, 0.25f, 0.25f, 1}, 0.03f}, {{1.5f, -1.5f}, {0.25f, 0.25f, 0.25f, 1}, 0.03f}}},
        // Half a unit before the plane near its bottom left corner, reaching 2 units.
        {"a point light fades with distance and ends at its range", LightType::Point, {-1.5f, -1.5f, 4.5f}, {0, 0, 1},
         Color::White(), 1, 2, 60, true, true,
         {{{-1.5f, -1.5f}, {0.56f, 0.56f, 0.56f, 1}, 0.25f},
          {{-0.5f, -1.5f}, {0.09f, 0.09f, 0.09f, 1}, 0.08f},
          {{0.6f, -1.5f}, none, 0.02f},
          {{1.5f, 1.5f}, none, 0.02f}}},
        // Two units before the plane, a cone of 60 degrees: 1.15 units round the centre.
        {"a spot light aimed at the centre lights its cone", LightType::Spot, {0, 0, 3}, {0, 0, 1}, Color::White(), 1,
         10, 60, true, true,
         {{{0, 0}, {0.64f, 0.64f, 0.64f, 1}, 0.2f},
          {{0.6f, 0}, {0.6f, 0.6f, 0.6f, 1}, 0.2f},
          {{1.6f, 0}, none, 0.02f},
          {{0, -1.6f}, none, 0.02f}}},
        {"a spot light from the side lights where it points, not below it", LightType::Spot, {-2, 0, 3}, {1, 0, 1},
         Color::White(), 1, 10, 60, true, true,
         {{{0, 0}, {0.36f, 0.36f, 0.36f, 1}, 0.15f}, {{-1.9f, 0}, none, 0.02f}}},
        {"colour times intensity tints the light", LightType::Directional, {0, 0, 0}, {0, 0, 1}, {1, 0.5f, 0, 1}, 0.6f,
         10, 60, true, true, {{{0, 0}, {0.6f, 0.3f, 0, 1}, 0.03f}}},
        {"a disabled light gives none", LightType::Directional, {0, 0, 0}, {0, 0, 1}, Color::White(), 1, 10, 60,
         false, true, {{{0, 0}, none, 0.01f}}},
        {"a light under an inactive element gives none", LightType::Point, {0, 0, 4}, {0, 0, 1}, Color::White(), 1,
         10, 60, true, false, {{{0, 0}, none, 0.01f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        light.type = c.type;
        light.color = c.color;
        light.intensity = c.intensity;
        light.range = c.range;
        light.spotAngle = c.spotAngle;
        light.SetEnabled(c.enabled);
        parent.SetActive(c.active);
        lamp.localPosition = c.position;
        lamp.localRotation = Quat::LookRotation(c.aim);
        for (const Probe& probe : c.probes) {
            const Color seen = colourAt(probe.at);
            const float added[3] = {seen.r - ambient.r, seen.g - ambient.g, seen.b - ambient.b};
            const float expected[3] = {probe.added.r, probe.added.g, probe.added.b};
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(added[channel], expected[channel], probe.tolerance)
                    << "at " << probe.at.x << ", " << probe.at.y << " channel " << channel;
        }
    }

    // The window draws again when a light changes in any way that changes the picture.
    parent.SetActive(true);
    light.SetEnabled(true);
    ExpectEachChangeDrawn({
        {"kind", [&] { light.type = light.type == LightType::Spot ? LightType::Point : LightType::Spot; }},
        {"range", [&] { light.range += 1; }},
        {"spot angle", [&] { light.spotAngle += 5; }},
        {"intensity", [&] { light.intensity += 0.1f; }},
        {"direction", [&] { lamp.localRotation = Quat::Euler(0, 10, 0) * lamp.localRotation; }},
    });
}

TEST_F(WindowFixture, ATextureWithoutUsablePixelsDrawsMagentaWithOneLogLine) {
    OpenWindow(1);
    Element& e = GetEngine().ActiveScene().CreateRoot("Broken").CreateChild("Picture");
    e.rect.anchorMin = {0, 0};
    e.rect.anchorMax = {1, 1};
    e.rect.sizeDelta = {0, 0};
    auto broken = std::make_shared<Texture>(4, 4);
    broken->name = "half a picture";
    broken->pixels.resize(10);
    e.AddComponent<RawImage>().texture = broken;
    GetEngine().RunFrames(3);
    const Picture shown = window->Capture();
    const Rgba p = shown.At(windowWidth / 2, windowHeight / 2);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.b, 255);
    EXPECT_EQ(CountLog("window: texture \"half a picture\" has no usable pixels; drawn magenta", LogLevel::Error), 1u);
}

// A list of twelve rows in a viewport of eight: the rows out of view are neither drawn nor
// clickable, the wheel brings later ones up, and a row cut by the viewport's edge takes clicks on
// its visible part only.
TEST_F(WindowFixture, AScrollViewClipsItsRowsAndTheWheelScrollsThem) {
    OpenWindow(1);
    constexpr Color background{0, 0, 1, 1};
    Element& page = GetEngine().ActiveScene().CreateRoot("Scrolling");
    page.AddComponent<Image>().color = background;
    Element& list = page.CreateChild("List");
    list.rect.anchorMin = {0, 1};
    list.rect.anchorMax = {1, 1};
    list.rect.pivot = {0.5f, 1};
    list.rect.anchoredPosition = {0, -220};  // from 900 to 1700 on the 1920 high screen
    list.rect.sizeDelta = {0, 800};
    list.AddComponent<VerticalLayout>();
    auto& view = list.AddComponent<ScrollRect>();
    list.AddComponent<RectMask>();
    std::vector<int> clicks(12, 0);
    for (int i = 0; i < 12; ++i) {
        Element& row = list.CreateChild("Row" + std::to_string(i));
        row.rect.anchorMin.x = 0;
        row.rect.anchorMax.x = 1;
        row.rect.sizeDelta = {0, 100};
        // Each row's green tells it apart.
        row.AddComponent<Image>().color = {1, static_cast<float>(i * 20) / 255.0f, 0, 1};
        row.AddComponent<Button>().onClick.AddListener([&clicks, i] { ++clicks[static_cast<std::size_t>(i)]; });
    }
    Deliver();
    const Screen& screen = GetEngine().GetScreen();
    // What the window shows at a height of the screen: the green of the row there, or -1 for the page.
    const auto rowShownAt = [&](float y) {
        const Picture shown = window->Capture();
        const Rgba p = shown.At(window->PixelWidth() / 2,
                                static_cast<int>(y / static_cast<float>(screen.height) * static_cast<float>(window->PixelHeight())));
        if (p.b > 200 && p.r < 50) return -1;
        EXPECT_GT(p.r, 200) << "neither a row nor the page at " << y;
        return static_cast<int>(std::lround(p.g / 20.0));
    };
    const auto pointAt = [&](float y) {
        return SDL_Point{windowWidth / 2, static_cast<int>((1 - y / static_cast<float>(screen.height)) * windowHeight)};
    };
    EXPECT_EQ(rowShownAt(1650), 0);
    EXPECT_EQ(rowShownAt(950), 7);
    EXPECT_EQ(rowShownAt(850), -1);   // row 8 lies there, below the viewport
    EXPECT_EQ(rowShownAt(1800), -1);  // above it

    // One notch towards the user scrolls on down the list.
    PushMotion(pointAt(1200), pointAt(1150));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;
    SDL_PushEvent(&wheel);
    Deliver();
    ASSERT_FLOAT_EQ(view.Position(), view.scrollSensitivity);
    // Rows 8 and 9 moved up by 120: row 8 to 920..1020, row 9 to 820..920, cut at 900.
    EXPECT_EQ(rowShownAt(970), 8);
    EXPECT_EQ(rowShownAt(910), 9);
    EXPECT_EQ(rowShownAt(860), -1);
    EXPECT_EQ(rowShownAt(1750), -1);  // row 0, scrolled out above

    Click(pointAt(860));
    Click(pointAt(1770));
    EXPECT_EQ(clicks[9], 0);
    EXPECT_EQ(clicks[0], 0);
    Click(pointAt(912));
    EXPECT_EQ(clicks[9], 1);
}

// A driver that offers only an older OpenGL (Mesa told to claim 3.0) gets no window: the program
// exits 2 naming the version it found and the way out. Mesa reads the claim once per process, so
// the program runs as a process of its own on this test's display.
TEST(WindowOpening, AnOpenGlOlderThan33IsRefusedNamingTheVersionFound) {
    const fs::path data = fs::temp_directory_path() / ("kelvo-old-gl-" + std::to_string(::getpid()));
    const std::string command = "MESA_GL_VERSION_OVERRIDE=3.0 LIBGL_ALWAYS_SOFTWARE=1 " + std::string(KELVO_BINARY) +
                                " --quiet --data " + data.string() + " --script /dev/null 2>&1";
    FILE* program = popen(command.c_str(), "r");
    ASSERT_TRUE(program);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, program)) output += buffer;
    const int status = pclose(program);
    fs::remove_all(data);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(output.find("kelvo: OpenGL 3.3 is needed, found 3.0"), std::string::npos) << output;
    EXPECT_NE(output.find("--headless"), std::string::npos) << output;
}

// The viewing scene with the scripted kit: a still camera picture and one found marker whose
// video plays on it.
class ViewingWindow : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ArKit::Install(kit);
    }
    void TearDown() override {
        WindowFixture::TearDown();
        ArKit::Install(nullptr);
    }

    // The viewing screen with a marker found at `pose` ("x y z pitch yaw roll"), its video
    // downloaded and held at its first frame; the marker's player, or null.
    Element* ShowMarker(const std::string& pose) {
        // One frame a second: the first frame stays long enough to be caught and held.
        const fs::path clipFile = fs::temp_directory_path() / ("kelvo-window-clip-" + std::to_string(::getpid()) + ".mp4");
        if (auto failure = WriteTestClip(clipFile, {.width = 320, .height = 180, .frameRate = 1, .seconds = 3, .sampleRate = 0})) {
            ADD_FAILURE() << *failure;
            return nullptr;
        }
        media = std::make_unique<VideoServer>(Files::ReadText(clipFile).value_or(""));
        fs::remove(clipFile);
        camera = photographs::Load("fruits.jpg");
        if (camera.Empty()) return nullptr;

        OpenWindow(1);
        AddScriptedKitCommands(Driver(), *kit);
        // Past the two intro slides to the camera view, with the finger as a person pages.
        const Screen& screen = GetEngine().GetScreen();
        const std::string swipe = "swipe " + std::to_string(screen.width * 4 / 5) + " " + std::to_string(screen.height / 2) +
                                  " " + std::to_string(screen.width / 10) + " " + std::to_string(screen.height / 2);
        if (!Line(swipe) || !Line(swipe) || !Line("expect Canvas/Intro/Slide2 active false")) return nullptr;
        kit->Frames()->OnFrame(CameraFrame::FromPicture(camera, 0, 1));
        const std::string meta = R"({"user_id":"3","url":")" + media->Url("marker.mp4") + R"(","scaleX":1,"scaleY":0.5625})";
        if (!Line("ar-recognize m1 marker " + EncodeBase64(meta)) || !Line("ar-track m1 " + pose)) return nullptr;

        Element* player = nullptr;
        VideoPlayer* video = nullptr;
        const bool playing = RunUntil([&] {
            Element* target = Find("m1");
            auto* controller = target ? target->GetComponent<viewing::ImageTargetController>() : nullptr;
            player = target && target->ChildCount() > 0 ? target->Child(0) : nullptr;
            Element* picture = player ? player->Find("Canvas/Video") : nullptr;
            video = picture ? picture->GetComponent<VideoPlayer>() : nullptr;
            // Downloaded, switched to the cached file, and showing it.
            return video && controller && !controller->bUrl && !player->Find("Canvas/Download")->ActiveSelf() &&
                   video->IsPlaying() && video->targetTexture->revision > 0;
        });
        if (!playing) {
            ADD_FAILURE() << "the marker's video never played";
            return nullptr;
        }
        video->Pause();
        video->SetTime(0);
        const RenderTexturePtr texture = video->targetTexture;
        if (!RunUntil([&] {
                return video->ShownFrameTime() == 0 && ReadTestClipIndex(texture->pixels, texture->width, texture->height) == 0;
            })) {
            ADD_FAILURE() << "the first frame never came back";
            return nullptr;
        }
        GetEngine().RunFrames(2);
        return player;
    }

    // Where a world point lands on the window, -1..1 across and up: the camera's 60 degrees over
    // the picture's height, and the picture filling the window.
    Vec2 OnWindow(Vec3 world) {
        const float aspect = static_cast<float>(windowWidth) / windowHeight;
        const float pictureAspect = static_cast<float>(camera.Width()) / static_cast<float>(camera.Height());
        const float focal = std::max(1.0f, aspect / pictureAspect) / std::tan(std::numbers::pi_v<float> / 6);
        const Vec3 eye = Find("ARCamera")->LocalToWorld().Inverse().MultiplyPoint(world);
        return {focal / aspect * eye.x / eye.z, focal * eye.y / eye.z};
    }
    // The world point at `at` (0..1 across and up) of a part of the player's interface.
    static Vec3 OnPlayer(const Element& player, const Element& part, Vec2 at) {
        const ScreenRectangle frame = player.ScreenRect(), r = part.ScreenRect();
        return player.LocalToWorld().MultiplyPoint({(r.x + at.x * r.width - frame.x) / frame.width - 0.5f,
                                                    (r.y + at.y * r.height - frame.y) / frame.height - 0.5f, 0});
    }
    static Rgba PixelAt(const Picture& picture, Vec2 at) {
        return picture.At(static_cast<int>((at.x + 1) / 2 * static_cast<float>(picture.Width())),
                          static_cast<int>((at.y + 1) / 2 * static_cast<float>(picture.Height())));
    }
    static int Distance(Rgba a, Rgba b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

    std::shared_ptr<ScriptedKit> kit = std::make_shared<ScriptedKit>();
    std::unique_ptr<VideoServer> media;
    Picture camera;
};

TEST_F(ViewingWindow, AFoundMarkersVideoPlaysOnTheMarkerOverTheCameraPicture) {
    Element* player = ShowMarker("0.1 -0.1 2 20 -15 0");
    ASSERT_TRUE(player);
    ExpectScreen("docs/screenshots/viewing-marker.png");

    // Where the marker's points and the picture's land on the window, worked out from the pose.
    const Picture shown = window->Capture();
    const float width = static_cast<float>(shown.Width()), height = static_cast<float>(shown.Height());
    const float aspect = width / height;
    const float pictureAspect = static_cast<float>(camera.Width()) / static_cast<float>(camera.Height());
    const Mat4 pose = PoseFrom({0.1f, -0.1f, 2}, {20, -15, 0});
    // A point of the marker's video (u, v in 0..1) on the window, -1..1 across and up.
    auto onWindow = [&](float u, float v) { return OnWindow(pose.MultiplyPoint({u - 0.5f, (v - 0.5f) * 0.5625f, 0})); };
    struct Point {
        float u, v;  // on the marker's video; outside 0..1 beside it
        std::optional<Rgba> video;  // the clip's colour there; none: the camera picture shows
    };
    const Point points[] = {
        {0.25f, 0.85f, testclip::topLeft},    {0.75f, 0.85f, testclip::topRight},
        {0.25f, 0.15f, testclip::bottomLeft}, {0.75f, 0.15f, testclip::bottomRight},
        {-0.12f, 0.5f, std::nullopt},         {1.12f, 0.5f, std::nullopt},
        {0.5f, -0.2f, std::nullopt},          {0.5f, 1.2f, std::nullopt},
    };
    for (const Point& p : points) {
        const Vec2 at = onWindow(p.u, p.v);
        const Rgba seen = PixelAt(shown, at);
        Rgba expected;
        if (p.video) {
            expected = *p.video;
        } else {
            const float shownX = std::min(1.0f, aspect / pictureAspect), shownY = std::min(1.0f, pictureAspect / aspect);
            expected = camera.At(static_cast<int>((at.x * shownX + 1) / 2 * static_cast<float>(camera.Width())),
                                 static_cast<int>((at.y * shownY + 1) / 2 * static_cast<float>(camera.Height())));
        }
        EXPECT_LE(Distance(seen, expected), 48)
            << "at " << p.u << ", " << p.v << ": shown " << int(seen.r) << " " << int(seen.g) << " " << int(seen.b)
            << ", expected " << int(expected.r) << " " << int(expected.g) << " " << int(expected.b);
    }

    // A click lands where the player shows: near the video's lower edge (below where its layout
    // rectangle lies on the screen) it opens the player's controls; beside it the interface under
    // it takes the click.
    const Vec2 onVideo = onWindow(0.25f, 0.1f);
    Click({static_cast<int>((onVideo.x + 1) / 2 * windowWidth), static_cast<int>((1 - onVideo.y) / 2 * windowHeight)});
    EXPECT_TRUE(RunUntil([&] { return player->Find("Canvas/ClickPanel")->ActiveSelf(); }, 3000)) << "the video took no click";
    const Animator* menu = Get<Animator>("Canvas/LeftMenu");
    ASSERT_TRUE(menu);
    const bool menuHidden = menu->GetBool("isHidden");
    Click(PointOf("Canvas/TopBar/MenuButton"));
    EXPECT_NE(menu->GetBool("isHidden"), menuHidden) << "the player took the menu button's click";

    // A lost marker leaves the picture alone.
    ASSERT_TRUE(Line("ar-lose m1"));
    GetEngine().RunFrames(3);
    const Rgba after = PixelAt(window->Capture(), onWindow(0.25f, 0.85f));
    EXPECT_GT(std::abs(after.b - testclip::topLeft.b) + std::abs(after.r - testclip::topLeft.r), 48) << "the video stays";
}


// Seen at a steep angle, the player's control panels lie over its video in one plane: where a
// panel is, the panel shows over the video; beside the panels the video shows, with nothing of
// the panels coming through or blocks of the video breaking through them.
TEST_F(ViewingWindow, AtASteepAngleThePanelsAndTheVideoInOnePlaneShowInTheirOrder) {
    Element* player = ShowMarker("0 0.05 1.6 62 35 10");
    ASSERT_TRUE(player);
    for (const char* panel : {"Canvas/BarPanel", "Canvas/ClickPanel", "Canvas/FullScreenPanel"}) player->Find(panel)->SetActive(true);
    GetEngine().RunFrames(2);
    const Picture shown = window->Capture();
    const Element& video = *player->Find("Canvas/Video");
    const Element& bar = *player->Find("Canvas/BarPanel");
    // The bar is half-transparent black: the video's colour at half strength.
    auto halved = [](Rgba c) { return Rgba{static_cast<std::uint8_t>(c.r / 2), static_cast<std::uint8_t>(c.g / 2),
                                           static_cast<std::uint8_t>(c.b / 2), 255}; };
    struct Point {
        const Element* part;
        Vec2 at;
        Rgba expected;
    };
    std::vector<Point> points;
    // A grid over the video's upper left and right, away from the panels there.
    for (float u : {0.05f, 0.13f, 0.21f, 0.29f, 0.37f}) {
        for (float v : {0.82f, 0.88f, 0.94f}) {
            points.push_back({&video, {u, v}, testclip::topLeft});
            points.push_back({&video, {u + 0.48f, v}, testclip::topRight});
        }
    }
    // The bar's strip under its seek slider, over the video's lower half.
    for (float u : {0.2f, 0.26f, 0.32f, 0.38f, 0.44f}) {
        for (float v : {0.05f, 0.12f}) {
            points.push_back({&bar, {u, v}, halved(testclip::bottomLeft)});
            points.push_back({&bar, {1 - u, v}, halved(testclip::bottomRight)});
        }
    }
    int wrong = 0;
    std::string seen;
    for (const Point& p : points) {
        const Rgba got = PixelAt(shown, OnWindow(OnPlayer(*player, *p.part, p.at)));
        if (Distance(got, p.expected) > 40) {
            ++wrong;
            seen += " (" + std::to_string(p.at.x) + ", " + std::to_string(p.at.y) + " of " + p.part->name + ": " +
                    std::to_string(got.r) + " " + std::to_string(got.g) + " " + std::to_string(got.b) + ")";
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << points.size() << " points:" << seen;
}

// The time labels are texts of the player's interface: drawn on the marker where the label lies
// while it is shown, gone when it is hidden.
TEST_F(ViewingWindow, ThePlayersTimeLabelIsDrawnOnTheMarkerWhileShown) {
    Element* player = ShowMarker("0.1 -0.1 2 20 -15 0");
    ASSERT_TRUE(player);
    Element& label = *player->Find("Canvas/BarPanel/Elapsed");
    ASSERT_EQ(label.GetComponent<Text>()->text, "00:00");
    player->Find("Canvas/BarPanel")->SetActive(true);
    // The label's area on the window: the bounds of its projected corners.
    int x0 = windowWidth, y0 = windowHeight, x1 = 0, y1 = 0;
    for (Vec2 corner : {Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}, Vec2{1, 1}}) {
        const Vec2 at = OnWindow(OnPlayer(*player, label, corner));
        const int x = static_cast<int>((at.x + 1) / 2 * windowWidth), y = static_cast<int>((at.y + 1) / 2 * windowHeight);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 < windowWidth && y1 < windowHeight && x1 - x0 > 10 && y1 - y0 > 5);
    // The text is white; under it the bar darkens the video's red.
    auto whitePixels = [&] {
        GetEngine().RunFrames(2);
        const Picture shown = window->Capture();
        int count = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (const Rgba p = shown.At(x, y); p.r > 190 && p.g > 190 && p.b > 190) ++count;
        return count;
    };
    const int area = (x1 - x0 + 1) * (y1 - y0 + 1);
    const int shownCount = whitePixels();
    EXPECT_GT(shownCount, area / 100) << "no text where the label is, among " << area << " pixels";
    label.SetActive(false);
    EXPECT_EQ(whitePixels(), 0) << "the hidden label is drawn";
}

// The window draws a frame again only when something on it changed: a text of the player or a
// new picture of its video is a change; frames where nothing changed are not drawn.
TEST_F(ViewingWindow, ThePlayerOnTheMarkerIsDrawnAgainOnlyWhenWhatItShowsChanges) {
    Element* player = ShowMarker("0.1 -0.1 2 20 -15 0");
    ASSERT_TRUE(player);
    Element& link = *player->Find("Canvas2/Button");
    link.SetActive(true);
    Text& caption = *link.Child(0)->GetComponent<Text>();
    caption.text = "Shop";
    // The scene's own animations come to rest first: ten frames in a row not drawn.
    auto settled = [&] {
        int quiet = 0;
        return RunUntil([&] { return (quiet = window->LastFrame().drawn ? 0 : quiet + 1) >= 10; }, 500);
    };
    ASSERT_TRUE(settled()) << "frames are drawn while nothing changes";
    GetEngine().RunFrame();
    EXPECT_FALSE(window->LastFrame().drawn);

    caption.text = "Shop now";
    GetEngine().RunFrame();
    EXPECT_TRUE(window->LastFrame().drawn) << "a new caption was not drawn";
    ASSERT_TRUE(settled());

    VideoPlayer& video = *player->Find("Canvas/Video")->GetComponent<VideoPlayer>();
    const std::uint64_t revision = video.targetTexture->revision;
    video.SetTime(2);
    bool drawn = false;
    ASSERT_TRUE(RunUntil([&] {
        drawn = drawn || window->LastFrame().drawn;
        return video.targetTexture->revision != revision;
    }, 2000)) << "the video showed no new picture";
    GetEngine().RunFrame();
    EXPECT_TRUE(drawn || window->LastFrame().drawn) << "the video's new picture was not drawn";
}

}  // namespace
}  // namespace kelvo::test
