#pragma once
// A glTF 2.0 document as it is built: its JSON, the layout of its one binary buffer and its
// images, and the two ways of writing it — a .glb with everything inside, or a .gltf with a .bin
// and image files beside it. Both write every file whole (temporary file, then rename).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/quill/GltfBuffer.h"

namespace Brenn::Quill {

struct GltfImage {
    std::string name;
    std::string mimeType;  // "image/png" or "image/jpeg"
    std::vector<std::uint8_t> bytes;
};

// The least and the greatest of each component over an accessor's elements.
struct GltfBounds {
    std::vector<float> low, high;

    explicit GltfBounds(std::size_t components);
    // Takes in one element of as many components.
    void Add(const float* element);
};

// Buffer view targets and accessor component types.
inline constexpr int arrayBufferTarget = 34962;
inline constexpr int elementArrayBufferTarget = 34963;
inline constexpr int unsignedShortComponent = 5123;
inline constexpr int unsignedIntComponent = 5125;
inline constexpr int floatComponent = 5126;

class GltfDocument {
public:
    GltfDocument();

    nlohmann::json content;
    GltfBuffer buffer;
    std::vector<GltfImage> images;  // image k of the JSON; its source is filled in when written

    // Appends `item` to the top-level array `name` (made when missing); returns its index.
    int Append(std::string_view name, nlohmann::json item);
    // Names an extension as used (and as required when `required`).
    void UseExtension(std::string_view extension, bool required = false);

    // A buffer view of `length` bytes from `offset` in the buffer.
    int AddView(std::size_t offset, std::size_t length, std::optional<int> target);
    // An accessor of `count` elements of component type `componentType` and type `type`
    // ("SCALAR", "VEC2", "VEC3", "VEC4") over buffer view `view`.
    int AddAccessor(int view, int componentType, std::size_t count, std::string_view type);
    // The same with the elements' least and greatest components.
    int AddAccessor(int view, int componentType, std::size_t count, std::string_view type, const GltfBounds& bounds);
    // A FLOAT accessor of `values.size() / components` elements of type `type` over a new buffer
    // view that holds a copy of them; `bounds` adds their min and max.
    int AddFloats(std::span<const float> values, int components, std::string_view type, bool bounds,
                  std::optional<int> target);

    // Each document is written once: the .glb takes the images over into the buffer.
    bool WriteGlb(const std::filesystem::path& path);
    // Side files are named after the .gltf file: NAME.bin and NAME_K.png / .jpg.
    bool WriteGltf(const std::filesystem::path& path);

private:
    void AddBuffer(std::optional<std::string> uri);
};

}  // namespace Brenn::Quill
