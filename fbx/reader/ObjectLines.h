#pragma once
// The lines a stage reads below an object header: version 7 stages look at a fixed number of
// lines after the header; version 6.1 writes its properties further down, so its stages read to
// the object's closing brace. Neither reads into the next object.
#include <algorithm>
#include <string_view>

#include "fbx/reader/QuillDocument.h"
#include "fbx/reader/TextScan.h"

namespace Brenn::Quill {

// Index of the last line to read for the object whose header is at `header`: its closing line,
// and in version 7 no more than `window` lines below the header.
inline int ObjectLastLine(const QuillDocument& document, int header, int window) {
    const int last = document.IsVersion61() ? document.GetListCount() - 1
                                            : std::min(document.GetListCount() - 1, header + window);
    int depth = 1;
    for (int k = header + 1; k <= last; ++k) {
        std::string_view text = Text::Trim(document.Line(k));
        if (text.ends_with('{')) ++depth;
        else if (text.starts_with('}') && --depth == 0) return k;
    }
    return last;
}

// The id of an object header: element 1 in version 7, the object name in 6.1 (no numeric ids).
inline std::string_view ObjectId(const QuillDocument& document, std::string_view header) {
    return document.IsVersion61() ? Text::HeaderName(header) : Text::Trim(Text::HeaderElement(header, 1));
}

}  // namespace Brenn::Quill
