#pragma once
// The camera capture plugin: the camera's frames for subscribers (the AR kit), a photograph stored as
// JPEG and a video recorded as H.264 in MP4, both in the app's data folder, their paths handed
// back on the frame thread. The camera is a V4L2 device (default /dev/video0) or a video file
// standing in for one: kelvo.json's "camera" key or `kelvo --camera` choose it.
//
// Headless runs and tests may answer with a scripted "camera" answer (ScriptedAnswers): a path,
// or "cancel"; a prepared answer is used instead of the camera. Without a camera a request
// answers "no path" and writes one log line.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/media/CameraSource.h"

namespace kelvo {

enum class CameraPermission { Denied, Granted, ShouldAsk };
// "Denied", "Granted", "ShouldAsk".
std::string_view CameraPermissionName(CameraPermission permission);

class CameraCapture {
public:
    using PathAnswer = std::function<void(std::optional<std::string> path)>;

    static constexpr const char* defaultDevice = "/dev/video0";
    static void SetSource(std::string deviceOrFile);
    static const std::string& Source();

    // The running camera, opened when needed; frames reach its subscribers once per engine
    // frame. When it fails (one log line) or is closed, capture lets go of it: whoever keeps a
    // subscription holds it weakly and finds it gone.
    static std::shared_ptr<CameraSource> Open();
    static void Close();

    // The next camera frame as a JPEG file.
    static void TakePhoto(PathAnswer answer);
    // Records until StopRecording, with the sound of the default input where there is one; the
    // answer comes once the file is complete.
    static CameraPermission RecordVideo(PathAnswer answer);
    static void StopRecording();
    static bool IsRecording();
};

}  // namespace kelvo
