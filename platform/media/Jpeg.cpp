/*
 * Converts between JPEG bytes and bottom-up RGBA pictures through TurboJPEG. Each call makes its
 * own handle, which closes itself on every return. Decoding reads the header first, so the size is
 * checked before any pixels are allocated.
 */
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/media/ImageCodec.h"
#include "platform/media/PictureLimits.h"

namespace kelvo {
namespace {

struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

// libjpeg goes on after most warnings (stray bytes, say) and the picture is fine; running out of
// data is the one warning that leaves part of the picture grey, so it fails the decode.
bool AcceptableWarning(void* handle) {
    return tjGetErrorCode(handle) == TJERR_WARNING &&
           std::strstr(tjGetErrorStr2(handle), "Premature end") == nullptr;
}

}  // namespace

std::optional<Picture> DecodeJpeg(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    const TjHandle handle(tjInitDecompress());
    if (!handle) return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), bytes.data(), bytes.size(), &width, &height,
                            &subsampling, &colorspace) != 0 ||
        !AcceptableSize(width, height))
        return std::nullopt;
    Picture picture(width, height);
    // A nonzero result covers warnings as well as errors, so the handle is asked which it was.
    // Pitch 0 means tightly packed rows.
    if (tjDecompress2(handle.get(), bytes.data(), bytes.size(), picture.Bytes().data(), width, 0,
                      height, TJPF_RGBA, TJFLAG_BOTTOMUP) != 0 &&
        !AcceptableWarning(handle.get()))
        return std::nullopt;
    return picture;
}

std::vector<uint8_t> EncodeJpeg(const Picture& picture, int quality) {
    if (picture.Empty()) return {};
    const TjHandle handle(tjInitCompress());
    if (!handle) return {};
    const int width = picture.Width(), height = picture.Height();
    // tjBufSize gives the worst case for this size and subsampling. TJFLAG_NOREALLOC keeps the
    // library writing into this vector instead of allocating its own buffer.
    std::vector<uint8_t> jpeg(tjBufSize(width, height, TJSAMP_420));
    unsigned char* out = jpeg.data();
    unsigned long size = jpeg.size();
    if (tjCompress2(handle.get(), picture.Bytes().data(), width, 0, height, TJPF_RGBA, &out, &size,
                    TJSAMP_420, std::clamp(quality, 1, 100),
                    TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC) != 0)
        return {};
    // The call turned size from the capacity into the number of bytes written.
    jpeg.resize(size);
    return jpeg;
}

}  // namespace kelvo
