#pragma once
// Text for the window: the interface font found through fontconfig, shaped with HarfBuzz,
// rasterised with FreeType into one glyph atlas, and laid out in wrapped lines.
//
// The atlas is an ordinary texture (white, with the glyph coverage as alpha; unlike pictures its
// rows run top first, as glyph bitmaps do): a drawing backend
// uploads it when its revision changes, like any other. A block of fully covered texels at its
// corner lets plain rectangles use the same texture, so texts and rectangles batch together.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Texture.h"

namespace kelvo {

struct AtlasGlyph {
    int x = 0, y = 0, width = 0, height = 0;  // texels in the atlas (top row first)
    int bearingX = 0, bearingY = 0;            // from the pen position to the bitmap's top left
};

struct PlacedGlyph {
    const AtlasGlyph* glyph;
    float x, y;  // pen position in pixels: x from the line start, y down from the text's top
};

struct TextLines {
    std::vector<PlacedGlyph> glyphs;
    std::vector<float> lineWidths;
    std::vector<std::size_t> lineStarts;  // index of each line's first glyph
    float lineHeight = 0;
    float ascent = 0;
    float Height() const { return lineHeight * static_cast<float>(lineWidths.size()); }
};

class FontLibrary {
public:
    static constexpr int atlasSize = 1024;

    // Finds the regular and bold faces; with none found it logs the family it looked for, and
    // every text lays out empty.
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    bool HasFont() const { return !regularFile.empty(); }
    const std::string& FontFile() const { return regularFile; }
    const TexturePtr& Atlas() const { return atlas; }
    // Atlas texture coordinates (0..1) of the centre of the solid block.
    float SolidU() const { return 1.5f / atlasSize; }
    float SolidV() const { return 1.5f / atlasSize; }

    // UTF-8 text at a pixel size, wrapped at maxWidth pixels (0: only at line feeds). Malformed
    // bytes show as U+FFFD. The result stays valid until TrimCache().
    const TextLines& Layout(std::string_view text, int pixelSize, bool bold, float maxWidth);
    // Forgets laid-out texts (not glyphs); called between frames when the cache grows large.
    void TrimCache();

private:
    struct Face;
    Face& FaceFor(int pixelSize, bool bold);
    const AtlasGlyph* Glyph(Face& face, unsigned glyphIndex);
    void ShapeRun(Face& face, std::string_view run, std::vector<PlacedGlyph>& out, std::vector<float>& advances);

    std::string regularFile, boldFile;
    std::vector<unsigned char> regularData, boldData;
    void* library = nullptr;  // FT_Library
    std::unordered_map<int, std::unique_ptr<Face>> faces;
    TexturePtr atlas;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    bool atlasFull = false;
    std::unordered_map<std::string, TextLines> layouts;
};

}  // namespace kelvo
