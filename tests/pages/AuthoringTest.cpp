// The new-marker page end to end: photographs and videos from the scripted gallery and camera (and
// from a desktop chooser that answers later), the overlay placed and sized, and each answer of the
// two uploads against the reference service (or the proxy's answers) on a loopback port.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>

#include "account/AccountFiles.h"
#include "authoring/DragAndDrop.h"
#include "authoring/Main.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/TestClip.h"
#include "platform/media/VideoPlayer.h"
#include "platform/os/Files.h"
#include "platform/os/GalleryPicker.h"
#include "platform/os/Links.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "shell/LayoutHelpers.h"
#include "shell/SceneInScene.h"
#include "tests/pages/PagesFixture.h"

namespace kelvo::test {
namespace {

// Drives the new-marker page with script lines (`answer`, `tap`, `swipe`, `type`) and checks what
// follows in the elements, the controller's fields, the files on disk and the requests the proxy
// recorded. The fixture makes its own photographs and clips in a temporary home. A test usually
// takes the proxy first, then starts the client on the page, queues a scripted answer and taps the
// buttons that consume it. Work that ends later, such as opening a video or an upload, is awaited
// with `RunUntil` on a visible sign. Scene state such as `SceneInScene::uid` and `pageName` is
// static, so it outlives a scene and links one page to the next.
constexpr const char* page = "Canvas/Pages/NewMarker";
// The UTF-8 byte order mark, EF BB BF. The page's reading of an upload answer depends on it: "ok"
// behind the mark is a success, while a bare "ok" leaves the upload panel on its first text.
const std::string bom = "\xEF\xBB\xBF";

// Makes a full element path from one relative to the page: "Move/Right" becomes
// "Canvas/Pages/NewMarker/Move/Right".
std::string At(const std::string& path) { return std::string(page) + "/" + path; }

// Gives each test an empty directory that also serves as HOME, so albums written by one test are
// not found by the next. The directory name holds the process id, which keeps test processes
// running side by side apart.
class AuthoringTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        // The gallery's albums go to a home of the test's own.
        media = std::filesystem::temp_directory_path() / ("kelvo-authoring-" + std::to_string(::getpid()));
        // The name is the same for each test of a process, and a killed run may have left a
        // directory under a reused id, so it is emptied before use.
        std::filesystem::remove_all(media);
        std::filesystem::create_directories(media / "home");
        // Copied into a string at once, because the pointer from `getenv` may no longer hold the
        // old value after `setenv` below.
        if (const char* home = std::getenv("HOME")) savedHome = home;
        setenv("HOME", (media / "home").c_str(), 1);
        // By the XDG convention this variable takes precedence over HOME/.config, so a value
        // inherited from the real session would lead away from the test's home.
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        // The chooser is set through a static call and would otherwise stay in place for the next
        // test.
        GalleryPicker::SetChooser(nullptr);
        PagesFixture::TearDown();
        if (savedHome) setenv("HOME", savedHome->c_str(), 1);
        std::filesystem::remove_all(media);
        // A uid left here would satisfy the next test that waits for a non-empty one before its
        // own answer came.
        SceneInScene::uid.clear();
    }

    // Signs in and sets the page name before the client starts, since the scene reads both on its
    // way up. Whatever must hold from the first request, such as the proxy or an account's
    // balance, is set by the tests before this call.
    void OpenPage() {
        WriteSignedIn(demoLogin);
        SceneInScene::pageName = "addtarget";
        StartClient(2);
        SettleScene();
    }
    Main& Controller() { return *Get<Main>(page); }

