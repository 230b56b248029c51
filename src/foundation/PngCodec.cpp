/*
 * Reads PNG images, and the first PNG image inside an MNG file, through libpng working from
 * memory. It writes PNG or MNG data through libpng into a vector. Decode runs ReadPng under a
 * setjmp that catches libpng's longjmp errors; it then either blends decoded alpha over white or,
 * when AlphaToMask is set, moves alpha into the Mask image. Encode chooses grey, palette or BGR
 * rows, or RGBA when SaveMask fits. TPngRowWriter builds 8-bit RGB files itself: WriteRow must be
 * called exactly Height times before Finish, and the rows are filtered, compressed in pieces on
 * background threads and joined into one zlib stream.
 */
#include "foundation/PngCodec.h"

#include "foundation/ByteReader.h"
#include "foundation/Stream.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <future>
#include <span>

#include <csetjmp>
#include <cstring>

namespace quillary {

namespace {

// Compared against the first eight bytes of the input. An MNG image becomes a PNG by putting the
// PNG signature in front of its chunks.
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
const uint8_t kMngSignature[8] = {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// libpng reports errors by longjmp; the message is kept for the exception thrown after.
struct PngErrors {
    // snprintf cuts a longer message to 199 characters plus the terminator.
    char message[200] = "";
};

void OnPngError(png_structp png, png_const_charp text)
{
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", text);
    // Does not return: control goes back to the setjmp in ReadPng or WritePng, which turns the
    // saved message into an ELinearBitmap.
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

struct MemoryInput {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
    // Written as a subtraction so that pos + count cannot overflow. Running out of data becomes a
    // libpng error.
    if (count > in->size - in->pos)
        png_error(png, "unexpected end of data");
    std::memcpy(out, in->data + in->pos, count);
    in->pos += count;
}

void WriteToVector(png_structp png, png_bytep data, png_size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// Nothing is buffered, because WriteToVector appends at once.
void FlushNothing(png_structp) {}

// What the decoder delivers, set up before rows are read.
struct PngLayout {
    TPixelFormat format = TPixelFormat::None;
    bool alpha = false;  // rows carry an alpha byte after each pixel
    int channels = 0;    // bytes per decoded pixel
    uint8_t paletteAlpha[256] = {};
};

// The setjmp frame holds no objects with destructors: all of them live in the caller.
bool ReadPng(png_structp png, png_infop info, MemoryInput& input, TPNGLoader& codec, TLinearBitmap& image,
             std::vector<uint8_t>& rows, std::vector<png_bytep>& rowPointers, PngLayout& layout)
{
    // A second return here, with a nonzero value, comes from OnPngError; false tells Decode to
    // throw with the saved message.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &input, ReadFromMemory);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    CheckReadSize(width, height);
    // DEFLATE expands at most 1032 times: a picture larger than that of the rest of the
    // file cannot be in it, so nothing is allocated for it.
    if (static_cast<double>(png_get_rowbytes(png, info) + 1) * height > 1032.0 * static_cast<double>(input.size - input.pos) + 65536)
        png_error(png, "image data too short");

    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        // Indices of 1, 2 or 4 bits are unpacked to one byte each, which matches Indexed8.
        png_set_packing(png);
        layout.format = TPixelFormat::Indexed8;
        layout.channels = 1;
    } else if (colorType == PNG_COLOR_TYPE_GRAY && depth == 16 && !trns) {
        png_set_swap(png);
        layout.format = TPixelFormat::Grey16;
        layout.channels = 2;
    } else {
        // Grey as 8-bit, colour as 24-bit BGR, each with an alpha byte when it has one.
        const bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
        if (grey)
            png_set_expand_gray_1_2_4_to_8(png);
        else
            png_set_bgr(png);
        // Samples of 16 bits are reduced to 8 bits.
        png_set_strip_16(png);
        if (trns)
            png_set_tRNS_to_alpha(png);
        layout.alpha = trns || (colorType & PNG_COLOR_MASK_ALPHA) != 0;
        layout.format = grey ? TPixelFormat::Indexed8 : TPixelFormat::Rgb24;
        layout.channels = (grey ? 1 : 3) + (layout.alpha ? 1 : 0);
    }
    // Lets png_read_image deliver interlaced images as complete rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // After the transformations each row must be exactly channels bytes per pixel; 100 RGB pixels
    // with alpha give 400 bytes. The buffers below are sized on that basis.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * layout.channels)
        png_error(png, "unexpected row layout");

    image.New(static_cast<int32_t>(width), static_cast<int32_t>(height), layout.format);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        TPalette& palette = *image.Palette();
        palette.fill(0);
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        png_color_16p unused = nullptr;
        if (trns)
            png_get_tRNS(png, info, &alpha, &alphaCount, &unused);
        // Entries without a tRNS value, and those beyond the palette, count as opaque.
        std::memset(layout.paletteAlpha, 255, sizeof layout.paletteAlpha);
        for (int i = 0; i < count && i < 256; ++i) {
            int a = i < alphaCount ? alpha[i] : 255;
            layout.paletteAlpha[i] = static_cast<uint8_t>(a);
            if (codec.AlphaToMask)
                a = 255;
            // Blends over white with rounding: blue 0 at alpha 128 gives (0 + 255 x 127 + 127) /
            // 255 = 127. At alpha 255 the colour is unchanged, which is what AlphaToMask forces so
            // that colour and mask stay apart.
            palette[3 * i] = static_cast<uint8_t>((entries[i].blue * a + 255 * (255 - a) + 127) / 255);
            palette[3 * i + 1] = static_cast<uint8_t>((entries[i].green * a + 255 * (255 - a) + 127) / 255);
            palette[3 * i + 2] = static_cast<uint8_t>((entries[i].red * a + 255 * (255 - a) + 127) / 255);
        }
        // Takes the first fully transparent entry, unless TransparentIndex is already set.
        for (int i = 0; i < alphaCount && codec.TransparentIndex < 0; ++i)
            if (alpha[i] == 0)
                codec.TransparentIndex = i;
        // Created here; Decode fills it from the indices after the rows are read.
        if (codec.AlphaToMask && alphaCount > 0) {
            codec.Mask = std::make_unique<TLinearBitmap>();
            codec.Mask->New(static_cast<int32_t>(width), static_cast<int32_t>(height), TPixelFormat::Indexed8);
        }
    }

    rowPointers.resize(height);
    // Rows with alpha go to a separate buffer because image rows have no room for the alpha byte.
    // Without alpha, libpng writes straight into the image's scanlines.
    if (layout.alpha) {
        rows.resize(static_cast<size_t>(width) * height * layout.channels);
        for (png_uint_32 y = 0; y < height; ++y)
            rowPointers[y] = rows.data() + static_cast<size_t>(y) * width * layout.channels;
    } else {
        for (png_uint_32 y = 0; y < height; ++y)
            rowPointers[y] = image.ScanLine(static_cast<int32_t>(y));
    }
    png_read_image(png, rowPointers.data());
    png_read_end(png, nullptr);
    return true;
}

// Blends or splits the alpha byte of decoded rows.
void ResolveAlpha(const std::vector<uint8_t>& rows, const PngLayout& layout, TPNGLoader& codec,
                  TLinearBitmap& image)
{
    const int32_t w = image.Width(), h = image.Height();
    // Grey gives 1 colour byte and BGR gives 3; the alpha byte follows them.
    const int colors = layout.channels - 1;
    if (codec.AlphaToMask) {
        codec.Mask = std::make_unique<TLinearBitmap>();
        codec.Mask->New(w, h, TPixelFormat::Indexed8);
    }
    const uint8_t* s = rows.data();
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* d = image.ScanLine(y);
        uint8_t* m = codec.Mask ? codec.Mask->ScanLine(y) : nullptr;
        for (int32_t x = 0; x < w; ++x, s += layout.channels, d += colors) {
            const int a = s[colors];
            // With a mask, colours are copied unchanged and alpha goes into the mask. Without one,
            // each colour is blended over white as in the palette case.
            if (m) {
                std::memcpy(d, s, static_cast<size_t>(colors));
                m[x] = static_cast<uint8_t>(a);
            } else {
                for (int c = 0; c < colors; ++c)
                    d[c] = static_cast<uint8_t>((s[c] * a + 255 * (255 - a) + 127) / 255);
            }
        }
    }
}

void AppendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, uint32_t length)
{
    TByteWriter w;
    w.U32BE(length);
    w.Append(reinterpret_cast<const uint8_t*>(type), 4);
    w.Append(data, length);
    // The CRC covers type and data but not the 4-byte length, hence the offset of 4. crc32(0,
    // nullptr, 0) is zlib's starting value.
    const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), w.Bytes().data() + 4, length + 4));
    w.U32BE(crc);
    out.insert(out.end(), w.Bytes().begin(), w.Bytes().end());
}

}  // namespace

