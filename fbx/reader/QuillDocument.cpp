#include "fbx/reader/QuillDocument.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "fbx/reader/QuillThread.h"
#include "fbx/reader/TextScan.h"

namespace Brenn::Quill {

namespace {

constexpr std::string_view ConnectionsHeader = "Connections:  {";
constexpr std::string_view ObjectsHeader = "Objects:  {";
constexpr std::string_view Root61 = " \"Model::Scene\"";

// The process-wide line list of the original design made concurrent imports corrupt each other;
// the lines are per document now, but the engine side keeps process-wide tables, so one
// document at a time holds the import.
std::atomic<const QuillDocument*> importHolder{nullptr};

// `line` holds prefix + word + "::" somewhere ("; Model::" style markers).
bool ContainsMarker(std::string_view line, std::string_view prefix, std::string_view word) {
    for (std::size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
        if (at < prefix.size() || line.substr(at - prefix.size(), prefix.size()) != prefix) continue;
        if (line.substr(at + word.size(), 2) == "::") return true;
    }
    return false;
}

// "Class::Name" split at its first "::".
void SplitClassName(std::string_view field, std::string_view& word, std::string_view& name) {
    std::size_t colons = field.find("::");
    if (colons == std::string_view::npos) {
        word = {};
        name = field;
        return;
    }
    word = field.substr(0, colons);
    name = field.substr(colons + 2);
}

// The n-th double-quoted text of a line (0-based), or nothing.
std::optional<std::string_view> Quoted(std::string_view line, int n) {
    std::size_t pos = 0;
    for (int k = 0;; ++k) {
        std::size_t open = line.find('"', pos);
        if (open == std::string_view::npos) return std::nullopt;
        std::size_t close = line.find('"', open + 1);
        if (close == std::string_view::npos) return std::nullopt;
        if (k == n) return line.substr(open + 1, close - open - 1);
        pos = close + 1;
    }
}

}  // namespace

QuillDocument::QuillDocument(FBXSetting& importSetting) : setting(&importSetting) { setting->Status = FBXStatus::Loading; }

QuillDocument::QuillDocument(std::string text, FBXSetting& importSetting) : QuillDocument(importSetting) { content = std::move(text); }

QuillDocument::~QuillDocument() { ReleaseDocument(); }

std::string_view QuillDocument::RootName() const { return IsVersion61() ? Root61 : std::string_view{"RootNode"}; }

void QuillDocument::Init() {
    running = true;
    readFailed = false;
    refused = false;
    QuillThread::SetMaxThreads(setting->paths.maxThreads);
    ClearLines();
    models.clear();
    foo = -1;
    connectionListCount = 0;
}

void QuillDocument::Load() {
    Init();
    if (setting->paths.runnningMethode == RunnningMethode::MainThread)
        Read();
    else {
        readPending = true;
        QuillThread::RunAsync([this] { Read(); });
    }
}

void QuillDocument::Read() {
    try {
        const QuillDocument* none = nullptr;
        if (!holdsImport && !importHolder.compare_exchange_strong(none, this)) {
            refused = true;
            setting->Status = FBXStatus::Wait;
            FinishRead(true);
            return;
        }
        holdsImport = true;
        if (content) {
            buffer.Assign(std::move(*content));
            content.reset();
            SplitLines(true);
        } else if (!ReadFile()) {
            FinishRead(true);
            return;
        }
        if (list.empty()) {
            setting->Status = FBXStatus::FileEmpty;
            FinishRead(true);
            return;
        }
        fbxsdk = Extensions::GetSDK(list.front());
        if (fbxsdk == FBX::SDKBinary || fbxsdk == FBX::SDKNone) {
            setting->Status = fbxsdk == FBX::SDKBinary ? FBXStatus::BinaryNotSupported
                                                       : FBXStatus::FBXSDKNotSupported;
            FinishRead(true);
            return;
        }
        foo = FirstLineEqual(ConnectionsHeader, 0);
        connectionListCount = GetListCount() - foo;
        objectsBegin = 0;
        objectsEnd = GetListCount();
        const int objects = FirstLineEqual(ObjectsHeader, 0);
        if (objects >= 0) {
            objectsBegin = objects + 1;
            const int close = FirstLineEqual("}", objects + 1);
            objectsEnd = close < 0 ? GetListCount() : close;
        }
        FinishRead(false);
    } catch (...) {
        setting->Status = FBXStatus::UnknownError;
        LogCurrentFailure("reading the document");
        ClearLines();
        FinishRead(true);
    }
}

bool QuillDocument::ReadFile() {
    std::string path = setting->paths.urlModels + setting->paths.filename + ".fbx";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        setting->Status = FBXStatus::FileNotFound;
        return false;
    }
    setting->Status = FBXStatus::Loading;
    if (!buffer.Open(path)) {
        setting->Status = FBXStatus::FileNotFound;
        return false;
    }
    SplitLines(false);
    return true;
}