    // A photograph w x h, red in its bottom-left quarter, white elsewhere.
    std::filesystem::path Photo(const std::string& name, int w, int h) {
        Picture picture(w, h, {255, 255, 255, 255});
        // Row 0 is the bottom of the picture. For 400 x 300 the red part is x 0 to 199 and y 0 to
        // 149, which lets a test tell which way a picture was turned.
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x) picture.At(x, y) = {255, 0, 0, 255};
        const auto path = media / name;
        // JPEG is lossy, so tests compare colours of a decoded photograph with limits and not for
        // equality.
        EXPECT_TRUE(Files::WriteAtomic(path, EncodeJpeg(picture, 90)));
        return path;
    }
    std::filesystem::path Clip(const std::string& name, int w, int h, int rotation = 0) {
        const auto path = media / name;
        // `WriteTestClip` gives something that tests true only on failure, hence the
        // `EXPECT_FALSE`. The rotation is written into the file as a property of the clip; width
        // and height stay those given here.
        EXPECT_FALSE(WriteTestClip(path, {.width = w, .height = h, .seconds = 1, .rotation = rotation, .sampleRate = 0}));
        return path;
    }

    // Queues the gallery's answer before the taps that ask for it. There is no wait for the
    // preview, so an unreadable file can be passed too. As in the other helpers here, a failed
    // ASSERT leaves only the helper and the test goes on.
    void PickPhoto(const std::filesystem::path& path) {
        ASSERT_TRUE(Line("answer gallery " + path.string()));
        ASSERT_TRUE(Line("tap " + At("Photo")));
        ASSERT_TRUE(Line("tap " + At("PhotoChoice/Gallery")));
    }
    // The texture is the sign of an opened video; a missing component counts as not shown.
    bool VideoShown() {
        auto* raw = Get<RawImage>(At("Preview/video"));
        return raw && raw->texture;
    }
    // `source` names the button and also selects the scripted device: "Gallery" queues a gallery
    // answer, any other value a camera one. The final wait cannot tell a new video from one
    // already shown, so call it while no video is shown.
    void PickVideo(const std::filesystem::path& path, const char* source = "Gallery") {
        ASSERT_TRUE(Line(std::string("answer ") + (std::string(source) == "Gallery" ? "gallery " : "camera ") + path.string()));
        ASSERT_TRUE(Line("tap " + At("Video")));
        ASSERT_TRUE(Line("tap " + At(std::string("VideoChoice/") + source)));
        ASSERT_TRUE(RunUntil([&] { return VideoShown(); }));
    }
    // Supplies both inputs the page asks for; with either one missing, the save buttons only blink
    // and send nothing.
    void PrepareMarker() {
        PickPhoto(Photo("photo.jpg", 400, 300));
        PickVideo(Clip("clip.mp4", 320, 180));
    }
    std::optional<Picture> PictureFile(const std::string& path) {
        const auto bytes = Files::ReadBytes(path);
        return bytes ? DecodeImage(*bytes) : std::nullopt;
    }

    // Rows waiting to be destroyed are still children of the list, so they are left out; otherwise
    // a list being rebuilt would count old and new rows together. A missing list counts as 0.
    std::size_t MarkerRows() {
        std::size_t rows = 0;
        if (Element* list = Find("Canvas/Pages/MyMarkers/List"))
            for (const auto& row : list->Children()) rows += row->IsDestroyPending() ? 0 : 1;
        return rows;
    }

    std::filesystem::path media;
    std::optional<std::string> savedHome;
};

