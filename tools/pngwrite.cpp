/*
 * Image holds pixel rows packed as PNG stores them, plus the chunks to emit. encode turns a whole
 * Image into bytes in memory, writeFile writes those bytes to disk, and writeStreamed writes
 * straight to a file while a callback supplies each row. Both encoders share writeHeader for IHDR
 * and the ancillary chunks. They also share one error path: raise stores libpng's message in a
 * string local to the encoder and longjmps back to its setjmp, which frees the libpng state and
 * throws std::runtime_error carrying that message. Warnings are dropped.
 */
#include "pngwrite.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace pngwrite {

// Any colour type not listed, RGBA included, counts as 4 channels.
int Image::channels() const {
    switch (colorType) {
    case Gray:
    case Palette:
        return 1;
    case GrayAlpha:
        return 2;
    case RGB:
        return 3;
    default:
        return 4;
    }
}

// Bits are rounded up to whole bytes. Grey at 1 bit and width 10 gives (10+7)/8 = 2 bytes; RGB at
// 16 bits and width 3 gives 144 bits, which is 18 bytes.
std::size_t Image::rowBytes() const {
    return (std::size_t(width) * channels() * bitDepth + 7) / 8;
}

void Image::allocate() {
    pixels.assign(rowBytes() * height, 0);
}

// 16-bit values are written high byte first. Sub-byte depths mask out only their own bits, leaving
// neighbours intact: 2 bits at index 5 means bit 10, byte 1, shift 4, mask 0x30. Bits of v above
// the depth are dropped.
void Image::setSample(std::uint32_t x, std::uint32_t y, int c, unsigned v) {
    std::uint8_t* r = row(y);
    std::size_t index = std::size_t(x) * channels() + c;
    if (bitDepth == 16) {
        r[index * 2] = std::uint8_t(v >> 8);
        r[index * 2 + 1] = std::uint8_t(v);
    } else if (bitDepth == 8) {
        r[index] = std::uint8_t(v);
    } else {
        std::size_t bit = index * bitDepth;
        int shift = 8 - bitDepth - int(bit % 8);
        unsigned mask = ((1u << bitDepth) - 1) << shift;
        r[bit / 8] = std::uint8_t((r[bit / 8] & ~mask) | ((v << shift) & mask));
    }
}

// The exact reverse of setSample's packing, so reading back a value that was set returns it
// unchanged.
unsigned Image::sample(std::uint32_t x, std::uint32_t y, int c) const {
    const std::uint8_t* r = row(y);
    std::size_t index = std::size_t(x) * channels() + c;
    if (bitDepth == 16)
        return unsigned(r[index * 2]) << 8 | r[index * 2 + 1];
    if (bitDepth == 8)
        return r[index];
    std::size_t bit = index * bitDepth;
    int shift = 8 - bitDepth - int(bit % 8);
    return (r[bit / 8] >> shift) & ((1u << bitDepth) - 1);
}

namespace {

// libpng's write callback. The io pointer is the output vector that encode registers.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Everything already goes straight into the vector, so there is nothing to flush.
void flushNothing(png_structp) {}

// It must not return to libpng. It jumps back to the setjmp in encode or writeStreamed, whose
// std::string was registered as the error pointer.
[[noreturn]] void raise(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

} // namespace

namespace {

// IHDR and the ancillary chunks the image asks for.
void writeHeader(png_structp png, png_infop info, const Image& image, int level) {
    // The colorType values equal PNG's colour type codes, so they go to IHDR unchanged.
    png_set_compression_level(png, level);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff); // libpng's default stops at 1,000,000
    png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colorType,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // PLTE is written only when the palette has entries.
    std::vector<png_color> palette;
    for (const Rgb& c : image.palette)
        palette.push_back(png_color{c.r, c.g, c.b});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    // A palette alpha list takes precedence. Otherwise one transparentColor value is taken as
    // grey, and any other size uses the first three values as RGB.
    if (!image.paletteAlpha.empty()) {
        png_set_tRNS(png, info, const_cast<png_bytep>(image.paletteAlpha.data()),
                     int(image.paletteAlpha.size()), nullptr);
    } else if (!image.transparentColor.empty()) {
        png_color_16 colour{};
        if (image.transparentColor.size() == 1) {
            colour.gray = image.transparentColor[0];
        } else {
            colour.red = image.transparentColor[0];
            colour.green = image.transparentColor[1];
            colour.blue = image.transparentColor[2];
        }
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    // pHYs is either per metre or in unknown units, which then gives only the aspect ratio.
    if (image.hasResolution)
        png_set_pHYs(png, info, image.resX, image.resY,
                     image.resInMetres ? PNG_RESOLUTION_METER : PNG_RESOLUTION_UNKNOWN);
    // An empty profile name is replaced by "ICC".
    if (!image.iccProfile.empty())
        png_set_iCCP(png, info, image.iccName.empty() ? "ICC" : image.iccName.c_str(),
                     PNG_COMPRESSION_TYPE_BASE, image.iccProfile.data(),
                     png_uint_32(image.iccProfile.size()));
    // This writes the signature, IHDR and the chunks set above. It has to come before any row is
    // written.
    png_write_info(png, info);
}

} // namespace

std::vector<std::uint8_t> encode(const Image& image) {
    std::vector<std::uint8_t> out;
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, raise, ignoreWarning);
    if (!png)
        throw std::runtime_error("out of memory");
    png_infop info = png_create_info_struct(png);
    // The same block handles a failed info allocation and a later longjmp from raise. In both
    // cases it frees what exists and throws.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG encoding failed: " + error);
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    writeHeader(png, info, image, 6);
    // The row pointers point into pixels, so pixels must already hold height rows of rowBytes
    // each.
    std::vector<png_bytep> rows(image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.row(y));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The row buffer is created before setjmp, so it is still alive on the error path and is freed
// when the exception unwinds.
void writeStreamed(const std::string& path, const Image& image, const RowSource& draw, int level,
                   bool filtered) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot create " + path);
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, raise, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<std::uint8_t> row(image.rowBytes());
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw std::runtime_error("PNG encoding failed: " + error);
    }
    png_init_io(png, file);
    // Turning filtering off writes every row with filter type None.
    if (!filtered)
        png_set_filter(png, 0, PNG_FILTER_NONE);
    writeHeader(png, info, image, level);
    // An interlaced image is written pass by pass, each pass taking the rows
    // it needs from full rows; the rows of other passes are not drawn.
    static const std::uint32_t passStart[7] = {0, 0, 4, 0, 2, 0, 1};
    static const std::uint32_t passStep[7] = {8, 8, 8, 4, 4, 2, 2};
    // For Adam7, png_set_interlace_handling returns 7. libpng expects all height rows in every
    // pass and keeps only those belonging to that pass; the tables give the Adam7 row start and
    // step per pass (pass index 2 uses rows 4, 12, 20…). Rows outside the pass are handed over
    // undrawn.
    const int passes = image.interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint32_t y = 0; y < image.height; ++y) {
            if (!image.interlaced ||
                (y >= passStart[pass] && (y - passStart[pass]) % passStep[pass] == 0))
                draw(y, row.data());
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered writes can fail only at close, so the result of fclose is checked.
    if (std::fclose(file) != 0)
        throw std::runtime_error("cannot write " + path);
}

// The whole image is encoded in memory first, so an encoding error leaves the file untouched. The
// stream state after close catches both open and write failures.
void writeFile(const std::string& path, const Image& image) {
    std::vector<std::uint8_t> bytes = encode(image);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.close();
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

} // namespace pngwrite
