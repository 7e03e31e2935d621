/*
 * Turns the preview's texture with Rotate2, shows the result and then saves it as a file. The
 * preview changes first, so it turns even when main is unset or the write fails.
 */
#include "authoring/RotateImage.h"

#include <algorithm>
#include <cstring>

#include "authoring/PictureTurns.h"
#include "platform/core/Element.h"
#include "platform/media/TextureLoader.h"
#include "platform/ui/Graphic.h"

namespace kelvo {

namespace {

Picture PictureOf(const Texture& texture) {
    Picture picture(texture.width, texture.height);
    const auto bytes = picture.Bytes();
    // The smaller of the two sizes bounds the copy, so neither buffer is overrun when they differ.
    std::memcpy(bytes.data(), texture.pixels.data(), std::min(bytes.size(), texture.pixels.size()));
    return picture;
}

}  // namespace

void RotateImage::Rotate() {
    auto* raw = GetElement().GetComponent<RawImage>();
    if (!raw || !raw->texture) return;
    const Picture turned = Rotate2(PictureOf(*raw->texture));
    raw->texture = TextureFromPicture(turned);
    // The turn exchanges width and height, so a scale of (1, 0.75) must become (0.75, 1).
    std::swap(GetElement().localScale.x, GetElement().localScale.y);
    if (!main) return;
    const auto copy = CopyPathFor(main->imgUrl);
    // The path moves to the copy only after a successful write, so a failure leaves the previous
    // file as the one to upload.
    if (WritePictureFile(copy, turned)) main->imgUrl = copy.string();
}

}  // namespace kelvo
