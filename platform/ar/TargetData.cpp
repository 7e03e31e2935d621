/*
 * Packs a marker's features into one flat byte sequence and rebuilds them from it. Writing appends
 * field after field to a growing buffer; reading moves a cursor over the input in the same order,
 * so a change to one side needs the matching change on the other. The reader stops at the first
 * field that breaks a rule and returns nothing, with the reason in the caller's string. The grey
 * reference picture travels as a JPEG, and its rows are flipped on the way in and out.
 */
#include "platform/ar/TargetData.h"

#include <cmath>
#include <cstring>

#include "platform/media/ImageCodec.h"

namespace kelvo {
namespace {

constexpr char magic[4] = {'K', 'V', 'T', 'D'};

// Builds integers by shifting, so the byte order does not depend on the machine: U16(0x0102)
// appends 02, then 01.
class Writer {
public:
    void Bytes(const void* p, std::size_t n) {
        auto* b = static_cast<const std::uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void U16(std::uint16_t v) { for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i))); }
    void U32(std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i))); }
    // Copies the bit pattern instead of converting the number, so a float reads back exactly as it
    // was written.
    void F32(float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    std::vector<std::uint8_t> out;
};

// A cursor over bytes it does not own. U16, U32, F32 and Take do not check bounds themselves; call
// Has for the full amount before them.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> b) : bytes(b) {}
    // Subtracts instead of computing at + n, which could wrap around for a huge n. This relies on
    // the cursor never passing the end.
    bool Has(std::size_t n) const { return bytes.size() - at >= n; }
    std::size_t Left() const { return bytes.size() - at; }
    std::uint16_t U16() {
        std::uint16_t v = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
        at += 2;
        return v;
    }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        // The byte is widened to 32 unsigned bits first, because a byte of 128 or more shifted by
        // 24 would not fit a signed int.
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{bytes[at + i]} << (8 * i);
        at += 4;
        return v;
    }
    float F32() {
        std::uint32_t v = U32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    std::span<const std::uint8_t> Take(std::size_t n) {
        auto s = bytes.subspan(at, n);
        at += n;
        return s;
    }

private:
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

// Returns the empty result itself, so a failed check can set the reason and leave in one
// statement.
std::optional<TargetData> Refuse(std::string& problem, std::string why) {
    problem = "target data " + std::move(why);
    return std::nullopt;
}

constexpr int referenceQuality = 90;

// An empty reference gives no bytes, which WriteTargetData then records as three zeros. JPEG is
// lossy, so the grey values read back can differ slightly.
std::vector<std::uint8_t> EncodeReference(const TargetFeatures& f) {
    if (f.reference.empty()) return {};
    Picture p(f.referenceWidth, f.referenceHeight);
    for (int y = 0; y < f.referenceHeight; ++y)
        for (int x = 0; x < f.referenceWidth; ++x) {
            // Picture rows run bottom up while the reference runs top down: with a height of 3, y
            // = 0 takes stored row 2 and y = 2 takes row 0.
            std::uint8_t v = f.reference[static_cast<std::size_t>(f.referenceHeight - 1 - y) * static_cast<std::size_t>(f.referenceWidth) + static_cast<std::size_t>(x)];
            p.At(x, y) = {v, v, v, 255};
        }
    return EncodeJpeg(p, referenceQuality);
}

// The reference width and height must already be set in f, since the decoded size is compared with
// them. On a mismatch the reference pixels stay untouched. Green alone is read because the encoder
// stored the same grey in all three colours.
bool DecodeReference(std::span<const std::uint8_t> jpeg, TargetFeatures& f) {
    auto p = DecodeJpeg(jpeg);
    if (!p || p->Width() != f.referenceWidth || p->Height() != f.referenceHeight) return false;
    f.reference.resize(static_cast<std::size_t>(f.referenceWidth) * static_cast<std::size_t>(f.referenceHeight));
    for (int y = 0; y < f.referenceHeight; ++y)
        for (int x = 0; x < f.referenceWidth; ++x)
            f.reference[static_cast<std::size_t>(f.referenceHeight - 1 - y) * static_cast<std::size_t>(f.referenceWidth) + static_cast<std::size_t>(x)] = p->At(x, y).g;
    return true;
}

}  // namespace

// Writes the current version whatever data.version says, so data read from version 1 comes out as
// version 2 with blur 0.
std::vector<std::uint8_t> WriteTargetData(const TargetData& data) {
    Writer w;
    w.Bytes(magic, 4);
    w.U16(targetDataVersion);
    w.U16(featureDescriptorBytes);
    w.U32(static_cast<std::uint32_t>(data.features.imageWidth));
    w.U32(static_cast<std::uint32_t>(data.features.imageHeight));
    w.F32(data.scale);
    w.U32(static_cast<std::uint32_t>(data.name.size()));
    w.Bytes(data.name.data(), data.name.size());
    w.U32(static_cast<std::uint32_t>(data.features.levels.size()));
    for (const auto& level : data.features.levels) {
        w.F32(level.scaleX);
        w.F32(level.scaleY);
        w.U32(static_cast<std::uint32_t>(level.Count()));
        for (float v : level.xy) w.F32(v);
        w.Bytes(level.descriptors.data(), level.descriptors.size());
        w.F32(level.blur);
        // A level without features counts as oriented, since 0 angles match 0 features; it gets
        // the mark 1 followed by no angle bytes.
        const bool oriented = level.Oriented();
        w.Bytes(oriented ? "\1" : "\0", 1);
        if (oriented) w.Bytes(level.angles.data(), level.angles.size());
    }
    auto reference = EncodeReference(data.features);
    w.U32(reference.empty() ? 0 : static_cast<std::uint32_t>(data.features.referenceWidth));
    w.U32(reference.empty() ? 0 : static_cast<std::uint32_t>(data.features.referenceHeight));
    w.U32(static_cast<std::uint32_t>(reference.size()));
    w.Bytes(reference.data(), reference.size());
    // A member of a local object is not moved implicitly on return; without the move the whole
    // buffer would be copied.
    return std::move(w.out);
}

