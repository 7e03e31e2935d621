/*
 * Serves photograph and recording requests from one shared camera, with everything kept in a
 * single CameraState. A request stores its answer there and opens the camera; Pump, registered
 * with the engine, polls the camera, passes a new frame to ServePhoto and ServeRecording, and ends
 * requests that have waited too long. StopRecording moves the encoder to a background task, whose
 * result Pump later hands to the answer. Answers may call back into this code, so a pending
 * photograph or recording is taken out of the state before it is answered.
 */
#include "platform/media/CameraCapture.h"

#include <chrono>
#include <future>
#include <memory>
#include <utility>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Utf8.h"
#include "platform/media/AudioInput.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/VideoRecording.h"
#include "platform/os/Files.h"
#include "platform/os/Permissions.h"
#include "platform/os/ScriptedAnswers.h"

namespace kelvo {
namespace {

// A request that sees no frame for this long (real time) ends without a path.
constexpr double frameWaitSeconds = 10;
constexpr int photoQuality = 92;

// `since` is real time, as the frame wait is measured on the wall clock.
struct PendingPhoto {
    CameraCapture::PathAnswer answer;
    std::uint64_t after = 0;  // the first frame newer than this one is taken
    double since = 0;
};

// The encoder stays null until the first picture arrives, which is how the code tells a waiting
// recording from a running one.
struct Recording {
    CameraCapture::PathAnswer answer;
    std::filesystem::path path;
    std::unique_ptr<AudioInput> sound;  // null where there is no input
    std::unique_ptr<VideoRecording> encoder;
    double start = -1;  // engine time of its first picture
    double since = 0;
};

// There is no lock here: the background task owns its encoder and path and reads nothing from this
// state.
struct CameraState {
    std::string source = CameraCapture::defaultDevice;
    std::shared_ptr<CameraSource> camera;
    std::optional<PendingPhoto> photo;
    std::optional<Recording> recording;
    // Recordings being completed off the frame thread, answered when done.
    std::vector<std::pair<CameraCapture::PathAnswer, std::future<std::optional<std::string>>>> finishing;
    // A subscriber that closes the camera while it offers a frame closes it after the offer.
    bool offering = false;
    bool closeAfterOffer = false;
    // The pump's lambda holds the strong reference, so this expires when the lambda is destroyed.
    std::weak_ptr<int> pumpToken;
    Engine* pumped = nullptr;
};

CameraState& State() {
    static CameraState state;
    return state;
}

// The time in milliseconds and a count, so two files of one millisecond differ.
std::string StampedName(const char* prefix, const char* extension) {
    static unsigned count = 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return std::string(prefix) + std::to_string(ms) + "_" + std::to_string(++count) + extension;
}

void Answer(const CameraCapture::PathAnswer& answer, std::optional<std::string> path) {
    if (answer) answer(std::move(path));
}

void NoCamera(const std::string& reason) {
    Log::Error("Camera: no camera at " + ToValidUtf8(State().source) + ": " + ToValidUtf8(reason));
}

// Ends every request without a path and closes the camera.
void Fail(const std::string& reason) {
    auto& s = State();
    NoCamera(reason);
    if (auto photo = std::exchange(s.photo, std::nullopt)) Answer(photo->answer, std::nullopt);
    if (auto recording = std::exchange(s.recording, std::nullopt)) Answer(recording->answer, std::nullopt);
    s.camera.reset();
}

void ServePhoto(const CameraPicture& frame) {
    auto& s = State();
    // If the camera stood at frame 7 when the request came, frame 7 is passed over and frame 8 is
    // taken.
    if (!s.photo || frame.sequence <= s.photo->after) return;
    const auto answer = std::move(s.photo->answer);
    // Cleared before the answer runs, so that the answer may ask for another photograph.
    s.photo.reset();
    const auto jpeg = EncodeJpeg(*frame.picture, photoQuality);
    const auto path = Files::DataFolder() / StampedName("photo_", ".jpg");
    if (jpeg.empty() || !Files::WriteAtomic(path, jpeg)) {
        Log::Error("Camera: cannot store the photograph at " + path.string());
        return Answer(answer, std::nullopt);
    }
    Answer(answer, path.string());
}

void ServeRecording(const CameraPicture& frame) {
    auto& s = State();
    if (!s.recording) return;
    Recording& r = *s.recording;
    // The encoder needs the picture size, known only once a frame is here. A sample rate of 0 is
    // passed where there is no sound input.
    if (!r.encoder) {
        r.encoder = std::make_unique<VideoRecording>(r.path, frame.picture->Width(), frame.picture->Height(),
                                                     r.sound ? AudioInput::sampleRate : 0);
        r.start = frame.time;
        if (r.sound) r.sound->Take();  // the sound starts with the first picture
    }
    // Times in the file count from the first picture: with a start of 12.0, a frame at 12.5 is
    // added at 0.5.
    r.encoder->AddPicture(frame.picture, frame.time - r.start);
    if (r.sound) r.encoder->AddSound(r.sound->Take());
}

void Pump() {
    auto& s = State();
    // Engine time paces the frames; real time measures the waits, because on a fixed step engine
    // time does not follow the wall clock.
    const double now = Engine::Current()->GetClock().Time();
    const double real = Engine::Current()->GetClock().RealTime();
    // Answers may start or stop requests: they are called once nothing here is being walked.
    decltype(s.finishing) done;
    for (auto it = s.finishing.begin(); it != s.finishing.end();) {
        // A zero wait only asks for the status, so a file still being completed does not hold up
        // the frame.
        if (it->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        done.push_back(std::move(*it));
        it = s.finishing.erase(it);
    }
    for (auto& [answer, path] : done) Answer(answer, path.get());
    if (!s.camera) return;
    if (auto failure = s.camera->Failure()) return Fail(*failure);
    // Sequences start at 1, so 0 stands for no frame yet. Comparing before and after the poll
    // shows whether a new frame came, and the same one is not served twice.
    const auto before = s.camera->Latest() ? s.camera->Latest()->sequence : 0;
    // Poll calls the subscribers. A Close from one of them would release the camera in the middle
    // of its own poll, so while this is set Close only leaves a note, acted on below.
    s.offering = true;
    s.camera->Poll(now);
    s.offering = false;
    if (std::exchange(s.closeAfterOffer, false)) return CameraCapture::Close();
    const auto latest = s.camera->Latest();  // a copy: an answer may close the camera
    if (latest && latest->sequence != before) {
        ServePhoto(*latest);
        ServeRecording(*latest);
    }
    const bool photoWaits = s.photo && real - s.photo->since > frameWaitSeconds;
    // Only the first picture has a time limit; a recording that has its encoder is not ended by
    // this wait.
    const bool recordingWaits = s.recording && !s.recording->encoder && real - s.recording->since > frameWaitSeconds;
    if (photoWaits || recordingWaits) Fail("no frame within " + std::to_string(frameWaitSeconds) + " s");
}

// Registers the pump with the current engine once (again when a new engine has come).
void EnsurePump() {
    auto& s = State();
    Engine* engine = Engine::Current();
    if (!engine || (!s.pumpToken.expired() && engine == s.pumped)) return;
    auto token = std::make_shared<int>(0);
    s.pumpToken = token;
    s.pumped = engine;
    engine->AddFramePump([token] { Pump(); });
}

double RealNow() { return Engine::Current() ? Engine::Current()->GetClock().RealTime() : 0; }

}  // namespace

std::string_view CameraPermissionName(CameraPermission permission) {
    switch (permission) {
    case CameraPermission::Denied: return "Denied";
    case CameraPermission::Granted: return "Granted";
    case CameraPermission::ShouldAsk: return "ShouldAsk";
    }
    // Reached only by a value outside the enumerators.
    return "Denied";
}

void CameraCapture::SetSource(std::string deviceOrFile) {
    // Lets go of the old camera, so the next Open builds one from the new source.
    Close();
    State().source = deviceOrFile.empty() ? defaultDevice : std::move(deviceOrFile);
}

const std::string& CameraCapture::Source() { return State().source; }

std::shared_ptr<CameraSource> CameraCapture::Open() {
    auto& s = State();
    EnsurePump();
    if (!s.camera) s.camera = std::make_shared<CameraSource>(s.source);
    return s.camera;
}

void CameraCapture::Close() {
    auto& s = State();
    if (s.offering) {
        s.closeAfterOffer = true;
        return;
    }
    if (auto photo = std::exchange(s.photo, std::nullopt)) Answer(photo->answer, std::nullopt);
    // Must come before the loop below: it moves a running recording into `finishing`, where it is
    // then waited for with the others.
    StopRecording();
    // get() blocks until the file is complete, so closing may take as long as the encoder needs to
    // finish.
    for (auto& [answer, done] : s.finishing) Answer(answer, done.get());
    s.finishing.clear();
    s.camera.reset();
}

void CameraCapture::TakePhoto(PathAnswer answer) {
    // A scripted answer is used up before the camera is touched, so none is opened for it.
    if (auto scripted = ScriptedAnswers::Take("camera")) {
        return Answer(answer, scripted->empty() || *scripted == "cancel" ? std::nullopt : std::optional(*scripted));
    }
    auto& s = State();
    if (s.photo) return Answer(answer, std::nullopt);  // one photograph at a time
    const auto camera = Open();
    // Remembers the frame already there, so the photograph is one that arrives after the request.
    // A camera with no frame yet gives 0, and its first frame serves.
    s.photo = PendingPhoto{std::move(answer), camera->Latest() ? camera->Latest()->sequence : 0, RealNow()};
}

CameraPermission CameraCapture::RecordVideo(PathAnswer answer) {
    if (auto scripted = ScriptedAnswers::Take("camera")) {
        Answer(answer, scripted->empty() || *scripted == "cancel" ? std::nullopt : std::optional(*scripted));
        return CameraPermission::Granted;
    }
    if (!Permissions::Request(Permission::Camera)) {
        Answer(answer, std::nullopt);
        return CameraPermission::Denied;
    }
    auto& s = State();
    if (s.recording) {
        Answer(answer, std::nullopt);  // one recording at a time
        // The result speaks of the permission alone; that the recording was refused shows in the
        // empty answer.
        return CameraPermission::Granted;
    }
    Open();
    auto sound = std::make_unique<AudioInput>();
    const Engine* engine = Engine::Current();
    // Sound is optional: without an engine, the wall clock or an input device the video is
    // recorded silent.
    if (!engine || !sound->Start(!engine->Options().fixedStep)) sound.reset();
    s.recording = Recording{std::move(answer), Files::DataFolder() / StampedName("video_", ".mp4"), std::move(sound),
                            nullptr, -1, RealNow()};
    return CameraPermission::Granted;
}

void CameraCapture::StopRecording() {
    auto& s = State();
    auto recording = std::exchange(s.recording, std::nullopt);
    if (!recording) return;
    // No picture ever came, so there is no file to complete.
    if (!recording->encoder) return Answer(recording->answer, std::nullopt);
    // Fetches what was captured since the last frame; this has to happen before the input is
    // released on the next line.
    if (recording->sound) recording->encoder->AddSound(recording->sound->Take());
    recording->sound.reset();
    auto path = recording->path.string();
    s.finishing.emplace_back(std::move(recording->answer),
                             std::async(std::launch::async,
                                        [encoder = std::move(recording->encoder), path]() -> std::optional<std::string> {
                                            if (auto failure = encoder->Finish()) {
                                                // Logged where it happens: the answer is only "no path".
                                                Log::Error("Camera: recording failed: " + *failure);
                                                return std::nullopt;
                                            }
                                            return path;
                                        }));
}

// Turns false as soon as StopRecording is called, though the file may still be being completed.
bool CameraCapture::IsRecording() { return State().recording.has_value(); }

}  // namespace kelvo
