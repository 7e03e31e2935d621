/*
 * Reads texture objects and embedded images from the objects section, then answers lookups and
 * collects the texture bindings of materials. CreateMaterial and GetTexture look textures up by id
 * in the records that Run makes, so they need a finished Run. CreateMaterial merges the textures
 * connected to one material into one binding, while a layered texture takes two steps, from its id
 * to a texture id and from there to a file name.
 */
#include "fbx/stages/QuillTextures.h"

#include <array>

#include "fbx/reader/ObjectLines.h"
#include "platform/core/Base64.h"

namespace Brenn::Quill {

namespace {

// The header and the 15 lines after it hold a texture's file name, scale and offset.
constexpr int TextureWindow = 15;

kelvo::Vec2 FirstTwoOfLastThree(std::string_view line) {
    const kelvo::Vec3 v = Text::LastThree(line);
    return {v.x, v.y};
}

// The file name of a "Key: value" line: the last path component of the value.
std::string ValueFileName(std::string_view line) {
    // The first colon ends the key, so a drive letter stays in the value: FileName:
    // "C:\art\wood.png" leaves "C:\art\wood.png", whose last component is wood.png.
    std::size_t colon = line.find(':');
    return TextureFileName(colon == std::string_view::npos ? line : line.substr(colon + 1));
}

// Whether a material property names one of the map kinds ("AmbientColor" is an occlusion map,
// as for layered textures).
bool NamesKind(std::string_view property) {
    // Whole words must match, unlike the substring tests of KindsOf: a longer name that only
    // contains one of these makes CreateMaterial bind the texture as colour.
    static constexpr std::array<std::string_view, 7> words{
        "DiffuseColor", "NormalMap", "DisplacementColor", "OcclusionColor", "AmbientColor", "EmissiveColor", "Bump"};
    for (std::string_view word : words)
        if (property == word) return true;
    return false;
}

}  // namespace

void QuillTextures::Run() {
    RunGuarded([this] {
        Clear();
        auto images = std::make_shared<EmbeddedImages>();
        embedded = false;
        ReadTextures();
        ReadEmbedded(*images);
        // Assigned only once reading is complete: a throw leaves the previous map in place, and a
        // loader that shares that map keeps it unchanged.
        embeddedTextures = std::move(images);
    });
}

void QuillTextures::ReadTextures() {
    const QuillDocument& doc = *document;
    for (int j : doc.FindLines("\"Texture::", doc.ObjectsBegin(), doc.ObjectsEnd())) {
        std::string_view header = doc.Line(j);
        // Object headers only: "TextureName:" lines name the texture too.
        if (!Text::StartsWithText(header, "Texture:")) continue;
        Properties70 record;
        record.id = std::string(ObjectId(doc, header));
        record.filename = TextureFileName(Text::HeaderName(header));
        const int last = ObjectLastLine(doc, j, TextureWindow);
        for (int k = j; k <= last; ++k) {
            std::string_view line = doc.Line(k);
            if (Text::Contains(line, "\"Translation\""))
                record.offset = FirstTwoOfLastThree(line);
            else if (Text::Contains(line, "\"Scaling\""))
                record.scaling = FirstTwoOfLastThree(line);
            else if (Text::Contains(line, "FileName: "))
                record.filename = ValueFileName(line);
        }
        // The key needs its own copy, since the record that holds the id is moved in the same
        // call. When ids repeat, the first record stays.
        std::string id = record.id;
        properties70.try_emplace(std::move(id), std::move(record));
    }
}

void QuillTextures::ReadEmbedded(EmbeddedImages& images) {
    const QuillDocument& doc = *document;
    const int count = doc.GetListCount();
    for (int k : doc.FindLines("Content: ,", doc.ObjectsBegin(), doc.ObjectsEnd())) {
        embedded = true;
        if (k == 0) continue;
        std::string name = ValueFileName(doc.Line(k - 1));
        if (name.empty() || images.contains(name)) continue;
        // Writers split long contents over several quoted strings, each padded on its own: every
        // string is decoded by itself and the bytes are joined.
        std::vector<std::uint8_t> bytes;
        // Cleared by the first string that fails to decode, which ends both loops and drops the
        // whole image.
        bool valid = true;
        for (int c = k + 1; c < count && valid; ++c) {
            std::string_view line = doc.Line(c);
            if (Text::Contains(line, "}")) break;
            // With "AAEC","AwQ=" the quotes at 0 and 5 give bytes 0, 1, 2; the search goes on at
            // 6, finds 7 and 12, and adds 3, 4.
            for (std::size_t open = line.find('"'); open != std::string_view::npos && valid;
                 open = line.find('"', open + 1)) {
                std::size_t close = line.find('"', open + 1);
                if (close == std::string_view::npos) close = line.size();
                valid = kelvo::AppendDecodedBase64(line.substr(open + 1, close - open - 1), bytes,
                                                   kelvo::Base64Padding::Optional);
                open = close;
                if (open >= line.size()) break;
            }
        }
        if (valid && !bytes.empty()) images.emplace(std::move(name), std::move(bytes));
    }
}

void QuillTextures::Clear() {
    properties70.clear();
    textureMaterials.clear();
    layeredTextureMaterials.clear();
}

const QuillTextures::Properties70* QuillTextures::GetProperty(std::string_view textureId) const {
    auto found = properties70.find(textureId);
    return found == properties70.end() ? nullptr : &found->second;
}

void QuillTextures::CreateMaterial(std::string_view textureId, std::string_view materialId, std::string_view property) {
    const Properties70* texture = GetProperty(textureId);
    if (!texture) return;
    std::vector<MapKind> kinds;
    if (NamesKind(property))
        kinds = KindsOf(property, *setting);
    else
        kinds.push_back(MapKind::Color);
    BindingMaterial& material = materials.try_emplace(std::string(materialId)).first->second;
    // Taken before the loop, as Bind changes what it tests. A normal map of scale 2 sets the scale
    // to 2, a later first colour map of scale 3 makes it 3, and further maps leave it.
    const bool first = material.binding == TextureBinding{};
    for (MapKind kind : kinds) {
        const bool colourNow = kind == MapKind::Color && !material.binding.HasFile(kind) && !texture->filename.empty();
        material.binding.Bind(kind, texture->filename);
        // The main-texture scale and offset are the colour map's (or the first texture's).
        if (colourNow || first) {
            material.scale = texture->scaling;
            material.offset = texture->offset;
        }
    }
    textureMaterials.try_emplace(std::string(textureId), std::string(materialId));
}

void QuillTextures::CreateTexture(std::string_view layeredId, std::string_view textureId) {
    layeredTextureMaterials.try_emplace(std::string(layeredId), std::string(textureId));
}

// No value means that no texture feeds the layer or that its record is unknown; an empty string
// means a known texture without a file.
std::optional<std::string> QuillTextures::GetTexture(std::string_view layeredId) const {
    auto found = layeredTextureMaterials.find(layeredId);
    if (found == layeredTextureMaterials.end()) return std::nullopt;
    const Properties70* texture = GetProperty(found->second);
    if (!texture) return std::nullopt;
    return texture->filename;
}

// The pointer stays valid as materials are added, because map elements do not move, but later
// CreateMaterial calls can still change the binding behind it.
const BindingMaterial* QuillTextures::GetTextures(std::string_view materialId) const {
    auto found = materials.find(materialId);
    return found == materials.end() ? nullptr : &found->second;
}

const std::vector<std::uint8_t>* QuillTextures::GetEmbeddedTexture(std::string_view filename) const {
    auto found = embeddedTextures->find(filename);
    return found == embeddedTextures->end() ? nullptr : &found->second;
}

}  // namespace Brenn::Quill
