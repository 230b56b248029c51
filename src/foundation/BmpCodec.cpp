/*
 * Reads and writes the device-independent bitmap layout: an info header, an optional palette, and
 * padded pixel rows stored bottom-up unless the height is negative. DecodeInfo parses a header
 * found at the reader's position and turns RLE, indexed, 24-bit and bit-field pixels into an
 * Indexed8, Rgb24 or Rgb32 bitmap, while ReadIconAlpha supplies icon opacity. WriteDIB emits a
 * 40-byte header, a full palette for 8-bit images and bottom-up rows. TBMPLoader wraps both with
 * the 14-byte file header, patching the file size and resolution in afterwards.
 */
#include "foundation/BmpCodec.h"

#include "foundation/ByteReader.h"

#include <bit>
#include <cstring>
#include <optional>

namespace quillary {

namespace {

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// A colour field of a bit-field pixel, widened to 8 bits by repeating its bits.
struct BitMask {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // A zero mask leaves bits at 0, so that channel always reads as 0.
    explicit BitMask(uint32_t m) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            bits = std::bit_width(m >> shift);
        }
    }
    // Fields wider than 8 bits keep their top 8 bits; narrower ones are repeated downward to fill
    // the byte, so the field's maximum maps to 255. A 5-bit field of 16 becomes 128 | 4 = 132, and
    // 31 becomes 248 | 7 = 255.
    uint8_t operator()(uint32_t pixel) const
    {
        if (!bits)
            return 0;
        const uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8)
            return static_cast<uint8_t>(v >> (bits - 8));
        uint32_t out = v << (8 - bits);
        for (int s = bits; s < 8; s += bits)
            out |= (v << (8 - bits)) >> s;
        return static_cast<uint8_t>(out);
    }
};

// Opacity of icon pixels, rows top-down: the alpha bytes of a 32-bit image when any is
// set, else the 1-bit mask after the colour rows (1 is transparent; missing is opaque).
void ReadIconAlpha(const TByteReader& r, const uint8_t* pixels, int64_t stride, int bits, int32_t w, int32_t h,
                   bool topDown, std::vector<uint8_t>& alpha)
{
    // Starts fully opaque, so a missing mask leaves every pixel at 255. Target maps a file row to
    // its image row, flipping bottom-up files.
    alpha.assign(static_cast<size_t>(w) * h, 255);
    auto target = [&](int32_t fileRow) { return alpha.data() + static_cast<size_t>(topDown ? fileRow : h - 1 - fileRow) * w; };
    // 32-bit alpha bytes are used only if at least one is non-zero; an all-zero channel is treated
    // as absent and the mask is read instead.
    if (bits == 32) {
        bool any = false;
        for (int32_t y = 0; y < h && !any; ++y)
            for (int32_t x = 0; x < w && !any; ++x)
                any = pixels[stride * y + 4 * x + 3] != 0;
        if (any) {
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    target(y)[x] = pixels[stride * y + 4 * x + 3];
            return;
        }
    }
    // Mask rows are padded to 32 bits, so a 16-pixel row takes (16 + 31) / 32 * 4 = 4 bytes. The
    // mask starts right after the h colour rows; if it would run past the data, every pixel stays
    // opaque.
    const int64_t maskStride = ((int64_t{w} + 31) / 32) * 4;
    const int64_t maskStart = (pixels - r.Data()) + stride * h;
    if (maskStart + maskStride * h > static_cast<int64_t>(r.Size()))
        return;
    const uint8_t* mask = r.Data() + maskStart;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((mask[maskStride * y + x / 8] >> (7 - x % 8)) & 1)
                target(y)[x] = 0;
}

