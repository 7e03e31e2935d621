#pragma once
// A running FNV-1a digest of what a frame shows, so an unchanged frame can be told from a new one.
#include <cstddef>
#include <cstdint>

namespace kelvo {

class FrameDigest {
public:
    void Mix(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
    }
    template <class T>
    void MixValue(const T& v) {
        Mix(&v, sizeof v);
    }
    std::uint64_t Value() const { return value; }

private:
    std::uint64_t value = 1469598103934665603ull;
};

}  // namespace kelvo
