// The reader's fast paths against the plain definitions they stand in for: line splitting,
// substring tests on every line, the array number parse against splitting with ParseFloat and
// ParseInt, the duplicate block index, and a mapped file that gives pages back.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>

#include "QuillTestText.h"
#include "fbx/reader/ArrayNumbers.h"
#include "fbx/reader/BlockIndex.h"
#include "fbx/reader/LineScan.h"
#include "fbx/reader/TextBuffer.h"

using namespace Brenn::Quill;
using namespace Brenn::Quill::Testing;

namespace {

std::vector<std::string> Strings(const LineList& lines) {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < lines.size(); ++k) out.emplace_back(lines[k]);
    return out;
}

// Lines that put quotes and colons at line starts and ends, value lines with and without a
// second "a:", carriage returns inside lines, and lines longer than the scanner's 16-byte steps.
const std::string Tricky =
    "; FBX 7.4.0 project file\n"
    "\tModel: 1, \"Model::A\", \"Mesh\" {\n"
    "\"Model::\n"
    "x\"Model:\n"
    "\t\ta: 1,2,3,\"Model::B\"\n"
    "\t\ta: 1,2,3,4,5,6,7,8,9,10,11,12,a: 13\n"
    "a:\n"
    " a:a:\n"
    "\t\t\tContent: ,\"abc\"\r\n"
    "Content:\n"
    "LayerElement:  {\n"
    "\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1,2,3}\n"
    "\"\r\"Geometry::\"\n"
    "\t}\n"
    ":\n"
    "\tb: 1,2\n";

const std::string_view Needles[] = {
    "\"Model::",      "\"Geometry::", "Content: ,", "Content:",    "a:",        "a: 1",     ": 1",
    "\"Lcl Translation\"", "\", \"",  "ment:  {",   "\"",          ":",         "\"Mesh\" {", "b: 1",
    "Model:",         "\"\r\"Geo",    "\"Model::A\"", "3}",        "a:a:",      "Lcl",
};

std::vector<int> PlainSearch(const Quill& doc, std::string_view needle) {
    std::vector<int> found;
    for (int k = 0; k < doc.GetListCount(); ++k)
        if (doc.Line(k).find(needle) != std::string_view::npos) found.push_back(k);
    return found;
}

// The array as the plain definition reads it (segments joined, split on ",", elements trimmed,
// empty ones skipped, each parsed with the fallback), or as ArrayNumbers reads it, as bit patterns.
template <class Number>
std::vector<std::uint32_t> ParsedBits(const std::vector<std::string>& segments, bool plain, Number fallback) {
    std::vector<std::uint32_t> out;
    auto sinkNumber = [&out](Number value) { out.push_back(std::bit_cast<std::uint32_t>(value)); };
    if (plain) {
        std::string joined;
        for (const auto& segment : segments) joined += segment;
        for (std::size_t start = 0; start <= joined.size();) {
            const std::size_t comma = std::min(joined.find(',', start), joined.size());
            const std::string_view token = Text::Trim(std::string_view(joined).substr(start, comma - start));
            if (!token.empty()) {
                if constexpr (std::is_same_v<Number, float>)
                    sinkNumber(Text::ParseFloat(token, fallback));
                else
                    sinkNumber(Text::ParseInt(token, fallback));
            }
            start = comma + 1;
        }
    } else {
        Text::ArrayNumbers<Number> reader(fallback);
        for (const auto& segment : segments) reader.Feed(segment, sinkNumber);
        reader.Finish(sinkNumber);
    }
    return out;
}

}  // namespace

TEST(LineScan, SplitsAndFlagsLines) {
    struct Case {
        std::string text;
        bool lineFeedOnly;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\rc\nd", false, {"a", "b", "c", "d"}},
        {"a\r\nb\rc\nd", true, {"a\r", "b\rc", "d"}},
        {"a\n", false, {"a"}},
        {"a\n", true, {"a", ""}},
        {"\r\n\r\n", false, {"", ""}},
        {"\n\r\n\r", false, {"", "", ""}},
        {"a\r\n", true, {"a\r", ""}},
        {"", false, {}},
        {"", true, {""}},
        {std::string(40, 'x') + "\r\r" + std::string(20, 'y'), false, {std::string(40, 'x'), "", std::string(20, 'y')}},
    };
    for (const auto& c : cases) {
        ScannedLines scanned;
        ScanLines(c.text, c.lineFeedOnly, scanned);
        EXPECT_EQ(Strings(scanned.lines), c.lines) << c.text;
        EXPECT_EQ(scanned.flags.size(), scanned.lines.size());
    }
    ScannedLines scanned;
    ScanLines("\t\ta: 1,2\n\t\ta: 1:2\na \"q\" }\n  Vertices: *3 {\n", false, scanned);
    EXPECT_EQ(scanned.quoted, (std::vector<int>{2}));
    EXPECT_EQ(scanned.colons, (std::vector<int>{1, 3}));  // the leading "a:" of a value line does not count
    EXPECT_EQ(scanned.flags[2] & ScannedLines::Brace, ScannedLines::Brace);
}