TEST_F(AuthoringTest, PhotoAndVideoPlacedSavedAndListed) {
    ServiceProxy& proxy = UseProxy();
    WriteSignedIn(demoLogin);
    SceneInScene::pageName = "myreal";
    StartClient(2);
    // The request is counted apart from the rows built from its answer, so both are awaited.
    ASSERT_TRUE(RunUntil([&] { return proxy.Count("getReal") == 1 && MarkerRows() > 0; }));
    // A condition that is never true makes `RunUntil` use up its whole limit. That gives the list
    // time to settle before its rows are counted as the baseline.
    RunUntil([] { return false; }, 100);
    const std::size_t before = MarkerRows();
    ASSERT_TRUE(Line("call Canvas KelvoAkkaunt.MenuScene addtarget"));
    SettleScene();
    EXPECT_EQ(GetEngine().GetScreen().orientation, ScreenOrientation::Portrait);
    const auto picked = Photo("photo.jpg", 400, 300);
    // Read before the pick, to prove at the end that neither the page nor the upload changed the
    // gallery's file.
    const auto pickedBytes = Files::ReadBytes(picked);
    PickPhoto(picked);
    Element* img = Find(At("Preview/img"));
    ASSERT_TRUE(img->ActiveSelf());
    // The longer side keeps scale 1 and the other gets the ratio: 300 / 400 = 0.75. The values
    // used here are exact in binary, so they can be compared for equality.
    EXPECT_EQ(img->localScale.x, 1);
    EXPECT_EQ(img->localScale.y, 0.75f);
    EXPECT_TRUE(ActiveAt(At("Rotate")));
    EXPECT_FALSE(ActiveAt(At("Preview/panelPod1")));
    EXPECT_TRUE(ActiveAt(At("PickVideoHint")));
    EXPECT_NE(Controller().imgUrl, picked.string());  // a private working copy

    PickVideo(Clip("clip.mp4", 1920, 1080));
    Element* video = Find(At("Preview/video"));
    // The same rule for the clip: 1080 / 1920 = 0.5625. `videoScale` keeps this ratio, and the
    // later sizing has to preserve it.
    EXPECT_EQ(video->localScale.y, 0.5625f);
    EXPECT_EQ(Get<videoScale>(At("Preview/video"))->height, 0.5625f);
    EXPECT_FALSE(ActiveAt(At("PickVideoHint")));
    EXPECT_TRUE(ActiveAt(At("Move")));
    EXPECT_TRUE(Get<VideoPlayer>(At("Preview/video"))->IsPlaying());

    // Dragged by 99 to the right and 30 down, then nudged one more to the right.
    const ScreenRectangle r = video->ScreenRect();
    // The swipe starts at the middle of the video so that it takes hold of it. Screen y grows
    // upwards, so ending at `cy - 30` is a move down and gives an anchored y of -30.
    const int cx = static_cast<int>(r.x + r.width / 2), cy = static_cast<int>(r.y + r.height / 2);
    ASSERT_TRUE(Line("swipe " + std::to_string(cx) + " " + std::to_string(cy) + " " + std::to_string(cx + 99) + " " +
                     std::to_string(cy - 30)));
    EXPECT_EQ(video->rect.anchoredPosition.x, 99);
    EXPECT_EQ(video->rect.anchoredPosition.y, -30);
    ASSERT_TRUE(Line("tap " + At("Move/Right")));
    EXPECT_EQ(video->rect.anchoredPosition.x, 100);
    // One press adds 0.01 to the x scale, and y follows by the kept ratio: 1.01 * 0.5625 =
    // 0.568125.
    ASSERT_TRUE(Line("tap " + At("Size/Plus")));
    EXPECT_NEAR(video->localScale.x, 1.01, 1e-6);
    EXPECT_NEAR(video->localScale.y, 0.568125, 1e-6);

    ASSERT_TRUE(Line("tap " + At("Save")));
    ASSERT_TRUE(RunUntil([&] { return TextAt(At("LoadPanel/Status")) == "маркер успешно сохранен"; }));
    EXPECT_TRUE(ActiveAt(At("LoadPanel/Done")));
    const auto meta = nlohmann::json::parse(proxy.LastField("addTarget", "meta"));
    // The offsets are sent as fractions: 100 / 400 = 0.25 and -30 / 300 = -0.1. The expected value
    // is a float widened to double because -0.1f differs from the double -0.1, and the comparison
    // is exact.
    EXPECT_EQ(meta["positionX"].get<double>(), static_cast<double>(0.25f));
    EXPECT_EQ(meta["positionY"].get<double>(), static_cast<double>(-0.1f));
    EXPECT_EQ(meta["scaleX"].get<double>(), static_cast<double>(video->localScale.x));
    EXPECT_EQ(meta["target_term"], "1");
    EXPECT_EQ(meta["name"], "");
    EXPECT_EQ(meta["user_id"], AccountId(demoLogin));
    EXPECT_EQ(Files::ReadBytes(picked), pickedBytes);  // the gallery's file is untouched

    ASSERT_TRUE(Line("tap " + At("LoadPanel/Done/MyMarkers")));
    SettleScene();
    ASSERT_TRUE(RunUntil([&] { return ActiveAt("Canvas/Pages/MyMarkers") && MarkerRows() == before + 1; }))
        << before << " " << MarkerRows();
    // Its row shows the uploaded 400 x 300 photograph (the demo markers' are 320 x 240) and plays
    // its video.
    const auto newRowShown = [&] {
        // Looks through all rows, so the test does not depend on where the list puts the new one.
        // The photograph's size identifies the row, and the texture's revision must be past 1, so
        // the `IsPlaying` flag alone is not enough.
        for (const auto& row : Find("Canvas/Pages/MyMarkers/List")->Children()) {
            const auto* photo = row->Find("img/Photo") ? row->Find("img/Photo")->GetComponent<RawImage>() : nullptr;
            const auto* player = row->Find("video/Screen") ? row->Find("video/Screen")->GetComponent<VideoPlayer>() : nullptr;
            if (photo && photo->texture && photo->texture->width == 400 && photo->texture->height == 300 && player &&
                player->IsPlaying() && player->targetTexture && player->targetTexture->revision > 1)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(RunUntil(newRowShown));
}

TEST_F(AuthoringTest, EachAnswerGivesItsMessageWaitAndPage) {
    ServiceProxy& proxy = UseProxy();
    // One answer of the service and what the page must do with it: the button pressed, the action
    // it sends, the body and status returned, and the text awaited in the panel.
    struct Case {
        const char* button;
        const char* action;
        std::string answer;
        int status;
        const char* message;
        // `Success` keeps the panel open with its Done part, `Closes` hides it after two seconds
        // and keeps the inputs, `Reloads` gives an empty page after two seconds, and `Stays`
        // leaves the panel open without Done.
        enum { Success, Closes, Reloads, Stays } after;
    };
    const std::string connection = "ошибка соединения, попробуйте еще раз";
    const std::string serverError = "ошибка на стороне сервера, попробуйте чуть позже или свяжитесь с администратором!";
    const std::string notShown = "маркер успешно добавлен, но на сайте не виден. Свяжитесь с администратором!";
    const std::string paid =
        "Маркер успешно сохранен, оплачен и доступен для просмотра пользователями на других устройствах.";
    // The messages are plain pointers into the strings above, so those strings must outlive this
    // table. Codes 1, 2 and 3 behind the mark mean the same for both actions; success is "ok" for
    // a plain save and "0" for a paid one.
    const std::vector<Case> cases{
        {"Save", "addTarget", bom + "ok", 200, "маркер успешно сохранен", Case::Success},
        {"Save", "addTarget", bom + "2", 200, notShown.c_str(), Case::Reloads},
        {"Save", "addTarget", bom + "3", 200, notShown.c_str(), Case::Reloads},
        {"Save", "addTarget", bom + "1", 200, serverError.c_str(), Case::Closes},
        {"Save", "addTarget", "ok", 200, "Добавление маркера", Case::Stays},
        {"Save", "addTarget", "", 500, connection.c_str(), Case::Closes},
        {"SaveAndPay", "addTargetAndPay", bom + "0", 200, paid.c_str(), Case::Success},
        {"SaveAndPay", "addTargetAndPay", bom + "2", 200, notShown.c_str(), Case::Reloads},
        {"SaveAndPay", "addTargetAndPay", bom + "3", 200, notShown.c_str(), Case::Reloads},
        {"SaveAndPay", "addTargetAndPay", bom + "1", 200, serverError.c_str(), Case::Closes},
        {"SaveAndPay", "addTargetAndPay", "", 502, connection.c_str(), Case::Closes},
    };
    OpenPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.answer);
        proxy.Answer(c.action, c.answer, c.status);
        PrepareMarker();
        // The proxy's count runs on over the cases, which share one client, so each case compares
        // with the count before its tap.
        const int sent = proxy.Count(c.action);
        ASSERT_TRUE(Line("tap " + At(c.button)));
        // The text alone is not enough: in the `Stays` case it is the one the panel starts with,
        // so it could match before the request was sent.
        ASSERT_TRUE(RunUntil([&] { return proxy.Count(c.action) == sent + 1 && TextAt(At("LoadPanel/Status")) == c.message; }))
            << proxy.Count(c.action) << " " << TextAt(At("LoadPanel/Status")) << " " << (LogLines().empty() ? "" : LogLines().back().message);
        EXPECT_TRUE(ActiveAt(At("LoadPanel/Status")) || c.after == Case::Stays);
        // Taken once the message is on show; the two-second waits below are measured from here.
        const double shown = GetEngine().GetClock().Time();
        switch (c.after) {
        case Case::Success:
            EXPECT_TRUE(ActiveAt(At("LoadPanel/Done")));
            // 2.5 seconds is past the delay after which the other outcomes close or reload, so a
            // panel still open now is meant to stay.
            Advance(2.5);
            EXPECT_TRUE(ActiveAt(At("LoadPanel")));
            break;
        case Case::Stays:
            Advance(2.5);
            EXPECT_TRUE(ActiveAt(At("LoadPanel")));
            EXPECT_FALSE(ActiveAt(At("LoadPanel/Done")));
            break;
        case Case::Closes:
            // Just short of the two seconds, the panel must still be there. The check after it
            // sets the lower limit, with 1e-6 allowed for rounding in the clock's sums.
            Advance(1.9);
            EXPECT_TRUE(ActiveAt(At("LoadPanel")));
            ASSERT_TRUE(RunUntil([&] { return !ActiveAt(At("LoadPanel")); }));
            EXPECT_GE(GetEngine().GetClock().Time() - shown, 2.0 - 1e-6);
            EXPECT_TRUE(VideoShown());  // the page keeps its photograph and video
            break;
        case Case::Reloads:
            Advance(1.9);
            EXPECT_TRUE(VideoShown());
            // A lost video while the page is active tells a reload from a mere closing of the
            // panel, which keeps the video.
            ASSERT_TRUE(RunUntil([&] { return !VideoShown() && ActiveAt(page); }));
            EXPECT_GE(GetEngine().GetClock().Time() - shown, 2.0 - 1e-6);
            break;
        }
        // A fresh page for the next case.
        ASSERT_TRUE(Line("call Canvas KelvoAkkaunt.MenuScene addtarget"));
        SettleScene();
    }
}