std::optional<TargetData> ReadTargetData(std::span<const std::uint8_t> bytes, std::string& problem) {
    Reader r(bytes);
    // The 8 bytes cover the mark, the version and the descriptor size, and the length test runs
    // first so that the comparison stays inside short input.
    if (!r.Has(8) || std::memcmp(bytes.data(), magic, 4) != 0) return Refuse(problem, "has no KVTD mark");
    r.Take(4);
    std::uint16_t version = r.U16();
    if (version == 0 || version > targetDataVersion) return Refuse(problem, "version " + std::to_string(version) + " is not known");
    if (r.U16() != featureDescriptorBytes) return Refuse(problem, "has descriptors of another size");
    if (!r.Has(16)) return Refuse(problem, "is truncated in its header");
    TargetData data;
    data.version = version;
    std::uint32_t width = r.U32(), height = r.U32();
    if (width == 0 || height == 0 || width > maxTargetSide || height > maxTargetSide)
        return Refuse(problem, "names an image of " + std::to_string(width) + " x " + std::to_string(height));
    data.features.imageWidth = static_cast<int>(width);
    data.features.imageHeight = static_cast<int>(height);
    data.scale = r.F32();
    if (!std::isfinite(data.scale) || data.scale <= 0) return Refuse(problem, "has a scale that is not positive");
    std::uint32_t nameLength = r.U32();
    if (nameLength > maxTargetNameBytes || !r.Has(nameLength)) return Refuse(problem, "has a name longer than its data");
    auto name = r.Take(nameLength);
    data.name.assign(name.begin(), name.end());
    if (!r.Has(4)) return Refuse(problem, "is truncated before its levels");
    std::uint32_t levels = r.U32();
    if (levels == 0 || levels > maxTargetLevels) return Refuse(problem, "has " + std::to_string(levels) + " levels");
    for (std::uint32_t l = 0; l < levels; ++l) {
        if (!r.Has(12)) return Refuse(problem, "is truncated in level " + std::to_string(l));
        FeatureLevel level;
        level.scaleX = r.F32();
        level.scaleY = r.F32();
        for (float scale : {level.scaleX, level.scaleY})
            if (!std::isfinite(scale) || scale <= 0 || scale > 1) return Refuse(problem, "has a level scale outside (0, 1]");
        std::size_t count = r.U32();
        if (count > maxFeaturesPerLevel) return Refuse(problem, "lists " + std::to_string(count) + " features in a level");
        // Each feature takes 8 position bytes and 32 descriptor bytes, so 100 features need 4000.
        // The count is capped before this product, and the bytes are confirmed present before the
        // vectors are sized from it.
        std::size_t need = count * (8 + featureDescriptorBytes);
        if (!r.Has(need)) return Refuse(problem, "is truncated in level " + std::to_string(l));
        level.xy.resize(count * 2);
        for (float& v : level.xy) {
            v = r.F32();
            if (!std::isfinite(v) || v < 0 || v > static_cast<float>(maxTargetSide))
                return Refuse(problem, "has a feature outside its image");
        }
        auto d = r.Take(count * featureDescriptorBytes);
        level.descriptors.assign(d.begin(), d.end());
        // Version 1 levels skip this block and keep blur 0 and no angles. The 5 bytes are the blur
        // and the orientation mark.
        if (version >= 2) {
            if (!r.Has(5)) return Refuse(problem, "is truncated in level " + std::to_string(l));
            level.blur = r.F32();
            if (!std::isfinite(level.blur) || level.blur < 0 || level.blur > maxLevelBlur)
                return Refuse(problem, "has a level blur outside [0, " + std::to_string(static_cast<int>(maxLevelBlur)) + "]");
            const std::uint8_t oriented = r.Take(1)[0];
            if (oriented > 1) return Refuse(problem, "has an orientation mark of " + std::to_string(oriented));
            if (oriented) {
                if (!r.Has(count)) return Refuse(problem, "is truncated in level " + std::to_string(l));
                auto a = r.Take(count);
                level.angles.assign(a.begin(), a.end());
            }
        }
        data.features.levels.push_back(std::move(level));
    }
    if (!r.Has(12)) return Refuse(problem, "is truncated before its reference picture");
    std::uint32_t rw = r.U32(), rh = r.U32(), jpegLength = r.U32();
    // Width, height and JPEG length must be all zero or all non-zero: 0, 0, 0 passes as no
    // reference, while 640, 480, 0 is refused.
    if (rw > maxReferenceSide || rh > maxReferenceSide || (rw == 0) != (rh == 0) || (rw == 0) != (jpegLength == 0))
        return Refuse(problem, "names a reference picture of " + std::to_string(rw) + " x " + std::to_string(rh));
    if (jpegLength > maxReferenceBytes || !r.Has(jpegLength)) return Refuse(problem, "is truncated in its reference picture");
    if (jpegLength > 0) {
        data.features.referenceWidth = static_cast<int>(rw);
        data.features.referenceHeight = static_cast<int>(rh);
        if (!DecodeReference(r.Take(jpegLength), data.features))
            return Refuse(problem, "has a reference picture that does not decode to its size");
    }
    if (r.Left() != 0) return Refuse(problem, "has " + std::to_string(r.Left()) + " bytes after its end");
    return data;
}

}  // namespace kelvo
