/*
 * Reads and writes PCX images with TByteReader and TByteWriter. Decode checks the 128-byte header
 * and accepts 1-bit pixels, 1-bit pixels in four planes, 4- or 8-bit indices, or 8-bit colour
 * planes. It fills the palette, then expands each line's runs into a planar buffer and converts
 * that buffer into one image row. Encode first turns 16-bit images into 8-bit and 32-bit into
 * 24-bit. It then writes a version-5 header, run-length encoded lines and, for indexed images, a
 * trailing palette.
 */
#include "foundation/PcxCodec.h"

#include "foundation/ByteReader.h"

#include <cstring>

namespace quillary {

namespace {

constexpr size_t kHeaderSize = 128;

// A byte of 0xC0 or above marks a run counted by its low six bits, so a run stops at 63. A lone
// byte in that range goes out as a run of 1: 5, 5, 5, 0xC1 becomes 0xC3 5 0xC1 0xC1.
void EncodeRuns(const uint8_t* p, size_t n, TByteWriter& out)
{
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < 63 && p[i + run] == p[i])
            ++run;
        if (run > 1 || p[i] >= 0xC0)
            out.U8(0xC0 | run);
        out.U8(p[i]);
        i += run;
    }
}

}  // namespace

void TPCXLoader::Decode(const uint8_t* data, size_t size, const std::string&, TLinearBitmap& image)
{
    TByteReader r(data, size, "PCX");
    if (r.U8() != 0x0A)
        r.Fail("not a PCX image");
    r.U8();  // version
    const uint8_t encoding = r.U8();
    const int bits = r.U8();
    const int xMin = r.U16(), yMin = r.U16(), xMax = r.U16(), yMax = r.U16();
    // The resolution fields, which go unused here; Encode writes 96 and 96 into them.
    r.Skip(4);
    const uint8_t* egaPalette = r.Take(48);
    r.U8();
    const int planes = r.U8();
    const int bytesPerLine = r.U16();
    r.Seek(kHeaderSize);
    if (xMax < xMin || yMax < yMin)
        r.Fail("invalid size");
    // The window bounds are inclusive: xMin 0 and xMax 639 give 640 columns.
    const int32_t w = xMax - xMin + 1, h = yMax - yMin + 1;
    CheckReadSize(w, h);
    const bool mono = bits == 1 && planes == 1;
    const bool ega = bits == 1 && planes == 4;
    const bool paletted = (bits == 4 || bits == 8) && planes == 1;
    const bool rgb = bits == 8 && (planes == 3 || planes == 4);
    if (!(mono || ega || paletted || rgb) || encoding > 1)
        r.Fail("unsupported bit depth");
    // Each plane line must hold Width x bits bits; 641 one-bit pixels need at least 81 bytes.
    if (bytesPerLine < (w * bits + 7) / 8)
        r.Fail("invalid line length");

    image.New(w, h, rgb ? TPixelFormat::Rgb24 : TPixelFormat::Indexed8);
    if (!rgb) {
        TPalette& palette = *image.Palette();
        palette.fill(0);
        if (bits == 8) {
            // The 256-colour palette follows a 0x0C byte at the end of the file.
            if (size < kHeaderSize + 769 || data[size - 769] != 0x0C)
                r.Fail("missing palette");
            // The trailing entries are stored red, green, blue and go into the palette reversed.
            // The size check keeps them clear of the header.
            for (int i = 0; i < 256; ++i)
                for (int c = 0; c < 3; ++c)
                    palette[3 * i + c] = data[size - 768 + 3 * i + 2 - c];
        } else if (mono && std::memcmp(egaPalette, egaPalette + 3, 3) == 0) {
            // Equal first two EGA entries would show a 1-bit image in a single colour, so it gets
            // black for 0 and white for 1.
            palette[3] = palette[4] = palette[5] = 255;
        } else {
            for (int i = 0; i < 16; ++i)
                for (int c = 0; c < 3; ++c)
                    palette[3 * i + c] = egaPalette[3 * i + 2 - c];
        }
    }

    const size_t lineBytes = static_cast<size_t>(bytesPerLine) * planes;
    std::vector<uint8_t> line(lineBytes);
    size_t pending = 0;  // bytes of a run that continue into the next line
    uint8_t pendingValue = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (size_t i = 0; i < lineBytes;) {
            // A run longer than the rest of the line spills into the next line through pending.
            if (pending) {
                const size_t n = std::min(pending, lineBytes - i);
                std::memset(line.data() + i, pendingValue, n);
                i += n;
                pending -= n;
                continue;
            }
            const uint8_t b = r.U8();
            if (encoding == 1 && b >= 0xC0) {
                pending = b & 0x3F;
                pendingValue = r.U8();
            } else {
                line[i++] = b;
            }
        }
        uint8_t* d = image.ScanLine(y);
        if (rgb) {
            // The planes are red, green, then blue lines of bytesPerLine bytes each, so red at
            // line[x] lands in byte 3x+2. A fourth plane is ignored.
            for (int32_t x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    d[3 * x + 2 - c] = line[static_cast<size_t>(c) * bytesPerLine + x];
        } else if (bits == 8) {
            std::memcpy(d, line.data(), static_cast<size_t>(w));
        } else if (paletted) {
            // Two pixels per byte, high nibble first.
            for (int32_t x = 0; x < w; ++x)
                d[x] = (line[x / 2] >> (x & 1 ? 0 : 4)) & 0x0F;
        } else {
            // Bit 7 - x%8 of plane p's byte becomes bit p of the index, so one plane gives 0 or 1
            // and four EGA planes give 0 to 15.
            for (int32_t x = 0; x < w; ++x) {
                uint8_t index = 0;
                for (int p = 0; p < planes; ++p)
                    index |= ((line[static_cast<size_t>(p) * bytesPerLine + x / 8] >> (7 - x % 8)) & 1) << p;
                d[x] = index;
            }
        }
    }
}

