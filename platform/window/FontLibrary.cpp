/*
 * Finds the font files, shapes and wraps text, and rasterises glyphs into one shared atlas
 * texture. Layout() drives it all: on a cache miss it gets a face from FaceFor(), has ShapeRun()
 * turn each paragraph into glyphs and advances, and breaks these into lines, while Glyph() fills
 * the atlas as new glyphs turn up. Results hold pointers into a face's glyph table, so faces are
 * kept until the library is destroyed and only finished layouts are ever dropped. Without a usable
 * font Layout() returns empty results.
 */
#include "platform/window/FontLibrary.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "platform/core/Log.h"
#include "platform/core/Utf8.h"

namespace kelvo {

namespace {

// Used only in the log message; the patterns given to FindFontFile() spell the family out
// themselves and must be changed with it.
constexpr const char* fontFamily = "DejaVu Sans";
constexpr std::size_t cacheLimit = 4096;

// Fontconfig answers with the closest font it has, so the file may belong to another family when
// the wanted one is not installed. The two substitution calls must come before the match, which
// relies on a completed pattern.
std::string FindFontFile(const char* pattern) {
    std::string file;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (!pat) return file;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
        FcChar8* path = nullptr;
        // The path belongs to the match, so it is copied into the string before the match is
        // destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return file;
}

// A file that cannot be opened gives an empty vector, which the constructor takes as no font.
std::vector<unsigned char> ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// One font at one pixel size and weight, with its own HarfBuzz buffer and glyph table. The table
// is node based, so the AtlasGlyph addresses handed out survive later insertions.
struct FontLibrary::Face {
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    hb_buffer_t* buffer = nullptr;
    float ascent = 0, lineHeight = 0;
    std::unordered_map<unsigned, AtlasGlyph> glyphs;
    ~Face() {
        if (buffer) hb_buffer_destroy(buffer);
        if (hb) hb_font_destroy(hb);
        if (ft) FT_Done_Face(ft);
    }
};

FontLibrary::FontLibrary() : atlas(std::make_shared<Texture>(atlasSize, atlasSize)) {
    atlas->name = "glyph atlas";
    // White texels everywhere: the coverage goes into alpha; the corner block is fully covered.
    for (std::size_t i = 0; i < atlas->pixels.size(); i += 4) atlas->pixels[i] = atlas->pixels[i + 1] = atlas->pixels[i + 2] = 255;
    // SolidU() and SolidV() point at 1.5 texels, the middle of this 3 by 3 block, so its size and
    // place must match them.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) atlas->pixels[(static_cast<std::size_t>(y) * atlasSize + x) * 4 + 3] = 255;
    // The first shelf begins after the block with one empty column between.
    shelfX = 4;
    atlas->MarkChanged();

    FT_Library freeType = nullptr;
    if (FT_Init_FreeType(&freeType) != 0) {
        Log::Error("font: FreeType cannot start");
        return;
    }
    library = freeType;
    if (FcInit()) {
        regularFile = FindFontFile("DejaVu Sans:style=Book");
        boldFile = FindFontFile("DejaVu Sans:style=Bold");
    }
    regularData = ReadAll(regularFile);
    boldData = boldFile.empty() ? std::vector<unsigned char>{} : ReadAll(boldFile);
    if (regularData.empty()) {
        Log::Error(std::string("font: no font file found for \"") + fontFamily + "\"; texts are not drawn");
        // Clearing the path makes HasFont() false, which stops Layout() before it asks for a face.
        regularFile.clear();
        return;
    }
    // With no bold file, bold text is drawn in the regular face.
    if (boldData.empty()) boldData = regularData;
}

FontLibrary::~FontLibrary() {
    // Faces must be released before the FreeType library that made them, so they cannot be left to
    // the member destructors.
    faces.clear();
    if (library) FT_Done_FreeType(static_cast<FT_Library>(library));
}

FontLibrary::Face& FontLibrary::FaceFor(int pixelSize, bool bold) {
    // The weight takes the lowest bit: size 16 gives 32 for regular and 33 for bold, size 17
    // starts at 34.
    const int key = pixelSize * 2 + (bold ? 1 : 0);
    auto& slot = faces[key];
    if (slot) return *slot;
    slot = std::make_unique<Face>();
    const auto& data = bold ? boldData : regularData;
    // FreeType reads from this memory without copying it, so regularData and boldData must stay
    // unchanged while faces exist. A failure leaves an entry with a null ft, which Layout()
    // checks, and it is not tried again.
    if (FT_New_Memory_Face(static_cast<FT_Library>(library), data.data(), static_cast<FT_Long>(data.size()), 0, &slot->ft) != 0) {
        slot->ft = nullptr;
        return *slot;
    }
    FT_Set_Pixel_Sizes(slot->ft, 0, static_cast<FT_UInt>(pixelSize));
    slot->hb = hb_ft_font_create_referenced(slot->ft);
    // The same hinting target as in Glyph(), so that the advances HarfBuzz measures fit the
    // bitmaps drawn.
    hb_ft_font_set_load_flags(slot->hb, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT);
    slot->buffer = hb_buffer_create();
    const auto& metrics = slot->ft->size->metrics;
    // FreeType's size metrics are in 64ths of a pixel: an ascender of 960 is 15 pixels.
    slot->ascent = static_cast<float>(metrics.ascender) / 64.0f;
    slot->lineHeight = static_cast<float>(metrics.height) / 64.0f;
    return *slot;
}

// Packs glyphs left to right on shelves as tall as their tallest glyph. Every outcome is stored,
// including a failed load or a blank such as a space, which keep zero size, so each glyph is
// attempted once per face.
const AtlasGlyph* FontLibrary::Glyph(Face& face, unsigned glyphIndex) {
    if (auto it = face.glyphs.find(glyphIndex); it != face.glyphs.end()) return &it->second;
    AtlasGlyph g;
    if (FT_Load_Glyph(face.ft, glyphIndex, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
        const FT_Bitmap& bm = face.ft->glyph->bitmap;
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        g.bearingX = face.ft->glyph->bitmap_left;
        g.bearingY = face.ft->glyph->bitmap_top;
        if (g.width > 0 && g.height > 0) {
            // The extra texel keeps neighbouring glyphs apart, so that filtered sampling does not
            // pick up the next one's edge. A glyph 20 wide at shelfX 1004 needs 1025 texels and
            // starts a new shelf.
            if (shelfX + g.width + 1 > atlasSize) {
                shelfX = 0;
                shelfY += shelfHeight + 1;
                shelfHeight = 0;
            }
            // A glyph that does not fit keeps its advance in the layout but has no bitmap; the
            // flag limits the log to one message.
            if (shelfY + g.height + 1 > atlasSize) {
                if (!atlasFull) Log::Error("font: the glyph atlas is full; further glyphs are not drawn");
                atlasFull = true;
                g.width = g.height = 0;
            } else {
                g.x = shelfX;
                g.y = shelfY;
                for (int row = 0; row < g.height; ++row)
                    for (int col = 0; col < g.width; ++col)
                        atlas->pixels[(static_cast<std::size_t>(g.y + row) * atlasSize + g.x + col) * 4 + 3] =
                            bm.buffer[row * bm.pitch + col];
                shelfX += g.width + 1;
                shelfHeight = std::max(shelfHeight, g.height);
                atlas->MarkChanged();
            }
        }
    }
    return &face.glyphs.emplace(glyphIndex, g).first->second;
}

// Appends to out and advances in step, one entry per glyph, and leaves the shaped buffer filled
// because Layout() reads its clusters afterwards. HarfBuzz offsets are 64ths of a pixel with y up,
// hence the division and the changed sign.
void FontLibrary::ShapeRun(Face& face, std::string_view run, std::vector<PlacedGlyph>& out, std::vector<float>& advances) {
    hb_buffer_clear_contents(face.buffer);
    hb_buffer_add_utf8(face.buffer, run.data(), static_cast<int>(run.size()), 0, static_cast<int>(run.size()));
    hb_buffer_guess_segment_properties(face.buffer);
    hb_shape(face.hb, face.buffer, nullptr, 0);
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(face.buffer, &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(face.buffer, &count);
    float pen = 0;
    for (unsigned i = 0; i < count; ++i) {
        out.push_back({Glyph(face, info[i].codepoint), pen + static_cast<float>(pos[i].x_offset) / 64.0f,
                       -static_cast<float>(pos[i].y_offset) / 64.0f});
        float advance = static_cast<float>(pos[i].x_advance) / 64.0f;
        advances.push_back(advance);
        pen += advance;
    }
}

const TextLines& FontLibrary::Layout(std::string_view text, int pixelSize, bool bold, float maxWidth) {
    pixelSize = std::clamp(pixelSize, 1, 512);
    std::string key(text);
    key += '\0';
    key += std::to_string(pixelSize) + (bold ? "b" : "r") + std::to_string(static_cast<int>(maxWidth));
    if (auto it = layouts.find(key); it != layouts.end()) return it->second;
    // The entry exists before the checks below, so an empty result is cached too. References into
    // the map stay valid as it grows, until TrimCache() clears it.
    TextLines& lines = layouts[key];
    if (!HasFont()) return lines;
    Face& face = FaceFor(pixelSize, bold);
    if (!face.ft) return lines;
    lines.lineHeight = face.lineHeight;
    lines.ascent = face.ascent;

    // Lines split at line feeds; each is shaped whole, then broken at spaces where too wide.
    const std::string valid = ToValidUtf8(text);
    // The paragraphs are views into valid, and cluster offsets index the same bytes, so that
    // string must outlive the loop.
    std::string_view rest = valid;
    std::vector<PlacedGlyph> shaped;
    std::vector<float> advances;
    float top = 0;
    while (true) {
        const std::size_t feed = rest.find('\n');
        std::string_view paragraph = rest.substr(0, feed);
        shaped.clear();
        advances.clear();
        ShapeRun(face, paragraph, shaped, advances);
        // Cluster values are byte offsets into the paragraph; spaces are break chances.
        unsigned count = 0;
        // Must follow ShapeRun() directly; shaping the next paragraph overwrites the buffer. An
        // empty paragraph has no glyphs but still adds one line of zero width.
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(face.buffer, &count);
        std::size_t lineStart = 0;
        while (lineStart <= shaped.size()) {
            std::size_t end = shaped.size(), lastBreak = 0;
            float width = 0, originX = lineStart < shaped.size() ? shaped[lineStart].x : 0;
            for (std::size_t i = lineStart; i < shaped.size(); ++i) {
                // Breaks after the last space, or in the middle of a word when the line has none;
                // i > lineStart puts at least one glyph on each line, so the loop advances. With
                // maxWidth 100 and advances 40, 40, 10 for a space, then 40, the fourth glyph
                // would reach 130: the line ends after the space and its width is 80.
                if (maxWidth > 0 && width + advances[i] > maxWidth && i > lineStart) {
                    end = lastBreak > lineStart ? lastBreak : i;
                    break;
                }
                if (paragraph[info[i].cluster] == ' ') lastBreak = i + 1;
                width += advances[i];
            }
            lines.lineStarts.push_back(lines.glyphs.size());
            float lineWidth = 0;
            for (std::size_t i = lineStart; i < end; ++i) {
                // A space that ends a wrapped line takes no room.
                if (end < shaped.size() && i + 1 == end && paragraph[info[i].cluster] == ' ') break;
                lines.glyphs.push_back({shaped[i].glyph, shaped[i].x - originX, top + face.ascent + shaped[i].y});
                lineWidth = shaped[i].x - originX + advances[i];
            }
            lines.lineWidths.push_back(lineWidth);
            top += face.lineHeight;
            if (end >= shaped.size()) break;
            lineStart = end;
        }
        if (feed == std::string_view::npos) break;
        rest = rest.substr(feed + 1);
    }
    return lines;
}

// Clears everything at once, so references returned by Layout() must not be held across this call.
void FontLibrary::TrimCache() {
    if (layouts.size() > cacheLimit) layouts.clear();
}

}  // namespace kelvo