TEST_F(AuthoringTest, UnpaidMarkerOpensTheBalanceWithItsUid) {
    ServiceProxy& proxy = UseProxy();
    // With nothing on the account the marker is saved but cannot be paid for, so the service
    // itself answers with a uid.
    SetBalance(demoLogin, 0);
    OpenPage();
    PrepareMarker();
    ASSERT_TRUE(Line("tap " + At("SaveAndPay")));
    ASSERT_TRUE(RunUntil([&] { return ActiveAt("Canvas/Pages/Balance") && !SceneInScene::uid.empty(); }));
    EXPECT_EQ(proxy.Count("addTargetAndPay"), 1);
    const std::string uid = SceneInScene::uid;
    // `rfind` with position 0 looks only at the start, so this checks for a prefix and does not
    // search the whole uid.
    EXPECT_NE(uid.rfind(bom, 0), 0u);  // the mark is not part of it
    ASSERT_TRUE(Line("type Canvas/Pages/Balance/TopUp/Amount 500"));
    ASSERT_TRUE(Line("tap Canvas/Pages/Balance/TopUp/WebPay/Card"));
    ASSERT_FALSE(Links::Opened().empty());
    // The uid set by the upload has to reach the payment link, which ties the payment to this
    // marker.
    EXPECT_NE(Links::Opened().back().find("&uid=" + uid), std::string::npos) << Links::Opened().back();

    // Without the mark the whole answer but its first character is taken as the UID.
    proxy.Answer("addTargetAndPay", bom + "1234");
    ASSERT_TRUE(Line("call Canvas KelvoAkkaunt.MenuScene addtarget"));
    SettleScene();
    PrepareMarker();
    ASSERT_TRUE(Line("tap " + At("SaveAndPay")));
    // The uid of the earlier upload is still set, so the wait is for the exact value and not
    // merely for a non-empty one. The mark is three bytes but one character: cutting one character
    // from mark + "1234" leaves "1234", and from a bare "ok" it leaves "k".
    ASSERT_TRUE(RunUntil([&] { return SceneInScene::uid == "1234"; }));
    proxy.Answer("addTargetAndPay", "ok");
    ASSERT_TRUE(Line("call Canvas KelvoAkkaunt.MenuScene addtarget"));
    SettleScene();
    PrepareMarker();
    ASSERT_TRUE(Line("tap " + At("SaveAndPay")));
    ASSERT_TRUE(RunUntil([&] { return SceneInScene::uid == "k"; }));
}

