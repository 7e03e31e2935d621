#include "fbx/stages/QuillGeometries.h"

#include <algorithm>
#include <utility>

#include "fbx/reader/ArrayNumbers.h"
#include "fbx/reader/QuillDocument.h"
#include "fbx/reader/TextScan.h"

namespace Brenn::Quill {

using kelvo::Vec2;
using kelvo::Vec3;

namespace {

enum class Mark { None, Vertices, Polygons, Normals, UV, UVIndex, Materials, Layer, Mapping };

// Version 7: the first of the decoder's tests that the line passes. Most lines of a geometry are
// array values; one pass over their colons shows that no test can hold.
Mark Classify7(std::string_view line) {
    bool star = false, layer = false, mapping = false;
    for (std::size_t at = line.find(':'); at != std::string_view::npos; at = line.find(':', at + 1)) {
        if (line.substr(at + 1, 2) == " *") star = true;
        if (at >= 5 && line.substr(at - 5, 5) == "Layer") layer = true;
        if (at >= 22 && line.substr(at - 22, 22) == "MappingInformationType") mapping = true;
    }
    if (star) {
        if (Text::Contains(line, "Vertices: *")) return Mark::Vertices;
        if (Text::Contains(line, "PolygonVertexIndex: *")) return Mark::Polygons;
        if (Text::Contains(line, "Normals: *")) return Mark::Normals;
        if (Text::Contains(line, "UV: *")) return Mark::UV;
        if (Text::Contains(line, "UVIndex: *")) return Mark::UVIndex;
        if (Text::Contains(line, "Materials: *")) return Mark::Materials;
    }
    if (layer) return Mark::Layer;
    return mapping ? Mark::Mapping : Mark::None;
}

// Version 6.1: markers and "Layer:" count only at the start of a line's text, so that
// "MultiLayer:" does not end the scan and "LayerElementUV: 0 {" is not a UV array.
Mark Classify61(std::string_view line) {
    std::string_view text = Text::TrimLeft(line);
    if (text.empty()) return Mark::None;
    switch (text.front()) {
        case 'V': return text.starts_with("Vertices:") ? Mark::Vertices : Mark::None;
        case 'P': return text.starts_with("PolygonVertexIndex:") ? Mark::Polygons : Mark::None;
        case 'N': return text.starts_with("Normals:") ? Mark::Normals : Mark::None;
        case 'U':
            if (text.starts_with("UV:")) return Mark::UV;
            return text.starts_with("UVIndex:") ? Mark::UVIndex : Mark::None;
        case 'M':
            if (text.starts_with("Materials:")) return Mark::Materials;
            return text.starts_with("MappingInformationType:") ? Mark::Mapping : Mark::None;
        case 'L': return text.starts_with("Layer:") ? Mark::Layer : Mark::None;
        default: return Mark::None;
    }
}

struct MarkLine {
    Mark mark;
    int line;
};

// Removes every "a:" of a value line and trims it.
std::string_view ValueSegment(std::string_view line, std::string& scratch) {
    std::string_view text = Text::Trim(line);
    if (text.starts_with("a:")) text = Text::TrimLeft(text.substr(2));
    if (text.find("a:") == std::string_view::npos) return text;
    scratch.assign(text);
    for (std::size_t at = scratch.find("a:"); at != std::string::npos; at = scratch.find("a:", at))
        scratch.erase(at, 2);
    return Text::Trim(scratch);
}

// Keeps the first occurrence of `list` positions [0, C-copies) and removes the D positions:
// the quad reshaping of the corner lists, in one pass.
template <class T>
void Reshape(std::vector<T>& list, const std::vector<int>& copies, const std::vector<int>& drops) {
    for (int q : copies) {
        if (static_cast<std::size_t>(q) >= list.size()) break;
        list.push_back(list[static_cast<std::size_t>(q)]);
    }
    // Removing element D[j] - j one after the other removes the original positions D[j].
    std::size_t removable = 0;
    while (removable < drops.size() &&
           static_cast<std::size_t>(drops[removable]) < list.size() - removable)
        ++removable;
    if (removable == 0) return;
    std::size_t write = static_cast<std::size_t>(drops[0]);
    std::size_t next = 0;
    for (std::size_t read = write; read < list.size(); ++read) {
        if (next < removable && read == static_cast<std::size_t>(drops[next])) {
            ++next;
            continue;
        }
        list[write++] = std::move(list[read]);
    }
    list.resize(write);
}

}  // namespace

struct QuillGeometries::Decoded {
    std::vector<Vec3> positions;
    std::vector<int> triangles;
    std::vector<int> copies;
    std::vector<int> drops;
    std::vector<Vec3> normals;
    bool normalsPerControlPoint = false;
    std::vector<Vec2> uvTable;
    std::vector<int> uvIndex;
    bool hasUVTable = false, hasUVIndex = false;
    bool uvsPerControlPoint = false;  // "ByVertice": the table (or its index) goes by control point
    std::vector<Vec2> uvs;
    std::vector<int> materials;
    bool broken = false;  // n-gon or indices outside the control points
};

void QuillGeometries::Init(FBXSetting& importSetting, const QuillDocument& source, const GeometryRuns& sharedRuns,
                           int number) {
    runs = &sharedRuns;
    thread = number;
    entries.clear();
    kFBXMeshes.clear();
    blockRecords.Clear();
    pendingRelease = {};
    QuillStage::Init(importSetting, source);
}

void QuillGeometries::Run() {
    SetDone(false);
    try {
        const bool v61 = document->IsVersion61();
        int begin = 0, end = 0;
        while (runs->Take(begin, end))
            for (int ordinal = begin; ordinal < end; ++ordinal) {
                const int header = runs->Headers()[static_cast<std::size_t>(ordinal)];
                std::string_view line = document->Line(header);
                if (v61)
                    GetMesh2010(header + 1, ordinal, std::string(Text::HeaderName(line)));
                else
                    GetMesh(header + 1, ordinal, std::string(Text::Trim(Text::HeaderElement(line, 1))));
            }
    } catch (...) {
        // Whatever was decoded is kept; the stage still ends.
        Fail("geometry decoding");
    }
    FlushRelease();
    // Engine meshes are plain data: the worker builds them itself, so the frame loop only takes
    // them and no frame carries the building.
    if (buildMeshes) {
        try {
            buildMeshes(*this);
        } catch (...) {
            // The driver must see the worker done even when building failed.
            Fail("mesh building");
        }
    }
    SetDone(true);
}

void QuillGeometries::Clear() {
    entries.clear();
    entries.shrink_to_fit();
    kFBXMeshes.clear();
    kFBXMeshes.shrink_to_fit();
    blockRecords.Clear();
}

// The block's text is read once: when its decoder returns, whichever way, the block joins the
// stretch of decoded text that goes back to the system.
struct QuillGeometries::BlockDone {
    QuillGeometries& worker;
    std::string_view text;
    ~BlockDone() { worker.ReleaseDecoded(text); }
};

void QuillGeometries::ReleaseDecoded(std::string_view block) {
    if (block.empty()) return;
    const char* pendingEnd = pendingRelease.data() + pendingRelease.size();
    // Blocks follow each other with a few lines between them when one worker takes them all.
    if (!pendingRelease.empty() && block.data() >= pendingEnd && static_cast<std::size_t>(block.data() - pendingEnd) <= ReleaseGap) {
        pendingRelease = std::string_view(pendingRelease.data(),
                                          static_cast<std::size_t>(block.data() + block.size() - pendingRelease.data()));
    } else {
        FlushRelease();
        pendingRelease = block;
    }
    if (pendingRelease.size() >= ReleaseStretch) FlushRelease();
}

void QuillGeometries::FlushRelease() {
    if (!pendingRelease.empty()) document->ReleaseText(pendingRelease);
    pendingRelease = {};
}

bool QuillGeometries::Reuse(std::string_view block, int ordinal, std::string& key) {
    const int record = blockRecords.Find(block);
    if (record < 0) return false;
    entries.push_back({ordinal, std::move(key), record});
    return true;
}

void QuillGeometries::Append(KFbxMesh record, int ordinal, std::string key, std::string_view block) {
    int position = static_cast<int>(kFBXMeshes.size());
    record.id = std::to_string(position);
    kFBXMeshes.push_back(std::move(record));
    entries.push_back({ordinal, std::move(key), position});
    blockRecords.Add(block, position);
}

namespace {

// The text of lines first..last as one view (empty when first is past the end).
std::string_view BlockText(const QuillDocument& doc, int first, int last) {
    if (first >= doc.GetListCount()) return {};
    const char* from = doc.Line(first).data();
    std::string_view to = doc.Line(last);
    return std::string_view(from, static_cast<std::size_t>(to.data() + to.size() - from));
}

// Reads the numbers of one array into `out`: the lines from `first` on, until `isEnd` holds for
// a line (which is not read), joined without separator.
template <class Number, class IsEnd, class Segment>
void ReadValues(const QuillDocument& doc, int first, std::string_view firstText, bool firstIsValue, IsEnd isEnd,
                Segment segment, std::vector<Number>& out) {
    out.clear();
    Text::ArrayNumbers<Number> numbers;
    auto sink = [&out](Number value) { out.push_back(value); };
    int last = doc.GetListCount() - 1;
    if (firstIsValue) numbers.Feed(Text::Trim(firstText), sink);
    for (int k = firstIsValue ? first + 1 : first; k <= last; ++k) {
        if (isEnd(k)) break;
        numbers.Feed(segment(k), sink);
    }
    numbers.Finish(sink);
}

}  // namespace

void QuillGeometries::GetMesh(int n, int ordinal, std::string key) {
    const QuillDocument& doc = *document;
    const int last = doc.GetListCount() - 1;
    std::vector<MarkLine> marks;
    int end = last;
    // Every test needs a colon that is not a value line's leading "a:": the other lines (the
    // array values) are not looked at.
    const std::vector<int>& colons = doc.ColonLines();
    for (auto at = std::lower_bound(colons.begin(), colons.end(), n); at != colons.end() && *at <= last; ++at) {
        Mark mark = Classify7(doc.Line(*at));
        if (mark == Mark::Layer) {
            end = *at;
            break;
        }
        if (mark != Mark::None) marks.push_back({mark, *at});
    }
    const std::string_view block = BlockText(doc, n, end);
    BlockDone done{*this, block};
    if (Reuse(block, ordinal, key)) return;

    Decoded decoded;
    bool seen[9] = {};
    std::string_view mapping;
    std::string scratch;
    auto isEnd = [&doc](int k) { return doc.HasBrace(k); };
    // A line without such a colon holds no "a:" past its leading one.
    auto segment = [&doc, &scratch](int k) {
        std::string_view line = doc.Line(k);
        if (doc.HasColon(k)) return ValueSegment(line, scratch);
        std::string_view text = Text::Trim(line);
        return text.starts_with("a:") ? Text::TrimLeft(text.substr(2)) : text;
    };
    for (const MarkLine& m : marks) {
        if (m.mark == Mark::Mapping) {
            mapping = doc.Line(m.line);
            continue;
        }
        auto index = static_cast<std::size_t>(m.mark);
        if (seen[index]) continue;
        seen[index] = true;
        bool integral = m.mark == Mark::Polygons || m.mark == Mark::UVIndex || m.mark == Mark::Materials;
        if (integral)
            ReadValues(doc, m.line + 1, {}, false, isEnd, segment, ints);
        else
            ReadValues(doc, m.line + 1, {}, false, isEnd, segment, floats);
        bool byVertice = Text::Contains(doc.Line(m.line), "ByVertice") || Text::Contains(mapping, "ByVertice");
        Collect(decoded, static_cast<int>(m.mark), floats, ints, byVertice);
    }
    Append(Build(decoded), ordinal, std::move(key), block);
}

void QuillGeometries::GetMesh2010(int n, int ordinal, std::string key) {
    const QuillDocument& doc = *document;
    const int last = doc.GetListCount() - 1;
    std::vector<MarkLine> marks;
    int end = last;
    for (int k = n; k <= last; ++k) {
        Mark mark = Classify61(doc.Line(k));
        if (mark == Mark::Layer) {
            end = k;
            break;
        }
        if (mark != Mark::None) marks.push_back({mark, k});
    }
    const std::string_view block = BlockText(doc, n, end);
    BlockDone done{*this, block};
    if (Reuse(block, ordinal, key)) return;

    Decoded decoded;
    bool seen[9] = {};
    std::string_view mapping;
    std::string scratch;
    // Writers differ in what follows an array (Maya puts "Edges:" before "GeometryVersion:",
    // some have no "UVIndex:"), so an array ends at the next line holding a colon or a brace.
    auto isEnd = [&doc](int k) { return doc.Line(k).find_first_of(":}") != std::string_view::npos; };
    auto segment = [&doc, &scratch](int k) { return ValueSegment(doc.Line(k), scratch); };
    for (const MarkLine& m : marks) {
        std::string_view line = doc.Line(m.line);
        if (m.mark == Mark::Mapping) {
            mapping = line;
            continue;
        }
        auto index = static_cast<std::size_t>(m.mark);
        if (seen[index]) continue;
        seen[index] = true;
        std::string_view values = line.substr(line.find(':') + 1);
        bool integral = m.mark == Mark::Polygons || m.mark == Mark::UVIndex || m.mark == Mark::Materials;
        if (integral)
            ReadValues(doc, m.line, values, true, isEnd, segment, ints);
        else
            ReadValues(doc, m.line, values, true, isEnd, segment, floats);
        Collect(decoded, static_cast<int>(m.mark), floats, ints, Text::Contains(mapping, "ByVertice"));
    }
    Append(Build(decoded), ordinal, std::move(key), block);
}

void QuillGeometries::Collect(Decoded& d, int markValue, const std::vector<float>& floats,
                              const std::vector<int>& ints, bool byVertice) const {
    switch (static_cast<Mark>(markValue)) {
        case Mark::Vertices: {
            const float scale = setting->meshes.scaleFactor;
            d.positions.reserve(floats.size() / 3);
            for (std::size_t k = 0; k + 2 < floats.size(); k += 3)
                d.positions.emplace_back(-floats[k] * scale, floats[k + 1] * scale, floats[k + 2] * scale);
            break;
        }
        case Mark::Polygons: SplitPolygons(d, ints); break;
        case Mark::Normals:
            d.normals.reserve(floats.size() / 3);
            for (std::size_t k = 0; k + 2 < floats.size(); k += 3)
                d.normals.emplace_back(-floats[k], floats[k + 1], floats[k + 2]);
            d.normalsPerControlPoint = byVertice;
            break;
        case Mark::UV:
            d.hasUVTable = true;
            d.uvsPerControlPoint = byVertice;
            d.uvTable.reserve(floats.size() / 2);
            for (std::size_t k = 0; k + 1 < floats.size(); k += 2) d.uvTable.emplace_back(floats[k], floats[k + 1]);
            break;
        case Mark::UVIndex:
            d.hasUVIndex = true;
            d.uvIndex = ints;
            break;
        case Mark::Materials: d.materials = ints; break;
        default: break;
    }
}

void QuillGeometries::SplitPolygons(Decoded& d, const std::vector<int>& values) const {
    std::vector<int>& T = d.triangles;
    T.reserve(values.size() * 3 / 2);
    int corners = 0;
    for (int v : values) {
        ++corners;
        T.push_back(v);
        std::size_t p = T.size() - 1;
        if (v >= 0) {
            if (corners > 4) {
                d.broken = true;  // a fifth corner: five or more
                return;
            }
            continue;
        }
        if (corners < 3) {
            // A point or a line is no face: its corners are dropped.
            T.resize(T.size() - static_cast<std::size_t>(corners));
        } else if (corners == 3) {
            T[p] = -v - 1;
        } else if (corners == 4) {
            T[p] = -v - 1;
            d.copies.push_back(static_cast<int>(p - 3));
            d.copies.push_back(static_cast<int>(p - 2));
            d.copies.push_back(static_cast<int>(p));
            d.drops.push_back(static_cast<int>(p - 3));
        } else {
            d.broken = true;
            return;
        }
        corners = 0;
    }
    // Corners of an unfinished last polygon are no face either.
    T.resize(T.size() - static_cast<std::size_t>(corners));
    Reshape(T, d.copies, d.drops);
}

KFbxMesh QuillGeometries::Build(Decoded& d) const {
    if (d.broken) {
        setting->Status = FBXStatus::NGonsNotSupported;
        return {};
    }
    std::vector<int>& T = d.triangles;
    if (d.positions.empty()) return {};
    for (int v : T)
        if (v < 0 || static_cast<std::size_t>(v) >= d.positions.size()) return {};  // no such control point

    const bool quads = !d.drops.empty();
    if (quads && !d.normalsPerControlPoint) Reshape(d.normals, d.copies, d.drops);
    if (d.uvsPerControlPoint && d.hasUVTable) {
        // Every corner takes the UV of its control point (T holds control points, all in range).
        d.uvs.reserve(T.size());
        for (int v : T) {
            std::size_t at = static_cast<std::size_t>(v);
            if (d.hasUVIndex) at = at < d.uvIndex.size() ? static_cast<std::size_t>(d.uvIndex[at]) : d.uvTable.size();
            d.uvs.push_back(at < d.uvTable.size() ? d.uvTable[at] : Vec2{});
        }
    } else if (d.hasUVIndex) {
        d.uvs.reserve(d.uvIndex.size());
        for (int i : d.uvIndex)
            d.uvs.push_back(i >= 0 && static_cast<std::size_t>(i) < d.uvTable.size() ? d.uvTable[static_cast<std::size_t>(i)]
                                                                                     : Vec2{});
        if (quads) Reshape(d.uvs, d.copies, d.drops);
    } else if (d.hasUVTable) {
        d.uvs = std::move(d.uvTable);
    }

    const std::size_t triangleCount = T.size() / 3;
    std::vector<int> M;
    if (d.materials.size() == 1) {
        M.assign(triangleCount, d.materials.front());
    } else {
        M = std::move(d.materials);
        if (quads) {
            long long q = static_cast<long long>(d.drops.size());
            long long remove = (static_cast<long long>(M.size()) - q) / 2;
            if (remove > 0) M.resize(M.size() - static_cast<std::size_t>(std::min<long long>(remove, static_cast<long long>(M.size()))));
            std::size_t half = M.size();
            M.reserve(half * 2);
            for (std::size_t k = 0; k < half; ++k) M.push_back(M[k]);
        }
        if (M.empty()) M.assign(triangleCount, 0);
    }

    for (std::size_t i = 0; i + 2 < T.size(); i += 3) std::swap(T[i], T[i + 2]);
    const bool cornerNormals = !d.normalsPerControlPoint && d.normals.size() == T.size();
    if (cornerNormals)
        for (std::size_t i = 0; i + 2 < d.normals.size(); i += 3) std::swap(d.normals[i], d.normals[i + 2]);
    if (d.uvs.size() == T.size())
        for (std::size_t i = 0; i + 2 < d.uvs.size(); i += 3) std::swap(d.uvs[i], d.uvs[i + 2]);

    if (cornerNormals) {
        if (d.uvs.empty()) return ProcessingByNormals(d.positions, T, d.normals);
        return ProcessingByNormals(d.positions, T, d.normals, d.uvs, M);
    }
    if (d.uvs.empty()) return ProcessingByUVs(d.positions, T, d.normals, M);
    return ProcessingByUVs(d.positions, T, d.normals, d.uvs, M);
}

}  // namespace Brenn::Quill
