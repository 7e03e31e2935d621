/*
 * Builds one record per material id from the object headers and the few lines under them, then
 * answers colour and name lookups from that map. Run starts by clearing, so lookups reflect the
 * latest run only.
 */
#include "fbx/stages/QuillMaterials.h"

#include "fbx/reader/ObjectLines.h"
#include "fbx/reader/QuillStads.h"

namespace Brenn::Quill {

namespace {

// The header and the 9 lines after it hold the colours.
constexpr int ColorWindow = 9;

// Alpha is fixed at 1; only the line's last three numbers are used.
kelvo::Color Rgb(std::string_view line) {
    const kelvo::Vec3 v = Text::LastThree(line);
    return {v.x, v.y, v.z, 1};
}

}  // namespace

void QuillMaterials::Run() {
    RunGuarded([this] {
        Clear();
        const QuillDocument& doc = *document;
        for (int j : doc.FindLines("\"Material::", doc.ObjectsBegin(), doc.ObjectsEnd())) {
            std::string_view header = doc.Line(j);
            // Only object headers: a property or connection text that names a material is none.
            if (!Text::StartsWithText(header, "Material:")) continue;
            Properties70 record;
            record.id = std::string(ObjectId(doc, header));
            record.name = std::string(Text::HeaderName(header));
            const int last = ObjectLastLine(doc, j, ColorWindow);
            for (int k = j; k <= last; ++k) {
                std::string_view line = doc.Line(k);
                if (Text::Contains(line, "\"EmissiveColor\"")) {
                    record.emissiveColor = Rgb(line);
                } else if (Text::Contains(line, "\"DiffuseColor\"")) {
                    record.diffuseColor = Rgb(line);
                    // Diffuse ends the scan, so an emissive colour is picked up only when it
                    // stands above it; otherwise the default black remains.
                    break;
                }
            }
            std::string id = record.id;
            // The first object with an id is kept, and only a real insertion is counted, so a
            // repeated id does not raise the material count.
            if (properties70.try_emplace(std::move(id), std::move(record)).second) QuillStads::AddMaterial();
        }
    });
}

void QuillMaterials::Clear() {
    properties70.clear();
}

const QuillMaterials::Properties70* QuillMaterials::GetProperty(std::string_view id) const {
    auto found = properties70.find(id);
    return found == properties70.end() ? nullptr : &found->second;
}

// The view points into the record, so copy the name if it must outlast Clear or another Run.
std::string_view QuillMaterials::GetName(std::string_view id) const {
    const Properties70* record = GetProperty(id);
    return record ? std::string_view(record->name) : std::string_view{};
}

// White is also the record's own default, so an unknown id and a material without a diffuse line
// look the same to the caller.
kelvo::Color QuillMaterials::GetColor(std::string_view id) const {
    const Properties70* record = GetProperty(id);
    return record ? record->diffuseColor : kelvo::Color{1, 1, 1, 1};
}

kelvo::Color QuillMaterials::GetEmissiveColor(std::string_view id) const {
    const Properties70* record = GetProperty(id);
    return record ? record->emissiveColor : kelvo::Color{0, 0, 0, 1};
}

}  // namespace Brenn::Quill