TEST_F(AuthoringTest, MissingInputBlinksItsButtonAndSendsNothing) {
    ServiceProxy& proxy = UseProxy();
    OpenPage();
    const Color red{1, 0, 0, 1}, white{1, 1, 1, 1};
    auto colour = [&](const char* button) { return Get<Image>(At(button))->color; };
    // The button's own starting colour is recorded and not assumed to be white. With both inputs
    // missing only the photograph's button may blink, so this one has to keep it.
    const Color videoBefore = colour("Video");
    ASSERT_TRUE(Line("tap " + At("Save")));
    EXPECT_EQ(colour("Photo"), red);
    EXPECT_EQ(colour("Video"), videoBefore);
    // The button turns red at the press and is sampled at 0.6 and then 2.6 seconds after it; it
    // has to be white both times.
    Advance(0.6);
    EXPECT_EQ(colour("Photo"), white);
    Advance(2.0);
    EXPECT_EQ(colour("Photo"), white);
    EXPECT_FALSE(ActiveAt(At("LoadPanel")));

    PickPhoto(Photo("photo.jpg", 300, 400));
    ASSERT_TRUE(Line("tap " + At("SaveAndPay")));
    EXPECT_EQ(colour("Video"), red);
    Advance(2.6);
    EXPECT_EQ(colour("Video"), white);
    EXPECT_FALSE(ActiveAt(At("LoadPanel")));
    // Counts cannot be negative, so a sum of 0 shows that neither action was sent.
    EXPECT_EQ(proxy.Count("addTarget") + proxy.Count("addTargetAndPay"), 0);
}

