#pragma once
// The gallery picker: the user chooses one file from the device's pictures or videos. Headless
// runs and tests answer it with a scripted "gallery" answer (ScriptedAnswers): a file path, or
// "cancel". With no answer prepared, the installed chooser asks the user (a windowed app installs
// the desktop's); with none installed, as in headless runs, the request counts as cancelled. Every request is recorded with its title and
// content-type filter, so tests can read what was asked.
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
    // The chosen file's path, or nullopt when the user cancelled. A picture is handed back as a
    // private working copy (Gallery::WorkingCopy), never as the gallery's own file, so whatever
    // writes to it leaves the gallery as it was; a picture that cannot be copied is no path.
    static std::optional<std::string> PickImage(const std::string& title, const std::string& contentType);
    static std::optional<std::string> PickVideo(const std::string& title, const std::string& contentType);

    static const std::vector<GalleryRequest>& Requests();
    static void ClearRequests();

    // The chosen file's path, or nullopt for a cancel.
    using Chooser = std::function<std::optional<std::string>(const GalleryRequest&)>;
    static void SetChooser(Chooser chooser);
    // The desktop's file chooser: the XDG desktop portal's when the session bus has one, else
    // zenity's; which one is found at the first request. With neither, requests are cancels.
    static Chooser DesktopChooser();
    // The XDG desktop portal's file chooser (the title and a filter made from the content type),
    // or null when no portal with a file chooser answers on the session bus.
    static Chooser PortalChooser();
    // zenity's file chooser (the title and a filter made from the content type), or null when
    // no zenity is installed.
    static Chooser ZenityChooser();
};

}  // namespace kelvo
