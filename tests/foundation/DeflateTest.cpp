/*
 * Checks the deflate stream against zlib in both directions: bodies written by zlib at every level
 * and strategy must decode, and bodies this stream writes in each block mode must inflate under
 * zlib. Helpers build bodies through zlib's raw API or through TDeflateStream over memory streams,
 * and read them back in chosen chunk sizes. Further tests cover flushing, mixed block modes,
 * strictness on short reads, corrupt and truncated input, trailing bytes after the body, and how
 * often the inner stream is asked. The checksum tests for CRC32 and Adler32 share the same pattern
 * data.
 */
#include "foundation/BufferedStream.h"
#include "foundation/Checksum.h"
#include "foundation/Deflate.h"
#include "foundation/Exception.h"
#include "foundation/MemStream.h"
#include "foundation/StreamClass.h"
#include "TestStreams.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

namespace quillary {
namespace {

using test::Pattern;
using test::ReadAll;
using test::WriteAll;

// Words with repeats, like the text and records of a document.
std::string TextLike(size_t size)
{
    // The trailing newline word gives the text line breaks, and the backslash word mimics markup,
    // so the sample compresses the way document text does.
    static const char* words[] = {"diagram ", "layer ", "page ", "arrow ", "\\b bold ", "1234 ", "\n"};
    std::string s;
    // A fixed seed makes every run build the same text, so failures repeat.
    uint32_t x = 99;
    while (s.size() < size) {
        // A linear congruential step; its upper bits, taken mod 7, pick one of the seven words.
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % 7];
    }
    // The last word may overshoot, so the result is cut to exactly the size asked for.
    s.resize(size);
    return s;
}

struct Sample {
    const char* name;
    std::string data;
};

// Built once on first use and shared by all tests. The samples run from no bytes and a single byte
// through compressible text and pattern data to one long run.
const std::vector<Sample>& Samples()
{
    static const std::vector<Sample> samples = {
        {"empty", ""},
        {"one byte", "q"},
        {"text", TextLike(300000)},
        {"random", Pattern(150000)},
        {"run", std::string(100000, 'z')},
    };
    return samples;
}

// Compresses with zlib into a raw deflate body and fails the current test if zlib reports an
// error.
std::string ZlibDeflate(const std::string& data, int level, int strategy)
{
    z_stream z{};
    // Negative window bits ask zlib for a raw body with no zlib header or trailer, which is what
    // TDeflateStream reads and writes.
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    // deflateBound sizes the output for the worst case, so the single Z_FINISH call below can
    // finish in one go.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Inflates a raw body; Ended tells whether it ended with a final block.
std::string ZlibInflate(const std::string& body, bool* ended = nullptr)
{
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    std::string out;
    int result;
    // Output is drained in 64 KiB pieces. The loop stops once inflate returns anything but Z_OK:
    // Z_STREAM_END after the final block, or an error or Z_BUF_ERROR when the input runs out
    // first, as with a flushed prefix.
    do {
        char chunk[65536];
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
    } while (result == Z_OK);
    if (ended)
        *ended = result == Z_STREAM_END;
    else
        EXPECT_EQ(result, Z_STREAM_END);
    // Checked in both modes, so a body that decodes but leaves spare bytes still fails.
    EXPECT_EQ(z.avail_in, 0u);  // nothing after the body
    inflateEnd(&z);
    return out;
}

// Bit 0 of the first byte is BFINAL and bits 1 and 2 are BTYPE. For example, a first byte of 0x04
// gives (4 >> 1) & 3 = 2, a dynamic block.
int FirstBlockType(const std::string& body)
{
    return (static_cast<unsigned char>(body.at(0)) >> 1) & 3;
}

// Writes the data in pieces of writeChunk bytes, so block boundaries fall at different places. The
// deflate stream sits in its own scope, so it is gone before the body is read.
std::string Compress(const std::string& data, TDeflateBlockMode mode, size_t writeChunk = 1000)
{
    TMemStream inner;
    {
        TDeflateStream deflate(inner, TDeflateDirection::Compress);
        deflate.SetBlockMode(mode);
        for (size_t at = 0; at < data.size(); at += writeChunk)
            deflate.Write(data.data() + at, static_cast<int32_t>(std::min(writeChunk, data.size() - at)));
        deflate.Finish();
    }
    return ReadAll(inner);
}

// Reads exactly size bytes in readChunk pieces, then checks that one more read yields nothing.
std::string Decompress(const std::string& body, size_t size, int32_t readChunk)
{
    TMemBlockStream inner(static_cast<const void*>(body.data()), static_cast<int32_t>(body.size()));
    TDeflateStream inflate(inner, TDeflateDirection::Decompress);
    std::string out(size, '\0');
    for (size_t at = 0; at < size; at += static_cast<size_t>(readChunk))
        inflate.Read(out.data() + at, static_cast<int32_t>(std::min<size_t>(readChunk, size - at)));
    // Lenient reads return a short count instead of raising, so the check below can see the zero.
    inflate.SetStrict(false);
    char extra;
    EXPECT_EQ(inflate.Read(&extra, 1), 0);  // and the body ends there
    return out;
}

// EInOutError is caught ahead of the general Exception, so ioError tells a short read apart from
// other failures. "(no error)" makes a missing throw show up as a plain string mismatch.
std::string ErrorOf(const std::function<void()>& action, bool* ioError = nullptr)
{
    try {
        action();
    } catch (const EInOutError& e) {
        if (ioError)
            *ioError = true;
        return e.what();
    } catch (const Exception& e) {
        if (ioError)
            *ioError = false;
        return e.what();
    }
    return "(no error)";
}

TEST(Deflate, ReadsWhatZlibWritesWithEveryLevelAndStrategy)
{
    struct Coder {
        int level, strategy, textBlockType;
    } coders[] = {
        {0, Z_DEFAULT_STRATEGY, 0}, {1, Z_DEFAULT_STRATEGY, 2}, {6, Z_DEFAULT_STRATEGY, 2},
        {9, Z_DEFAULT_STRATEGY, 2}, {6, Z_FIXED, 1},            {6, Z_HUFFMAN_ONLY, 2},
        {6, Z_RLE, 2},              {6, Z_FILTERED, 2},
    };
    // The expected first block type for the text sample confirms zlib really used the intended
    // kind of block: stored at level 0, fixed with Z_FIXED, dynamic otherwise.
    for (const Coder& coder : coders) {
        for (const Sample& sample : Samples()) {
            const std::string body = ZlibDeflate(sample.data, coder.level, coder.strategy);
            if (sample.name == std::string("text")) {
                EXPECT_EQ(FirstBlockType(body), coder.textBlockType);
            }
            for (int32_t chunk : {1, 4093, 1 << 20}) {
                // One-byte reads are skipped on the large samples only to keep the test short.
                if (chunk == 1 && sample.data.size() > 20000)
                    continue;
                EXPECT_EQ(Decompress(body, sample.data.size(), chunk), sample.data)
                    << sample.name << " level " << coder.level << " strategy " << coder.strategy;
            }
        }
    }
}

TEST(Deflate, ZlibReadsWhatWeWriteInEveryBlockMode)
{
    struct Mode {
        TDeflateBlockMode mode;
        int blockType;
    } modes[] = {{TDeflateBlockMode::Dynamic, 2}, {TDeflateBlockMode::Fixed, 1}, {TDeflateBlockMode::Stored, 0}};
    for (const Mode& m : modes) {
        for (const Sample& sample : Samples()) {
            // A 7-byte chunk makes the coder take input in many tiny writes. 1 MiB hands over each
            // sample in one write.
            for (size_t chunk : {size_t{7}, size_t{65536}, size_t{1} << 20}) {
                const std::string body = Compress(sample.data, m.mode, chunk);
                EXPECT_EQ(ZlibInflate(body), sample.data) << sample.name;
                EXPECT_EQ(Decompress(body, sample.data.size(), 5000), sample.data) << sample.name;
                if (sample.name == std::string("text")) {
                    EXPECT_EQ(FirstBlockType(body), m.blockType) << sample.name;
                }
            }
        }
    }
}

TEST(Deflate, AnEmptyBodyIsOneFinalBlock)
{
    const std::string body = Compress("", TDeflateBlockMode::Dynamic);
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body[0] & 1, 1);  // BFINAL of the first block
    EXPECT_EQ(ZlibInflate(body), "");
    // The final-block header plus an end code fit in two bytes.
    EXPECT_LE(body.size(), 2u);
}

TEST(Deflate, RunsCompressToAFewBytes)
{
    const std::string body = Compress(std::string(1 << 20, '\0'), TDeflateBlockMode::Dynamic, 1 << 20);
    EXPECT_LT(body.size(), 1100u);
}

TEST(Deflate, BlockModesMayChangeWithinOneBody)
{
    const std::string text = TextLike(100000);
    const std::string random = Pattern(70000);
    TMemStream inner;
    // Auto picks compressing here because the inner memory stream is writable.
    TDeflateStream deflate(inner, TDeflateDirection::Auto);
    ASSERT_TRUE(deflate.Compressing());
    WriteAll(deflate, text);
    deflate.SetBlockMode(TDeflateBlockMode::Stored);
    // Size is read right after the mode change. A non-zero size shows that switching modes closed
    // the dynamic block and wrote it to the inner stream.
    const int32_t afterFirst = inner.Size();
    EXPECT_GT(afterFirst, 0);  // the dynamic part was closed and written out
    WriteAll(deflate, random);
    deflate.SetBlockMode(TDeflateBlockMode::Fixed);
    WriteAll(deflate, text);  // refers back across the stored part
    deflate.SetBlockMode(TDeflateBlockMode::Dynamic);
    WriteAll(deflate, random);
    deflate.Finish();

    const std::string body = ReadAll(inner);
    const std::string expected = text + random + text + random;
    EXPECT_EQ(ZlibInflate(body), expected);
    EXPECT_EQ(Decompress(body, expected.size(), 30000), expected);
    // The bound allows roughly the random parts stored plus the text parts compressed by half, so
    // the repeated text must have been coded as back-references.
    EXPECT_LT(body.size(), expected.size() / 2 + 70000);
}

TEST(Deflate, FlushWritesOutWithoutEndingTheBody)
{
    TMemStream inner;
    TDeflateStream deflate(inner, TDeflateDirection::Compress);
    const std::string text = TextLike(50000);
    WriteAll(deflate, text);
    deflate.Flush();
    const std::string prefix = ReadAll(inner);
    EXPECT_GT(prefix.size(), 1000u);
    // Starts true so the assertion only passes if ZlibInflate really cleared it.
    bool ended = true;
    const std::string early = ZlibInflate(prefix, &ended);
    EXPECT_FALSE(ended);
    // Flush must push out nearly all the text yet leave the body open (no final block), so writing
    // can go on afterwards.
    EXPECT_GT(early.size(), text.size() - 300);  // at most the last symbols wait for the next byte
    EXPECT_EQ(early, text.substr(0, early.size()));

    WriteAll(deflate, text);
    deflate.Finish();
    EXPECT_EQ(ZlibInflate(ReadAll(inner)), text + text);
}

TEST(Deflate, DirectionDecidesWhatMayBeDone)
{
    TMemStream inner;
    // With no direction given, a writable inner stream makes a compressor. After Finish it refuses
    // further writes.
    TDeflateStream writer(inner);
    writer.Finish();
    EXPECT_EQ(ErrorOf([&] { WriteAll(writer, "late"); }), "Stream not open for write");

    const std::string body = ReadAll(inner);
    TMemBlockStream source(static_cast<const void*>(body.data()), static_cast<int32_t>(body.size()));
    TDeflateStream reader(source);  // a read-only inner stream is decompressed
    EXPECT_FALSE(reader.Compressing());
    bool ioError = false;
    // The refusal must come as EInOutError, not as some other exception.
    EXPECT_EQ(ErrorOf([&] { WriteAll(reader, "x"); }, &ioError), "Stream not open for write");
    EXPECT_TRUE(ioError);
}

TEST(Deflate, ReadingPastTheEndDependsOnStrict)
{
    const std::string body = ZlibDeflate("0123456789", 6, Z_DEFAULT_STRATEGY);
    TMemBlockStream inner(static_cast<const void*>(body.data()), static_cast<int32_t>(body.size()));
    TDeflateStream inflate(inner, TDeflateDirection::Decompress);
    char buffer[20];
    bool ioError = false;
    // A strict read that falls short raises, yet the bytes that did exist are already in the
    // buffer.
    EXPECT_EQ(ErrorOf([&] { inflate.Read(buffer, 20); }, &ioError), "Read less than expected");
    EXPECT_TRUE(ioError);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    inflate.SetStrict(false);
    EXPECT_EQ(inflate.Read(buffer, 10), 0);
    EXPECT_TRUE(inflate.EndOfData());
}

TEST(Deflate, CorruptBodiesAreDataErrors)
{
    const std::string valid = ZlibDeflate(TextLike(5000), 6, Z_DEFAULT_STRATEGY);
    std::string badCode = valid;
    // Flips bits in one byte inside the coded data of an otherwise valid body.
    badCode[40] = static_cast<char>(badCode[40] ^ 0x55);
    const std::string cases[] = {
        std::string("\x07", 1),                      // BTYPE 3
        std::string("\x01\x05\x00\x05\x00", 5),      // NLEN not the complement of LEN
        std::string("\x03\x82\x00", 3),              // fixed block: distance before the start
        std::string("\x05\xe0\x93\x24\x49\x92\x24\x49\x92\x00", 10),  // over-full code lengths
        badCode,
    };
    for (const std::string& body : cases) {
        TMemBlockStream inner(static_cast<const void*>(body.data()), static_cast<int32_t>(body.size()));
        TDeflateStream inflate(inner, TDeflateDirection::Decompress);
        // Lenient, so only a real data fault can raise, not a short read.
        inflate.SetStrict(false);
        std::string out(10000, '\0');
        bool ioError = true;
        EXPECT_EQ(ErrorOf([&] { inflate.Read(out.data(), 10000); }, &ioError), "Error in compressed data");
        // Damage must be a data error, not the EInOutError that a short read gives.
        EXPECT_FALSE(ioError);
        // The error sticks: a second read fails the same way instead of resuming.
        EXPECT_EQ(ErrorOf([&] { inflate.Read(out.data(), 1); }), "Error in compressed data");
    }
}

TEST(Deflate, EveryTruncationIsReportedEvenWhenLenient)
{
    const std::string data = TextLike(3000) + Pattern(500);
    for (TDeflateBlockMode mode : {TDeflateBlockMode::Dynamic, TDeflateBlockMode::Stored}) {
        const std::string body = Compress(data, mode);
        // Every cut, including zero bytes, must be caught. A cut body must never pass as a shorter
        // valid one.
        for (size_t cut = 0; cut < body.size(); ++cut) {
            for (bool strict : {true, false}) {
                // The inner block stream is given only the first cut bytes of the body.
                TMemBlockStream inner(static_cast<const void*>(body.data()), static_cast<int32_t>(cut));
                TDeflateStream inflate(inner, TDeflateDirection::Decompress);
                inflate.SetStrict(strict);
                std::string out(data.size() + 10, '\0');
                // Even a lenient stream reports "Read less than expected" here, because the body
                // itself ended early rather than the data.
                ASSERT_EQ(ErrorOf([&] { inflate.Read(out.data(), static_cast<int32_t>(out.size())); }),
                          "Read less than expected")
                    << cut;
            }
        }
    }
}

TEST(Deflate, SmallAndLargeReadsMeetInTheDecodedBytes)
{
    // Field-sized reads come from the bytes decoded ahead, long ones partly straight from
    // the coder; both must continue exactly where the other stopped.
    const std::string data = TextLike(400000) + Pattern(200000);
    const std::string body = ZlibDeflate(data, 6, Z_DEFAULT_STRATEGY);
    TMemBlockStream inner(static_cast<const void*>(body.data()), static_cast<int32_t>(body.size()));
    TDeflateStream inflate(inner, TDeflateDirection::Decompress);
    const int32_t pieces[] = {1, 2, 4, 7, 70000, 4, 5000, 3, 65536, 2, 131071};
    std::string out(data.size(), '\0');
    size_t at = 0;
    for (size_t i = 0; at < data.size(); ++i) {
        EXPECT_FALSE(inflate.EndOfData()) << at;
        // Pieces cycle through small and large sizes, and the last read is trimmed to what
        // remains.
        const auto n = static_cast<int32_t>(std::min<size_t>(pieces[i % std::size(pieces)], data.size() - at));
        // Even-numbered steps use ReadFast and odd ones Read, so each kind resumes right after the
        // other.
        ASSERT_EQ(i % 2 == 0 ? inflate.ReadFast(out.data() + at, n) : inflate.Read(out.data() + at, n), n);
        at += static_cast<size_t>(n);
    }
    EXPECT_EQ(out, data);
    EXPECT_TRUE(inflate.EndOfData());
    inflate.SetStrict(false);
    char extra;
    // Past the body end, a lenient ReadFast returns 0 instead of raising.
    EXPECT_EQ(inflate.ReadFast(&extra, 1), 0);
}

TEST(Deflate, BytesBeforeADamagedSpotStayReadable)
{
    // A stored block that is not the last one, then a block of the reserved type or the
    // end of the data: decoding ahead must not fail reads of the good bytes.
    const std::string data = Pattern(1000);
    std::string stored("\x00\xe8\x03\x17\xfc", 5);  // not final, stored, LEN 1000, NLEN
    stored += data;
    const struct {
        std::string body;
        const char* error;
    } cases[] = {{stored + "\x07", "Error in compressed data"}, {stored, "Read less than expected"}};
    // Each case decodes the same good stored block, then hits a different fault after it.
    for (const auto& c : cases) {
        TMemBlockStream inner(static_cast<const void*>(c.body.data()), static_cast<int32_t>(c.body.size()));
        TDeflateStream inflate(inner, TDeflateDirection::Decompress);
        inflate.SetStrict(false);
        std::string out(data.size(), '\0');
        // Four-byte reads take the good bytes one small piece at a time, while the stream may
        // already be decoding past them.
        for (size_t at = 0; at < data.size(); at += 4)
            ASSERT_EQ(inflate.ReadFast(out.data() + at, 4), 4) << at;
        EXPECT_EQ(out, data);
        char more[4];
        // The fault surfaces only on the read that needs bytes past the good block, and ReadFast
        // and Read both report it.
        EXPECT_EQ(ErrorOf([&] { inflate.ReadFast(more, 4); }), c.error);
        EXPECT_EQ(ErrorOf([&] { inflate.Read(more, 1); }), c.error);
    }
}

TEST(Deflate, BytesAfterTheBodyAreGivenBack)
{
    const std::string data = TextLike(200000) + Pattern(100000);
    const std::string body = ZlibDeflate(data, 6, Z_DEFAULT_STRATEGY);
    const std::string file = body + "TRAILER";

    // A seekable inner stream is set back to the end of the body.
    TMemStream memory;
    WriteAll(memory, file);
    memory.SetPosition(0);
    {
        TDeflateStream inflate(memory, TDeflateDirection::Decompress);
        std::string out(data.size(), '\0');
        // Reads the whole body so the stream reaches its end before the trailer is asked for.
        inflate.Read(out.data(), static_cast<int32_t>(out.size()));
        EXPECT_EQ(out, data);
        char trailer[7];
        // After the body, ReadAfterBody returns the bytes that follow it in the file.
        EXPECT_EQ(inflate.ReadAfterBody(trailer, 7), 7);
        EXPECT_EQ(std::string(trailer, 7), "TRAILER");
    }

    // Through a stream that cannot seek, ReadAfterBody hands out what was read ahead, even
    // when the caller skipped the rest of the body.
    for (size_t readFirst : {size_t{0}, size_t{1000}, data.size()}) {
        memory.SetPosition(0);
        TBufferedStream buffered(4096, memory, 0);
        TDeflateStream inflate(buffered, TDeflateDirection::Decompress);
        std::string out(readFirst, '\0');
        inflate.Read(out.data(), static_cast<int32_t>(readFirst));
        EXPECT_EQ(out, data.substr(0, readFirst));
        char trailer[8];
        // Eight bytes are asked for but only seven follow, so a short-read error is expected. The
        // seven trailer bytes must still be delivered first.
        EXPECT_EQ(ErrorOf([&] { inflate.ReadAfterBody(trailer, 8); }), "Read less than expected");
        EXPECT_EQ(std::string(trailer, 7), "TRAILER");
    }
}

TEST(Deflate, LongStringsReadBackThroughTheCompressor)
{
    // Far longer than the compressed bytes left, which is all the stream can tell in advance.
    const std::string text(3000000, 'a');
    TMemStream inner;
    {
        TDeflateStream deflate(inner, TDeflateDirection::Compress);
        // The deflate stream is destroyed at the end of this scope, which is what ends the body
        // before the read back.
        WriteString32(text, deflate);
        WriteString16("after", deflate);
    }
    // A body this small shows the 3,000,000 repeated bytes were compressed.
    EXPECT_LT(inner.Size(), 10000);
    inner.SetPosition(0);
    TDeflateStream inflate(inner, TDeflateDirection::Decompress);
    // The string's length far exceeds the compressed bytes left in the inner stream, and it must
    // still read back whole.
    EXPECT_EQ(ReadString32(inflate), text);
    EXPECT_EQ(ReadString16(inflate), "after");
}

TEST(Deflate, CountedFieldsReadWithoutAskingTheInnerStream)
{
    // Every counted field asks how much is left; the answer must come from the reader's
    // own buffer, or the inner stream (a file) is asked once per field.
    struct CountingStream : TMemBlockStream {
        using TMemBlockStream::TMemBlockStream;
        int calls = 0;
        // Every override adds to calls, so any way of reaching the inner stream is counted.
        int32_t Read(void* buffer, int32_t count) override { ++calls; return TMemBlockStream::Read(buffer, count); }
        int32_t Available() override { ++calls; return TMemBlockStream::Available(); }
        int32_t Position() override { ++calls; return TMemBlockStream::Position(); }
        int32_t Size() override { ++calls; return TMemBlockStream::Size(); }
    };
    // 100 strings give a short body, and 20000 give one longer than a 64 KiB buffer.
    for (const int strings : {100, 20000}) {
        SCOPED_TRACE(strings);
        TMemStream packed;
        {
            TDeflateStream deflate(packed, TDeflateDirection::Compress);
            for (int i = 0; i < strings; ++i)
                WriteString32("text " + std::to_string(i), deflate);
        }
        const std::string bytes = ReadAll(packed);
        CountingStream inner(static_cast<const void*>(bytes.data()), static_cast<int32_t>(bytes.size()));
        TDeflateStream inflate(inner, TDeflateDirection::Decompress);
        for (int i = 0; i < strings; ++i)
            ASSERT_EQ(ReadString32(inflate), "text " + std::to_string(i));
        // Allows about one inner call per 64 KiB of body plus a few fixed ones, far fewer than one
        // per string.
        EXPECT_LE(inner.calls, static_cast<int>(bytes.size() / 65536) + 4);
    }
}

TEST(Checksum, Crc32OfWrittenAndReadBytes)
{
    TMemStream inner;
    TCRC32Stream crc(inner);
    // Two writes together give the bytes "123456789", and the CRC covers both writes as one.
    WriteAll(crc, "1234");
    WriteAll(crc, "56789");
    EXPECT_EQ(crc.CRC(), 0xCBF43926u);
    // Reset clears the running value to 0.
    crc.Reset();
    EXPECT_EQ(crc.CRC(), 0u);

    inner.SetPosition(0);
    char buffer[9];
    // Reading the same nine bytes back through the stream gives the same CRC, so reads are counted
    // just as writes are.
    crc.Read(buffer, 9);
    EXPECT_EQ(crc.CRC(), 0xCBF43926u);
}

TEST(Checksum, Adler32ContinuesAcrossPieces)
{
    EXPECT_EQ(Adler32("Wikipedia", 9), 0x11E60398u);
    // With no bytes, Adler32 returns its start value of 1.
    EXPECT_EQ(Adler32("", 0), 1u);
    const std::string data = Pattern(100000);
    // The third argument carries on from an earlier result, so checksumming in two pieces matches
    // one pass.
    EXPECT_EQ(Adler32(data.data() + 333, data.size() - 333, Adler32(data.data(), 333)),
              Adler32(data.data(), data.size()));
}

}  // namespace
}  // namespace quillary