int QuillDocument::FirstLineEqual(std::string_view text, int from) const {
    // Lines that cannot equal the text, by their flags or their length (with an ending of at most
    // two bytes), are passed over without reading them: their pages may have gone back to the
    // system, and reading one brings its neighbours back too.
    std::uint8_t demanded = 0;
    if (!text.empty() && text.front() != ' ' && text.front() != '\t') demanded |= ScannedLines::TopLevel;
    if (text.find('}') != std::string_view::npos) demanded |= ScannedLines::Brace;
    if (text.find(':') != std::string_view::npos && !text.starts_with("a:")) demanded |= ScannedLines::Colon;
    for (int k = from; k < GetListCount(); ++k) {
        if ((lineFlags[static_cast<std::size_t>(k)] & demanded) != demanded) continue;
        const std::size_t span = list.SpanLength(static_cast<std::size_t>(k));
        if (span >= text.size() && span <= text.size() + 2 && Line(k) == text) return k;
    }
    return -1;
}

void QuillDocument::ClearLines() {
    list.clear();
    lineFlags.clear();
    quotedLines.clear();
    quoteKeys.clear();
    colonLines.clear();
    colonKeys.clear();
}

void QuillDocument::SplitLines(bool lineFeedOnly) {
    ScannedLines scanned;
    // The read is the only job while it runs: it may take every job slot for its parts. The text
    // behind the scan goes back to the system; the stages fetch what they read again.
    const int parts = setting->paths.runnningMethode == RunnningMethode::AsyncThread ? setting->paths.maxThreads : 1;
    ScanLines(buffer.Text(), lineFeedOnly, scanned, parts,
              [this](const char* from, std::size_t size) { buffer.Release(from, size); });
    list = std::move(scanned.lines);
    lineFlags = std::move(scanned.flags);
    quotedLines = std::move(scanned.quoted);
    quoteKeys = std::move(scanned.quoteKeys);
    colonLines = std::move(scanned.colons);
    colonKeys = std::move(scanned.colonKeys);
}

void QuillDocument::FinishRead(bool failed) {
    if (failed) {
        ReleaseImport();
        readFailed = true;
    }
    running.store(false, std::memory_order_release);
    readPending.store(false, std::memory_order_release);
}

void QuillDocument::ReleaseImport() {
    if (!holdsImport) return;
    const QuillDocument* self = this;
    importHolder.compare_exchange_strong(self, nullptr);
    holdsImport = false;
}

// The lines that can hold `needle`, when an index narrows them down, with their keys and the key
// bits `needle` demands (0: none): a needle with a double quote lies on a quoted line; one with a
// colon not preceded by "a" lies on a line with such a colon.
const std::vector<int>* QuillDocument::CandidateLines(std::string_view needle, const std::vector<std::uint64_t>*& keys,
                                              std::uint64_t& bit) const {
    if (needle.find('"') != std::string_view::npos) {
        keys = &quoteKeys;
        bit = TextKey::OfQuote(needle);
        return &quotedLines;
    }
    for (std::size_t c = needle.find(':'); c != std::string_view::npos; c = needle.find(':', c + 1))
        if (c > 0 && needle[c - 1] != 'a') {
            keys = &colonKeys;
            bit = TextKey::OfColon(needle);
            return &colonLines;
        }
    return nullptr;
}

std::vector<int> QuillDocument::FindLines(std::string_view needle, int begin, int end, std::string_view also,
                                  bool givePassedBack) const {
    std::vector<int> found;
    if (end < 0 || end > GetListCount()) end = GetListCount();
    if (begin < 0) begin = 0;
    if (begin >= end || needle.empty()) return found;
    const std::vector<std::uint64_t>* keys = nullptr;
    std::uint64_t bit = 0;
    if (const std::vector<int>* candidates = CandidateLines(needle, keys, bit)) {
        // Array value lines hold neither quotes nor colons, and lines whose keys rule the needle
        // out are skipped: neither is read again.
        const char* text = buffer.Text().data();
        std::size_t kept = list.Offset(static_cast<std::size_t>(begin));
        for (auto at = std::lower_bound(candidates->begin(), candidates->end(), begin);
             at != candidates->end() && *at < end; ++at) {
            if (((*keys)[static_cast<std::size_t>(at - candidates->begin())] & bit) != bit) continue;
            const std::size_t offset = list.Offset(static_cast<std::size_t>(*at));
            if (givePassedBack && offset - kept >= ScannedStretch) {
                ReleaseText(std::string_view(text + kept, offset - kept));
                kept = offset;
            }
            const std::string_view line = list[static_cast<std::size_t>(*at)];
            if (Text::Contains(line, needle) && (also.empty() || Text::Contains(line, also))) found.push_back(*at);
        }
        if (givePassedBack) ReleaseText(std::string_view(text + kept, list.Offset(static_cast<std::size_t>(end)) - kept));
        return found;
    }
    const std::string_view text = buffer.Text();
    const char* first = Line(begin).data();
    std::string_view last = Line(end - 1);
    const char* stop = last.data() + last.size();
    // One search over the buffer instead of one per line; a hit maps back to its line by the
    // ordered line starts.
    std::size_t lineAt = static_cast<std::size_t>(begin);
    const char* at = first;
    while (at < stop) {
        const void* hit = memmem(at, static_cast<std::size_t>(stop - at), needle.data(), needle.size());
        if (!hit) break;
        const char* h = static_cast<const char*>(hit);
        lineAt = list.LineOf(static_cast<std::size_t>(h - text.data()), lineAt, static_cast<std::size_t>(end));
        std::string_view line = list[lineAt];
        if (h + needle.size() <= line.data() + line.size()) {
            found.push_back(static_cast<int>(lineAt));
            at = line.data() + line.size();
        } else {
            at = h + 1;  // the hit crosses a line end
        }
    }
    return found;
}

