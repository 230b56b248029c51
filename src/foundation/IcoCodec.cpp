/*
 * Reads Windows icon and cursor files and writes single-image ones. Decode parses the 6-byte
 * header and the 16-byte directory entries into Entry records, takes each entry's size and depth
 * from the embedded PNG or bitmap header where one is found, and then either decodes one entry or
 * stacks all of them. DecodeEntry turns one entry into a 24-bit image with any transparency
 * blended over BackgroundColor. Encode writes the image as a DIB through WriteDIB, doubles the
 * header height to cover an added mask and puts a one-entry directory in front.
 */
#include "foundation/IcoCodec.h"

#include "foundation/BmpCodec.h"
#include "foundation/ByteReader.h"
#include "foundation/PngCodec.h"

#include <algorithm>
#include <cstring>

namespace quillary {

namespace {

// A directory entry with the byte range of its image inside the file; offset and size are checked
// against the file length before the range is read.
struct Entry {
    TIconEntry info;
    size_t offset = 0;
    size_t size = 0;
};

bool IsPng(const uint8_t* p, size_t n)
{
    // Tests only the first four of the eight signature bytes, but requires all eight to be
    // present.
    return n >= 8 && p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G';
}

// One entry over the background, as a 24-bit image.
void DecodeEntry(const uint8_t* data, const Entry& entry, TImageColor background, TLinearBitmap& image)
{
    const uint8_t* p = data + entry.offset;
    TLinearBitmap colors;
    std::vector<uint8_t> alpha;
    // PNG entries carry their alpha in the mask that AlphaToMask asks the loader for; it is
    // flattened row by row into the same width-times-height layout the bitmap path uses.
    if (IsPng(p, entry.size)) {
        TPNGLoader png;
        png.AlphaToMask = true;
        png.Decode(p, entry.size, "PNG", colors);
        if (png.Mask)
            for (int32_t y = 0; y < png.Mask->Height(); ++y)
                alpha.insert(alpha.end(), png.Mask->ScanLine(y), png.Mask->ScanLine(y) + png.Mask->Width());
    } else {
        // ReadIconDIB fills colors and, when the entry has transparency, alpha; an empty alpha
        // leaves the colours unblended.
        ReadIconDIB(p, entry.size, colors, alpha);
    }
    if (colors.PixelFormat() != TPixelFormat::Rgb24)
        colors.ChangeFormat(TPixelFormat::Rgb24);
    // Split into blue, green, red to line up with the byte order of Rgb24 scanlines.
    const uint8_t bg[3] = {static_cast<uint8_t>(background >> 16), static_cast<uint8_t>(background >> 8),
                           static_cast<uint8_t>(background)};
    if (!alpha.empty())
        for (int32_t y = 0; y < colors.Height(); ++y) {
            uint8_t* d = colors.ScanLine(y);
            const uint8_t* a = alpha.data() + static_cast<size_t>(y) * colors.Width();
            for (int32_t x = 0; x < colors.Width(); ++x, d += 3)
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<uint8_t>((d[c] * a[x] + bg[c] * (255 - a[x]) + 127) / 255);
        }
    image.TakeOver(colors);
}

}  // namespace

void TICOLoader::Decode(const uint8_t* data, size_t size, const std::string&, TLinearBitmap& image)
{
    TByteReader r(data, size, "ICO");
    const uint16_t reserved = r.U16();
    const uint16_t type = r.U16();
    const uint16_t count = r.U16();
    if (reserved != 0 || (type != 1 && type != 2))
        r.Fail("not an icon file");
    if (count == 0)
        r.Fail("no images");
    std::vector<Entry> entries(count);
    for (Entry& e : entries) {
        e.info.cursor = type == 2;
        e.info.width = r.U8();
        e.info.height = r.U8();
        r.Skip(4);
        const uint16_t bits = r.U16();
        e.size = r.U32();
        e.offset = r.U32();
        // Written as a subtraction so offset plus size cannot wrap around; offset 100 with size 50
        // in a 120-byte file fails because 50 > 20.
        if (e.offset > size || e.size > size - e.offset)
            r.Fail("image outside the file");
        // A zero byte in the directory stands for 256.
        e.info.width = e.info.width ? e.info.width : 256;
        e.info.height = e.info.height ? e.info.height : 256;
        // In cursors these two bytes hold the hot spot, so no depth is taken from them.
        e.info.bitsPerPixel = type == 1 ? bits : 0;
        // The image's own header knows better than the directory.
        const uint8_t* p = data + e.offset;
        // 33 bytes cover the 8-byte signature and the whole IHDR chunk; width and height are its
        // big-endian fields at offsets 16 and 20.
        if (IsPng(p, e.size) && e.size >= 33) {
            e.info.width = static_cast<int32_t>(p[16] << 24 | p[17] << 16 | p[18] << 8 | p[19]);
            e.info.height = static_cast<int32_t>(p[20] << 24 | p[21] << 16 | p[22] << 8 | p[23]);
            e.info.bitsPerPixel = 32;
        } else if (e.size >= 16 && p[0] == 40) {
            TByteReader header(p, e.size, "ICO");
            header.Skip(4);
            e.info.width = header.I32();
            e.info.height = header.I32() / 2;
            header.Skip(2);
            e.info.bitsPerPixel = header.U16();
        }
    }

    int choice = IconChoice;
    size_t chosen = 0;
    // With no ChooseIcon set, choice 2 falls through to entry 0.
    if (choice == 2 && ChooseIcon) {
        std::vector<TIconEntry> list;
        for (const Entry& e : entries)
            list.push_back(e.info);
        const int index = ChooseIcon(list);
        // Any out-of-range index, including -1, is treated as a cancel.
        if (index < 0 || index >= static_cast<int>(entries.size()))
            throw EIconChoiceCancelled();
        chosen = static_cast<size_t>(index);
    }
    if (choice != 1) {
        // BackgroundColor is read only now, after the dialog, which may have changed it.
        DecodeEntry(data, entries[chosen], BackgroundColor, image);
        return;
    }

    std::vector<TLinearBitmap> images(entries.size());
    int64_t width = 0, height = 0;
    // Images are stacked with a 4-pixel gap: a 16 x 16 and a 32 x 32 entry give a 32 x 52 result.
    for (size_t i = 0; i < entries.size(); ++i) {
        DecodeEntry(data, entries[i], BackgroundColor, images[i]);
        width = std::max<int64_t>(width, images[i].Width());
        height += images[i].Height() + (i ? 4 : 0);
    }
    // The combined size is checked before New allocates it.
    CheckReadSize(width, height);
    image.New(static_cast<int32_t>(width), static_cast<int32_t>(height), TPixelFormat::Rgb24);
    image.Fill(BackgroundColor == 0 ? 0 : BackgroundColor);
    int32_t top = 0;
    for (const TLinearBitmap& part : images) {
        for (int32_t y = 0; y < part.Height(); ++y)
            std::memcpy(image.ScanLine(top + y), part.ScanLine(y), static_cast<size_t>(part.Width()) * 3);
        top += part.Height() + 4;
    }
}

std::vector<uint8_t> TICOLoader::Encode(const std::string& ext, const TLinearBitmap& image)
{
    const TLinearBitmap* source = &image;
    TLinearBitmap converted;
    // Grey16 becomes 8-bit and Rgb32 24-bit before the DIB is written.
    if (image.PixelFormat() == TPixelFormat::Grey16 || image.PixelFormat() == TPixelFormat::Rgb32) {
        converted.Assign(image);
        converted.ChangeFormat(image.PixelFormat() == TPixelFormat::Grey16 ? TPixelFormat::Indexed8
                                                                            : TPixelFormat::Rgb24);
        source = &converted;
    }
    const int32_t w = source->Width(), h = source->Height();
    if (w > 256 || h > 256)
        throw ELinearBitmap("Icons and cursors can be at most 256 x 256 pixels");
    TByteWriter dib;
    WriteDIB(*source, dib);
    std::vector<uint8_t>& bytes = dib.Bytes();
    // The header counts the colour and the mask rows; the mask is all opaque.
    const auto doubled = static_cast<uint32_t>(2 * h);
    // Offset 8 in the DIB header is the height field.
    std::memcpy(bytes.data() + 8, &doubled, 4);
    // Each mask row is one bit per pixel padded to 32 bits: width 20 needs 4 bytes, width 256
    // needs 32. The zero bits leave every pixel visible.
    const size_t maskStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    bytes.resize(bytes.size() + maskStride * static_cast<size_t>(h), 0);

    TByteWriter out;
    const bool cursor = ext == "CUR";
    out.U16(0);
    out.U16(cursor ? 2 : 1);
    out.U16(1);
    // 256 does not fit a byte and is written as 0, matching the reading side.
    out.U8(w == 256 ? 0 : static_cast<uint32_t>(w));
    out.U8(h == 256 ? 0 : static_cast<uint32_t>(h));
    out.U8(0);
    out.U8(0);
    out.U16(cursor ? 0 : 1);  // hot spot x, or planes
    // The format's value is its bit count (New divides it by 8), so this writes 8 or 24.
    out.U16(cursor ? 0 : static_cast<uint32_t>(source->PixelFormat()));
    out.U32(static_cast<uint32_t>(bytes.size()));
    // The image follows the 6-byte header and the single 16-byte entry.
    out.U32(6 + 16);
    out.Append(bytes.data(), bytes.size());
    return std::move(out.Bytes());
}

}  // namespace quillary
