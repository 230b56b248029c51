#include "foundation/Deflate.h"

#include "foundation/Exception.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace quillary {

namespace {

constexpr int kWindowBits = -15;  // raw DEFLATE: no zlib header or trailer
constexpr int kMemLevel = 8;
constexpr size_t kChunk = 65536;

int LevelOf(TDeflateBlockMode mode)
{
    return mode == TDeflateBlockMode::Stored ? 0 : Z_DEFAULT_COMPRESSION;
}

int StrategyOf(TDeflateBlockMode mode)
{
    return mode == TDeflateBlockMode::Fixed ? Z_FIXED : Z_DEFAULT_STRATEGY;
}

}  // namespace

struct TDeflateStream::Coder {
    z_stream z{};
    std::vector<Bytef> buffer;  // compressed bytes: output when writing, input when reading
    std::vector<char> decoded;  // reading: bytes decoded ahead (the stream's ahead window)
    bool compressing = false;

    ~Coder()
    {
        if (compressing)
            deflateEnd(&z);
        else
            inflateEnd(&z);
    }
};

TDeflateStream::TDeflateStream(TBaseStream& inner, TDeflateDirection direction)
    : TFilterStream(inner),
      coder_(std::make_unique<Coder>()),
      compressing_(direction == TDeflateDirection::Compress ||
                   (direction == TDeflateDirection::Auto && inner.CanWrite()))
{
    SetAccess(!compressing_, compressing_);
    coder_->buffer.resize(kChunk);
    coder_->compressing = compressing_;
    z_stream& z = coder_->z;
    int result;
    if (compressing_) {
        result = deflateInit2(&z, LevelOf(blockMode_), Z_DEFLATED, kWindowBits, kMemLevel,
                              StrategyOf(blockMode_));
        z.next_out = coder_->buffer.data();
        z.avail_out = kChunk;
    } else {
        result = inflateInit2(&z, kWindowBits);
        coder_->decoded.resize(kChunk);
        seekableInner_ = dynamic_cast<TSeekableStream*>(&inner);
    }
    if (result != Z_OK)
        throw std::bad_alloc();
}

TDeflateStream::~TDeflateStream()
{
    try {
        Finish();
    } catch (...) {
        // Destructors cannot report; Finish before freeing to see write errors.
    }
}

// Passes the compressed bytes gathered so far to the inner stream.
void TDeflateStream::WriteOut()
{
    z_stream& z = coder_->z;
    const auto size = static_cast<int32_t>(kChunk - z.avail_out);
    z.next_out = coder_->buffer.data();
    z.avail_out = kChunk;
    if (size > 0 && Inner().Write(coder_->buffer.data(), size) != size)
        throw EInOutError("Error writing to stream - " + Inner().ClassName());
}

// Runs the compressor over the pending input with the given flush mode until it has
// taken all input and, for a flush, emitted everything.
void TDeflateStream::Deflate(int flush)
{
    z_stream& z = coder_->z;
    for (;;) {
        const int result = deflate(&z, flush);
        if (result == Z_STREAM_ERROR)
            throw EInOutError("Stream not open for write");
        if (result == Z_BUF_ERROR && z.avail_out > 0)
            return;  // a repeated flush: nothing left to do
        if (z.avail_out == 0) {
            WriteOut();
            continue;
        }
        // Output room left over means the compressor has done all it was asked.
        if (z.avail_in == 0 && (flush != Z_FINISH || result == Z_STREAM_END))
            return;
    }
}

int32_t TDeflateStream::Write(const void* buffer, int32_t count)
{
    if (!compressing_ || finished_)
        throw EInOutError("Stream not open for write");
    if (count <= 0)
        return 0;
    z_stream& z = coder_->z;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    z.avail_in = static_cast<uInt>(count);
    Deflate(Z_NO_FLUSH);
    z.next_in = nullptr;
    return count;
}

void TDeflateStream::Flush()
{
    if (!compressing_ || finished_)
        return;
    Deflate(Z_BLOCK);
    WriteOut();
}

void TDeflateStream::SetBlockMode(TDeflateBlockMode mode)
{
    if (mode == blockMode_)
        return;
    if (compressing_ && !finished_) {
        Flush();
        if (deflateParams(&coder_->z, LevelOf(mode), StrategyOf(mode)) != Z_OK)
            throw EInOutError("Stream not open for write");
    }
    blockMode_ = mode;
}

void TDeflateStream::Finish()
{
    if (!compressing_ || finished_)
        return;
    finished_ = true;
    Deflate(Z_FINISH);
    WriteOut();
}

int32_t TDeflateStream::Available()
{
    if (compressing_)
        return TFilterStream::Available();
    // Answered from what is decoded and buffered here, without asking the inner stream:
    // bounds checks call this for every counted field. Before the final block there is
    // at least one byte more, or the read that wants it reports the damage.
    const auto ahead = static_cast<int32_t>(aheadEnd_ - aheadNext_);
    if (finished_)
        return ahead;
    const int64_t left = int64_t{ahead} + coder_->z.avail_in + 1;
    return static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX));
}

int32_t TDeflateStream::Read(void* buffer, int32_t count)
{
    if (compressing_)
        throw EInOutError("Stream not open for read");
    if (count <= 0)
        return 0;

    char* dest = static_cast<char*>(buffer);
    int32_t done = 0;
    for (;;) {
        const auto step = static_cast<int32_t>(std::min<std::ptrdiff_t>(aheadEnd_ - aheadNext_, count - done));
        if (step > 0) {
            std::memcpy(dest + done, aheadNext_, static_cast<size_t>(step));
            aheadNext_ += step;
            done += step;
        }
        if (done == count || finished_ || failure_ != Failure::None)
            break;
        if (count - done >= static_cast<int32_t>(kChunk)) {
            done += Inflate(dest + done, count - done);  // large reads skip the buffer
        } else {
            char* decoded = coder_->decoded.data();
            aheadNext_ = aheadEnd_ = decoded;  // empty should Inflate fail
            aheadEnd_ += Inflate(decoded, static_cast<int32_t>(kChunk));
        }
    }
    if (done < count) {
        ThrowIfFailed();
        if (Strict())
            RaiseShortRead();
    }
    return done;
}

