#pragma once

// Image file codecs and the program-wide registry that picks one by file extension.

#include "foundation/Exception.h"
#include "foundation/LinearBitmap.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace quillary {

class TBaseStream;

// No codec for an extension: "Unsupported file format: EXT".
class EUnsupportedFileFormat : public Exception {
public:
    using Exception::Exception;
};

// A picture written as it is made, top row first: rows of 32-bit pixels (blue, green, red,
// a byte left out) of the width the writer was made for.
class TBitmapRowWriter {
public:
    virtual ~TBitmapRowWriter() = default;
    virtual void WriteRow(const uint8_t* row) = 0;
    // Writes the end of the file once every row is written.
    virtual void Finish() = 0;
};

// A codec. Ext is always the upper-case extension without its dot. A codec overrides
// either the stream pair or the file pair; the base turns one into the other through a
// temporary file.
class TBitmapLoader {
public:
    TBitmapLoader() = default;
    virtual ~TBitmapLoader() = default;
    TBitmapLoader(const TBitmapLoader&) = delete;
    TBitmapLoader& operator=(const TBitmapLoader&) = delete;

    // True when "*." + Ext occurs in the upper-cased filter: a substring test, so the
    // beginning of a listed extension matches too.
    virtual bool CanLoad(const std::string& ext) const;
    virtual bool CanSave(const std::string& ext) const;
    virtual std::string GetLoadFilter() const { return {}; }
    virtual std::string GetSaveFilter() const { return GetLoadFilter(); }
    // Copies the rest of the stream (at most 100 MiB) to a temporary file for LoadFromFile.
    virtual void LoadFromStream(TBaseStream& stream, const std::string& ext, TLinearBitmap& image);
    virtual void SaveToStream(TBaseStream& stream, const std::string& ext, const TLinearBitmap& image);
    virtual void LoadFromFile(const std::string& fileName, const std::string& ext, TLinearBitmap& image);
    // Writes a new file beside the target and renames it over the target.
    virtual void SaveToFile(const std::string& fileName, const std::string& ext,
                            const TLinearBitmap& image);
    // A writer of a Width x Height picture into Stream, row by row, recording SaveDpi as it
    // is now; null when the codec writes this format only from a whole image.
    virtual std::unique_ptr<TBitmapRowWriter> CreateRowWriter(TBaseStream& stream, const std::string& ext,
                                                              int32_t width, int32_t height);

    // Option: the resolution in dots per inch that writers of formats able to record one
    // put in the file; 0 keeps their default. A caller that sets it resets it after its save.
    double SaveDpi = 0;
};

// Dots per inch as whole pixels per metre, the unit of PNG and BMP.
uint32_t PixelsPerMetre(double dotsPerInch);

// The registry. Codecs are kept in the order of their registration number; equal
// numbers keep the order in which they came.
class TBitmapLoaders {
public:
    // Registration numbers of the codec table; the metafile codec takes kOrderMetafile.
    static constexpr int kOrderPlugins = 1;
    static constexpr int kOrderMetafile = 2;
    static constexpr int kOrderPng = 3;
    static constexpr int kOrderGif = 4;
    static constexpr int kOrderIco = 5;
    static constexpr int kOrderPcx = 6;
    static constexpr int kOrderJpeg = 7;
    static constexpr int kOrderBmp = 8;

    TBitmapLoader& RegisterLoader(std::unique_ptr<TBitmapLoader> codec, int order = INT_MAX);
    TBitmapLoader& FindLoader(const std::string& ext) const;
    TBitmapLoader& FindSaver(const std::string& ext) const;
    // The patterns of every readable format, ")|", the same again, "|", then the sorted
    // pairs each followed by "|". The caller puts its description and " (" in front.
    std::string GetLoadFilter() const;
    std::string GetSaveFilter() const;
    const std::vector<TBitmapLoader*>& Codecs() const { return order_; }

private:
    std::vector<std::unique_ptr<TBitmapLoader>> owned_;
    std::vector<TBitmapLoader*> order_;
    std::vector<int> orderKeys_;
};

// The program's registry with the built-in codecs registered on first use.
TBitmapLoaders& BitmapLoaders();

// Bytes whose storage is not cleared when it grows: it is read into right away.
template <typename T>
struct TUninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = TUninitializedAllocator<U>;
    };
    TUninitializedAllocator() = default;
    template <typename U>
    TUninitializedAllocator(const TUninitializedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
};
using TByteBuffer = std::vector<uint8_t, TUninitializedAllocator<uint8_t>>;

// Reads what remains of a stream into memory, failing beyond Limit bytes.
TByteBuffer ReadRemaining(TBaseStream& stream, int64_t limit);

// Image itself when a writer of 8- and 24-bit pixels takes it as it is; otherwise a copy
// made in Converted: 16-bit grey as 8-bit, 32-bit as 24-bit.
const TLinearBitmap& WritableSource(const TLinearBitmap& image, TLinearBitmap& converted);

// A stream codec: reads the whole input into memory and decodes it; encodes into memory
// and writes it out.
class TMemoryCodec : public TBitmapLoader {
public:
    void LoadFromStream(TBaseStream& stream, const std::string& ext, TLinearBitmap& image) override;
    void SaveToStream(TBaseStream& stream, const std::string& ext, const TLinearBitmap& image) override;
    void LoadFromFile(const std::string& fileName, const std::string& ext, TLinearBitmap& image) override;

    virtual void Decode(const uint8_t* data, size_t size, const std::string& ext, TLinearBitmap& image) = 0;
    virtual std::vector<uint8_t> Encode(const std::string& ext, const TLinearBitmap& image) = 0;
};

}  // namespace quillary
