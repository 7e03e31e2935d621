/*
 * Decodes pictures from files and HTTP responses and copies them into textures. A file is decoded
 * at once; a download is decoded by the first Result call after the request succeeded, and
 * Succeeded and Error go through Result too, so asking for the state can do the decoding.
 */
#include "platform/media/TextureLoader.h"

#include <cstring>

#include "platform/media/ImageCodec.h"
#include "platform/net/Http.h"
#include "platform/os/Files.h"

namespace kelvo {

TexturePtr TextureFromPicture(const Picture& picture) {
    auto texture = std::make_shared<Texture>(picture.Width(), picture.Height());
    auto bytes = picture.Bytes();
    if (!bytes.empty()) std::memcpy(texture->pixels.data(), bytes.data(), bytes.size());
    return texture;
}

TexturePtr LoadTextureFile(const std::filesystem::path& path) {
    auto bytes = Files::ReadBytes(path);
    if (!bytes) return nullptr;
    auto picture = DecodeImage(*bytes);
    if (!picture) return nullptr;
    auto texture = TextureFromPicture(*picture);
    texture->name = path.filename().string();
    return texture;
}

bool TextureDownload::Succeeded() const { return request->Succeeded() && Result() != nullptr; }

std::string TextureDownload::Error() const {
    if (!request->IsDone()) return {};
    if (!request->Succeeded()) return request->Error();
    return Result() ? std::string() : std::string("Cannot decode the picture");
}

TexturePtr TextureDownload::Result() const {
    if (!decoded && request->Succeeded()) {
        // Set before decoding, so a body that cannot be decoded is tried once and later calls
        // return null right away.
        decoded = true;
        if (auto picture = DecodeImage(request->Bytes())) texture = TextureFromPicture(*picture);
    }
    return texture;
}

std::shared_ptr<TextureDownload> LoadTextureUrl(const std::string& url) {
    return std::make_shared<TextureDownload>(Http().Get(url));
}

}  // namespace kelvo
