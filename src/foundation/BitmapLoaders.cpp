/*
 * Keeps the program's image codecs in a registry ordered by registration number, and gives the
 * base codec its default plumbing. Lookups walk that order and take the first codec whose load or
 * save filter lists the upper-cased extension, so a lower number wins a shared extension. The base
 * codec turns a stream load or save into a file one through a temporary file, and a file load back
 * into a stream load, so each codec must override one of the pairs. Memory codecs instead read the
 * whole input with ReadRemaining and decode it from a buffer, and encode into a buffer before
 * writing it.
 */
#include "foundation/BitmapLoaders.h"

#include "foundation/BmpCodec.h"
#include "foundation/FileStream.h"
#include "foundation/GifCodec.h"
#include "foundation/IcoCodec.h"
#include "foundation/ImagePlugins.h"
#include "foundation/JpegCodec.h"
#include "foundation/PcxCodec.h"
#include "foundation/PngCodec.h"
#include "foundation/SafeSave.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quillary {

namespace {

// Copies of the stream base that hand files to file codecs stop here.
constexpr int64_t kStreamCopyLimit = 104857600;
// Files read whole into memory by the stream codecs.
constexpr int64_t kMemoryCodecLimit = int64_t{1} << 30;

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Both sides are upper-cased, so ext "png" finds "*.PNG" in "PNG|*.png". An empty ext is refused,
// since "*." alone would match any filter that has a pattern.
bool FilterHas(const std::string& filter, const std::string& ext)
{
    return !ext.empty() && Upper(filter).find("*." + Upper(ext)) != std::string::npos;
}

// "description|patterns" pairs; a dangling description without patterns is dropped.
void SplitPairs(const std::string& filter, std::vector<std::string>& pairs)
{
    // Example: "A|*.a|B|*.b" gives the pairs "A|*.a" and "B|*.b", while "A|*.a|B" gives only the
    // first. An empty filter adds nothing.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= filter.size() && !filter.empty()) {
        const size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        pairs.push_back(parts[i] + "|" + parts[i + 1]);
}

std::string SortedPairs(const std::vector<std::string>& filters)
{
    std::vector<std::string> pairs;
    for (const std::string& filter : filters)
        SplitPairs(filter, pairs);
    // Compared lower-cased, so the order ignores case; stable_sort keeps pairs that differ only in
    // case in registration order.
    std::stable_sort(pairs.begin(), pairs.end(), [](const std::string& a, const std::string& b) {
        return Lower(a) < Lower(b);
    });
    std::string joined;
    for (size_t i = 0; i < pairs.size(); ++i)
        joined += (i ? "|" : "") + pairs[i];
    return joined;
}

// Owns a temporary file name with the given extension and unlinks it when it goes out of scope,
// also when a load or save throws. Copying is deleted so only one object unlinks the file.
class TTemporaryFile {
public:
    explicit TTemporaryFile(const std::string& ext) : name_(CreateTemporaryFile(ext)) {}
    ~TTemporaryFile() { ::unlink(name_.c_str()); }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

}  // namespace

// Clamped to 0..1e6 before dividing by the metres in an inch, so negative or huge values cannot
// overflow the cast. 96 dpi gives 96 / 0.0254 = 3779.5, rounded to 3780.
uint32_t PixelsPerMetre(double dotsPerInch)
{
    return static_cast<uint32_t>(std::lround(std::clamp(dotsPerInch, 0.0, 1e6) / 0.0254));
}

bool TBitmapLoader::CanLoad(const std::string& ext) const
{
    return FilterHas(GetLoadFilter(), ext);
}

bool TBitmapLoader::CanSave(const std::string& ext) const
{
    return FilterHas(GetSaveFilter(), ext);
}

void TBitmapLoader::LoadFromStream(TBaseStream& stream, const std::string& ext, TLinearBitmap& image)
{
    TTemporaryFile temporary(ext);
    {
        TFileStream file(temporary.Name(), TFileStream::fmWrite);
        NonStrictScope lenient(stream);
        std::vector<char> buffer(65536);
        // Copies in chunks of at most 64 KiB until end of stream or kStreamCopyLimit, whichever
        // comes first. A short write throws, and the temporary file is still removed.
        for (int64_t total = 0; total < kStreamCopyLimit;) {
            const auto want = static_cast<int32_t>(std::min<int64_t>(65536, kStreamCopyLimit - total));
            const int32_t got = stream.Read(buffer.data(), want);
            if (got <= 0)
                break;
            if (file.Write(buffer.data(), got) != got)
                throw EInOutError("Error writing \"" + temporary.Name() + "\"");
            total += got;
        }
    }
    LoadFromFile(temporary.Name(), ext, image);
}

void TBitmapLoader::SaveToStream(TBaseStream& stream, const std::string& ext, const TLinearBitmap& image)
{
    TTemporaryFile temporary(ext);
    SaveToFile(temporary.Name(), ext, image);
    TFileStream file(temporary.Name(), TFileStream::fmRead);
    stream.CopyFrom(file);
}

void TBitmapLoader::LoadFromFile(const std::string& fileName, const std::string& ext, TLinearBitmap& image)
{
    TFileStream file(fileName, TFileStream::fmRead | TFileStream::fmShareRead);
    LoadFromStream(file, ext, image);
}

std::unique_ptr<TBitmapRowWriter> TBitmapLoader::CreateRowWriter(TBaseStream&, const std::string&, int32_t,
                                                                 int32_t) {
    return nullptr;
}

void TBitmapLoader::SaveToFile(const std::string& fileName, const std::string& ext,
                               const TLinearBitmap& image)
{
    SaveFileSafely(fileName, [&](TBaseStream& file) { SaveToStream(file, ext, image); });
}

// The result refers to either Image or Converted, so Converted must outlive its use. Formats other
// than Grey16 and Rgb32 pass through unchanged.
const TLinearBitmap& WritableSource(const TLinearBitmap& image, TLinearBitmap& converted)
{
    if (image.PixelFormat() != TPixelFormat::Grey16 && image.PixelFormat() != TPixelFormat::Rgb32)
        return image;
    converted.Assign(image);
    converted.ChangeFormat(image.PixelFormat() == TPixelFormat::Grey16 ? TPixelFormat::Indexed8
                                                                        : TPixelFormat::Rgb24);
    return converted;
}

TByteBuffer ReadRemaining(TBaseStream& stream, int64_t limit)
{
    NonStrictScope lenient(stream);
    TByteBuffer bytes;
    // What the stream says it holds in one read, then more only if it had more.
    int64_t want = std::clamp<int64_t>(stream.Available(), 0, limit) + 1;
    for (;;) {
        const size_t done = bytes.size();
        want = std::min<int64_t>(want, 0x7FFFFFFF);
        bytes.resize(done + static_cast<size_t>(want));
        const int32_t got = stream.Read(bytes.data() + done, static_cast<int32_t>(want));
        bytes.resize(done + static_cast<size_t>(std::max(got, 0)));
        // Checked after every read, so the buffer never grows more than one request past Limit
        // before failing.
        if (static_cast<int64_t>(bytes.size()) > limit)
            throw ELinearBitmap("Image file too large");
        // Example: Available reports 1000, so want is 1001. The read gets 1000, comes short with
        // nothing more available, and the loop ends after one read. The extra byte is what reveals
        // a stream that under-reports.
        if (got <= 0 || (got < want && stream.Available() <= 0))
            break;
        // After a full read, the next request is at least 64 KiB and at least the bytes already
        // held, so the buffer roughly doubles each round.
        want = std::max<int64_t>(65536, static_cast<int64_t>(bytes.size()));
    }
    return bytes;
}

void TMemoryCodec::LoadFromStream(TBaseStream& stream, const std::string& ext, TLinearBitmap& image)
{
    const TByteBuffer bytes = ReadRemaining(stream, kMemoryCodecLimit);
    Decode(bytes.data(), bytes.size(), ext, image);
}

void TMemoryCodec::SaveToStream(TBaseStream& stream, const std::string& ext, const TLinearBitmap& image)
{
    if (!image.Present())
        throw ELinearBitmap("Invalid bitmap size");
    const std::vector<uint8_t> bytes = Encode(ext, image);
    // The size check keeps the int32_t count passed to Write from wrapping.
    if (bytes.size() > 0x7FFFFFFF ||
        stream.Write(bytes.data(), static_cast<int32_t>(bytes.size())) != static_cast<int32_t>(bytes.size()))
        throw EInOutError("Error writing image file");
}

// Overridden so a file goes straight to ReadRemaining instead of through the base class's
// temporary copy.
void TMemoryCodec::LoadFromFile(const std::string& fileName, const std::string& ext, TLinearBitmap& image)
{
    TFileStream file(fileName, TFileStream::fmRead | TFileStream::fmShareRead);
    LoadFromStream(file, ext, image);
}

TBitmapLoader& TBitmapLoaders::RegisterLoader(std::unique_ptr<TBitmapLoader> codec, int order)
{
    // upper_bound places the codec after every codec with an equal number: keys [1, 3, 3, 8] and
    // order 3 give index 3. orderKeys_ and order_ stay parallel, while owned_ holds the codecs in
    // arrival order.
    const auto at = std::upper_bound(orderKeys_.begin(), orderKeys_.end(), order);
    const auto index = at - orderKeys_.begin();
    orderKeys_.insert(at, order);
    order_.insert(order_.begin() + index, codec.get());
    owned_.push_back(std::move(codec));
    return *order_[static_cast<size_t>(index)];
}

TBitmapLoader& TBitmapLoaders::FindLoader(const std::string& ext) const
{
    const std::string upper = Upper(ext);
    for (TBitmapLoader* codec : order_)
        if (codec->CanLoad(upper))
            return *codec;
    throw EUnsupportedFileFormat("Unsupported file format: " + upper);
}

TBitmapLoader& TBitmapLoaders::FindSaver(const std::string& ext) const
{
    const std::string upper = Upper(ext);
    for (TBitmapLoader* codec : order_)
        if (codec->CanSave(upper))
            return *codec;
    throw EUnsupportedFileFormat("Unsupported file format: " + upper);
}

std::string TBitmapLoaders::GetLoadFilter() const
{
    std::vector<std::string> filters;
    for (const TBitmapLoader* codec : order_)
        filters.push_back(codec->GetLoadFilter());
    const std::string all = SortedPairs(filters) + "|";
    std::string patterns;
    // Collects each distinct pattern once, lower-cased and cut at the first character that is not
    // a letter, digit or underscore. For "JPEG|*.jpg;*.JPEG|PNG|*.png|" the list becomes
    // "*.jpg;*.jpeg;*.png".
    for (size_t at = all.find("*."); at != std::string::npos; at = all.find("*.", at + 2)) {
        size_t end = at + 2;
        while (end < all.size() && (std::isalnum(static_cast<unsigned char>(all[end])) || all[end] == '_'))
            ++end;
        const std::string pattern = "*." + Lower(all.substr(at + 2, end - at - 2)) + ";";
        if (patterns.find(pattern) == std::string::npos)
            patterns += pattern;
    }
    if (!patterns.empty())
        patterns.pop_back();
    return patterns + ")|" + patterns + "|" + all;
}

std::string TBitmapLoaders::GetSaveFilter() const
{
    std::vector<std::string> filters;
    for (const TBitmapLoader* codec : order_)
        filters.push_back(codec->GetSaveFilter());
    return SortedPairs(filters);
}

TBitmapLoaders& BitmapLoaders()
{
    // Built once, on the first call; a function-local static is initialised only once even when
    // several threads call. The plugin codec has the lowest number, so it is asked first for every
    // extension.
    static TBitmapLoaders registry = [] {
        TBitmapLoaders r;
        r.RegisterLoader(std::make_unique<TImageDLLLoader>(), TBitmapLoaders::kOrderPlugins);
        r.RegisterLoader(std::make_unique<TPNGLoader>(), TBitmapLoaders::kOrderPng);
        r.RegisterLoader(std::make_unique<TGIFLoader>(), TBitmapLoaders::kOrderGif);
        r.RegisterLoader(std::make_unique<TICOLoader>(), TBitmapLoaders::kOrderIco);
        r.RegisterLoader(std::make_unique<TPCXLoader>(), TBitmapLoaders::kOrderPcx);
        r.RegisterLoader(std::make_unique<TJPEGLoader>(), TBitmapLoaders::kOrderJpeg);
        r.RegisterLoader(std::make_unique<TBMPLoader>(), TBitmapLoaders::kOrderBmp);
        return r;
    }();
    return registry;
}

}  // namespace quillary
