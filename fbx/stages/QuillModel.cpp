/*
 * Gathers the local transform of each model, converts it to mirrored, scaled coordinates, and
 * indexes the records by id and by name. Records sit in one vector and both maps store positions
 * in it, so the maps are filled only after the last record is in.
 */
#include "fbx/stages/QuillModel.h"

#include "fbx/reader/QuillDocument.h"
#include "fbx/reader/TextScan.h"

namespace Brenn::Quill {

namespace {

// Lines read below a header outside 6.1, at most.
constexpr int PropertyWindow = 24;

}  // namespace

// Negating the y and z angles matches the x mirroring in ToPosition. The order depends on x: (0,
// 90, 30) gives y(-90) * z(-30), as the x turn is then the identity, while any other x applies z *
// y * x.
kelvo::Quat ToQuaternion(kelvo::Vec3 d) {
    kelvo::Quat rx = kelvo::Quat::Euler(d.x, 0, 0);
    kelvo::Quat ry = kelvo::Quat::Euler(0, -d.y, 0);
    kelvo::Quat rz = kelvo::Quat::Euler(0, 0, -d.z);
    return d.x == 0 ? ry * rz * rx : rz * ry * rx;
}

// With a factor of 0.01, (1, 2, 3) becomes (-0.01, 0.02, 0.03).
kelvo::Vec3 ToPosition(kelvo::Vec3 t, float scaleFactor) { return kelvo::Vec3{-t.x, t.y, t.z} * scaleFactor; }

void QuillModel::Properties70::Reset() {
    LclPosition = {0, 0, 0};
    LclRotation = kelvo::Quat::Identity();
    LclScaling = {1, 1, 1};
}

void QuillModel::Run() {
    RunGuarded([this] {
        Clear();
        const QuillDocument& doc = *document;
        const bool v61 = doc.IsVersion61();
        const int last = doc.GetListCount() - 1;
        // 6.1 repeats every model as an empty entry under Relations and Takes: only the objects
        // section holds the real ones.
        std::vector<int> headers = v61 ? doc.FindLines("\"Model::", doc.ObjectsBegin(), doc.ObjectsEnd())
                                       : doc.FindLines("\"Model::");
        bool stopped = false;
        for (int j : headers) {
            std::string_view header = doc.Line(j);
            if (v61 && !Text::StartsWithText(header, "Model:")) continue;
            Properties70 record;
            record.name = std::string(Text::HeaderName(header));
            // In 6.1 the name doubles as the id, so both lookups use the same text.
            record.id = v61 ? record.name : std::string(Text::Trim(Text::HeaderElement(header, 1)));
            // 6.1 writes its transform 60 to 70 lines below the header: read to the object's end.
            int limit = v61 ? last : std::min(last, j + PropertyWindow);
            // Starts at 1 for the header's own brace. A nested block raises it to 2, its "}"
            // brings it back to 1, and the object's "}" reaches 0 and ends the scan before the
            // next model.
            int depth = 1;
            for (int k = j + 1; k <= limit && !stopped; ++k) {
                std::string_view line = doc.Line(k);
                if (Text::Contains(line, "Lcl Translation")) {
                    record.LclPosition = ToPosition(Text::LastThree(line), setting->meshes.scaleFactor);
                } else if (Text::Contains(line, "Lcl Rotation")) {
                    record.LclRotation = ToQuaternion(Text::LastThree(line));
                } else if (Text::Contains(line, "Lcl Scaling")) {
                    record.LclScaling = Text::LastThree(line);
                } else if (Text::Contains(line, "Shading:")) {
                    break;
                } else if (Text::Contains(line, "Connections:  {")) {
                    // Ends the outer loop as well, and the record being read is not stored.
                    stopped = true;
                } else if (v61) {
                    std::string_view text = Text::Trim(line);
                    if (text.ends_with('{')) ++depth;
                    else if (text == "}" && --depth == 0) break;
                }
            }
            if (stopped) break;
            LclTransform.push_back(std::move(record));
        }
        // The vector no longer grows: keys may view its strings.
        for (std::size_t k = 0; k < LclTransform.size(); ++k) {
            // Repeats are settled differently: the first model keeps an id, the last takes a name.
            // With "Box" at positions 0 and 3, FindByName returns 3.
            properties70.try_emplace(LclTransform[k].id, k);
            byName.insert_or_assign(LclTransform[k].name, k);
        }
    });
}

// The maps go together with the vector, since their positions mean nothing without it. Pointers
// from FindById and FindByName end here too.
void QuillModel::Clear() {
    properties70.clear();
    byName.clear();
    LclTransform.clear();
    LclTransform.shrink_to_fit();
}

const QuillModel::Properties70* QuillModel::FindById(std::string_view id) const {
    auto found = properties70.find(id);
    return found == properties70.end() ? nullptr : &LclTransform[found->second];
}

const QuillModel::Properties70* QuillModel::FindByName(std::string_view name) const {
    auto found = byName.find(name);
    return found == byName.end() ? nullptr : &LclTransform[found->second];
}

}  // namespace Brenn::Quill
