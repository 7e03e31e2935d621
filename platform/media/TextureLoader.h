#pragma once
// Pictures loaded into textures for raw images: from a file (JPEG or PNG, at full size) and from
// a URL over the HTTP client. A failure gives nullptr (file) or a failed download with the
// transport's error text; the caller writes its own log line.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/Texture.h"
#include "platform/media/Picture.h"
#include "platform/net/HttpRequest.h"

namespace kelvo {

// The picture's pixels as a texture (both bottom row first).
TexturePtr TextureFromPicture(const Picture& picture);

// Null when the file cannot be read or is not a JPEG or PNG picture.
TexturePtr LoadTextureFile(const std::filesystem::path& path);

// A picture GET in flight; await it with WaitFor(download) from a routine.
class TextureDownload {
public:
    explicit TextureDownload(std::shared_ptr<HttpRequest> request) : request(std::move(request)) {}
    bool IsDone() const { return request->IsDone(); }
    // Done, fetched, and decoded into Result().
    bool Succeeded() const;
    // The transport's error text, or "Cannot decode the picture" for a body that is not one.
    std::string Error() const;
    // The decoded texture once done and fetched; decoded on first call.
    TexturePtr Result() const;

private:
    std::shared_ptr<HttpRequest> request;
    mutable TexturePtr texture;
    mutable bool decoded = false;
};

std::shared_ptr<TextureDownload> LoadTextureUrl(const std::string& url);

}  // namespace kelvo
