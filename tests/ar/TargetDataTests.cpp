// The target data format: what is written reads back, and unsound data is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/ar/Target.h"
#include "platform/ar/TargetData.h"
#include "tests/ar/FirstVersionTargetData.h"

namespace kelvo {
namespace {

// Two levels of three features that differ in scale, points, blur and orientations, so that
// mixed-up levels show. The byte offsets below depend on this shape: the three letters of the name
// put the level count at 20 + 4 + 3 = 27, and the three features of the first level fix where its
// blur lies. Change either and the offsets must follow.
TargetData Sample() {
    TargetData d;
    d.name = "box";
    d.scale = 0.5f;
    d.features.imageWidth = 320;
    d.features.imageHeight = 240;
    for (int l = 0; l < 2; ++l) {
        FeatureLevel level;
        level.scaleX = l == 0 ? 1.0f : 0.5f;
        level.scaleY = 0.75f;
        for (int i = 0; i < 3; ++i) {
            level.xy.push_back(10.0f * static_cast<float>(i + l));
            level.xy.push_back(5.0f * static_cast<float>(i));
            // Features differ by 31 at the same byte and levels by 1, so swapped or shifted
            // descriptors do not compare equal.
            for (int b = 0; b < featureDescriptorBytes; ++b) level.descriptors.push_back(static_cast<std::uint8_t>(i * 31 + b + l));
            // The first level with orientations, the second without.
            if (l == 0) level.angles.push_back(static_cast<std::uint8_t>(100 * i + 7));
        }
        // The first level gets 0 and the second 1.5, so it is the second that shows whether blur
        // was kept or dropped.
        level.blur = 1.5f * static_cast<float>(l);
        d.features.levels.push_back(level);
    }
    return d;
}

// The picture is a ramp: 2 more for each pixel, 32 more for each row, ending at 127 * 2 = 254,
// just short of wrapping round a byte.
TargetData WithReference() {
    TargetData d = Sample();
    d.features.referenceWidth = 16;
    d.features.referenceHeight = 8;
    for (int i = 0; i < 16 * 8; ++i) d.features.reference.push_back(static_cast<std::uint8_t>(i * 2));
    return d;
}

// Where the reference picture's header starts: the same place with or without one.
const std::size_t referenceAt = WriteTargetData(Sample()).size() - 12;

// Byte offsets in Sample()'s data.
constexpr std::size_t versionAt = 4, widthAt = 8, scaleAt = 16, nameLengthAt = 20, levelCountAt = 27,
                      levelScaleAt = 31, featureCountAt = 39, firstXAt = 43,
                      blurAt = firstXAt + 3 * (8 + featureDescriptorBytes);

// Lowest byte first, the order of the format. It overwrites in place, so all four bytes from `at`
// must already exist.
void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Copies the bit pattern rather than converting the value, so NaN and infinity reach the reader as
// they are.
void PutF32(std::vector<std::uint8_t>& b, std::size_t at, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(b, at, v);
}

// What is written reads back; so does version 1, written before blur and orientations were
// kept, without them.
TEST(TargetData, WrittenDataReadsBack) {
    const TargetData d = Sample();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint16_t version;
    };
    const Case cases[] = {{"current", WriteTargetData(d), targetDataVersion}, {"version 1", FirstVersionTargetData(d), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string problem;
        auto back = ReadTargetData(c.bytes, problem);
        ASSERT_TRUE(back) << problem;
        EXPECT_EQ(back->version, c.version);
        EXPECT_EQ(back->name, "box");
        EXPECT_EQ(back->scale, 0.5f);
        EXPECT_EQ(back->features.imageWidth, 320);
        EXPECT_EQ(back->features.imageHeight, 240);
        ASSERT_EQ(back->features.levels.size(), 2u);
        EXPECT_TRUE(back->features.reference.empty());
        // A version 1 reading has to give empty orientations and a blur of 0 where the sample had
        // values; all other fields must match in both cases.
        const bool keepsAll = c.version == targetDataVersion;
        for (std::size_t l = 0; l < 2; ++l) {
            const FeatureLevel& written = d.features.levels[l];
            EXPECT_EQ(back->features.levels[l].scaleX, written.scaleX);
            EXPECT_EQ(back->features.levels[l].scaleY, written.scaleY);
            EXPECT_EQ(back->features.levels[l].xy, written.xy);
            EXPECT_EQ(back->features.levels[l].descriptors, written.descriptors);
            EXPECT_EQ(back->features.levels[l].angles, keepsAll ? written.angles : std::vector<std::uint8_t>{});
            EXPECT_EQ(back->features.levels[l].blur, keepsAll ? written.blur : 0);
        }
    }
}

TEST(TargetData, ReferencePictureReadsBackWithinJpegLoss) {
    TargetData d = WithReference();
    std::string problem;
    auto back = ReadTargetData(WriteTargetData(d), problem);
    ASSERT_TRUE(back) << problem;
    EXPECT_EQ(back->features.referenceWidth, 16);
    EXPECT_EQ(back->features.referenceHeight, 8);
    // Stops the test here on a wrong size, since the loop below indexes both pictures by the
    // written one's length.
    ASSERT_EQ(back->features.reference.size(), d.features.reference.size());
    for (std::size_t i = 0; i < d.features.reference.size(); ++i)
        EXPECT_NEAR(back->features.reference[i], d.features.reference[i], 12) << "pixel " << i;
}

// Cuts at each length from 0 to one byte short of the whole. The data includes a reference
// picture, so cuts also fall within its header and its JPEG bytes. `problem` is new for each
// length, so a message left from an earlier cut cannot pass for this one's.
TEST(TargetData, EveryTruncationIsRefused) {
    auto bytes = WriteTargetData(WithReference());
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::string problem;
        EXPECT_FALSE(ReadTargetData(std::span(bytes).first(n), problem)) << "kept " << n << " bytes";
        EXPECT_FALSE(problem.empty());
    }
}

// Each case spoils one thing in otherwise sound data. The expected words in the message show that
// the reader refused it for that reason and did not stumble over something else.
TEST(TargetData, UnsoundFieldsAreRefused) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
        const char* problemHas;
    };
    // The two feature counts take different ways out: 0xFFFFFFFF breaks the reader's bound, while
    // 1000 is within it and runs out of bytes. The orientation mark is the byte after the four of
    // the blur. The reference header is width, height and JPEG length, four bytes each, so the
    // JPEG begins at referenceAt + 12, and zeroing that byte destroys its start marker. A width of
    // 15 leaves the JPEG intact but at odds with its 16 pixels.
    const Case cases[] = {
        {"magic", [](auto& b) { b[0] = 'X'; }, "KVTD"},
        {"version", [](auto& b) { b[versionAt] = 3; }, "version 3"},
        {"negative blur", [](auto& b) { PutF32(b, blurAt, -1); }, "level blur"},
        {"blur not finite", [](auto& b) { PutF32(b, blurAt, std::numeric_limits<float>::quiet_NaN()); }, "level blur"},
        {"orientation mark", [](auto& b) { b[blurAt + 4] = 2; }, "orientation mark of 2"},
        {"zero width", [](auto& b) { PutU32(b, widthAt, 0); }, "image of 0 x"},
        {"huge width", [](auto& b) { PutU32(b, widthAt, 1u << 20); }, "image of"},
        {"negative scale", [](auto& b) { PutF32(b, scaleAt, -1); }, "scale"},
        {"name longer than data", [](auto& b) { PutU32(b, nameLengthAt, 1000); }, "name"},
        {"no levels", [](auto& b) { PutU32(b, levelCountAt, 0); }, "0 levels"},
        {"too many levels", [](auto& b) { PutU32(b, levelCountAt, 200); }, "200 levels"},
        {"level scale above one", [](auto& b) { PutF32(b, levelScaleAt, 2); }, "level scale"},
        {"count beyond the bound", [](auto& b) { PutU32(b, featureCountAt, 0xFFFFFFFFu); }, "features"},
        {"count beyond the data", [](auto& b) { PutU32(b, featureCountAt, 1000); }, "truncated"},
        {"feature not finite", [](auto& b) { PutF32(b, firstXAt, std::numeric_limits<float>::infinity()); }, "outside"},
        {"bytes after the end", [](auto& b) { b.push_back(0); }, "after its end"},
        {"huge reference", [](auto& b) { PutU32(b, referenceAt, 5000); }, "reference picture of 5000"},
        {"reference of another size", [](auto& b) { PutU32(b, referenceAt, 15); }, "does not decode to its size"},
        {"reference that is no JPEG", [](auto& b) { b[referenceAt + 12] = 0; }, "does not decode"},
        {"reference longer than the data", [](auto& b) { PutU32(b, referenceAt + 8, 1u << 20); }, "truncated"},
    };
    for (const Case& c : cases) {
        // Written anew for each case, because the spoiling changes the bytes in place.
        auto bytes = WriteTargetData(WithReference());
        c.spoil(bytes);
        std::string problem;
        EXPECT_FALSE(ReadTargetData(bytes, problem)) << c.what;
        EXPECT_NE(problem.find(c.problemHas), std::string::npos) << c.what << ": " << problem;
    }
}

