/*
 * Gathers a glTF document piece by piece and writes it in one of two forms. Data goes through
 * AddFloats and AddIndices into AddView, which appends the bytes to the single buffer and returns
 * a view index; Append does the same for the JSON arrays, so items refer to each other by the
 * returned indices. The buffer's own JSON entry is made only during writing, when its final size
 * is known. Images wait in their own list until then, since a .glb puts them in the buffer and a
 * .gltf in separate files.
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

static_assert(std::endian::native == std::endian::little, "glTF buffers are little-endian");

constexpr std::uint32_t glbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t jsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t binChunk = 0x004E4942;   // "BIN\0"

void PadTo4(std::vector<std::uint8_t>& bytes, std::uint8_t fill) {
    while (bytes.size() % 4 != 0) bytes.push_back(fill);
}

// Copies the word in memory order, which is the order a .glb needs only because the assertion
// above holds.
void AppendWord(std::vector<std::uint8_t>& out, std::uint32_t word) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&word);
    out.insert(out.end(), bytes, bytes + 4);
}

// A relative URI for a file name: unreserved characters stay, every other byte is %XX.
std::string UriOf(std::string_view name) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri;
    // The byte must be unsigned: isalnum is undefined for negative values, and c >> 4 would index
    // before the table. "my file" becomes "my%20file".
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

void AddName(json& names, std::string_view name) {
    // A key just created by operator[] is null, not an array. Names already listed are skipped, so
    // callers may announce an extension for every use.
    if (!names.is_array()) names = json::array();
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

std::string_view ExtensionOf(const GltfImage& image) { return image.mimeType == "image/jpeg" ? ".jpg" : ".png"; }

}  // namespace

GltfDocument::GltfDocument() : content{{"asset", {{"version", "2.0"}, {"generator", "Kelvo quill export"}}}} {}

int GltfDocument::Append(std::string_view name, json item) {
    json& array = content[std::string(name)];
    if (!array.is_array()) array = json::array();
    array.push_back(std::move(item));
    return static_cast<int>(array.size()) - 1;
}

void GltfDocument::UseExtension(std::string_view extension, bool required) {
    AddName(content["extensionsUsed"], extension);
    if (required) AddName(content["extensionsRequired"], extension);
}

int GltfDocument::AddView(std::span<const std::uint8_t> bytes, std::optional<int> target) {
    // Padding comes before the offset is read, so each view starts on a multiple of 4, as float
    // and 32-bit data need. After three 16-bit indices (6 bytes) the next view starts at 8. The
    // caller's bytes must not lie in bin itself, which may reallocate here.
    PadTo4(bin, 0);
    json view = {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes.size()}};
    if (target) view["target"] = *target;
    bin.insert(bin.end(), bytes.begin(), bytes.end());
    return Append("bufferViews", std::move(view));
}

int GltfDocument::AddFloats(std::span<const float> values, int components, std::string_view type, bool bounds,
                            std::optional<int> target) {
    const auto n = static_cast<std::size_t>(components);
    const int view = AddView({reinterpret_cast<const std::uint8_t*>(values.data()), values.size_bytes()}, target);
    json accessor = {{"bufferView", view}, {"componentType", 5126}, {"count", values.size() / n}, {"type", type}};
    if (bounds) {
        // Each component starts from the opposite extreme, so the first element replaces both
        // limits.
        std::vector<float> low(n, std::numeric_limits<float>::max()), high(n, std::numeric_limits<float>::lowest());
        for (std::size_t k = 0; k + n <= values.size(); k += n) {
            for (std::size_t c = 0; c < n; ++c) {
                low[c] = std::min(low[c], values[k + c]);
                high[c] = std::max(high[c], values[k + c]);
            }
        }
        accessor["min"] = low;
        accessor["max"] = high;
    }
    return Append("accessors", std::move(accessor));
}

int GltfDocument::AddIndices(std::span<const std::uint32_t> indices) {
    const std::uint32_t largest = indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
    int view = 0;
    int componentType = 5125;
    // 65535 is kept out of the short form because glTF reserves the largest value of an index type
    // for primitive restart. A largest index of 65534 is stored in 2 bytes, 65535 in 4.
    if (largest < 65535) {
        shorts.assign(indices.begin(), indices.end());
        view = AddView({reinterpret_cast<const std::uint8_t*>(shorts.data()), shorts.size() * 2}, elementArrayBufferTarget);
        componentType = 5123;
    } else {
        view = AddView({reinterpret_cast<const std::uint8_t*>(indices.data()), indices.size_bytes()},
                       elementArrayBufferTarget);
    }
    return Append("accessors",
                  {{"bufferView", view}, {"componentType", componentType}, {"count", indices.size()}, {"type", "SCALAR"}});
}

void GltfDocument::AddBuffer(std::optional<std::string> uri) {
    // glTF allows no buffer of zero length, so a document without binary data gets no entry.
    if (bin.empty()) return;
    PadTo4(bin, 0);
    json buffer = {{"byteLength", bin.size()}};
    if (uri) buffer["uri"] = *uri;
    content["buffers"] = json::array({std::move(buffer)});
}

bool GltfDocument::WriteGlb(const fs::path& path) {
    // The images have to enter the buffer before AddBuffer records its length.
    for (std::size_t k = 0; k < images.size(); ++k) {
        json& image = content["images"][k];
        image["bufferView"] = AddView(images[k].bytes, std::nullopt);
        image["mimeType"] = images[k].mimeType;
    }
    AddBuffer(std::nullopt);
    std::string text = content.dump();
    while (text.size() % 4 != 0) text += ' ';

    // 12 bytes of file header, 8 for each chunk's header, and the padded chunks. With 100 bytes of
    // JSON and 40 of data that is 12 + 8 + 100 + 8 + 40 = 168. The format stores this total in 32
    // bits, so a larger file is refused before anything is written.
    const std::size_t total = 12 + 8 + text.size() + (bin.empty() ? 0 : 8 + bin.size());
    if (total > std::numeric_limits<std::uint32_t>::max()) return false;
    std::vector<std::uint8_t> head;
    AppendWord(head, glbMagic);
    AppendWord(head, 2);
    AppendWord(head, static_cast<std::uint32_t>(total));
    AppendWord(head, static_cast<std::uint32_t>(text.size()));
    AppendWord(head, jsonChunk);
    head.insert(head.end(), text.begin(), text.end());
    if (!bin.empty()) {
        AppendWord(head, static_cast<std::uint32_t>(bin.size()));
        AppendWord(head, binChunk);
    }
    // The buffer becomes the file in place (it was reserved with room in front to spare), so
    // the largest part is never copied into a second allocation.
    bin.insert(bin.begin(), head.begin(), head.end());
    const bool written = kelvo::Files::WriteAtomic(path, bin);
    // clear() would keep the allocation; the swap frees it, whether or not the write succeeded.
    std::vector<std::uint8_t>().swap(bin);
    return written;
}

bool GltfDocument::WriteGltf(const fs::path& path) {
    const std::string stem = path.stem().string();
    const fs::path folder = path.parent_path();
    for (std::size_t k = 0; k < images.size(); ++k) {
        const std::string file = stem + "_" + std::to_string(k) + std::string(ExtensionOf(images[k]));
        // A failure here or below returns at once and leaves the side files already written in
        // place.
        if (!kelvo::Files::WriteAtomic(folder / file, images[k].bytes)) return false;
        content["images"][k]["uri"] = UriOf(file);
    }
    if (!bin.empty()) {
        // AddBuffer also pads bin, so it must run before the .bin file is written for byteLength
        // to match the file's size.
        AddBuffer(UriOf(stem + ".bin"));
        if (!kelvo::Files::WriteAtomic(folder / (stem + ".bin"), bin)) return false;
    }
    // Written last: the file appears only when everything it names is in place.
    return kelvo::Files::WriteAtomic(path, content.dump(1));
}

}  // namespace Brenn::Quill
