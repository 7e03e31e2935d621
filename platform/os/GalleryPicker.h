#pragma once
// The gallery picker: the user chooses one file from the device's pictures or videos. Headless
// runs and tests answer it with a scripted "gallery" answer (ScriptedAnswers): a file path, or
// "cancel". With no answer prepared the request counts as cancelled. Every request is recorded
// with its title and content-type filter, so tests can read what was asked.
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
    static std::optional<std::string> PickImage(const std::string& title, const std::string& contentType);
    static std::optional<std::string> PickVideo(const std::string& title, const std::string& contentType);

    static const std::vector<GalleryRequest>& Requests();
    static void ClearRequests();
};

}  // namespace kelvo
