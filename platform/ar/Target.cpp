/*
 * Builds image targets from a picture or from stored target data and gives them runtime ids. Both
 * factories check their input first and return null with a reason on failure. Pictures and
 * features are held by shared pointers to const, so clones share them instead of copying pixels.
 */
#include "platform/ar/Target.h"

#include <cmath>

#include "platform/ar/TargetData.h"
#include "platform/media/ImageCodec.h"

namespace kelvo {

Target::Target(TargetInfo targetInfo, std::vector<std::shared_ptr<const Picture>> pictures,
               std::shared_ptr<const TargetFeatures> targetFeatures)
    : info(std::move(targetInfo)), runtimeId(NextRuntimeId()), images(std::move(pictures)),
      features(std::move(targetFeatures)) {}

// The counter is atomic, so targets created on several threads at once still get different ids.
int Target::NextRuntimeId() {
    static std::atomic<int> next{1};
    return next++;
}

float Target::Aspect() const {
    // A picture 800 wide and 600 high gives 0.75; the casts come first because integer division
    // would give 0.
    if (!images.empty() && images[0] && images[0]->Width() > 0)
        return static_cast<float>(images[0]->Height()) / static_cast<float>(images[0]->Width());
    if (features && features->imageWidth > 0)
        return static_cast<float>(features->imageHeight) / static_cast<float>(features->imageWidth);
    return 1;
}

TargetPtr CreateImageTarget(ImageTargetParameters parameters, std::string& problem) {
    if (parameters.image.Empty()) {
        problem = "image target parameters hold no image";
        return nullptr;
    }
    // NaN compares false with <= 0, so isfinite is what refuses it.
    if (!std::isfinite(parameters.scale) || parameters.scale <= 0) {
        problem = "image target scale is not positive";
        return nullptr;
    }
    auto image = std::make_shared<const Picture>(std::move(parameters.image));
    return std::make_shared<Target>(
        TargetInfo{std::move(parameters.uid), std::move(parameters.meta), std::move(parameters.name), parameters.scale},
        std::vector<std::shared_ptr<const Picture>>{std::move(image)}, nullptr);
}

TargetPtr CreateImageTargetFromData(std::span<const std::uint8_t> data, std::string uid, std::string meta,
                                    std::string& problem) {
    auto read = ReadTargetData(data, problem);
    if (!read) return nullptr;
    // Name and scale come from the data, uid and meta from the caller. With no picture, Aspect
    // falls back to the image size in the features.
    return std::make_shared<Target>(TargetInfo{std::move(uid), std::move(meta), std::move(read->name), read->scale},
                                    std::vector<std::shared_ptr<const Picture>>{},
                                    std::make_shared<const TargetFeatures>(std::move(read->features)));
}

std::optional<Picture> DecodeKitImage(std::span<const std::uint8_t> bytes) { return DecodeImage(bytes); }

std::string FileAddress(std::string_view pathOrAddress) {
    auto scheme = pathOrAddress.find("://");
    // A "://" at position 0 has no scheme before it, so such text still gets the prefix.
    if (scheme != std::string_view::npos && scheme > 0) return std::string(pathOrAddress);
    return "file://" + std::string(pathOrAddress);
}

}  // namespace kelvo