// Decodes the pixels of an info header that starts at the reader's position. The pixels
// start at PixelOffset when given, else right after the palette. IconAlpha, when given,
// reads an icon image: the header counts the rows of the colour and the mask image, and
// the opacity of each pixel comes from the alpha byte of 32-bit images or from the mask.
bool DecodeInfo(TByteReader& r, std::optional<size_t> pixelOffset, TLinearBitmap& image,
                std::vector<uint8_t>* iconAlpha = nullptr)
{
    const size_t infoStart = r.Position();
    const uint32_t headerSize = r.U32();
    int64_t width, height;
    int bits;
    uint32_t compression = kRgb;
    uint32_t colorsUsed = 0;
    uint32_t masks[3] = {0, 0, 0};
    size_t entrySize = 4;
    // The 12-byte header has 16-bit width and height and 3-byte palette entries. Its height is
    // read as signed, so a negative value marks top-down rows as it does in the longer headers.
    if (headerSize == 12) {
        width = r.U16();
        height = static_cast<int16_t>(r.U16());
        r.U16();
        bits = r.U16();
        entrySize = 3;
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
               headerSize == 108 || headerSize == 124) {
        width = r.I32();
        height = r.I32();
        r.U16();
        bits = r.U16();
        compression = r.U32();
        r.Skip(12);
        colorsUsed = r.U32();
        r.U32();
        // Headers of 52 bytes and more carry the red, green and blue masks in place, except the
        // 64-byte one, which also accepts only compressions up to RLE4.
        if (headerSize >= 52 && headerSize != 64)
            for (uint32_t& m : masks)
                m = r.U32();
        if (headerSize == 64 && compression > kRle4)
            r.Fail("unsupported compression");
    } else {
        r.Fail("unsupported header");
    }
    r.Seek(infoStart + headerSize);
    // A 40-byte header keeps its bit-field masks after the header itself; the alpha mask of
    // kAlphaBitFields is read and dropped.
    if (headerSize == 40 && (compression == kBitFields || compression == kAlphaBitFields)) {
        for (uint32_t& m : masks)
            m = r.U32();
        if (compression == kAlphaBitFields)
            r.U32();
    }

    const bool bitFields = compression == kBitFields || compression == kAlphaBitFields;
    const bool valid = (compression == kRgb && (bits == 1 || bits == 4 || bits == 8 || bits == 16 ||
                                                 bits == 24 || bits == 32)) ||
                       (compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4) ||
                       (bitFields && (bits == 16 || bits == 32));
    if (!valid)
        r.Fail("unsupported bit depth or compression");
    const bool topDown = height < 0;
    height = topDown ? -height : height;
    // An icon header counts the colour and mask rows together, so a height of 64 gives 32 image
    // rows.
    if (iconAlpha)
        height /= 2;
    if (topDown && (compression == kRle4 || compression == kRle8))
        r.Fail("top-down RLE bitmap");
    CheckReadSize(width, height);

    TPalette palette{};
    if (bits <= 8) {
        // A colour count of 0 means the full 2^bits palette, so 8 bits gives 256. Only the first
        // three bytes of each entry are copied; a fourth byte, if present, is skipped.
        const uint32_t count = colorsUsed ? colorsUsed : 1u << bits;
        if (count > 256)
            r.Fail("invalid palette size");
        const uint8_t* entries = r.Take(count * entrySize);
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(&palette[3 * i], entries + i * entrySize, 3);
    }
    // An offset of 0 is taken as absent, which leaves the reader right after the palette.
    if (pixelOffset && *pixelOffset != 0)
        r.Seek(*pixelOffset);

    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    auto row = [&](int32_t fileRow) { return image.ScanLine(topDown ? fileRow : h - 1 - fileRow); };

    if (compression == kRle4 || compression == kRle8) {
        image.New(w, h, TPixelFormat::Indexed8);
        *image.Palette() = palette;
        // Cleared to index 0 first, because delta jumps and early end-of-line or end-of-bitmap
        // codes leave pixels unwritten. Put drops any pixel outside the image.
        std::memset(image.Data(), 0, static_cast<size_t>(image.Size()));
        int64_t x = 0, y = 0;
        auto put = [&](uint8_t index) {
            if (x < w && y < h)
                row(static_cast<int32_t>(y))[x] = index;
            ++x;
        };
        while (y < h) {
            const uint8_t count = r.U8();
            const uint8_t value = r.U8();
            // A count above 0 repeats Value; in RLE4 it alternates the high and low nibble, high
            // first.
            if (count > 0) {
                for (int i = 0; i < count && x < w; ++i)
                    put(compression == kRle8 ? value : (i & 1) ? value & 0x0F : value >> 4);
                continue;
            }
            // Escape codes: 0 ends the line, 1 ends the bitmap, 2 moves right and down by the next
            // two bytes, and any other value starts an absolute run of that many pixels.
            if (value == 0) {
                x = 0;
                ++y;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                x += r.U8();
                y += r.U8();
            } else {
                // The run's bytes are padded to an even count: a 5-pixel RLE4 run needs 3 bytes
                // and consumes 4.
                const size_t bytes = compression == kRle8 ? value : (value + 1u) / 2;
                const uint8_t* p = r.Take(bytes + (bytes & 1));
                for (int i = 0; i < value && x < w; ++i)
                    put(compression == kRle8 ? p[i] : (i & 1) ? p[i / 2] & 0x0F : p[i / 2] >> 4);
            }
        }
        // RLE images return false; the result is true only for uncompressed 8- or 24-bit pixels
        // under a 40-byte header.
        return false;
    }

    // Rows are padded to whole 32-bit words: 10 pixels of 24 bits give (240 + 31) / 32 * 4 = 32
    // bytes.
    const int64_t stride = ((width * bits + 31) / 32) * 4;
    // The last row may lack its padding.
    if (stride * (height - 1) + (width * bits + 7) / 8 > static_cast<int64_t>(r.Remaining()))
        r.Truncated();
    const uint8_t* pixels = r.Data() + r.Position();
    auto fileRow = [&](int32_t y) { return pixels + stride * y; };
    if (iconAlpha)
        ReadIconAlpha(r, pixels, stride, bits, static_cast<int32_t>(width), static_cast<int32_t>(height), topDown,
                      *iconAlpha);

    if (bits <= 8) {
        image.New(w, h, TPixelFormat::Indexed8);
        *image.Palette() = palette;
        const int perByte = 8 / bits;
        const uint8_t mask = static_cast<uint8_t>((1 << bits) - 1);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* s = fileRow(y);
            uint8_t* d = row(y);
            if (bits == 8) {
                std::memcpy(d, s, static_cast<size_t>(w));
                continue;
            }
            for (int32_t x = 0; x < w; ++x) {
                // Pixels fill each byte from its high bits: at 4 bits, x = 0 uses shift 4 of byte
                // 0, and x = 3 uses shift 0 of byte 1.
                const int shift = 8 - bits * (x % perByte + 1);
                d[x] = (s[x / perByte] >> shift) & mask;
            }
        }
        return headerSize == 40 && bits == 8 && compression == kRgb;
    }
    if (bits == 24) {
        image.New(w, h, TPixelFormat::Rgb24);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(row(y), fileRow(y), static_cast<size_t>(w) * 3);
        return headerSize == 40;
    }
    if (!bitFields) {
        // Without bit fields, 16-bit pixels are 5-5-5, and 32-bit pixels keep their colour in the
        // low three bytes.
        masks[0] = bits == 16 ? 0x7C00 : 0xFF0000;
        masks[1] = bits == 16 ? 0x03E0 : 0x00FF00;
        masks[2] = bits == 16 ? 0x001F : 0x0000FF;
    }
    const BitMask red(masks[0]), green(masks[1]), blue(masks[2]);
    // 16-bit input widens to Rgb24. 32-bit input keeps four bytes per pixel, with the fourth set
    // to 0, so any alpha in the file is not carried over.
    image.New(w, h, bits == 16 ? TPixelFormat::Rgb24 : TPixelFormat::Rgb32);
    const int outBytes = image.BytesPerPixel();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = fileRow(y);
        uint8_t* d = row(y);
        for (int32_t x = 0; x < w; ++x, d += outBytes) {
            const uint32_t p = bits == 16 ? uint32_t{s[2 * x]} | uint32_t{s[2 * x + 1]} << 8
                                          : uint32_t{s[4 * x]} | uint32_t{s[4 * x + 1]} << 8 |
                                                uint32_t{s[4 * x + 2]} << 16 | uint32_t{s[4 * x + 3]} << 24;
            d[0] = blue(p);
            d[1] = green(p);
            d[2] = red(p);
            if (outBytes == 4)
                d[3] = 0;
        }
    }
    return false;
}

}  // namespace

