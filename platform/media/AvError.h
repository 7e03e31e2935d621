#pragma once
// FFmpeg's error codes as readable text, and its own log kept quiet: our callers report every
// failure themselves, in our log.
#include <string>

namespace kelvo {

std::string AvErrorText(int code);
void QuietFfmpegLog();

}  // namespace kelvo
