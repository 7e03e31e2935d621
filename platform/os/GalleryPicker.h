#pragma once
// The gallery picker: the user chooses one file from the device's pictures or videos. Headless
// runs and tests answer it with a scripted "gallery" answer (ScriptedAnswers): a file path, or
// "cancel". With no answer prepared, the installed chooser asks the user (a windowed app installs
// the desktop's); with none installed, as in headless runs, the request counts as cancelled. Every
// request is recorded with its title and content-type filter, so tests can read what was asked.
//
// Picks answer through a completion on the frame thread: a scripted answer, a refusal or the lack
// of a chooser straight away, a chooser the user works with once the user has answered, while
// the frame loop keeps running.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvo {

struct GalleryRequest {
    enum class Kind { Image, Video };
    Kind kind = Kind::Image;
    std::string title;
    std::string contentType;  // "image/png", "video/*", ...
};

class GalleryPicker {
public:
    // The chosen file's path, or nullopt when the user cancelled.
    using PathAnswer = std::function<void(std::optional<std::string> path)>;

    // A picture is handed back as a private working copy (Gallery::WorkingCopy), never as the
    // gallery's own file, so whatever writes to it leaves the gallery as it was; a picture that
    // cannot be copied is no path. One pick at a time: a request while another is open is
    // refused with a log line and answered with no path at once.
    static void PickImage(const std::string& title, const std::string& contentType, PathAnswer answer);
    static void PickVideo(const std::string& title, const std::string& contentType, PathAnswer answer);
    // Whether a pick waits for the user's answer.
    static bool IsPicking();

    static const std::vector<GalleryRequest>& Requests();
    static void ClearRequests();

    // Shows a request and calls the answer once, on the frame thread.
    using Chooser = std::function<void(const GalleryRequest&, PathAnswer)>;
    static void SetChooser(Chooser chooser);

    // A chooser that holds its thread until the user answers: the chosen file's path, or nullopt
    // for a cancel.
    using BlockingChooser = std::function<std::optional<std::string>(const GalleryRequest&)>;
    // Runs a blocking chooser on a worker thread and answers on the frame thread of the engine
    // current at the request. Without an engine the request is a cancel, with a log line.
    static Chooser OnWorker(BlockingChooser chooser);
    // The desktop's file chooser on a worker thread: the XDG desktop portal's when the session bus
    // has one, else zenity's; which one is found at the first request. With neither, `fallback`
    // (the window's in-app chooser) is asked on the frame thread; without one, requests are
    // cancels.
    static Chooser DesktopChooser(Chooser fallback = nullptr);
    // The XDG desktop portal's file chooser (the title and a filter made from the content type),
    // or null when no portal with a file chooser answers on the session bus.
    static BlockingChooser PortalChooser();
    // zenity's file chooser (the title and a filter made from the content type), or null when
    // no zenity is installed.
    static BlockingChooser ZenityChooser();
};

}  // namespace kelvo
