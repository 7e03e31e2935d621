#include "platform/os/GalleryPicker.h"

#include <memory>
#include <mutex>

#include "platform/os/Gallery.h"
#include "platform/os/ScriptedAnswers.h"

namespace kelvo {
namespace {

struct PickerState {
    std::mutex mutex;
    std::vector<GalleryRequest> requests;
    GalleryPicker::Chooser chooser;
};

PickerState& State() {
    static PickerState s;
    return s;
}

std::optional<std::string> Pick(GalleryRequest request) {
    GalleryPicker::Chooser chooser;
    {
        auto& s = State();
        std::lock_guard lock(s.mutex);
        s.requests.push_back(request);
        chooser = s.chooser;
    }
    auto answer = ScriptedAnswers::Take("gallery");
    if (!answer && chooser) answer = chooser(request);
    if (!answer || answer->empty() || *answer == "cancel") return std::nullopt;
    if (request.kind == GalleryRequest::Kind::Video) return answer;
    // Pictures are turned and rewritten where they are: only ever a private copy of them.
    const auto copy = Gallery::WorkingCopy(*answer);
    if (!copy) return std::nullopt;
    return copy->string();
}

}  // namespace

std::optional<std::string> GalleryPicker::PickImage(const std::string& title, const std::string& contentType) {
    return Pick({GalleryRequest::Kind::Image, title, contentType});
}

std::optional<std::string> GalleryPicker::PickVideo(const std::string& title, const std::string& contentType) {
    return Pick({GalleryRequest::Kind::Video, title, contentType});
}

const std::vector<GalleryRequest>& GalleryPicker::Requests() { return State().requests; }

void GalleryPicker::SetChooser(Chooser chooser) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.chooser = std::move(chooser);
}

GalleryPicker::Chooser GalleryPicker::DesktopChooser() {
    auto found = std::make_shared<std::optional<Chooser>>();
    return [found](const GalleryRequest& request) -> std::optional<std::string> {
        if (!*found) {
            Chooser chooser = PortalChooser();
            *found = chooser ? chooser : ZenityChooser();
        }
        if (!**found) return std::nullopt;
        return (**found)(request);
    };
}

void GalleryPicker::ClearRequests() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.requests.clear();
}

}  // namespace kelvo