TEST_F(AuthoringTest, PortraitCameraVideoTurnsThePhotographs) {
    OpenPage();
    const auto picked = Photo("photo.jpg", 400, 300);
    const auto pickedBytes = Files::ReadBytes(picked);
    PickPhoto(picked);
    // The path is kept because the turn rewrites this same working copy, which is read back below.
    const std::string first = Controller().imgUrl;
    PickVideo(Clip("portrait.mp4", 320, 180, 90), "Camera");
    EXPECT_EQ(Controller().rotAll, 90);
    // A rotation of 90 is applied as -90 degrees about z, which reads back as 270.
    EXPECT_NEAR(Find(At("Preview/video"))->LocalEulerAngles().z, 270, 1e-3);
    EXPECT_NEAR(Find(At("Preview/img"))->LocalEulerAngles().z, 270, 1e-3);
    auto turned = PictureFile(first);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->Width(), 300);
    EXPECT_EQ(turned->Height(), 400);
    // The file's pixels are turned a quarter counter-clockwise: red moves from x 0 to 199, y 0 to
    // 149 to x 150 to 299, y 0 to 199, so (250, 50) is inside it. The preview's 270 degrees turn
    // it back, and the photograph appears upright over the turned video.
    EXPECT_GT(turned->At(250, 50).r, 200);  // the red bottom-left is at the bottom-right now
    EXPECT_LT(turned->At(250, 50).g, 80);
    EXPECT_EQ(Find(At("Preview/img"))->localScale.x, 0.75f);
    // What was turned is the private copy; the gallery's file is as it was.
    EXPECT_NE(first, picked.string());
    EXPECT_EQ(Files::ReadBytes(picked), pickedBytes);

    // A photograph chosen afterwards is turned as well, again only its copy.
    const auto second = Photo("second.jpg", 400, 300);
    const auto secondBytes = Files::ReadBytes(second);
    // `rotAll` is still 90 from the camera's video, so the new working copy is turned on arrival.
    PickPhoto(second);
    turned = PictureFile(Controller().imgUrl);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->Width(), 300);
    EXPECT_EQ(Files::ReadBytes(second), secondBytes);
    EXPECT_EQ(Find(At("Preview/img"))->localScale.y, 1);
    // The camera's video went into the album.
    const auto album = media / "home" / "Pictures" / "VeruviDE";
    ASSERT_TRUE(std::filesystem::is_directory(album));
    EXPECT_EQ(std::filesystem::begin(std::filesystem::directory_iterator(album))->path().extension(), ".mp4");
}

TEST_F(AuthoringTest, RotateControlWritesACopyBesideThePhotograph) {
    OpenPage();
    PickPhoto(Photo("photo.jpg", 400, 300));
    const std::string chosen = Controller().imgUrl;
    const auto chosenBytes = Files::ReadBytes(chosen);
    ASSERT_TRUE(Line("tap " + At("Rotate")));
    const std::string copy = Controller().imgUrl;
    // `replace_extension()` without an argument drops the extension, so "photo.jpg" becomes
    // "photo_copy.jpg" in the same folder.
    EXPECT_EQ(copy, std::filesystem::path(chosen).replace_extension().string() + "_copy.jpg");
    EXPECT_EQ(Files::ReadBytes(chosen), chosenBytes);
    EXPECT_EQ(PictureFile(copy)->Width(), 300);
    EXPECT_EQ(Find(At("Preview/img"))->localScale.x, 0.75f);
    // The second press turns the copy in place: the path does not gain another "_copy", and the
    // width goes from 300 back to 400.
    ASSERT_TRUE(Line("tap " + At("Rotate")));
    EXPECT_EQ(Controller().imgUrl, copy);
    EXPECT_EQ(PictureFile(copy)->Width(), 400);
}

TEST_F(AuthoringTest, UnreadablePhotographLeavesThePreview) {
    OpenPage();
    const auto broken = media / "broken.jpg";
    // FF D8 are the bytes a JPEG starts with, so the file looks like one at first and fails only
    // when it is decoded.
    ASSERT_TRUE(Files::WriteAtomic(broken, std::string("\xFF\xD8 not a photograph")));
    PickPhoto(broken);
    EXPECT_FALSE(ActiveAt(At("Preview/img")));
    EXPECT_TRUE(Controller().imgUrl.empty());
    EXPECT_TRUE(ActiveAt(At("Preview/panelPod1")));
    EXPECT_EQ(TextAt(At("Preview/panelPod1")), "Не удалось открыть фото");
    EXPECT_EQ(CountLogStartingWith("Cannot read the photograph", LogLevel::Error), 1u);
}