// A long text scanned in parts gives what one scan gives, whatever line ends meet at the cuts;
// every byte is handed on as passed once by the count and once by the scan.
TEST(LineScan, PartsJoinToTheWholeScan) {
    const std::string pieces[] = {"\ta: 1,2,3\r\n", "Objects:  {\n", "\t\"Model::x\", \"Mesh\" {\r", "}\n", "\n",
                                  "\t\tVertices: *3 {\n", "a: \"q\":}\r\n", std::string(300, 'x') + "\n"};
    std::string text;
    for (std::size_t k = 0; text.size() < 12 * ScannedStretch; ++k) text += pieces[(k * 7 + k / 5) % std::size(pieces)];
    text += "last";
    for (bool lineFeedOnly : {false, true}) {
        SCOPED_TRACE(lineFeedOnly);
        ScannedLines whole, parts;
        ScanLines(text, lineFeedOnly, whole);
        std::size_t handed = 0;
        ScanLines(text, lineFeedOnly, parts, 3, [&](const char*, std::size_t size) { handed += size; });
        EXPECT_EQ(handed, 2 * text.size());
        ASSERT_EQ(parts.lines.size(), whole.lines.size());
        for (std::size_t k = 0; k < whole.lines.size(); ++k) ASSERT_EQ(parts.lines[k], whole.lines[k]) << k;
        EXPECT_EQ(parts.flags, whole.flags);
        EXPECT_EQ(parts.quoted, whole.quoted);
        EXPECT_EQ(parts.quoteKeys, whole.quoteKeys);
        EXPECT_EQ(parts.colons, whole.colons);
        EXPECT_EQ(parts.colonKeys, whole.colonKeys);
    }
}

TEST(LineScan, IndexedSearchesFindWhatAPlainSearchFinds) {
    auto folder = std::filesystem::temp_directory_path() / "quill_text_index_test";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "tricky.fbx", std::ios::binary) << Tricky;
    auto check = [](const Quill& doc) {
        ASSERT_FALSE(doc.ReadFailed());
        for (std::string_view needle : Needles) {
            EXPECT_EQ(doc.FindLines(needle), PlainSearch(doc, needle)) << needle;
            std::vector<int> part;
            for (int k : PlainSearch(doc, needle))
                if (k >= 3 && k < 12) part.push_back(k);
            EXPECT_EQ(doc.FindLines(needle, 3, 12), part) << needle;
        }
    };
    {
        FBXSetting setting;
        setting.paths.runnningMethode = RunnningMethode::MainThread;
        setting.paths.urlModels = folder.string() + "/";
        setting.paths.filename = "tricky";
        Quill fromDisk(setting);
        fromDisk.Load();
        check(fromDisk);
    }
    Loaded downloaded(Tricky);
    check(*downloaded.document);
    std::filesystem::remove_all(folder);
}

TEST(ArrayNumbers, ReadAsThePlainDefinitionDoes) {
    const std::vector<std::vector<std::string>> arrays = {
        {"1,2.5,-3,4e2,0.1000000000000000055511151231257827,-0"},
        {"1,2", "3,4", ",5,", "6"},           // a value cut by a line break is joined
        {" 1 , ,, 2 ,+3,  -4  "},             // blanks, empty elements, a plus sign
        {"1.5x,abc,-,1e,inf,nan,7"},          // partial and failing numbers
        {"123456789,1234567890,-2147483648,2147483648,99999999999"},
        {"12.9,-12.9,1e3,3.", "5"},
        {"", "1", "", "2,"},
    };
    // 0 stands for no number in geometry arrays, NaN in animation key values.
    const float floatFallbacks[] = {0, std::numeric_limits<float>::quiet_NaN()};
    for (const auto& segments : arrays) {
        for (float fallback : floatFallbacks)
            EXPECT_EQ(ParsedBits<float>(segments, false, fallback), ParsedBits<float>(segments, true, fallback))
                << segments.front() << " fallback " << fallback;
        for (int fallback : {0, -1})
            EXPECT_EQ(ParsedBits<int>(segments, false, fallback), ParsedBits<int>(segments, true, fallback))
                << segments.front() << " fallback " << fallback;
    }
}

