/*
 * Collects layered texture records from the objects section, then joins texture files to materials
 * through them, whichever connection arrives first. Run has to come before CreateTexture and
 * CreateMaterial, because both ignore a layered id that has no record. The two meet in a binding
 * held by shared pointer: the record and the materials map can point at the same one, so what one
 * call writes the other sees.
 */
#include "fbx/stages/QuillLayeredTextures.h"

#include "fbx/reader/ObjectLines.h"

namespace Brenn::Quill {

void QuillLayeredTextures::Run() {
    RunGuarded([this] {
        Clear();
        const QuillDocument& doc = *document;
        for (int j : doc.FindLines("\"LayeredTexture::", doc.ObjectsBegin(), doc.ObjectsEnd())) {
            std::string_view header = doc.Line(j);
            if (!Text::StartsWithText(header, "LayeredTexture:")) continue;
            Properties70 record;
            record.id = std::string(ObjectId(doc, header));
            record.name = std::string(Text::HeaderName(header));
            // The sub-type: the quoted text after the name's closing quote.
            std::size_t nameEnd = header.find('"', header.find("::") + 2);
            // In `"LayeredTexture::Skin", "Bump" {` nameEnd is the quote after Skin, and open and
            // close are the quotes around Bump. A missing quote carries npos through to close,
            // which leaves property empty.
            std::size_t open = nameEnd == std::string_view::npos ? nameEnd : header.find('"', nameEnd + 1);
            std::size_t close = open == std::string_view::npos ? open : header.find('"', open + 1);
            if (close != std::string_view::npos) record.property = std::string(Text::Trim(header.substr(open + 1, close - open - 1)));
            std::string id = record.id;
            properties70.try_emplace(std::move(id), std::move(record));
        }
    });
}

// A binding that materials also holds survives its record, but pointers from GetProperty do not.
void QuillLayeredTextures::Clear() {
    properties70.clear();
    layeredTextureMaterials.clear();
}

const QuillLayeredTextures::Properties70* QuillLayeredTextures::GetProperty(std::string_view layeredId) const {
    auto found = properties70.find(layeredId);
    return found == properties70.end() ? nullptr : &found->second;
}

QuillLayeredTextures::Properties70* QuillLayeredTextures::Find(std::string_view layeredId) {
    auto found = properties70.find(layeredId);
    return found == properties70.end() ? nullptr : &found->second;
}

std::shared_ptr<BindingMaterial>& QuillLayeredTextures::BindingOf(Properties70& layered) {
    if (!layered.material) layered.material = std::make_shared<BindingMaterial>();
    return layered.material;
}

void QuillLayeredTextures::BindFile(BindingMaterial& target, std::string_view word, std::string_view file) const {
    // One word may stand for several map kinds; the file is bound to each of them.
    for (MapKind kind : KindsOf(word, *setting)) target.binding.Bind(kind, file);
}

void QuillLayeredTextures::CreateTexture(std::string_view layeredId, const QuillTextures::Properties70& texture) {
    Properties70* layered = Find(layeredId);
    if (!layered) return;
    // Creating the binding here, even before a material is known, is what sends a later
    // CreateMaterial into its second branch.
    std::shared_ptr<BindingMaterial> own = BindingOf(*layered);
    auto mapped = layeredTextureMaterials.find(layeredId);
    if (mapped != layeredTextureMaterials.end()) {
        auto target = materials.find(mapped->second);
        const std::string& word = layered->property.empty() ? layered->name : layered->property;
        if (target != materials.end()) BindFile(*target->second, word, texture.filename);
    } else {
        // No material yet, so the binding is filed under the layered id, and CreateMaterial can
        // later share it under the material id.
        auto& target = materials.try_emplace(std::string(layeredId), own).first->second;
        BindFile(*target, layered->property, texture.filename);
    }
    own->scale = texture.scaling;
    own->offset = texture.offset;
}

void QuillLayeredTextures::CreateMaterial(std::string_view layeredId, std::string_view materialId,
                                          const std::optional<std::string>& filename) {
    Properties70* layered = Find(layeredId);
    if (!layered) return;
    if (!layered->material) {
        // No texture came first, so there is no file to bind; the shared binding is registered and
        // CreateTexture fills it through the id map.
        materials.try_emplace(std::string(materialId), BindingOf(*layered));
    } else {
        auto& target = materials.try_emplace(std::string(materialId), layered->material).first->second;
        const std::string& word = layered->property.empty() ? layered->name : layered->property;
        if (filename) BindFile(*target, word, *filename);
    }
    // The first material stays: later textures of this layered id go to it even if more materials
    // are connected.
    layeredTextureMaterials.try_emplace(std::string(layeredId), std::string(materialId));
}

const BindingMaterial* QuillLayeredTextures::GetTextures(std::string_view materialId) const {
    auto found = materials.find(materialId);
    return found == materials.end() ? nullptr : found->second.get();
}

}  // namespace Brenn::Quill