// The entry points that no button of the page calls: a picker reporting a URL (a photograph or a
// video by `i`), pickers delivering a path; and the panels' toggles and the camera's photograph.
TEST_F(AuthoringTest, UrlAndPathPickersPanelsAndTheCameraPhotograph) {
    OpenPage();
    Main& main = Controller();
    // Opening one panel closes the other, an unknown name changes nothing, and asking for the open
    // panel again closes it.
    main.GetPanel("img");
    EXPECT_TRUE(ActiveAt(At("PhotoChoice")));
    main.GetPanel("vid");
    EXPECT_TRUE(ActiveAt(At("VideoChoice")));
    EXPECT_FALSE(ActiveAt(At("PhotoChoice")));
    main.GetPanel("other");
    EXPECT_TRUE(ActiveAt(At("VideoChoice")));
    main.GetPanel("vid");
    EXPECT_FALSE(ActiveAt(At("VideoChoice")));

    // Delivered with a path: shown by the aspect rule, both panels closed, the path and the
    // controls shown with a photograph left as they are.
    main.GetPanel("img");
    main.ImagePicked(Photo("delivered.jpg", 400, 300).string());
    ASSERT_TRUE(RunUntil([&] { return ActiveAt(At("Preview/img")); }));
    EXPECT_EQ(Find(At("Preview/img"))->localScale.y, 0.75f);
    EXPECT_FALSE(ActiveAt(At("PhotoChoice")));
    EXPECT_TRUE(main.imgUrl.empty());
    EXPECT_FALSE(ActiveAt(At("Rotate")));
    main.CameraShotComplete(Photo("shot.jpg", 300, 400).string());
    // The preview is already active from the delivery before, so the wait is for the portrait
    // scale: 300 / 400 = 0.75 in x, where the first photograph had 1.
    ASSERT_TRUE(RunUntil([&] { return Find(At("Preview/img"))->localScale.x == 0.75f; }));

    // A URL with i = 1: the picture behind it, and the controls of a shown photograph.
    const auto* photo = Get<RawImage>(At("Preview/img"));
    const auto before = photo->texture;
    main.FileSelected("file://" + Photo("url.jpg", 400, 200).string());
    // The preview stays active throughout, so a changed texture is the sign that the new picture
    // has arrived.
    ASSERT_TRUE(RunUntil([&] { return photo->texture != before; }));
    EXPECT_EQ(photo->texture->width, 400);
    EXPECT_EQ(Find(At("Preview/img"))->localScale.y, 0.5f);
    EXPECT_TRUE(ActiveAt(At("Rotate")));
    EXPECT_TRUE(main.imgUrl.empty());
    // i = 2: the video at the URL, prepared with rotation 0 whatever the file says.
    main.i = 2;
    main.FileSelected(Clip("turned.mp4", 320, 180, 90).string());
    ASSERT_TRUE(RunUntil([&] { return VideoShown(); }));
    EXPECT_EQ(main.rotAll, 0);
    EXPECT_EQ(Find(At("Preview/video"))->LocalEulerAngles().z, 0);
    // Any other i: nothing.
    main.i = 3;
    const auto shown = photo->texture;
    main.FileSelected("file://" + Photo("ignored.jpg", 100, 100).string());
    // Nothing is expected to happen, so there is nothing to wait for; the page just gets time in
    // which a wrong change would show.
    RunUntil([] { return false; }, 20);
    EXPECT_EQ(photo->texture, shown);

    // The camera's photograph is shown and saved into the album as cam_<UTC seconds>.jpg.
    using namespace std::chrono;
    // Taken before and after the shot, so the stamp in the file name must lie between the two,
    // however long the shot takes.
    const auto from = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(Line("answer camera " + Photo("camera.jpg", 300, 400).string()));
    ASSERT_TRUE(Line("tap " + At("Photo")));
    ASSERT_TRUE(Line("tap " + At("PhotoChoice/Camera")));
    ASSERT_TRUE(RunUntil([&] { return !main.imgUrl.empty(); }));
    EXPECT_EQ(photo->texture->width, 300);
    const auto to = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    const auto album = media / "home" / "Pictures" / "VeruviDE";
    ASSERT_TRUE(std::filesystem::is_directory(album));
    const std::string saved = std::filesystem::begin(std::filesystem::directory_iterator(album))->path().filename().string();
    ASSERT_TRUE(saved.starts_with("cam_") && saved.ends_with(".jpg")) << saved;
    // "cam_" and ".jpg" are four characters each, so the digits start at 4 and number size - 8: an
    // 18-character name leaves 10.
    const long long stamp = std::stoll(saved.substr(4, saved.size() - 8));
    EXPECT_GE(stamp, from);
    EXPECT_LE(stamp, to);
}