void TPNGLoader::ResetOptions()
{
    // Clears what the previous Decode left, so a decode without transparency reports no Mask and
    // index -1.
    Mask.reset();
    TransparentIndex = -1;
}

std::vector<uint8_t> ExtractMngImage(const uint8_t* data, size_t size)
{
    TByteReader r(data, size, "MNG");
    if (size < 8 || std::memcmp(r.Take(8), kMngSignature, 8) != 0)
        r.Fail("not an MNG file");
    std::vector<uint8_t> png(kPngSignature, kPngSignature + 8);
    bool inImage = false;
    // Each chunk is length, type, data and a 4-byte CRC. Skip passes the data and the CRC, so
    // start to Position spans the whole chunk.
    while (r.Remaining() > 0) {
        const size_t start = r.Position();
        const uint32_t length = r.U32BE();
        const uint8_t* type = r.Take(4);
        r.Skip(static_cast<size_t>(length) + 4);
        const auto is = [&](const char* name) { return std::memcmp(type, name, 4) == 0; };
        if (is("JHDR"))
            r.Fail("JNG images are not supported");
        // Chunks from IHDR on are copied after the PNG signature, and the first IEND returns them,
        // so only the first image is kept.
        if (is("IHDR"))
            inImage = true;
        if (inImage)
            png.insert(png.end(), data + start, data + r.Position());
        if (is("IEND") && inImage)
            return png;
        // An MEND, or the end of the data, before any IEND gives no image.
        if (is("MEND"))
            break;
    }
    r.Fail("no image");
}

