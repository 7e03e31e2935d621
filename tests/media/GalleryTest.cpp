// The gallery: album saves confined to their album, private working copies that leave the
// gallery file unchanged, the files an in-app chooser lists, the desktop chooser on zenity (a
// stand-in zenity on PATH shows what it is given), picks answered while frames run, one at a time,
// and pictures loaded with their mip levels.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>

#include "platform/media/ImageCodec.h"
#include "platform/os/Files.h"
#include "platform/os/Gallery.h"
#include "platform/os/GalleryPicker.h"
#include "platform/os/ScriptedAnswers.h"
#include "platform/render/Texture2D.h"
#include "tests/media/MediaFixture.h"

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A home folder of its own for each test, with the environment pointing at it.
class GalleryTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        home = ClipFolder() / ("home-" + std::to_string(++runs));
        fs::create_directories(home);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "PATH", "DBUS_SESSION_BUS_ADDRESS"}) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        Files::SetDataFolder(home / "data");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        GalleryPicker::SetChooser(nullptr);
        MediaTest::TearDown();
    }
    fs::path home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    static inline int runs = 0;
};

TEST_F(GalleryTest, AlbumSavesStayInTheirAlbum) {
    const fs::path source = home / "shot.jpg";
    Write(source, "jpeg bytes");
    const auto saved = Gallery::SaveToAlbum(source, "VeruviDE", "cam_1609459200.jpg");
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, home / "Pictures" / "VeruviDE" / "cam_1609459200.jpg");
    EXPECT_EQ(Read(*saved), "jpeg bytes");

    const std::pair<const char*, const char*> refused[] = {
        {"VeruviDE", "../escape.jpg"}, {"VeruviDE", "a/b.jpg"}, {"VeruviDE", "."},   {"VeruviDE", ".."},
        {"VeruviDE", ""},              {"..", "x.jpg"},         {"a/b", "x.jpg"},    {"", "x.jpg"},
        {"VeruviDE", "\\x.jpg"},       {"/tmp", "x.jpg"},
    };
    for (const auto& [album, name] : refused) {
        errors.clear();
        EXPECT_FALSE(Gallery::SaveToAlbum(source, album, name)) << album << " " << name;
        EXPECT_EQ(errors.size(), 1u) << album << " " << name;
    }
    // Only the one file, and no temporary left beside it.
    std::vector<fs::path> written;
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.is_regular_file()) written.push_back(entry.path());
    EXPECT_EQ(written, (std::vector<fs::path>{source, *saved})) ;
    EXPECT_FALSE(Gallery::SaveToAlbum(home / "missing.jpg", "VeruviDE", "x.jpg"));
}

TEST_F(GalleryTest, PicturesFolderFollowsUserDirs) {
    EXPECT_EQ(Gallery::PicturesFolder(), home / "Pictures");
    EXPECT_EQ(Gallery::VideosFolder(), home / "Videos");
    Write(home / ".config" / "user-dirs.dirs",
          "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_VIDEOS_DIR=\"/srv/filme\"\n");
    EXPECT_EQ(Gallery::PicturesFolder(), home / "Bilder");
    EXPECT_EQ(Gallery::VideosFolder(), fs::path("/srv/filme"));
    fs::create_directories(home / "elsewhere");
    Write(home / "elsewhere" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
    setenv("XDG_CONFIG_HOME", (home / "elsewhere").c_str(), 1);
    EXPECT_EQ(Gallery::PicturesFolder(), home / "Fotos");
}

// Turning the private copy (as the marker photograph is turned) leaves the gallery file as it was.
TEST_F(GalleryTest, WorkingCopyIsTurnedAndTheGalleryFileIsNot) {
    Picture picture(8, 4, {200, 10, 10, 255});
    picture.At(0, 0) = {10, 10, 200, 255};
    const auto jpeg = EncodeJpeg(picture, 95);
    const fs::path picked = home / "Pictures" / "holiday.JPG";
    Write(picked, std::string(jpeg.begin(), jpeg.end()));
    const std::string before = Read(picked);

    const auto copy = Gallery::WorkingCopy(picked);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->parent_path(), home / "data" / "work");
    EXPECT_EQ(copy->extension(), ".jpg");
    const auto turned = EncodeJpeg(RotateClockwise(*DecodeJpeg(*Files::ReadBytes(*copy))), 95);
    ASSERT_TRUE(Files::WriteAtomic(*copy, turned));

    EXPECT_EQ(Read(picked), before);
    const auto reread = DecodeJpeg(*Files::ReadBytes(*copy));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->Width(), 4);
    EXPECT_NE(Gallery::WorkingCopy(picked), copy);  // each pick gets its own copy
}

