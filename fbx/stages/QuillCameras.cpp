/*
 * Collects the field of view of each camera attribute into a map by attribute id. Run empties the
 * map and reads a short window of lines from each header on; GetProperty then serves the records
 * by id.
 */
#include "fbx/stages/QuillCameras.h"

#include <algorithm>

#include "fbx/reader/QuillDocument.h"
#include "fbx/reader/TextScan.h"
#include "fbx/stages/QuillLights.h"

namespace Brenn::Quill {

namespace {

// The header and the eleven lines below it.
constexpr int CameraWindow = 11;

}  // namespace

void QuillCameras::Run() {
    RunGuarded([this] {
        properties70.clear();
        const QuillDocument& doc = *document;
        const int last = doc.GetListCount() - 1;
        for (int j : FindAttributeHeaders(doc, "Camera")) {
            std::string_view header = doc.Line(j);
            Properties70 record;
            record.id = std::string(Text::Trim(Text::HeaderElement(header, 1)));
            record.name = std::string(Text::HeaderName(header));
            // The window is cut at the last line of the document. It can reach past a short
            // attribute.
            for (int k = j; k <= std::min(last, j + CameraWindow); ++k) {
                std::string_view line = doc.Line(k);
                // Lines with "Up" are passed over, and the first match ends the search. Without a
                // match the record keeps 60.
                if (Text::Contains(line, "FieldOfView") && !Text::Contains(line, "Up")) {
                    record.fieldOfView = Text::ParseFloat(Text::LastField(line), record.fieldOfView);
                    break;
                }
            }
            // A later camera with the same id is dropped.
            properties70.try_emplace(record.id, std::move(record));
        }
    });
}

void QuillCameras::Clear() { properties70.clear(); }

const QuillCameras::Properties70* QuillCameras::GetProperty(std::string_view id) const {
    auto found = properties70.find(id);
    return found == properties70.end() ? nullptr : &found->second;
}

}  // namespace Brenn::Quill
