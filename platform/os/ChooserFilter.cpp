/*
 * Maps a gallery request to a name and patterns, trying the exact content type before the broader
 * kind.
 */
#include "platform/os/ChooserFilter.h"

namespace kelvo {

ChooserFilter FilterFor(const GalleryRequest& request) {
    const std::string& type = request.contentType;
    if (type == "image/png") return {"PNG", {"*.png", "*.PNG"}};
    if (type == "image/jpeg") return {"JPEG", {"*.jpg", "*.jpeg", "*.JPG", "*.JPEG"}};
    if (request.kind == GalleryRequest::Kind::Image) return {"Pictures", {"*.png", "*.jpg", "*.jpeg", "*.PNG", "*.JPG", "*.JPEG"}};
    // A non-image kind without a PNG or JPEG type lands here.
    return {"Videos", {"*.mp4", "*.mov", "*.mkv", "*.webm", "*.avi", "*.3gp", "*.MP4", "*.MOV"}};
}

}  // namespace kelvo
