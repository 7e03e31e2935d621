#pragma once
// A glTF 2.0 document as it is built: its JSON, its one binary buffer and its images, and the
// two ways of writing it — a .glb with everything inside, or a .gltf with a .bin and image
// files beside it. Both write every file whole (temporary file, then rename).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Brenn::Quill {

struct GltfImage {
    std::string name;
    std::string mimeType;  // "image/png" or "image/jpeg"
    std::vector<std::uint8_t> bytes;
};

// Buffer view targets.
inline constexpr int arrayBufferTarget = 34962;
inline constexpr int elementArrayBufferTarget = 34963;

class GltfDocument {
public:
    GltfDocument();

    nlohmann::json content;
    std::vector<std::uint8_t> bin;
    std::vector<GltfImage> images;  // image k of the JSON; its source is filled in when written

    // Appends `item` to the top-level array `name` (made when missing); returns its index.
    int Append(std::string_view name, nlohmann::json item);
    // Names an extension as used (and as required when `required`).
    void UseExtension(std::string_view extension, bool required = false);

    // A FLOAT accessor of `values.size() / components` elements of type `type` ("SCALAR",
    // "VEC2", "VEC3", "VEC4") over a new buffer view; `bounds` adds its min and max.
    int AddFloats(std::span<const float> values, int components, std::string_view type, bool bounds,
                  std::optional<int> target);
    // An index accessor (unsigned short when every index fits, else unsigned int).
    int AddIndices(std::span<const std::uint32_t> indices);
    // An empty list to gather the next accessor's floats in; the same list every time, so that
    // its memory is reused from accessor to accessor.
    std::vector<float>& Scratch() {
        scratch.clear();
        return scratch;
    }

    // Each document is written once: the .glb takes the buffer over.
    bool WriteGlb(const std::filesystem::path& path);
    // Side files are named after the .gltf file: NAME.bin and NAME_K.png / .jpg.
    bool WriteGltf(const std::filesystem::path& path);

private:
    int AddView(std::span<const std::uint8_t> bytes, std::optional<int> target);
    void AddBuffer(std::optional<std::string> uri);

    std::vector<float> scratch;
    std::vector<std::uint16_t> shorts;
};

}  // namespace Brenn::Quill
