// libpng reports errors by longjmp, so each libpng call sequence sits in a function of its own
// whose locals are all trivial, and every C++ object it fills is made by the caller beforehand.
#include <png.h>

#include <bit>
#include <cstring>

#include "platform/media/ImageCodec.h"
#include "platform/media/PictureLimits.h"

namespace kelvo {
namespace {

// Jumps back to the setjmp of the function now running, which then returns false. libpng requires
// that an error handler does not return.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

// Hands libpng the next count bytes of the memory block. Since offset does not pass size, the
// subtraction cannot wrap: with size 100 and offset 96, a request for 8 exceeds the 4 left and
// fails before anything is copied.
void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (count > reader->size - reader->offset) png_error(png, "truncated");
    std::memcpy(out, reader->data + reader->offset, count);
    reader->offset += count;
}

void WriteToVector(png_structp png, png_bytep data, size_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}
// There is nothing to flush, but libpng needs a function here: given null, it would treat the
// vector pointer as a FILE and flush that.
void Flush(png_structp) {}

// Owns the two libpng structs. info stays null if either creation failed, so callers test info
// alone; the destroy call accepts nulls.
class ReadStruct {
public:
    ReadStruct() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~ReadStruct() { png_destroy_read_struct(&png, &info, nullptr); }
    ReadStruct(const ReadStruct&) = delete;
    ReadStruct& operator=(const ReadStruct&) = delete;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

class WriteStruct {
public:
    WriteStruct() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~WriteStruct() { png_destroy_write_struct(&png, &info); }
    WriteStruct(const WriteStruct&) = delete;
    WriteStruct& operator=(const WriteStruct&) = delete;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

// Reads the header and sets the transformations to 8-bit RGBA.
bool ReadHeader(png_structp png, png_infop info, MemoryReader* reader, png_uint_32* width,
                png_uint_32* height) {
    // The jump target is set here and again in ReadRows, because one set in a function that has
    // returned is no longer valid.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, ReadFromMemory);
    png_set_user_limits(png, maxDecodedSide, maxDecodedSide);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    // Turns palette colours into RGB, grey below 8 bits into 8 bits and a transparency chunk into
    // alpha.
    png_set_expand(png);
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // DecodePng spaces its rows at four bytes per pixel, 400 for a width of 100. A larger row
    // would make libpng write outside them, so a mismatch counts as failure.
    return png_get_rowbytes(png, info) == size_t{*width} * 4;
}

bool ReadRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

// Writes rows stored bottom row first, rowBytes apart, top row first as PNG wants them.
bool WriteRows(png_structp png, png_infop info, std::vector<uint8_t>* out, int width, int height,
               int bitDepth, int colorType, const uint8_t* bottomRow, size_t rowBytes) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, WriteToVector, Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores 16-bit samples high byte first, while a little-endian machine holds 0x1234 as 34
    // 12. The swap has to be set after the header is written and before the first row.
    if (bitDepth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
    for (int row = height - 1; row >= 0; --row)
        png_write_row(png, bottomRow + static_cast<size_t>(row) * rowBytes);
    png_write_end(png, nullptr);
    return true;
}

std::vector<uint8_t> Encode(int width, int height, int bitDepth, int colorType,
                            const uint8_t* bottomRow, size_t rowBytes) {
    if (width <= 0 || height <= 0 || !bottomRow) return {};
    WriteStruct write;
    if (!write.info) return {};
    std::vector<uint8_t> out;
    // An error can strike after some bytes were written; the partial output is dropped, so an
    // empty vector means failure.
    if (!WriteRows(write.png, write.info, &out, width, height, bitDepth, colorType, bottomRow,
                   rowBytes))
        return {};
    return out;
}

}  // namespace

std::optional<Picture> DecodePng(std::span<const uint8_t> bytes) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::nullopt;
    ReadStruct read;
    if (!read.info) return std::nullopt;
    // The signature check consumed nothing: the reader starts at 0 because libpng reads the
    // signature itself.
    MemoryReader reader{bytes.data(), bytes.size(), 0};
    png_uint_32 width = 0, height = 0;
    if (!ReadHeader(read.png, read.info, &reader, &width, &height) ||
        !AcceptableSize(width, height))
        return std::nullopt;
    Picture picture(static_cast<int>(width), static_cast<int>(height));
    std::vector<png_bytep> rows(height);
    const size_t rowBytes = size_t{width} * sizeof(Rgba);
    // With height 3, rows[0] points at stored row 2 and rows[2] at stored row 0.
    for (png_uint_32 i = 0; i < height; ++i)  // PNG's first row is the top one
        rows[i] = picture.Bytes().data() + size_t{height - 1 - i} * rowBytes;
    if (!ReadRows(read.png, rows.data())) return std::nullopt;
    return picture;
}

std::vector<uint8_t> EncodePng(const Picture& picture) {
    return Encode(picture.Width(), picture.Height(), 8, PNG_COLOR_TYPE_RGBA,
                  picture.Bytes().data(), size_t(picture.Width()) * sizeof(Rgba));
}

// samples holds width * height values, bottom row first and without padding; 320 samples make a
// row of 640 bytes.
std::vector<uint8_t> EncodePng16Gray(int width, int height, const uint16_t* samples) {
    return Encode(width, height, 16, PNG_COLOR_TYPE_GRAY, reinterpret_cast<const uint8_t*>(samples),
                  static_cast<size_t>(width) * sizeof(uint16_t));
}

}  // namespace kelvo