void TPNGLoader::Decode(const uint8_t* data, size_t size, const std::string& ext, TLinearBitmap& image)
{
    ResetOptions();
    std::vector<uint8_t> mng;
    // The signature is checked as well, so MNG data under another extension is handled too. mng
    // keeps the extracted bytes alive while data points into them.
    if (ext == "MNG" || (size >= 8 && std::memcmp(data, kMngSignature, 8) == 0)) {
        mng = ExtractMngImage(data, size);
        data = mng.data();
        size = mng.size();
    }
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
        throw ELinearBitmap("Invalid PNG file: not a PNG image");

    PngErrors errors;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw ELinearBitmap("Out of memory");
    }
    MemoryInput input{data, size, 0};
    std::vector<uint8_t> rows;
    std::vector<png_bytep> rowPointers;
    PngLayout layout;
    bool done = false;
    // C++ exceptions from inside ReadPng, such as those from CheckReadSize or image allocation,
    // still need the libpng structures freed.
    try {
        done = ReadPng(png, info, input, *this, image, rows, rowPointers, layout);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!done)
        throw ELinearBitmap(std::string("Invalid PNG file: ") + errors.message);
    // Alpha was decoded into rows and not into the image, so the image is filled only now.
    if (layout.alpha)
        ResolveAlpha(rows, layout, *this, image);
    if (Mask && !layout.alpha) {
        // A palette with transparent entries: the mask follows the indices.
        for (int32_t y = 0; y < image.Height(); ++y) {
            const uint8_t* p = image.ScanLine(y);
            uint8_t* m = Mask->ScanLine(y);
            for (int32_t x = 0; x < image.Width(); ++x)
                m[x] = layout.paletteAlpha[p[x]];
        }
    }
}

