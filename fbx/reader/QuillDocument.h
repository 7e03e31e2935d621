#pragma once
// The text reader of one import: the file read once into one buffer, its lines as views into
// that buffer, the version, the connections section and the per-line connection passes. It knows
// nothing of the parsing stages that read it (fbx/stages/Quill.h); the line list never changes
// after Read().
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fbx/reader/FBXSetting.h"
#include "fbx/reader/LineScan.h"
#include "fbx/reader/TextBuffer.h"
#include "platform/core/Element.h"
#include "platform/core/Ref.h"

namespace Brenn::Quill {

// One connection as a pass sees it. Names are the whole text after the first "::" (so names
// with colons survive); ids are empty in version 6.1, which connects by name.
struct Connection {
    std::string_view childClass;   // "Model", "Geometry", "Material", ...
    std::string_view childName;
    std::string_view parentClass;
    std::string_view parentName;   // the root name when the parent is the scene's root
    std::string_view childId;
    std::string_view parentId;
    std::string_view linkType;     // "OO" (object to object), "OP" (object to a property), ...
    bool parentIsRoot = false;
};

// Which connections a pass handles, and what it returns for a line of another kind. With
// `objectLinksOnly` a link to one of the parent's properties ("OP": a light's or camera's aim
// target, for one) counts as a line of another kind.
struct PassKind {
    std::string_view childClass;
    std::string_view parentClass;
    int otherCode;
    bool objectLinksOnly = false;
};

// Only object-to-object links between models make parents.
inline constexpr PassKind ModelPass{"Model", "Model", 1, true};
inline constexpr PassKind GeometryPass{"Geometry", "Model", 2};
inline constexpr PassKind MaterialPass{"Material", "Model", 2};
inline constexpr PassKind NodeAttributePass{"NodeAttribute", "Model", 2};
inline constexpr PassKind AnimLayerPass{"AnimLayer", "AnimStack", 1};
inline constexpr PassKind AnimCurveNodePass{"AnimCurveNode", "Model", 2};
inline constexpr PassKind TextureLayeredPass{"Texture", "LayeredTexture", 2};
inline constexpr PassKind LayeredMaterialPass{"LayeredTexture", "Material", 2};
inline constexpr PassKind TextureMaterialPass{"Texture", "Material", 2};

class QuillDocument {
public:
    // A local file: urlModels + filename + ".fbx" is read by Read().
    explicit QuillDocument(FBXSetting& setting);
    // A downloaded document: split on line feeds alone (a carriage return stays on its line).
    QuillDocument(std::string text, FBXSetting& setting);
    ~QuillDocument();
    QuillDocument(const QuillDocument&) = delete;
    QuillDocument& operator=(const QuillDocument&) = delete;

    // Fresh lists; the worker job limit from the setting.
    void Init();
    // Init(), then Read() inline (MainThread) or on a worker (AsyncThread).
    void Load();
    // Fills the line list, the version and the connections index; IsRunning() ends false
    // whatever happens. Only one document reads or parses at a time in the process: while
    // another one holds the import, Read() refuses with status Wait and reads nothing.
    void Read();

    bool IsRunning() const { return running.load(std::memory_order_acquire); }
    // The read ended without a usable document (missing file, binary, unusable first line, refused).
    bool ReadFailed() const { return readFailed.load(std::memory_order_acquire); }
    bool IsRefused() const { return refused; }
    FBXSetting& Setting() const { return *setting; }