bool ReadDIB(const uint8_t* data, size_t size, TLinearBitmap& image)
{
    TByteReader r(data, size, "BMP");
    return DecodeInfo(r, std::nullopt, image);
}

void ReadIconDIB(const uint8_t* data, size_t size, TLinearBitmap& image, std::vector<uint8_t>& alpha)
{
    TByteReader r(data, size, "ICO");
    DecodeInfo(r, std::nullopt, image, &alpha);
}

void WriteDIB(const TLinearBitmap& image, TByteWriter& out)
{
    // The pixel format's numeric value is taken as its bit count; only 8, 24 and 32 are written.
    const int bits = static_cast<int>(image.PixelFormat());
    if (bits != 8 && bits != 24 && bits != 32)
        throw ELinearBitmap("Unsupported pixel format");
    const int32_t w = image.Width(), h = image.Height();
    const size_t rowBytes = static_cast<size_t>(w) * (bits / 8);
    const size_t stride = (rowBytes + 3) & ~size_t{3};
    // The height is written positive, so rows are stored bottom-up; the size field counts padded
    // rows.
    out.U32(40);
    out.U32(static_cast<uint32_t>(w));
    out.U32(static_cast<uint32_t>(h));
    out.U16(1);
    out.U16(static_cast<uint32_t>(bits));
    out.U32(kRgb);
    out.U32(static_cast<uint32_t>(stride * h));
    out.U32(3780);  // 96 dots per inch
    out.U32(3780);
    // An 8-bit image always gets a 256-entry palette, each entry three palette bytes followed by a
    // zero.
    out.U32(bits == 8 ? 256 : 0);
    out.U32(0);
    if (bits == 8) {
        const TPalette& palette = *image.Palette();
        for (int i = 0; i < 256; ++i) {
            out.Append(&palette[3 * i], 3);
            out.U8(0);
        }
    }
    std::vector<uint8_t>& bytes = out.Bytes();
    const size_t start = bytes.size();
    // The pixel area is reserved zero-filled, so row padding is zero. Image row y goes to file row
    // h - 1 - y.
    bytes.resize(start + stride * static_cast<size_t>(h), 0);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(bytes.data() + start + stride * static_cast<size_t>(h - 1 - y), image.ScanLine(y), rowBytes);
}