namespace {

// One libpng write session: the header, an optional palette, then `transform` (row
// transformations, which libpng wants after the header) and the rows.
std::vector<uint8_t> WritePng(int32_t width, int32_t height, int depth, int colorType,
                              const std::vector<png_color>& palette, const std::vector<png_bytep>& rows,
                              double dpi, const std::function<void(png_structp)>& transform = {})
{
    std::vector<uint8_t> out;
    PngErrors errors;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw ELinearBitmap("Out of memory");
    }
    // Any libpng error during writing jumps back here, frees the structures and throws.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw ELinearBitmap(std::string("Error writing PNG file: ") + errors.message);
    }
    png_set_write_fn(png, &out, WriteToVector, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (dpi > 0)
        png_set_pHYs(png, info, PixelsPerMetre(dpi), PixelsPerMetre(dpi), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    if (transform)
        transform(png);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8-bit RGBA PNG of a picture whose transparency is the mask.
std::vector<uint8_t> EncodeWithAlpha(const TLinearBitmap& image, const TLinearBitmap& mask, double dpi)
{
    TLinearBitmap converted;
    const TLinearBitmap& source = WritableSource(image, converted);
    const size_t rowBytes = static_cast<size_t>(image.Width()) * 4;
    std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(image.Height()));
    std::vector<png_bytep> rowPointers(static_cast<size_t>(image.Height()));
    for (int32_t y = 0; y < image.Height(); ++y) {
        uint8_t* out = rows.data() + rowBytes * static_cast<size_t>(y);
        rowPointers[static_cast<size_t>(y)] = out;
        const uint8_t* alpha = mask.ScanLine(y);
        for (int32_t x = 0; x < image.Width(); ++x) {
            // GetPixel returns 0x00BBGGRR, so the low byte is red; the bytes go out red, green,
            // blue, then the mask value as alpha.
            const TImageColor c = source.GetPixel(x, y);
            *out++ = static_cast<uint8_t>(c);
            *out++ = static_cast<uint8_t>(c >> 8);
            *out++ = static_cast<uint8_t>(c >> 16);
            *out++ = alpha[x];
        }
    }
    return WritePng(image.Width(), image.Height(), 8, PNG_COLOR_TYPE_RGB_ALPHA, {}, rowPointers, dpi);
}

}  // namespace

std::unique_ptr<TBitmapRowWriter> TPNGLoader::CreateRowWriter(TBaseStream& stream, const std::string& ext,
                                                              int32_t width, int32_t height)
{
    // Streaming covers only plain PNG without a mask; in every other case no row writer is
    // offered.
    if (ext != "PNG" || SaveMask) return nullptr;
    return std::make_unique<TPngRowWriter>(stream, width, height, SaveDpi);
}