// Copies from earlier runs do not pile up: a day-old copy goes when a new one is made; a recent
// copy and other files stay.
TEST_F(GalleryTest, DayOldWorkingCopiesAreRemoved) {
    const fs::path picked = home / "Pictures" / "a.jpg";
    Write(picked, "jpeg");
    const fs::path work = home / "data" / "work";
    const auto now = fs::file_time_type::clock::now();
    const std::pair<const char*, std::chrono::hours> files[] = {
        {"copy_1.jpg", std::chrono::hours(25)}, {"copy_2.jpg", std::chrono::hours(1)}, {"notes.txt", std::chrono::hours(48)}};
    for (const auto& [name, age] : files) {
        Write(work / name, "x");
        fs::last_write_time(work / name, now - age);
    }
    ASSERT_TRUE(Gallery::WorkingCopy(picked));
    EXPECT_FALSE(fs::exists(work / "copy_1.jpg"));
    EXPECT_TRUE(fs::exists(work / "copy_2.jpg"));
    EXPECT_TRUE(fs::exists(work / "notes.txt"));
}

TEST_F(GalleryTest, InAppChooserListsNewestFirstByKind) {
    const fs::path pictures = home / "Pictures";
    const auto now = fs::file_time_type::clock::now();
    const std::pair<const char*, int> files[] = {
        {"old.jpg", 30}, {"new.PNG", 1}, {"trip/mid.jpeg", 10}, {"notes.txt", 0}, {"clip.mp4", 5}};
    for (const auto& [name, ageSeconds] : files) {
        Write(pictures / name, "x");
        fs::last_write_time(pictures / name, now - std::chrono::seconds(ageSeconds));
    }
    EXPECT_EQ(Gallery::Files(pictures, false),
              (std::vector<fs::path>{pictures / "new.PNG", pictures / "trip/mid.jpeg", pictures / "old.jpg"}));
    EXPECT_EQ(Gallery::Files(pictures, true), (std::vector<fs::path>{pictures / "clip.mp4"}));
    EXPECT_TRUE(Gallery::Files(home / "absent", false).empty());
}

// A stand-in zenity records its arguments and answers with a file (status 0) or cancels. A
// picture comes back as its private copy, a video as the chosen file.
TEST_F(GalleryTest, ZenityChooserGetsTheTitleAsOneArgument) {
    const fs::path bin = home / "bin";
    const fs::path argsFile = home / "args";
    const fs::path chosen = home / "Pictures" / "a b.jpg";
    Write(chosen, "picture bytes");
    Write(bin / "zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile.string() +
                              "'\n[ -f '" + (home / "cancel").string() + "' ] && exit 1\necho '" + chosen.string() + "'\n");
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    const auto chooser = GalleryPicker::ZenityChooser();
    ASSERT_TRUE(chooser);
    GalleryPicker::SetChooser(GalleryPicker::OnWorker(chooser));

    const std::string title = "Выберите фото \"$(touch /tmp/x)\"; exit 0";
    const auto picture = Picked(GalleryRequest::Kind::Image, title, "image/*");
    ASSERT_TRUE(picture);
    EXPECT_EQ(fs::path(*picture).parent_path(), home / "data" / "work");
    EXPECT_EQ(Read(*picture), "picture bytes");
    EXPECT_EQ(Read(argsFile), "--file-selection\n--title=" + title +
                                  "\n--file-filter=Pictures | *.png *.jpg *.jpeg *.PNG *.JPG *.JPEG\n");
    EXPECT_EQ(Picked(GalleryRequest::Kind::Video, "Select a video", "video/*"), chosen.string());
    EXPECT_NE(Read(argsFile).find("--file-filter=Videos | *.mp4"), std::string::npos);

    Write(home / "cancel", "");
    EXPECT_EQ(Picked(GalleryRequest::Kind::Video, "Select a video", "video/*"), std::nullopt);
    // A scripted answer comes first.
    ScriptedAnswers::Push("gallery", "/scripted.mp4");
    EXPECT_EQ(Picked(GalleryRequest::Kind::Video, "t", "video/*"), "/scripted.mp4");
    // A picture that cannot be copied is no path, with a log line.
    ScriptedAnswers::Push("gallery", (home / "absent.png").string());
    errors.clear();
    EXPECT_EQ(Picked(GalleryRequest::Kind::Image, "t", "image/png"), std::nullopt);
    EXPECT_EQ(errors.size(), 1u);

    setenv("PATH", (home / "nothing").c_str(), 1);
    EXPECT_FALSE(GalleryPicker::ZenityChooser());
}