// Name and scale come from the data, uid and meta from the caller. Aspect is height over width:
// 240 / 320 = 0.75 here, and 20 / 40 = 0.5 for the picture further down.
TEST(TargetData, TargetsFromDataAndParameters) {
    auto bytes = WriteTargetData(Sample());
    std::string problem;
    auto t = CreateImageTargetFromData(bytes, "uid-1", "bWV0YQ==", problem);
    ASSERT_TRUE(t) << problem;
    EXPECT_EQ(t->Uid(), "uid-1");
    EXPECT_EQ(t->Meta(), "bWV0YQ==");
    EXPECT_EQ(t->Name(), "box");
    EXPECT_EQ(t->Scale(), 0.5f);
    EXPECT_FLOAT_EQ(t->Aspect(), 0.75f);
    auto copy = t->Clone();
    // A clone shares the runtime id of its source, so poses matched by that id fit both; a target
    // created separately gets its own.
    EXPECT_EQ(copy->RuntimeId(), t->RuntimeId());
    EXPECT_EQ(copy->Uid(), "uid-1");

    // Ten bytes end inside the width field, which starts at 8, so not even the header is complete.
    EXPECT_FALSE(CreateImageTargetFromData(std::span(bytes).first(10), "", "", problem));
    EXPECT_FALSE(CreateImageTarget({Picture(), "empty", 1, "", ""}, problem));
    EXPECT_FALSE(CreateImageTarget({Picture(4, 4), "flat", 0, "", ""}, problem));
    auto fromImage = CreateImageTarget({Picture(40, 20), "wide", 2, "", ""}, problem);
    ASSERT_TRUE(fromImage);
    EXPECT_NE(fromImage->RuntimeId(), t->RuntimeId());
    EXPECT_FLOAT_EQ(fromImage->Aspect(), 0.5f);
    ASSERT_EQ(fromImage->Images().size(), 1u);

    const std::uint8_t notAnImage[] = {1, 2, 3, 4};
    EXPECT_FALSE(DecodeKitImage(notAnImage));
    // A bare path gains the file scheme, its own leading slash making the third one; an address
    // that already has a scheme stays unchanged.
    EXPECT_EQ(FileAddress("/data/marker.png"), "file:///data/marker.png");
    EXPECT_EQ(FileAddress("http://127.0.0.1/m.png"), "http://127.0.0.1/m.png");
}

}  // namespace
}  // namespace kelvo
