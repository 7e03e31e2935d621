#pragma once
// An image target: a marker the kit can recognise and track. Cloud targets carry the UID and
// meta text the recognition service stored with them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ar/TargetFeatures.h"
#include "platform/media/Picture.h"

namespace kelvo {

struct TargetInfo {
    std::string uid;
    std::string meta;  // Base64 text, as stored with the target
    std::string name;
    float scale = 1;   // the marker's width in scene units
};

class Target {
public:
    // Images and features may be absent (a scripted target has neither); a tracker that needs
    // features finds them in the first image when there are none.
    Target(TargetInfo targetInfo, std::vector<std::shared_ptr<const Picture>> pictures,
           std::shared_ptr<const TargetFeatures> targetFeatures);

    const std::string& Uid() const { return info.uid; }
    const std::string& Meta() const { return info.meta; }
    const std::string& Name() const { return info.name; }
    float Scale() const { return info.scale; }
    // Unique per created target within the process; a copy keeps it.
    int RuntimeId() const { return runtimeId; }
    const std::vector<std::shared_ptr<const Picture>>& Images() const { return images; }
    const std::shared_ptr<const TargetFeatures>& Features() const { return features; }
    // Height over width of the marker photograph; 1 when neither images nor features say.
    float Aspect() const;

    std::shared_ptr<Target> Clone() const { return std::make_shared<Target>(*this); }

private:
    static int NextRuntimeId();

    TargetInfo info;
    int runtimeId;
    std::vector<std::shared_ptr<const Picture>> images;
    std::shared_ptr<const TargetFeatures> features;
};

using TargetPtr = std::shared_ptr<Target>;

struct ImageTargetParameters {
    Picture image;
    std::string name;
    float scale = 1;
    std::string uid;
    std::string meta;
};

// Null, with the reason in problem, for an empty image or a scale that is not positive.
TargetPtr CreateImageTarget(ImageTargetParameters parameters, std::string& problem);
// From target data (TargetData.h); null, with the reason in problem, when the data is unsound.
TargetPtr CreateImageTargetFromData(std::span<const std::uint8_t> data, std::string uid, std::string meta,
                                    std::string& problem);
// JPEG or PNG bytes into a kit image; nothing for bytes that do not decode.
std::optional<Picture> DecodeKitImage(std::span<const std::uint8_t> bytes);

// The kit's file address for a path: addresses that have a scheme stay as they are, plain paths
// become "file://" addresses.
std::string FileAddress(std::string_view pathOrAddress);

}  // namespace kelvo
