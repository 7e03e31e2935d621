/*
 * Reads light attributes into records keyed by attribute id, taking the values from a short window
 * of lines that starts at each header. The header search is a free function taking the sub-type,
 * so it serves other attribute kinds too.
 */
#include "fbx/stages/QuillLights.h"

#include <algorithm>

#include "fbx/reader/QuillDocument.h"
#include "fbx/reader/TextScan.h"

namespace Brenn::Quill {

namespace {

// The header and the four lines below it.
constexpr int LightWindow = 4;

}  // namespace

std::vector<int> FindAttributeHeaders(const QuillDocument& document, std::string_view subType) {
    // For "Light" the tail is `", "Light" {`, beginning with the quote that closes the name. It
    // therefore matches named and unnamed attributes alike, and the checks below drop lines of
    // other objects with the same ending.
    const std::string tail = "\", \"" + std::string(subType) + "\" {";
    std::vector<int> headers;
    for (int index : document.FindLines(tail, document.ObjectsBegin(), document.ObjectsEnd())) {
        std::string_view line = document.Line(index);
        std::size_t name = line.find("\"NodeAttribute::");
        if (Text::StartsWithText(line, "NodeAttribute:") && name != std::string_view::npos && name < line.find(tail))
            headers.push_back(index);
    }
    return headers;
}

void QuillLights::Run() {
    RunGuarded([this] {
        properties70.clear();
        const QuillDocument& doc = *document;
        const int last = doc.GetListCount() - 1;
        for (int j : FindAttributeHeaders(doc, "Light")) {
            std::string_view header = doc.Line(j);
            Properties70 record;
            record.id = std::string(Text::Trim(Text::HeaderElement(header, 1)));
            record.name = std::string(Text::HeaderName(header));
            // The window is cut at the document's last line: with a header at 100 and the last
            // line at 102, only 100 to 102 are read.
            for (int k = j; k <= std::min(last, j + LightWindow); ++k) {
                std::string_view line = doc.Line(k);
                if (Text::Contains(line, "\"Color\"")) {
                    kelvo::Vec3 rgb = Text::LastThree(line);
                    record.color = {rgb.x, rgb.y, rgb.z, 1};
                } else if (Text::Contains(line, "\"LightType\"")) {
                    record.lighType = Text::ParseInt(Text::LastField(line));
                } else if (Text::Contains(line, "\"Intensity\"")) {
                    // The value goes to range, while intensity keeps its default of 1.
                    record.range = Text::ParseFloat(Text::LastField(line), record.range);
                } else if (Text::Contains(line, "\"OuterAngle\"")) {
                    record.outerAngle = Text::ParseFloat(Text::LastField(line), record.outerAngle);
                    // The angle ends the scan, so properties below it are not read.
                    break;
                }
            }
            properties70.try_emplace(record.id, std::move(record));
        }
    });
}

void QuillLights::Clear() { properties70.clear(); }

// The pointer is valid until Clear or the next Run, which both empty the map.
const QuillLights::Properties70* QuillLights::GetProperty(std::string_view id) const {
    auto found = properties70.find(id);
    return found == properties70.end() ? nullptr : &found->second;
}

}  // namespace Brenn::Quill