// Decodes into Dest until Size bytes are there or the body has ended. A damaged or cut
// body fails at once when nothing could be decoded; otherwise the failure waits for the
// read that needs more than the bytes before it.
int32_t TDeflateStream::Inflate(void* dest, int32_t size)
{
    ThrowIfFailed();
    z_stream& z = coder_->z;
    z.next_out = static_cast<Bytef*>(dest);
    z.avail_out = static_cast<uInt>(size);
    while (z.avail_out > 0 && !finished_ && failure_ == Failure::None) {
        if (z.avail_in == 0 && !innerEnded_) {
            NonStrictScope lenient(Inner());
            const int32_t got = Inner().Read(coder_->buffer.data(), static_cast<int32_t>(kChunk));
            z.next_in = coder_->buffer.data();
            z.avail_in = static_cast<uInt>(std::max(got, 0));
            innerEnded_ = got <= 0;
        }
        const int result = inflate(&z, Z_NO_FLUSH);
        switch (result) {
        case Z_OK:
            break;
        case Z_STREAM_END:
            finished_ = true;
            GiveBackUnusedInput();
            break;
        case Z_BUF_ERROR:  // no progress possible: more input is needed
            if (innerEnded_)
                failure_ = Failure::Truncated;
            break;
        case Z_MEM_ERROR:
            throw std::bad_alloc();
        default:
            failure_ = Failure::Corrupt;
            break;
        }
    }
    const int32_t produced = size - static_cast<int32_t>(z.avail_out);
    z.next_out = nullptr;
    z.avail_out = 0;
    if (produced == 0)
        ThrowIfFailed();
    return produced;
}

void TDeflateStream::ThrowIfFailed() const
{
    if (failure_ == Failure::Truncated)
        throw EInOutError("Read less than expected");
    if (failure_ == Failure::Corrupt)
        throw Exception("Error in compressed data");
}

// Puts the bytes read beyond the body back into a seekable inner stream.
void TDeflateStream::GiveBackUnusedInput()
{
    z_stream& z = coder_->z;
    if (!seekableInner_ || z.avail_in == 0)
        return;
    seekableInner_->SetPosition(seekableInner_->Position() - static_cast<int32_t>(z.avail_in));
    z.avail_in = 0;
    innerEnded_ = false;
}

int32_t TDeflateStream::ReadAfterBody(void* buffer, int32_t count)
{
    if (compressing_)
        throw EInOutError("Stream not open for read");
    aheadNext_ = aheadEnd_ = nullptr;
    while (!finished_)
        Inflate(coder_->decoded.data(), static_cast<int32_t>(kChunk));
    z_stream& z = coder_->z;
    char* dest = static_cast<char*>(buffer);
    const int32_t kept = std::clamp(count, 0, static_cast<int32_t>(z.avail_in));
    std::copy_n(z.next_in, kept, dest);
    z.next_in += kept;
    z.avail_in -= static_cast<uInt>(kept);
    int32_t delivered = kept;
    if (delivered < count) {
        NonStrictScope lenient(Inner());
        delivered += std::max(Inner().Read(dest + kept, count - kept), 0);
    }
    if (delivered < count && Strict())
        RaiseShortRead();
    return delivered;
}

}  // namespace quillary

namespace quillary {

namespace {

// Within about 4 % of the size zlib's default level gives, at under a third of its time;
// libdeflate's own level 6 takes half of zlib's time for 1 % less.
constexpr int kWholeLevel = 4;

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

TByteBlock DeflateWhole(std::span<const std::uint8_t> data)
{
    const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
        libdeflate_alloc_compressor(kWholeLevel));
    if (!compressor)
        throw std::bad_alloc();
    const std::size_t room = libdeflate_deflate_compress_bound(compressor.get(), data.size());
    TByteBlock out{std::make_unique_for_overwrite<std::uint8_t[]>(room), 0};
    out.Size = libdeflate_deflate_compress(compressor.get(), data.data(), data.size(), out.Data.get(), room);
    if (out.Size == 0)
        throw std::bad_alloc();  // cannot happen with the bound's room
    return out;
}

bool InflateWhole(std::span<const std::uint8_t> packed, TByteBlock& out, std::size_t maxSize)
{
    const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor)
        throw std::bad_alloc();
    // Untouched room costs no memory, so the first guess is generous: documents inflate
    // to about 4.5 times their size.
    constexpr std::size_t kFirstGuess = 16;
    std::size_t room = std::min(maxSize, std::max<std::size_t>(packed.size() * kFirstGuess, 1 << 20));
    for (;;) {
        out.Data = std::make_unique_for_overwrite<std::uint8_t[]>(room);
        std::size_t produced = 0;
        const libdeflate_result result = libdeflate_deflate_decompress_ex(
            decompressor.get(), packed.data(), packed.size(), out.Data.get(), room, nullptr, &produced);
        if (result == LIBDEFLATE_SUCCESS) {
            out.Size = produced;
            return true;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room >= maxSize) {
            out = {};
            return false;
        }
        room = room > maxSize / 2 ? maxSize : room * 2;
    }
}

}  // namespace quillary
