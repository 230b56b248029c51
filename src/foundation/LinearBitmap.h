#pragma once

// In-memory raster images: one contiguous block of pixels in one of four formats.

#include "foundation/Exception.h"
#include "foundation/StreamClass.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillary {

class TBaseStream;
class TBitmapLoader;

// Failures of the image model ("Unsupported pixel format", "Invalid bitmap size", ...).
class ELinearBitmap : public Exception {
public:
    using Exception::Exception;
};

// The value is the number of bits per pixel.
enum class TPixelFormat : uint8_t {
    None = 0,
    Indexed8 = 8,  // index into the palette
    Grey16 = 16,   // unsigned little-endian grey level
    Rgb24 = 24,    // blue, green, red
    Rgb32 = 32,    // blue, green, red, one unused byte written as 0
};

// 256 entries of blue, green, red.
using TPalette = std::array<uint8_t, 768>;

// Entry i is (i, i, i); the palette of 16-bit images and of 8-bit images without one.
const TPalette& GreyPalette();

// Colours are 0x00BBGGRR.
using TImageColor = uint32_t;

// The largest image a file reader accepts; larger headers are refused before allocation.
inline constexpr int64_t kMaxReadPixels = int64_t{1} << 28;
// Raises ELinearBitmap "Image too large (W x H pixels)" beyond kMaxReadPixels and
// "Invalid bitmap size" for a width or height below 1.
void CheckReadSize(int64_t width, int64_t height);

class TLinearBitmap : public TAssignObject {
public:
    TLinearBitmap() = default;
    TLinearBitmap(TLinearBitmap&& source) noexcept { TakeOver(source); }
    TLinearBitmap& operator=(TLinearBitmap&& source) noexcept
    {
        TakeOver(source);
        return *this;
    }
    ~TLinearBitmap() override;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    TPixelFormat PixelFormat() const { return format_; }
    int32_t BytesPerLine() const { return bytesPerLine_; }
    int32_t BytesPerPixel() const { return static_cast<int32_t>(format_) / 8; }
    int32_t Size() const { return height_ * bytesPerLine_; }
    bool Present() const { return data_ != nullptr; }
    uint8_t* Data() { return data_.get(); }
    const uint8_t* Data() const { return data_.get(); }
    // 768 bytes for an 8-bit image, null otherwise.
    TPalette* Palette() { return palette_.get(); }
    const TPalette* Palette() const { return palette_.get(); }

    // Allocates the image (bytesPerLine 0: packed rows); pixel bytes are not cleared.
    // Nothing happens when it already has this size and format. An 8-bit image keeps its
    // palette or gets the grey one.
    void New(int32_t width, int32_t height, TPixelFormat format, int32_t bytesPerLine = 0);
    void Clear();
    // Moves Source's pixels and palette here, leaving Source empty.
    void TakeOver(TLinearBitmap& source);
    // Rows become exactly Width x BytesPerPixel bytes apart.
    void Pack();
    uint8_t* ScanLine(int32_t y) { return data_.get() + static_cast<intptr_t>(y) * bytesPerLine_; }
    const uint8_t* ScanLine(int32_t y) const
    {
        return data_.get() + static_cast<intptr_t>(y) * bytesPerLine_;
    }

    TImageColor GetPixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, TImageColor color);
    void Fill(TImageColor color);
    bool IsGrey() const;
    void ChangeFormat(TPixelFormat format);

    void Assign(const TAssignObject& source) override;

    // Packed device-independent bitmap: 40-byte header, palette for 8 bits, rows padded
    // to 4 bytes, bottom row first. 16-bit images go out as 8-bit grey, 32-bit as 32-bit.
    std::vector<uint8_t> ToDIB() const;
    // Any uncompressed or RLE header the BMP reader knows; 8- and 24-bit data come in
    // as they are, anything else as 24-bit.
    void FromDIB(const uint8_t* data, size_t size);

    // The codec is chosen by the name's upper-cased extension (after the last "." that
    // follows the last "/"). Returns the codec, so that callers can read its results.
    TBitmapLoader& LoadFromFile(const std::string& fileName);
    TBitmapLoader& SaveToFile(const std::string& fileName) const;
    TBitmapLoader& LoadFromStream(TBaseStream& stream, const std::string& ext);
    TBitmapLoader& SaveToStream(TBaseStream& stream, const std::string& ext) const;

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    TPixelFormat format_ = TPixelFormat::None;
    int32_t bytesPerLine_ = 0;
    std::unique_ptr<uint8_t[]> data_;
    std::unique_ptr<TPalette> palette_;
};

// The upper-cased extension of a file name: the text after the last "." when that "."
// comes after the last "/"; empty otherwise.
std::string FileExtension(const std::string& fileName);

// Index of the palette entry nearest to the colour (squared distance, first of equals).
uint8_t NearestPaletteIndex(const TPalette& palette, TImageColor color);

}  // namespace quillary
