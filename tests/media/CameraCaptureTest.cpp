// The camera with a video file standing in for it: frames offered to subscribers (shared,
// numbered, newest first, looped), a photograph and a recording in the data folder; a missing
// camera answers "no path" with one log line; scripted answers stand in for the camera.
#include <fstream>
#include <variant>

#include "platform/media/CameraCapture.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/MediaInput.h"
#include "platform/os/Files.h"
#include "platform/os/ScriptedAnswers.h"
#include "tests/media/MediaFixture.h"

namespace kelvo::test {
namespace {

// Gives each test its own data folder and a video file as the camera's source. CameraCapture is
// driven through static calls, so what a test sets there outlives the fixture object and TearDown
// has to undo it. Photographs and recordings answer later, through a callback, and Await runs the
// engine until that answer is in.
class CameraCaptureTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        data = ClipFolder() / ("data-" + std::to_string(++runs));
        std::filesystem::create_directories(data);
        Files::SetDataFolder(data);
        CameraCapture::SetSource(Clip("portrait.mp4").string());
    }
    void TearDown() override {
        // Closed while the engine of MediaTest still stands, and before the source is changed
        // back, so the next test starts with no camera open.
        CameraCapture::Close();
        CameraCapture::SetSource("");
        MediaTest::TearDown();
    }
    // Runs frames until the answer came.
    std::optional<std::string> Await(std::optional<std::optional<std::string>>& answer) {
        // The outer optional tells whether the callback has run, the inner one holds its path or
        // nothing. A timeout also returns nullopt, the same as "no path"; only the failed
        // expectation here tells the two apart.
        EXPECT_TRUE(engine.RunUntilWithin([&] { return answer.has_value(); }, 20));
        return answer.value_or(std::nullopt);
    }

    std::filesystem::path data;
    // Shared by all tests of the process, so the folders are data-1, data-2 and so on, and a test
    // doesn't meet the files of one before it.
    static inline int runs = 0;
};

TEST_F(CameraCaptureTest, FramesReachSubscribersSharedNumberedAndLooped) {
    const auto camera = CameraCapture::Open();
    ASSERT_TRUE(camera);
    EXPECT_FALSE(camera->IsDevice());
    std::vector<CameraPicture> first, second;
    camera->Subscribe([&](const CameraPicture& f) { first.push_back(f); });
    const int id = camera->Subscribe([&](const CameraPicture& f) { second.push_back(f); });
    // The 1 s clip, played until it has started again and gone on a little. (The decoder's own
    // pace decides how many frames that is: newest frames win.)
    const auto restarted = [&] {
        // Each call scans all frames again. `after` stays -1 until an index falls below the one
        // before it, and then counts the frames that follow. With 27, 29, 1, 4, 6 it becomes 0 at
        // 1, 1 at 4 and 2 at 6, which ends the wait.
        std::optional<std::int64_t> last;
        int after = -1;
        for (const auto& f : first) {
            const auto index = ReadTestClipIndex(f.picture->Bytes(), f.picture->Width(), f.picture->Height());
            if (after >= 0) ++after;
            if (index && last && *index < *last && after < 0) after = 0;
            last = index;
        }
        return after >= 2;
    };
    ASSERT_TRUE(engine.RunUntilWithin(restarted, 20));
    ASSERT_EQ(first.size(), second.size());
    std::vector<std::int64_t> indices;
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].picture, second[i].picture);  // one picture for every subscriber
        // The sequence counts delivered pictures from 1 without gaps, even where the clip's own
        // frame numbers jump because frames were skipped.
        EXPECT_EQ(first[i].sequence, i + 1);
        if (i > 0) {
            // Time goes on rising across the loop, though the clip's frame number falls back
            // there.
            EXPECT_GT(first[i].time, first[i - 1].time);
        }
        EXPECT_EQ(first[i].picture->Width(), 240);
        EXPECT_EQ(first[i].picture->Height(), 320);
        const auto index = ReadTestClipIndex(first[i].picture->Bytes(), 240, 320);
        ASSERT_TRUE(index) << i;
        indices.push_back(*index);
    }
    // Frame numbers rise, start again after the last frame (29), and rise again.
    const auto restart = std::adjacent_find(indices.begin(), indices.end(), std::greater<>());
    // adjacent_find gives the first of the falling pair, so `restart` is the last frame before the
    // loop: in 27, 29, 1, 4 it points at 29. The ranges below therefore split at restart + 1.
    ASSERT_NE(restart, indices.end());
    // Not an exact match, since the clip's final frame may itself have been skipped.
    EXPECT_LE(*restart, 29);
    EXPECT_TRUE(std::is_sorted(indices.begin(), restart + 1));
    EXPECT_TRUE(std::is_sorted(restart + 1, indices.end()));
    // An unsubscribed subscriber gets no more frames; the other one does.
    camera->Unsubscribe(id);
    // Both lists were found equally long above, so this one size serves as the mark for both: the
    // first must grow by three while the second stays.
    const size_t before = second.size();
    ASSERT_TRUE(engine.RunUntilWithin([&] { return first.size() > before + 2; }, 20));
    EXPECT_EQ(second.size(), before);
}