// A video that cannot be opened is said in the video hint; a photograph file gone before the
// upload ends the save before anything is sent, the upload panel left open on its first text.
TEST_F(AuthoringTest, UnreadableVideoAndAPhotographGoneBeforeTheUpload) {
    ServiceProxy& proxy = UseProxy();
    OpenPage();
    PickPhoto(Photo("photo.jpg", 400, 300));
    const auto broken = media / "broken.mp4";
    ASSERT_TRUE(Files::WriteAtomic(broken, std::string("not a video")));
    // The steps are written out because `PickVideo` waits for a shown video, which a broken file
    // never gives.
    ASSERT_TRUE(Line("answer gallery " + broken.string()));
    ASSERT_TRUE(Line("tap " + At("Video")));
    ASSERT_TRUE(Line("tap " + At("VideoChoice/Gallery")));
    ASSERT_TRUE(RunUntil([&] { return TextAt(At("PickVideoHint")) == "Не удалось открыть видео"; }));
    EXPECT_TRUE(ActiveAt(At("PickVideoHint")));
    EXPECT_FALSE(VideoShown());

    PickVideo(Clip("clip.mp4", 320, 180));
    // Removes the page's working copy, which is what the upload reads; the file in the gallery is
    // still there.
    std::filesystem::remove(Controller().imgUrl);
    ASSERT_TRUE(Line("tap " + At("Save")));
    ASSERT_TRUE(RunUntil([&] { return CountLogStartingWith("Cannot read the marker's files", LogLevel::Error) == 1; }));
    // The error is logged first; the extra run leaves time for a request that should not come,
    // before the count is checked.
    RunUntil([] { return false; }, 20);
    EXPECT_EQ(proxy.Count("addTarget"), 0);
    EXPECT_TRUE(ActiveAt(At("LoadPanel")));
    EXPECT_EQ(TextAt(At("LoadPanel/Status")), "Добавление маркера");
}

// A person takes a while in the desktop's chooser: the page keeps running meanwhile, refuses a
// second pick, and shows the photograph once the answer comes.
TEST_F(AuthoringTest, ThePhotographChosenOnTheDesktopShowsWhenTheAnswerComes) {
    OpenPage();
    const auto picked = Photo("desktop.jpg", 300, 400);
    auto choose = std::make_shared<std::promise<void>>();
    std::shared_future<void> chosen = choose->get_future().share();
    // The chooser blocks until the test fulfils the promise, so it runs on a worker and frames go
    // on meanwhile. It holds its own copies of the future and the path.
    GalleryPicker::SetChooser(GalleryPicker::OnWorker([chosen, picked](const GalleryRequest&) -> std::optional<std::string> {
        // The limit keeps the worker from waiting forever if the test ends early; it then reports
        // that nothing was chosen.
        if (chosen.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return std::nullopt;
        return picked.string();
    }));
    ASSERT_TRUE(Line("tap " + At("Photo")));
    ASSERT_TRUE(Line("tap " + At("PhotoChoice/Gallery")));
    ASSERT_TRUE(Line("frames 10"));
    EXPECT_TRUE(GalleryPicker::IsPicking());
    EXPECT_FALSE(ActiveAt(At("Preview/img")));
    // The first pick is still open, so this one has to be refused with a warning instead of
    // replacing it.
    ASSERT_TRUE(Line("tap " + At("Video")));
    ASSERT_TRUE(Line("tap " + At("VideoChoice/Gallery")));
    EXPECT_EQ(CountLogStartingWith("Gallery: a pick is open", LogLevel::Warning), 1u);

    // Releases the waiting chooser; the photograph is then delivered during the frames that
    // `RunUntil` runs.
    choose->set_value();
    ASSERT_TRUE(RunUntil([&] { return ActiveAt(At("Preview/img")); }));
    EXPECT_EQ(Find(At("Preview/img"))->localScale.x, 0.75f);
    EXPECT_NE(Controller().imgUrl, picked.string());  // a private working copy
    EXPECT_FALSE(GalleryPicker::IsPicking());
}

}  // namespace
}  // namespace kelvo::test

namespace kelvo::test {
namespace {

// No video is picked here: the model alone has to bring up the Move and Size controls that
// otherwise come with a video.
TEST_F(AuthoringTest, SampleModelTakesThePlaceOfTheVideo) {
    OpenPage();
    PickPhoto(Photo("photo.jpg", 400, 300));
    ASSERT_TRUE(Line("tap " + At("Video")));
    ASSERT_TRUE(Line("tap " + At("VideoChoice/Model")));
    Element* model = Controller().loadedObject.Get();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Parent(), Find(At("Preview/_object")));
    EXPECT_TRUE(model->GetComponent<DragAndDrop>());
    EXPECT_TRUE(ActiveAt(At("Preview/_object")));
    EXPECT_FALSE(ActiveAt(At("Preview/video")));
    EXPECT_TRUE(ActiveAt(At("Move")) && ActiveAt(At("Size")));
    // A second press (the choice panel is still open) replaces the model.
    ASSERT_TRUE(Line("tap " + At("VideoChoice/Model")));
    // The replaced model may stay a child until its destruction is carried out, so a short run
    // comes before the children are counted.
    RunUntil([] { return false; }, 2);
    EXPECT_NE(Controller().loadedObject.Get(), nullptr);
    EXPECT_EQ(Find(At("Preview/_object"))->ChildCount(), 1u);
}

}  // namespace
}  // namespace kelvo::test