// A chooser the user takes a while over holds a worker, not the frame loop; a second pick meanwhile
// is refused at once with a log line, and the first still gets its answer.
TEST_F(GalleryTest, FramesRunWhileTheChooserWaitsAndPicksComeOneAtATime) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    GalleryPicker::SetChooser(GalleryPicker::OnWorker([released](const GalleryRequest&) -> std::optional<std::string> {
        if (released.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return std::nullopt;
        return "/chosen.mp4";
    }));
    std::vector<std::string> warnings;
    const int listening = Log::Subscribe([&warnings](const std::string& message, const std::string&, LogLevel level) {
        if (level == LogLevel::Warning) warnings.push_back(message);
    });
    std::optional<std::optional<std::string>> first, second;
    GalleryPicker::PickVideo("Select a video", "video/*", [&first](std::optional<std::string> path) { first = path; });
    const auto frames = engine.GetClock().FrameCount();
    engine.RunFrames(5);
    EXPECT_EQ(engine.GetClock().FrameCount(), frames + 5);
    EXPECT_TRUE(GalleryPicker::IsPicking());
    EXPECT_FALSE(first);

    GalleryPicker::PickImage("Select a PNG image", "image/png", [&second](std::optional<std::string> path) { second = path; });
    ASSERT_TRUE(second) << "the refusal is answered at once";
    EXPECT_EQ(*second, std::nullopt);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Select a PNG image"), std::string::npos);
    EXPECT_EQ(GalleryPicker::Requests().back().title, "Select a video");

    release->set_value();
    EXPECT_TRUE(engine.RunUntilWithin([&] { return first.has_value(); }, 10));
    EXPECT_EQ(first, std::optional<std::optional<std::string>>("/chosen.mp4"));
    EXPECT_FALSE(GalleryPicker::IsPicking());
    Log::Unsubscribe(listening);
}

// With no portal on the bus and no zenity, the desktop chooser hands the request to its fallback
// (the window's in-app chooser) on the frame thread; without one the request is a cancel.
TEST_F(GalleryTest, WithoutADesktopChooserTheFallbackIsAskedOnTheFrameThread) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    setenv("PATH", (home / "nothing").c_str(), 1);
    std::vector<std::string> asked;
    bool onFrameThread = false;
    GalleryPicker::SetChooser(GalleryPicker::DesktopChooser(
        [&](const GalleryRequest& request, const GalleryPicker::PathAnswer& answer) {
            asked.push_back(request.title);
            onFrameThread = engine.IsFrameThread();
            answer("/from/the/page.mp4");
        }));
    EXPECT_EQ(Picked(GalleryRequest::Kind::Video, "Select a video", "video/*"), "/from/the/page.mp4");
    EXPECT_EQ(asked, std::vector<std::string>{"Select a video"});
    EXPECT_TRUE(onFrameThread);

    GalleryPicker::SetChooser(GalleryPicker::DesktopChooser());
    EXPECT_EQ(Picked(GalleryRequest::Kind::Video, "Select a video", "video/*"), std::nullopt);
}

TEST_F(GalleryTest, PictureFileLoadsAtFullSizeWithMipLevels) {
    const auto png = EncodePng(Picture(96, 40, {1, 2, 3, 255}));
    Write(home / "p.png", std::string(png.begin(), png.end()));
    const auto texture = LoadTexture2DFile(home / "p.png");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width, 96);
    EXPECT_EQ(texture->height, 40);
    EXPECT_EQ(texture->MipmapCount(), MipCountFor(96, 40));
    EXPECT_GT(texture->MipmapCount(), 1);
    Write(home / "bad.png", "not a picture");
    EXPECT_FALSE(LoadTexture2DFile(home / "bad.png"));
    EXPECT_FALSE(LoadTexture2DFile(home / "absent.png"));
}

}  // namespace
}  // namespace kelvo::test
