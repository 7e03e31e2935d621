/*
 * Groups geometry header lines into runs that callers claim one by one. Collect() has to finish
 * before threads share Take(), which advances only `next`.
 */
#include "fbx/stages/GeometryRuns.h"

#include "fbx/reader/QuillDocument.h"

namespace Brenn::Quill {

void GeometryRuns::Collect(const QuillDocument& document, std::size_t stretch) {
    if (document.IsVersion61())
        headers = document.FindLines(", \"Mesh\" {", document.ObjectsBegin(), document.ObjectsEnd(), {}, true);
    else
        headers = document.FindLines("\"Geometry::", 0, -1, "Mesh", true);
    starts.clear();
    auto offset = [&](std::size_t ordinal) { return document.LineOffset(headers[ordinal]); };
    for (std::size_t ordinal = 0; ordinal < headers.size();) {
        starts.push_back(static_cast<int>(ordinal));
        const std::size_t start = offset(ordinal);
        // With offsets 0, 40, 100, 130 and a stretch of 100, `starts` becomes 0, 2, 4.
        for (++ordinal; ordinal < headers.size(); ++ordinal)
            if (offset(ordinal) - start >= stretch) break;
    }
    // Closing entry, so the last run has an end too.
    starts.push_back(static_cast<int>(headers.size()));
    next = 0;
}

bool GeometryRuns::Take(int& begin, int& end) const {
    const std::size_t run = next.fetch_add(1, std::memory_order_relaxed);
    // Written as run + 1 because size() - 1 would wrap when `starts` is empty.
    if (run + 1 >= starts.size()) return false;
    begin = starts[run];
    end = starts[run + 1];
    return true;
}

void GeometryRuns::Clear() {
    headers.clear();
    starts.clear();
    next = 0;
}

}  // namespace Brenn::Quill