// Callbacks may close the camera or ask again: a subscriber closing it on a frame, and a
// photograph's answer asking for the next one.
TEST_F(CameraCaptureTest, CallbacksMayCloseTheCameraOrAskAgain) {
    int frames = 0;
    CameraCapture::Open()->Subscribe([&](const CameraPicture&) {
        ++frames;
        CameraCapture::Close();
    });
    ASSERT_TRUE(engine.RunUntilWithin([&] { return frames > 0; }, 20));
    // Three more engine frames give a closed camera the chance to deliver again, which would raise
    // the count above 1.
    engine.RunFrames(3);
    EXPECT_EQ(frames, 1);
    std::vector<std::optional<std::string>> answers;
    // The function captures itself by reference, so it has to stay alive until the last answer;
    // the wait for two answers below sees to that. The size check ends the chain after the second
    // photograph.
    std::function<void(std::optional<std::string>)> again = [&](std::optional<std::string> path) {
        answers.push_back(path);
        if (answers.size() < 2) CameraCapture::TakePhoto(again);
    };
    // The subscriber above closed the camera and nothing here opens it again, so TakePhoto has to
    // do so itself.
    CameraCapture::TakePhoto(again);
    ASSERT_TRUE(engine.RunUntilWithin([&] { return answers.size() == 2; }, 20));
    // Different paths show that the second photograph did not overwrite the first.
    EXPECT_TRUE(answers[0] && answers[1] && *answers[0] != *answers[1]);
}

TEST_F(CameraCaptureTest, PhotographIsTheCurrentFrameAsJpeg) {
    std::optional<std::optional<std::string>> answer;
    CameraCapture::TakePhoto([&](std::optional<std::string> path) { answer = path; });
    const auto path = Await(answer);
    ASSERT_TRUE(path);
    EXPECT_EQ(std::filesystem::path(*path).parent_path(), data);
    EXPECT_EQ(std::filesystem::path(*path).extension(), ".jpg");
    const auto bytes = Files::ReadBytes(*path);
    ASSERT_TRUE(bytes);
    const auto picture = DecodeJpeg(*bytes);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 240);
    EXPECT_EQ(picture->Height(), 320);
    // The frame number can still be read after JPEG compression, which shows that the photograph
    // is a frame of the clip and not just a picture of the right size.
    EXPECT_TRUE(ReadTestClipIndex(picture->Bytes(), 240, 320));
    EXPECT_TRUE(errors.empty());
}

TEST_F(CameraCaptureTest, RecordingIsAnH264Mp4OfTheFrames) {
    std::optional<std::optional<std::string>> answer;
    EXPECT_EQ(CameraCapture::RecordVideo([&](std::optional<std::string> path) { answer = path; }),
              CameraPermission::Granted);
    EXPECT_TRUE(CameraCapture::IsRecording());
    // The recording takes its frames by itself; this subscriber only counts them, to know when
    // enough have passed to stop.
    int frames = 0;
    CameraCapture::Open()->Subscribe([&](const CameraPicture&) { ++frames; });
    ASSERT_TRUE(engine.RunUntilWithin([&] { return frames >= 10; }, 20));
    CameraCapture::StopRecording();
    // Recording ends at once for the caller, while the path is awaited separately below.
    EXPECT_FALSE(CameraCapture::IsRecording());
    const auto path = Await(answer);
    ASSERT_TRUE(path);
    EXPECT_EQ(std::filesystem::path(*path).parent_path(), data);
    const auto read = ReadVideoProperties(*path);
    // On failure the variant holds the error text. The message is evaluated only when the
    // assertion fails, so the std::get for a string does not throw on success.
    ASSERT_TRUE(std::holds_alternative<VideoInfo>(read)) << std::get<std::string>(read);
    const auto& info = std::get<VideoInfo>(read);
    EXPECT_EQ(info.width, 240);
    EXPECT_EQ(info.height, 320);
    // One frame fewer than the ten counted by the subscriber is accepted.
    EXPECT_GE(info.frameCount, 9);
    // Nothing half-written is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(data))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

TEST_F(CameraCaptureTest, NoCameraAnswersNoPathWithOneLogLine) {
    for (const std::string& source : {std::string("/dev/video99"), (ClipFolder() / "absent.mp4").string()}) {
        CameraCapture::SetSource(source);
        // Cleared for each source, or the second turn would also count the line logged by the
        // first.
        errors.clear();
        std::optional<std::optional<std::string>> photo, video;
        // Both requests are made before either answer is awaited, and together they may log just
        // one line.
        CameraCapture::TakePhoto([&](std::optional<std::string> path) { photo = path; });
        CameraCapture::RecordVideo([&](std::optional<std::string> path) { video = path; });
        EXPECT_EQ(Await(photo), std::nullopt) << source;
        EXPECT_EQ(Await(video), std::nullopt) << source;
        ASSERT_EQ(errors.size(), 1u) << source;
        EXPECT_NE(errors[0].find("Camera: no camera at " + source), std::string::npos) << errors[0];
    }
}

TEST_F(CameraCaptureTest, ScriptedAnswersStandInForTheCamera) {
    ScriptedAnswers::Push("camera", "/photos/a.jpg");
    ScriptedAnswers::Push("camera", "cancel");
    ScriptedAnswers::Push("camera", "/videos/b.mp4");
    std::vector<std::optional<std::string>> answers;
    // No engine frames are run in this test: the scripted answers have to arrive inside the calls
    // themselves, in the order they were pushed, with "cancel" turning into no path.
    const auto record = [&](std::optional<std::string> path) { answers.push_back(path); };
    CameraCapture::TakePhoto(record);
    CameraCapture::TakePhoto(record);
    EXPECT_EQ(CameraCapture::RecordVideo(record), CameraPermission::Granted);
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"/photos/a.jpg", std::nullopt, "/videos/b.mp4"}));
}

}  // namespace
}  // namespace kelvo::test