std::vector<uint8_t> TPNGLoader::Encode(const std::string& ext, const TLinearBitmap& image)
{
    // The mask is used only when it is 8-bit, exactly the image's size, and the target is not MNG;
    // otherwise it is ignored.
    if (ext != "MNG" && SaveMask && SaveMask->PixelFormat() == TPixelFormat::Indexed8 &&
        SaveMask->Width() == image.Width() && SaveMask->Height() == image.Height())
        return EncodeWithAlpha(image, *SaveMask, SaveDpi);
    const TPixelFormat format = image.PixelFormat();
    // Indexed images for which IsGrey holds go out as 8-bit grey without a palette.
    const bool grey8 = format == TPixelFormat::Indexed8 && image.IsGrey();
    int paletteCount = 0;
    if (format == TPixelFormat::Indexed8 && !grey8) {
        // The palette is cut after the highest index used, so indices up to 17 give 18 entries.
        for (int32_t y = 0; y < image.Height(); ++y) {
            const uint8_t* p = image.ScanLine(y);
            for (int32_t x = 0; x < image.Width(); ++x)
                paletteCount = std::max(paletteCount, p[x] + 1);
        }
    }

    std::vector<png_bytep> rowPointers(static_cast<size_t>(image.Height()));
    for (int32_t y = 0; y < image.Height(); ++y)
        rowPointers[static_cast<size_t>(y)] = const_cast<png_bytep>(image.ScanLine(y));
    int colorType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    if (format == TPixelFormat::Grey16) {
        colorType = PNG_COLOR_TYPE_GRAY;
        depth = 16;
    } else if (grey8) {
        colorType = PNG_COLOR_TYPE_GRAY;
    } else if (format == TPixelFormat::Indexed8) {
        colorType = PNG_COLOR_TYPE_PALETTE;
    }
    std::vector<png_color> palette;
    // TPalette's blue, green, red becomes png_color's red, green, blue.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        const TPalette& entries = *image.Palette();
        for (int i = 0; i < paletteCount; ++i)
            palette.push_back({entries[3 * i + 2], entries[3 * i + 1], entries[3 * i]});
    }
    std::vector<uint8_t> out = WritePng(image.Width(), image.Height(), depth, colorType, palette, rowPointers,
                                        SaveDpi, [&](png_structp png) {
        // Grey16 is little-endian in memory; the swap gives PNG's big-endian samples.
        if (depth == 16)
            png_set_swap(png);
        if (colorType == PNG_COLOR_TYPE_RGB) {
            png_set_bgr(png);
            // Rgb32 rows carry a fourth byte, which png_set_filler makes libpng drop on writing.
            if (format == TPixelFormat::Rgb32)
                png_set_filler(png, 0, PNG_FILLER_AFTER);
        }
    });

    if (ext != "MNG")
        return out;
    // MNG: the header chunk, the PNG's chunks without its signature, the end chunk.
    std::vector<uint8_t> chunks(out.begin() + 8, out.end());
    out.assign(kMngSignature, kMngSignature + 8);
    TByteWriter header;
    header.U32BE(static_cast<uint32_t>(image.Width()));
    header.U32BE(static_cast<uint32_t>(image.Height()));
    header.U32BE(1);  // ticks per second
    header.Zeros(16);
    AppendChunk(out, "MHDR", header.Bytes().data(), static_cast<uint32_t>(header.Bytes().size()));
    out.insert(out.end(), chunks.begin(), chunks.end());
    AppendChunk(out, "MEND", nullptr, 0);
    return out;
}

namespace {

// A piece of the picture's zlib stream: rows compressed on their own, ending on a byte
// boundary (a sync flush) unless it is the last, so that pieces join without a seam.
struct TPngPiece {
    std::vector<uint8_t> Bytes;
    // Adler and Length describe the uncompressed rows, so that WriteOut can fold them into one
    // checksum with adler32_combine.
    uint32_t Adler = 1;
    size_t Length = 0;
    bool Last = false;
};

TPngPiece CompressPiece(const std::vector<uint8_t>& rows, bool last)
{
    TPngPiece piece;
    piece.Length = rows.size();
    piece.Last = last;
    // The Adler-32 of no bytes is 1.
    piece.Adler = rows.empty() ? 1 : libdeflate_adler32(1, rows.data(), rows.size());
    z_stream z{};
    // The fastest level: flat diagram colours filtered to zeros compress well anyway.
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ELinearBitmap("Out of memory");
    // Window bits of -15 give raw deflate with no zlib header or trailer; WriteOut supplies one of
    // each for the whole stream. Each piece starts with an empty dictionary, so pieces compress
    // independently.
    piece.Bytes.resize(deflateBound(&z, rows.size()) + 16);
    z.next_in = const_cast<Bytef*>(rows.data());
    z.avail_in = static_cast<uInt>(rows.size());
    int status = Z_OK;
    // A sync flush may stop with a full output buffer and must then be called again, and the
    // finishing call repeats until Z_STREAM_END. The buffer doubles whenever it fills.
    do {
        if (z.total_out == piece.Bytes.size())
            piece.Bytes.resize(piece.Bytes.size() * 2);
        z.next_out = piece.Bytes.data() + z.total_out;
        z.avail_out = static_cast<uInt>(piece.Bytes.size() - z.total_out);
        status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    } while (status == Z_OK && (last || z.avail_out == 0));
    piece.Bytes.resize(z.total_out);
    deflateEnd(&z);
    // Z_BUF_ERROR only means deflate had nothing left to do, so it is not treated as a failure.
    if (status != (last ? Z_STREAM_END : Z_OK) && status != Z_BUF_ERROR)
        throw ELinearBitmap("Error writing PNG file: compression failed");
    return piece;
}

}  // namespace