void TBMPLoader::Decode(const uint8_t* data, size_t size, const std::string&, TLinearBitmap& image)
{
    TByteReader r(data, size, "BMP");
    if (r.U16() != 0x4D42)
        r.Fail("not a bitmap");
    // After the signature, the 8 bytes of file size and reserved words are skipped; the pixel
    // offset follows.
    r.Skip(8);
    const uint32_t offset = r.U32();
    DecodeInfo(r, offset, image);
}

std::vector<uint8_t> TBMPLoader::Encode(const std::string&, const TLinearBitmap& image)
{
    TLinearBitmap converted;
    const TLinearBitmap* source = &WritableSource(image, converted);
    TByteWriter out;
    out.U16(0x4D42);
    out.U32(0);  // file size, below
    out.U32(0);
    // Pixel offset: the 14-byte file header, the 40-byte info header and, for Indexed8, 256
    // four-byte palette entries.
    out.U32(14 + 40 + (source->PixelFormat() == TPixelFormat::Indexed8 ? 1024 : 0));
    WriteDIB(*source, out);
    std::vector<uint8_t>& bytes = out.Bytes();
    // The file size is known only after WriteDIB, so it is patched little-endian into bytes 2 to
    // 5.
    const auto size = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i)
        bytes[2 + i] = static_cast<uint8_t>(size >> (8 * i));
    // Overwrites the horizontal and vertical resolution fields, 24 and 28 bytes into the info
    // header, which WriteDIB set to 3780.
    if (SaveDpi > 0) {
        const uint32_t perMetre = PixelsPerMetre(SaveDpi);
        for (int i = 0; i < 4; ++i)
            bytes[14 + 24 + i] = bytes[14 + 28 + i] = static_cast<uint8_t>(perMetre >> (8 * i));
    }
    return std::move(bytes);
}

}  // namespace quillary
