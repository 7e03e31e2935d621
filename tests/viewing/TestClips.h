#pragma once
// Clips made once per test program in a temporary folder: "wide.mp4" and "tall.mp4" (16:9
// landscape and portrait, 3 s at 10 frames per second) and "long.mp4" (125.4 s: 627 frames at 5
// per second).
#include <string>

namespace kelvo::test {

std::string ClipPath(const char* name);

}  // namespace kelvo::test