struct TPngRowWriter::TImpl {
    explicit TImpl(TBaseStream& target) : stream(target) {}

    TBaseStream& stream;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rows = 0;
    size_t rowBytes = 0;  // the filter byte and RGB
    size_t pieceRows = 0;
    std::vector<uint8_t> pending;
    // Pieces being compressed beside the caller, oldest first.
    std::deque<std::future<TPngPiece>> compressing;
    // The running Adler-32 of every row byte handed to WriteOut so far.
    uint32_t adler = 1;
    bool headerWritten = false;

    void Put(const uint8_t* data, size_t count)
    {
        while (count > 0) {
            // Write takes an int32 count, so large buffers go out in parts of at most 2^30 bytes.
            // A short write means the target is full.
            const auto length = static_cast<int32_t>(std::min<size_t>(count, 1 << 30));
            if (stream.Write(data, length) != length)
                throw EInOutError("Error writing PNG file: disk full");
            data += length;
            count -= size_t(length);
        }
    }

    void PutChunk(const char* type, std::span<const uint8_t> head, std::span<const uint8_t> body,
                  std::span<const uint8_t> tail = {})
    {
        uint8_t start[8];
        const size_t length = head.size() + body.size() + tail.size();
        StoreBE32(start, static_cast<uint32_t>(length));
        std::memcpy(start + 4, type, 4);
        uint32_t crc = libdeflate_crc32(0, start + 4, 4);
        for (const auto part : {head, body, tail})
            if (!part.empty())  // a null buffer would restart the sum
                crc = libdeflate_crc32(crc, part.data(), part.size());
        uint8_t end[4];
        StoreBE32(end, crc);
        Put(start, 8);
        for (const auto part : {head, body, tail})
            Put(part.data(), part.size());
        Put(end, 4);
    }

    static void StoreBE32(uint8_t* at, uint32_t v)
    {
        at[0] = uint8_t(v >> 24);
        at[1] = uint8_t(v >> 16);
        at[2] = uint8_t(v >> 8);
        at[3] = uint8_t(v);
    }

    void WriteOut(const TPngPiece& piece)
    {
        static constexpr uint8_t ZlibHeader[2] = {0x78, 0x01};
        // Combining with the previous total gives the Adler-32 of all rows up to this piece, which
        // only the last piece's trailer needs.
        adler = static_cast<uint32_t>(adler32_combine(adler, piece.Adler, static_cast<z_off_t>(piece.Length)));
        uint8_t trailer[4];
        StoreBE32(trailer, adler);
        // Each piece becomes one IDAT chunk. The zlib header goes in front of the first piece, and
        // the big-endian Adler trailer after the last.
        PutChunk("IDAT", headerWritten ? std::span<const uint8_t>() : std::span<const uint8_t>(ZlibHeader),
                 piece.Bytes, piece.Last ? std::span<const uint8_t>(trailer) : std::span<const uint8_t>());
        headerWritten = true;
    }

    void Submit(bool last)
    {
        // Two pieces at most wait, so that memory stays bounded however tall the picture.
        while (compressing.size() >= 2) {
            // The oldest piece is written first, so pieces reach the stream in row order.
            const TPngPiece done = compressing.front().get();
            compressing.pop_front();
            WriteOut(done);
        }
        // pending is moved into the task. After the wait above, the queue holds at most two
        // pieces.
        compressing.push_back(std::async(std::launch::async,
                                         [rows = std::move(pending), last] { return CompressPiece(rows, last); }));
        // Leaves pending empty and usable after the move, with room for a full piece.
        pending = {};
        pending.reserve(pieceRows * rowBytes);
    }
};