// Text that names no finite float reads as no number: 0 in arrays, the fallback for one value.
TEST(ArrayNumbers, NumbersNoFloatHoldsReadAsNone) {
    const std::vector<std::pair<std::string, std::optional<float>>> cases = {
        {"inf", {}},      {"-inf", {}},       {"infinity", {}},    {"nan", {}},   {"-nan", {}},
        {"1e39", {}},     {"-1e39", {}},      {"1e999", {}},       {"3.4e38", 3.4e38f},
        {"-3.4e38", -3.4e38f}, {"2.5", 2.5f},
    };
    for (const auto& [text, expected] : cases) {
        std::vector<float> read;
        Text::ArrayNumbers<float> numbers;
        auto sink = [&read](float value) { read.push_back(value); };
        numbers.Feed(text + "," + text, sink);
        numbers.Finish(sink);
        EXPECT_EQ(read, std::vector<float>(2, expected.value_or(0))) << text;
        EXPECT_EQ(Text::ParseFloat(text, -1), expected.value_or(-1)) << text;
    }
}

TEST(ArrayNumbers, DecimalsRoundAsFastFloatRoundsThem) {
    std::vector<std::string> texts = {
        // Decimals whose nearest double lies exactly halfway between two floats (they do not).
        "28.17539882659912", "-24.84575366973877", "0.0005458587256725878", "0.0002046934314421378",
        "16777217", "16777217.0000001", "16777216.9999999", "-16777219", "33554435", "0.1", "-0",
        "9007199254740993", "9007199254740991.5", "1234567890123456789", "0.0000000000000000001",
        "3.4028235677973366", "0.000000059604644775390625", "5.", "0007.50", "12345678901234567890",
    };
    std::mt19937_64 random(7);
    for (int k = 0; k < 200000; ++k) {
        std::string text = random() % 2 ? "-" : "";
        const int whole = 1 + static_cast<int>(random() % 12), fraction = static_cast<int>(random() % 14);
        for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + random() % 10);
        if (fraction) text += '.';
        for (int d = 0; d < fraction; ++d) text += static_cast<char>('0' + random() % 10);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        float expected = 0;
        fast_float::from_chars(text.data(), text.data() + text.size(), expected);
        std::vector<float> read;
        Text::ArrayNumbers<float> numbers;
        auto sink = [&read](float value) { read.push_back(value); };
        numbers.Feed(text + ",", sink);
        ASSERT_EQ(read.size(), 1u) << text;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(read[0]), std::bit_cast<std::uint32_t>(expected)) << text;
    }
}

TEST(BlockIndex, FindsOnlyEqualBlocks) {
    const std::string base(4000, 'x');
    std::string middle = base;
    middle[2001] = 'y';  // same length, same sampled bytes as far as a change in between goes
    const std::string blocks[] = {base, middle, base.substr(1), "short", "short"};
    BlockIndex index;
    const int expected[] = {-1, -1, -1, -1, 3};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(index.Find(blocks[k]), expected[k]) << k;
        if (expected[k] < 0) index.Add(blocks[k], k);
    }
    EXPECT_EQ(index.Find(std::string(4000, 'x')), 0);
    EXPECT_EQ(index.Find(middle), 1);
}

TEST(TextBuffer, GivenBackPagesReadTheSameAgain) {
    auto path = std::filesystem::temp_directory_path() / "quill_text_buffer_test.fbx";
    std::string text;
    for (int k = 0; text.size() < (3u << 20); ++k) text += std::to_string(k) + ",";
    std::ofstream(path, std::ios::binary) << text;
    TextBuffer buffer;
    ASSERT_TRUE(buffer.Open(path.string()));
    ASSERT_EQ(buffer.Text(), text);
    buffer.Release(buffer.Text().data() + 1000, 2u << 20);
    EXPECT_EQ(buffer.Text(), text);
    buffer.Reset();
    EXPECT_TRUE(buffer.Text().empty());
    std::filesystem::remove(path);
    EXPECT_FALSE(buffer.Open(path.string()));
}
