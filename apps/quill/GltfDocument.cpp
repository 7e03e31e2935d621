/*
 * Gathers the JSON, buffer parts and images of one glTF document and writes them out as a single
 * .glb or as a .gltf with side files. Entries are appended to top-level arrays and refer to one
 * another by index: an accessor names its view, a view its place in the buffer. The write calls
 * finish the JSON themselves, because image sources and the buffer's final length are not settled
 * before then. Writing therefore changes the document, and WriteGlb also moves the image bytes out
 * of the image list.
 */
#include "apps/quill/GltfDocument.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <limits>

#include "platform/os/Files.h"

namespace Brenn::Quill {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Header words and float arrays are copied out exactly as they lie in memory, with no byte
// swapping.
static_assert(std::endian::native == std::endian::little, "glTF buffers are little-endian");

constexpr std::uint32_t glbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t jsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t binChunk = 0x004E4942;   // "BIN\0"

void AppendWord(std::string& out, std::uint32_t word) { out.append(reinterpret_cast<const char*>(&word), 4); }

// A relative URI for a file name: unreserved characters stay, every other byte is %XX.
std::string UriOf(std::string_view name) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri;
    // The byte is taken as unsigned because std::isalnum is undefined for negative values and the
    // shifts below must give 0 to 15. The name "a b.png" becomes "a%20b.png": a blank is 0x20, so
    // the digits are 2 and 0.
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

// A key that was missing arrives here as null and is made an array first; a name already listed is
// not repeated.
void AddName(json& names, std::string_view name) {
    if (!names.is_array()) names = json::array();
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

std::string_view ExtensionOf(const GltfImage& image) { return image.mimeType == "image/jpeg" ? ".jpg" : ".png"; }

}  // namespace

GltfDocument::GltfDocument() : content{{"asset", {{"version", "2.0"}, {"generator", "Kelvo quill export"}}}} {}

int GltfDocument::Append(std::string_view name, json item) {
    // Indexing creates a missing key as null, hence the check that follows. The index returned
    // stays valid because entries are added at the end.
    json& array = content[std::string(name)];
    if (!array.is_array()) array = json::array();
    array.push_back(std::move(item));
    return static_cast<int>(array.size()) - 1;
}

void GltfDocument::UseExtension(std::string_view extension, bool required) {
    AddName(content["extensionsUsed"], extension);
    if (required) AddName(content["extensionsRequired"], extension);
}

// The limits start inverted so that the first element replaces both; with no element added they
// stay inverted.
GltfBounds::GltfBounds(std::size_t components)
    : low(components, std::numeric_limits<float>::max()), high(components, std::numeric_limits<float>::lowest()) {}

void GltfBounds::Add(const float* element) {
    for (std::size_t c = 0; c < low.size(); ++c) {
        low[c] = std::min(low[c], element[c]);
        high[c] = std::max(high[c], element[c]);
    }
}

int GltfDocument::AddView(std::size_t offset, std::size_t length, std::optional<int> target) {
    // The document has one buffer, so the index is 0 here even though its entry is added at
    // writing time.
    json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
    if (target) view["target"] = *target;
    return Append("bufferViews", std::move(view));
}

int GltfDocument::AddAccessor(int view, int componentType, std::size_t count, std::string_view type) {
    return Append("accessors", {{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}});
}

int GltfDocument::AddAccessor(int view, int componentType, std::size_t count, std::string_view type,
                              const GltfBounds& bounds) {
    const int index = AddAccessor(view, componentType, count, type);
    content["accessors"][index]["min"] = bounds.low;
    content["accessors"][index]["max"] = bounds.high;
    return index;
}

int GltfDocument::AddFloats(std::span<const float> values, int components, std::string_view type, bool bounds,
                            std::optional<int> target) {
    // Must be at least 1: it divides the value count and is the step of the bounds loop.
    const auto n = static_cast<std::size_t>(components);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(values.data());
    const int view = AddView(buffer.Add({bytes, bytes + values.size_bytes()}), values.size_bytes(), target);
    if (!bounds) return AddAccessor(view, floatComponent, values.size() / n, type);
    GltfBounds range(n);
    // Whole elements are taken, matching the rounded-down count: 7 values of 3 components give 2
    // elements, starting at 0 and 3.
    for (std::size_t k = 0; k + n <= values.size(); k += n) range.Add(&values[k]);
    return AddAccessor(view, floatComponent, values.size() / n, type, range);
}

void GltfDocument::AddBuffer(std::optional<std::string> uri) {
    // glTF allows no buffer of zero length, so an empty one gets no entry.
    if (buffer.Size() == 0) return;
    json entry = {{"byteLength", buffer.Size()}};
    if (uri) entry["uri"] = *uri;
    content["buffers"] = json::array({std::move(entry)});
}

bool GltfDocument::WriteGlb(const fs::path& path) {
    for (std::size_t k = 0; k < images.size(); ++k) {
        json& image = content["images"][k];
        // Read before the bytes are moved into the buffer on the next line.
        const std::size_t length = images[k].bytes.size();
        image["bufferView"] = AddView(buffer.Add(std::move(images[k].bytes)), length, std::nullopt);
        image["mimeType"] = images[k].mimeType;
    }
    // Has to follow the images, which lengthen the buffer, and precede the dump, which must
    // contain the final length.
    AddBuffer(std::nullopt);
    std::string text = content.dump();
    // Chunks end on a multiple of 4, and blanks after the JSON text leave it valid: 101 characters
    // grow to 104.
    text.resize(PaddedTo4(text.size()), ' ');

    const bool hasBin = buffer.Size() > 0;
    // 12 bytes of file header and 8 of header per chunk. With 104 bytes of JSON and a 40-byte
    // buffer the total is 12 + 8 + 104 + 8 + 40 = 172.
    const std::size_t total = 12 + 8 + text.size() + (hasBin ? 8 + buffer.Size() : 0);
    // The format stores lengths in 32 bits. Checking the total also covers the two chunk lengths
    // cast below, and nothing has been written yet.
    if (total > std::numeric_limits<std::uint32_t>::max()) return false;
    // Everything in front of the buffer: the header, the JSON chunk and the BIN chunk's header.
    std::string head;
    head.reserve(28 + text.size());
    AppendWord(head, glbMagic);
    AppendWord(head, 2);
    AppendWord(head, static_cast<std::uint32_t>(total));
    AppendWord(head, static_cast<std::uint32_t>(text.size()));
    AppendWord(head, jsonChunk);
    head += text;
    if (hasBin) {
        AppendWord(head, static_cast<std::uint32_t>(buffer.Size()));
        AppendWord(head, binChunk);
    }
    // The buffer starts right behind the head, so its parts land at head.size() plus their own
    // offsets.
    return kelvo::Files::WriteAtomicWith(path, [&](int fd) {
        return kelvo::Files::WriteAll(fd, head.data(), head.size()) && buffer.WriteTo(fd, head.size());
    });
}

bool GltfDocument::WriteGltf(const fs::path& path) {
    const std::string stem = path.stem().string();
    const fs::path folder = path.parent_path();
    for (std::size_t k = 0; k < images.size(); ++k) {
        // For "car.gltf" the first image becomes "car_0.png" or "car_0.jpg". The bare file name
        // serves as the URI because the file lies in the same folder as the .gltf.
        const std::string file = stem + "_" + std::to_string(k) + std::string(ExtensionOf(images[k]));
        if (!kelvo::Files::WriteAtomic(folder / file, images[k].bytes)) return false;
        content["images"][k]["uri"] = UriOf(file);
    }
    if (buffer.Size() > 0) {
        AddBuffer(UriOf(stem + ".bin"));
        if (!kelvo::Files::WriteAtomicWith(folder / (stem + ".bin"), [&](int fd) { return buffer.WriteTo(fd, 0); }))
            return false;
    }
    // Written last: the file appears only when everything it names is in place.
    return kelvo::Files::WriteAtomic(path, content.dump(1));
}

}  // namespace Brenn::Quill