TPngRowWriter::TPngRowWriter(TBaseStream& stream, int32_t width, int32_t height, double dpi)
    : impl_(std::make_unique<TImpl>(stream))
{
    if (width < 1 || height < 1 || width > (1 << 24) || height > (1 << 24))
        throw ELinearBitmap("Invalid bitmap size");
    TImpl& d = *impl_;
    d.width = width;
    d.height = height;
    // Width 1000 gives 3001-byte rows and pieces of 1048576 / 3001 = 349 rows.
    d.rowBytes = 1 + 3 * size_t(width);
    // Pieces of about a megabyte: large enough to compress well, small enough to overlap.
    d.pieceRows = std::max<size_t>(1, (size_t(1) << 20) / d.rowBytes);
    d.pending.reserve(d.pieceRows * d.rowBytes);
    static constexpr uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    d.Put(Signature, 8);
    uint8_t header[13];
    TImpl::StoreBE32(header, uint32_t(width));
    TImpl::StoreBE32(header + 4, uint32_t(height));
    const uint8_t rest[5] = {8, 2, 0, 0, 0};  // 8-bit RGB, deflate, adaptive filters, no interlace
    std::memcpy(header + 8, rest, 5);
    // The 13-byte IHDR body: width, height, then the five bytes above.
    d.PutChunk("IHDR", header, {});
    // pHYs is written only for a positive resolution.
    if (dpi > 0) {
        uint8_t physical[9];
        TImpl::StoreBE32(physical, PixelsPerMetre(dpi));
        TImpl::StoreBE32(physical + 4, PixelsPerMetre(dpi));
        physical[8] = 1;  // metre
        d.PutChunk("pHYs", physical, {});
    }
}

// Nothing is written here; only Finish writes IEND.
TPngRowWriter::~TPngRowWriter()
{
    // Pieces still compressing are waited for (their futures block) and dropped.
}

void TPngRowWriter::WriteRow(const uint8_t* row)
{
    TImpl& d = *impl_;
    // Rows beyond Height are refused, so the last piece is submitted exactly once.
    if (d.rows >= d.height)
        throw ELinearBitmap("Error writing PNG file: too many rows");
    // Filter 1 (each byte less the byte of the pixel to its left): flat runs become zeros.
    const size_t at = d.pending.size();
    d.pending.resize(at + d.rowBytes);
    uint8_t* out = d.pending.data() + at;
    *out++ = 1;
    uint8_t r = 0, g = 0, b = 0;
    // Input pixels are 4 bytes: blue, green, red, then one skipped byte. Output is red, green,
    // blue, each less the pixel to its left, with 0 for the first pixel. Three pixels of (10, 20,
    // 30) become 10, 20, 30, 0, 0, 0, 0, 0, 0.
    for (int32_t x = 0; x < d.width; ++x, row += 4, out += 3) {
        out[0] = uint8_t(row[2] - r);
        out[1] = uint8_t(row[1] - g);
        out[2] = uint8_t(row[0] - b);
        r = row[2];
        g = row[1];
        b = row[0];
    }
    ++d.rows;
    // The final row submits the rest as the last piece, however small. Before that, a piece goes
    // out once it reaches pieceRows rows.
    if (d.rows == d.height)
        d.Submit(true);
    else if (d.pending.size() >= d.pieceRows * d.rowBytes)
        d.Submit(false);
}

void TPngRowWriter::Finish()
{
    TImpl& d = *impl_;
    if (d.rows != d.height)
        throw ELinearBitmap("Error writing PNG file: rows missing");
    // Waits for the remaining pieces in order. The last piece carries the Adler trailer, and IEND
    // then ends the file.
    while (!d.compressing.empty()) {
        const TPngPiece done = d.compressing.front().get();
        d.compressing.pop_front();
        d.WriteOut(done);
    }
    d.PutChunk("IEND", {}, {});
}

}  // namespace quillary