QuillDocument::PassStep QuillDocument::ReadConnection(int i, const PassKind& kind, Connection& out) const {
    long long absolute = static_cast<long long>(i) + foo;
    if (absolute >= static_cast<long long>(list.size()) - 1) return PassStep::Stop;
    if (absolute < 0) return PassStep::Other;
    std::string_view line = Line(static_cast<int>(absolute));
    if (Text::Contains(line, ";Takes section")) return PassStep::Stop;

    if (IsVersion61() && Text::StartsWithText(line, "Connect:")) {
        auto child = Quoted(line, 1);
        auto parent = Quoted(line, 2);
        if (!child || !parent) return PassStep::Other;
        SplitClassName(*child, out.childClass, out.childName);
        SplitClassName(*parent, out.parentClass, out.parentName);
        out.linkType = Quoted(line, 0).value_or(std::string_view{});
        if (out.childClass != kind.childClass || out.parentClass != kind.parentClass) return PassStep::Other;
        if (kind.objectLinksOnly && out.linkType != "OO") return PassStep::Other;
        if (*parent == "Model::Scene") {
            out.parentIsRoot = true;
            out.parentName = RootName();
        }
        return PassStep::Hit;
    }

    if (!ContainsMarker(line, ";", kind.childClass) || !ContainsMarker(line, ", ", kind.parentClass))
        return PassStep::Other;
    // ";Class::Child name, Class::Parent name": a name runs from its first "::" to the comma
    // (child) or to the end of the line (parent).
    std::size_t childColons = line.find("::");
    std::size_t comma = line.find(',', childColons + 2);
    if (comma == std::string_view::npos) return PassStep::Other;
    out.childClass = Text::Trim(line.substr(1, childColons - 1));
    out.childName = line.substr(childColons + 2, comma - childColons - 2);
    std::string_view rest = line.substr(comma + 1);
    std::size_t parentColons = rest.find("::");
    if (parentColons == std::string_view::npos) return PassStep::Other;
    out.parentClass = Text::Trim(rest.substr(0, parentColons));
    out.parentName = Text::TrimRight(rest.substr(parentColons + 2));
    std::string_view ids = Line(static_cast<int>(absolute + 1));
    out.childId = Text::Trim(Text::Field(ids, ',', 1));
    out.parentId = Text::Trim(Text::Field(ids, ',', 2));
    out.linkType = Quoted(Text::Field(ids, ',', 0), 0).value_or(std::string_view{});
    if (kind.objectLinksOnly && out.linkType != "OO") return PassStep::Other;
    out.parentIsRoot = !IsVersion61() && out.parentClass == "Model" && out.parentName == "RootNode";
    return PassStep::Hit;
}

kelvo::Element* QuillDocument::GetRoot() const {
    auto found = models.find(RootName());
    return found == models.end() ? nullptr : found->second.Get();
}

bool QuillDocument::Clear() {
    if (models.find(RootName()) == models.end()) {
        setting->Status = FBXStatus::FileEmpty;
        return false;
    }
    return true;
}

void QuillDocument::ReleaseDocument() {
    if (disposed) return;
    // A read still running on a worker must end before the lines go.
    while (readPending.load(std::memory_order_acquire)) std::this_thread::yield();
    disposed = true;
    content.reset();
    models.clear();
    list.clear();
    list.shrink_to_fit();
    lineFlags.clear();
    lineFlags.shrink_to_fit();
    quotedLines.clear();
    quotedLines.shrink_to_fit();
    colonLines.clear();
    colonLines.shrink_to_fit();
    quoteKeys.clear();
    quoteKeys.shrink_to_fit();
    colonKeys.clear();
    colonKeys.shrink_to_fit();
    buffer.Reset();
    ReleaseImport();
}

}  // namespace Brenn::Quill