std::vector<uint8_t> TPCXLoader::Encode(const std::string&, const TLinearBitmap& image)
{
    const TLinearBitmap* source = &image;
    TLinearBitmap converted;
    if (image.PixelFormat() == TPixelFormat::Grey16 || image.PixelFormat() == TPixelFormat::Rgb32) {
        converted.Assign(image);
        converted.ChangeFormat(image.PixelFormat() == TPixelFormat::Grey16 ? TPixelFormat::Indexed8
                                                                            : TPixelFormat::Rgb24);
        source = &converted;
    }
    const int32_t w = source->Width(), h = source->Height();
    // The header fields that hold the size are 16 bits.
    if (w > 65535 || h > 65535)
        throw ELinearBitmap("Error writing PCX file: the image is too large");
    const bool rgb = source->PixelFormat() == TPixelFormat::Rgb24;
    const int planes = rgb ? 3 : 1;
    // Lines are rounded up to an even length: width 5 gives 6, and the extra byte stays 0.
    const int bytesPerLine = (w + 1) & ~1;
    TByteWriter out;
    out.U8(0x0A);
    out.U8(5);
    out.U8(1);
    out.U8(8);
    out.U16(0);
    out.U16(0);
    out.U16(static_cast<uint32_t>(w - 1));
    out.U16(static_cast<uint32_t>(h - 1));
    out.U16(96);
    out.U16(96);
    out.Zeros(48 + 1);
    out.U8(static_cast<uint32_t>(planes));
    out.U16(static_cast<uint32_t>(bytesPerLine));
    out.U16(1);
    out.Zeros(kHeaderSize - out.Bytes().size());
    std::vector<uint8_t> line(static_cast<size_t>(bytesPerLine) * planes, 0);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = source->ScanLine(y);
        for (int32_t x = 0; x < w; ++x)
            if (rgb)
                for (int c = 0; c < 3; ++c)
                    line[static_cast<size_t>(c) * bytesPerLine + x] = s[3 * x + 2 - c];
            else
                line[static_cast<size_t>(x)] = s[x];
        // Each plane on its own, so that no run crosses a plane.
        for (int p = 0; p < planes; ++p)
            EncodeRuns(line.data() + static_cast<size_t>(p) * bytesPerLine, static_cast<size_t>(bytesPerLine), out);
    }
    // Decode finds this palette after the 0x0C marker at the end of the file, in red, green, blue
    // order.
    if (!rgb) {
        out.U8(0x0C);
        const TPalette& palette = *source->Palette();
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                out.U8(palette[3 * i + 2 - c]);
    }
    return std::move(out.Bytes());
}

}  // namespace quillary
