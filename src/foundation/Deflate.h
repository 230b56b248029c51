#pragma once

#include "foundation/Stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quillary {

enum class TDeflateDirection : int8_t {
    Auto = -1,  // compress when the inner stream is writable, else decompress
    Decompress = 0,
    Compress = 1,
};

// Kind of the blocks a compressing stream writes.
enum class TDeflateBlockMode : uint8_t {
    Dynamic = 0,  // dynamic Huffman codes (the default)
    Fixed = 1,    // the fixed Huffman codes
    Stored = 2,   // uncompressed
};

// Raw DEFLATE (RFC 1951) over an inner stream: no zlib header, no checksum, no length.
// Reading accepts every valid raw stream; past the final block a strict stream fails with
// "Read less than expected" and a lenient one returns what it delivered. A body that
// stops before its final block fails with "Read less than expected" in both cases, and
// corrupt data with "Error in compressed data"; either way the stream stays failed.
//
// A reader decodes ahead into a buffer of its own, so that records can be read field by
// field without a call into the coder for each field; a damaged or cut spot is reported
// by the read that reaches it. It takes the inner stream in chunks, so it may hold bytes
// that follow the body. It gives them back: a seekable inner stream is set back to the
// end of the body as soon as the final block has been read, and ReadAfterBody delivers
// the bytes after the body in every case (PNG puts a checksum there).
class TDeflateStream : public TFilterStream {
public:
    explicit TDeflateStream(TBaseStream& inner,
                            TDeflateDirection direction = TDeflateDirection::Auto);
    // A compressing stream finishes here, but errors can no longer be reported; call
    // Finish first to see them. The inner stream is never freed.
    ~TDeflateStream() override;

    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Available() override;
    // Compressing: encodes everything written so far and closes the open block, without
    // marking it final. Decompressing: nothing.
    void Flush() override;

    bool Compressing() const { return compressing_; }
    TDeflateBlockMode BlockMode() const { return blockMode_; }
    // Closes the open block when the mode changes; later blocks use the new mode.
    void SetBlockMode(TDeflateBlockMode mode);
    // Compressing: ends the body with its final block and writes out everything.
    // Nothing can be written afterwards.
    void Finish();
    // Decompressing: skips what is left of the body, then reads the bytes that follow
    // it in the inner stream.
    int32_t ReadAfterBody(void* buffer, int32_t count);

private:
    struct Coder;

    void WriteOut();
    void Deflate(int flush);
    int32_t Inflate(void* dest, int32_t size);
    void ThrowIfFailed() const;
    void GiveBackUnusedInput();

    std::unique_ptr<Coder> coder_;
    TSeekableStream* seekableInner_ = nullptr;
    bool compressing_;
    bool finished_ = false;  // compressing: final block written; decompressing: read
    bool innerEnded_ = false;
    // A body found corrupt or cut short cannot be read further.
    enum class Failure : uint8_t { None, Truncated, Corrupt } failure_ = Failure::None;
    TDeflateBlockMode blockMode_ = TDeflateBlockMode::Dynamic;
};

}  // namespace quillary

namespace quillary {

// Whole-buffer raw DEFLATE for bodies that are written and read as one piece; the
// streams above stay for data that really arrives in pieces. Both read each other's output.
// Bytes made in one piece; the storage may be larger than Size.
struct TByteBlock {
    std::unique_ptr<std::uint8_t[]> Data;
    std::size_t Size = 0;

    std::span<const std::uint8_t> Bytes() const { return {Data.get(), Size}; }
};

TByteBlock DeflateWhole(std::span<const std::uint8_t> data);

// Inflates a whole raw DEFLATE stream (bytes after its final block are ignored). False
// when the data is damaged, ends early or would inflate beyond `maxSize`: a
// TDeflateStream over the same bytes then tells which, as a reader that goes through
// them record by record sees it.
bool InflateWhole(std::span<const std::uint8_t> packed, TByteBlock& out, std::size_t maxSize);

}  // namespace quillary
