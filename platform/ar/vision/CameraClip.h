#pragma once
// A clip that stands in for a camera pointed at a printed marker: the marker's photograph seen
// in perspective over a background photograph, drifting and tilting slowly, written as H.264 in
// MP4. Both photographs are cut to 4:3 around their centres first, as the reference service cuts
// a demo marker's photograph.
#include <filesystem>
#include <optional>
#include <string>

namespace kelvo {

struct CameraClipOptions {
    int width = 640;
    int height = 480;
    int frameRate = 30;
    double seconds = 4;
};

// The reason on failure (a photograph that cannot be read, a file that cannot be written).
std::optional<std::string> WriteCameraClip(const std::filesystem::path& marker, const std::filesystem::path& background,
                                           const std::filesystem::path& output, const CameraClipOptions& options = {});

}  // namespace kelvo
