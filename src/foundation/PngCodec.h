#pragma once

// PNG through libpng, and single-image MNG files (one embedded PNG stream).

#include "foundation/BitmapLoaders.h"

#include <exception>
#include <memory>

namespace quillary {

class TBaseStream;

class TPNGLoader : public TMemoryCodec {
public:
    std::string GetLoadFilter() const override
    {
        return "Portable Network Graphics (*.png)|*.png|Multiple-image Network Graphics (*.mng)|*.mng";
    }
    void Decode(const uint8_t* data, size_t size, const std::string& ext, TLinearBitmap& image) override;
    std::vector<uint8_t> Encode(const std::string& ext, const TLinearBitmap& image) override;
    // PNG without a SaveMask: a TPngRowWriter.
    std::unique_ptr<TBitmapRowWriter> CreateRowWriter(TBaseStream& stream, const std::string& ext, int32_t width,
                                                      int32_t height) override;

    // Off: transparent pixels are blended over white. On: the alpha channel comes as the
    // 8-bit grey Mask and colours stay as they are; TransparentIndex is the first palette
    // entry the file marks fully transparent (-1 when none).
    bool AlphaToMask = false;
    std::unique_ptr<TLinearBitmap> Mask;
    int TransparentIndex = -1;
    // When set and of the image's size, Encode writes it as the alpha channel (8-bit RGBA);
    // the caller clears it after its save.
    const TLinearBitmap* SaveMask = nullptr;
    void ResetOptions();
};

// A PNG file written row by row, for pictures too large to hold whole: 32-bit rows (blue,
// green, red, a byte left out) become 8-bit RGB with one fast fixed row filter. Pieces of
// about a megabyte of rows are compressed on their own on a second thread while the caller
// makes the next rows, and join into one zlib stream at byte boundaries. Stream must
// outlive the writer; its write errors come back as the exceptions it raised. A
// resolution above 0 dots per inch is recorded in the file.
class TPngRowWriter : public TBitmapRowWriter {
public:
    TPngRowWriter(TBaseStream& stream, int32_t width, int32_t height, double dpi = 0);
    ~TPngRowWriter() override;
    TPngRowWriter(const TPngRowWriter&) = delete;
    TPngRowWriter& operator=(const TPngRowWriter&) = delete;

    // Writes the next row; the width given at construction, 4 bytes per pixel.
    void WriteRow(const uint8_t* row) override;
    void Finish() override;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// The PNG stream inside a single-image MNG file.
std::vector<uint8_t> ExtractMngImage(const uint8_t* data, size_t size);

}  // namespace quillary