    // Lines (valid after Read()).
    std::string_view Line(int index) const { return list[static_cast<std::size_t>(index)]; }
    int GetListCount() const { return static_cast<int>(list.size()); }
    // Where line `index` starts in the text, known without reading the line (whose page may have
    // gone back to the system).
    std::size_t LineOffset(int index) const { return list.Offset(static_cast<std::size_t>(index)); }
    // Line `index` holds a colon other than a value line's leading "a:" / a closing brace.
    bool HasColon(int index) const { return (lineFlags[static_cast<std::size_t>(index)] & ScannedLines::Colon) != 0; }
    bool HasBrace(int index) const { return (lineFlags[static_cast<std::size_t>(index)] & ScannedLines::Brace) != 0; }
    // Ascending indices of the lines with such a colon.
    const std::vector<int>& ColonLines() const { return colonLines; }
    // Index of the "Connections:  {" line, -1 when there is none.
    int GetConnectionsIndex() const { return foo; }
    int GetConnectionListCount() const { return connectionListCount; }
    FBX GetSDK() const { return fbxsdk; }
    bool IsVersion61() const { return fbxsdk == FBX::SDK2010; }
    // "RootNode", or " \"Model::Scene\"" for version 6.1.
    std::string_view RootName() const;
    // First line and end (exclusive) of the objects section; the whole document when there is none.
    int ObjectsBegin() const { return objectsBegin; }
    int ObjectsEnd() const { return objectsEnd; }
    // Text no stage needs any more: a mapped file gives its pages back (read again, they come
    // back from the file unchanged).
    void ReleaseText(std::string_view text) const { buffer.Release(text.data(), text.size()); }
    // Ascending indices of the lines in [begin, end) that contain `needle` (each line once), and
    // `also` when it is given. With `givePassedBack` the text the search has passed goes back to
    // the system as it goes (a search over every object would otherwise bring the whole file
    // back, a reader's pages coming in with their neighbours).
    std::vector<int> FindLines(std::string_view needle, int begin = 0, int end = -1, std::string_view also = {},
                               bool givePassedBack = false) const;

    // Connection passes. The driver walks i = PassFrom(), PassFrom() + PassSkip(), ... while i is
    // below the line count minus PassSkip(). Stop: the pass ends (code 0); Other: a line of another
    // kind (code kind.otherCode); Hit: `out` holds a connection of this kind (code 1).
    int PassFrom() const { return IsVersion61() ? 1 : 2; }
    int PassSkip() const { return IsVersion61() ? 1 : 3; }
    enum class PassStep { Stop, Other, Hit };
    PassStep ReadConnection(int i, const PassKind& kind, Connection& out) const;
    // ReadConnection, then work(connection) for a connection of this kind; returns the code.
    template <class Work>
    int Pass(int i, const PassKind& kind, Work&& work) const {
        Connection connection;
        switch (ReadConnection(i, kind, connection)) {
            case PassStep::Stop: return 0;
            case PassStep::Other: return kind.otherCode;
            case PassStep::Hit: break;
        }
        work(connection);
        return 1;
    }

    // Scene nodes by node name; the root under RootName(). Frame loop only.
    std::map<std::string, kelvo::Ref<kelvo::Element>, std::less<>> models;
    kelvo::Element* GetRoot() const;
    // Final step after a successful import: FileEmpty when there is no root node. Returns
    // whether there is one (the engine side then does its last texture application).
    bool Clear();

protected:
    // Waits for a read still running, then releases the lines and the node map; the scene nodes
    // stay in the scene. Runs once.
    void ReleaseDocument();

private:
    // The lines, and which of them hold a double quote or a colon (see LineScan.h).
    void SplitLines(bool lineFeedOnly);
    void ClearLines();
    // The first line from `from` on that equals `text`, or -1.
    int FirstLineEqual(std::string_view text, int from) const;
    const std::vector<int>* CandidateLines(std::string_view needle, const std::vector<std::uint64_t>*& keys,
                                           std::uint64_t& bit) const;
    bool ReadFile();
    void FinishRead(bool failed);
    void ReleaseImport();

    FBXSetting* setting;
    std::optional<std::string> content;  // set for a downloaded document
    TextBuffer buffer;                   // the text all lines view into
    LineList list;
    std::vector<std::uint8_t> lineFlags;  // ScannedLines flags per line
    std::vector<int> quotedLines;  // ascending indices of the lines that hold a double quote
    std::vector<int> colonLines;   // ... and of those with a colon besides a value line's "a:"
    std::vector<std::uint64_t> quoteKeys, colonKeys;  // TextKey bits of those lines
    FBX fbxsdk = FBX::SDKNone;
    int foo = -1;
    int connectionListCount = 0;
    int objectsBegin = 0;
    int objectsEnd = 0;
    std::atomic<bool> running{true};
    std::atomic<bool> readFailed{false};
    std::atomic<bool> readPending{false};
    bool refused = false;
    bool holdsImport = false;
    bool disposed = false;
};

}  // namespace Brenn::Quill
