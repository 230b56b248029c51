// Throughput of the DEFLATE stream over a memory stream next to bare zlib on the same
// 64 MiB of mixed text-like and binary data.
#include "foundation/Deflate.h"
#include "foundation/MemStream.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace quillary;

// 64 MiB is 67,108,864 bytes, exactly 1024 chunks of 65536. Every write or read loop below
// therefore moves whole chunks.
constexpr size_t kDataSize = size_t{64} << 20;
constexpr int32_t kChunk = 65536;  // what callers move per Write or Read

// Alternating 1 MiB pieces: words as in document text, and records of slowly changing
// 32-bit numbers with noise in the low bits, as in coordinates and pixels.
const std::string& MixedData()
{
    // Built once, on the first call, and shared by every benchmark in the run.
    static const std::string data = [] {
        static const char* words[] = {"diagram ", "layer ", "connector ", "arrow ", "\\b ", "page ", "\n"};
        std::string s;
        s.reserve(kDataSize);
        uint32_t x = 1;
        // A 32-bit linear congruential step that wraps on overflow; the seed is fixed, so the data
        // is the same in every run.
        auto next = [&x] { return x = x * 1103515245u + 12345u; };
        while (s.size() < kDataSize) {
            // Each pass ends at the next MiB boundary. Because the line below trims to end,
            // s.size() is a whole number of MiB at the top of the loop. MiB 0, 2, 4 and so on are
            // words, and MiB 1, 3, 5 and so on are binary.
            const size_t end = std::min(kDataSize, s.size() + (size_t{1} << 20));
            if ((s.size() >> 20) % 2 == 0) {
                while (s.size() < end)
                    s += words[(next() >> 16) % 7];
            } else {
                uint32_t value = 0;
                while (s.size() + 4 <= end) {
                    // Each record's value grows by 0 to 3 over the one before. The XOR then
                    // changes only its low 4 bits.
                    value += (next() >> 28) & 3;
                    const uint32_t word = value ^ ((next() >> 16) & 0x0f);
                    // The four bytes are appended in the machine's byte order.
                    s.append(reinterpret_cast<const char*>(&word), 4);
                }
            }
            // This cuts off the last word that ran past the boundary. Binary pieces already end
            // exactly on it, because 1 MiB is a multiple of 4.
            s.resize(end);
        }
        return s;
    }();
    return data;
}

std::string ZlibCompress(const std::string& data)
{
    z_stream z{};
    // A window-bits value of -15 selects raw DEFLATE without a zlib header, matching the -15 given
    // to inflateInit2 below.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the output for the whole input, so the single Z_FINISH call below can
    // finish the stream in one pass.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

const std::string& Compressed()
{
    // Compressed once with zlib. Both decompression benchmarks read this same body.
    static const std::string body = ZlibCompress(MixedData());
    return body;
}

void ReportBytes(benchmark::State& state)
{
    // All four benchmarks count the 64 MiB of uncompressed data per iteration. Compression and
    // decompression throughput are therefore on the same scale.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDataSize));
}

void BM_CompressStream(benchmark::State& state)
{
    const std::string& data = MixedData();
    for (auto _ : state) {
        TMemStream out;
        TDeflateStream deflate(out, TDeflateDirection::Compress);
        // This makes 1024 writes of 65536 bytes. The data size is an exact multiple of the chunk,
        // so there is no short last chunk.
        for (size_t at = 0; at < data.size(); at += kChunk)
            deflate.Write(data.data() + at, kChunk);
        // Finish is called after the last Write, and only then is out.Size() read.
        deflate.Finish();
        benchmark::DoNotOptimize(out.Size());
    }
    ReportBytes(state);
}

void BM_CompressZlib(benchmark::State& state)
{
    const std::string& data = MixedData();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZlibCompress(data).size());
    ReportBytes(state);
}

void BM_DecompressStream(benchmark::State& state)
{
    const std::string& body = Compressed();
    TMemStream in;
    in.Write(body.data(), static_cast<int32_t>(body.size()));
    std::vector<char> buffer(kChunk);
    for (auto _ : state) {
        // Rewinds the same input stream for each iteration, and a new decompressing stream is
        // built over it.
        in.SetPosition(0);
        TDeflateStream inflate(in, TDeflateDirection::Decompress);
        // Reads exactly the known uncompressed size, chunk by chunk, into one reused buffer.
        for (size_t at = 0; at < kDataSize; at += kChunk)
            inflate.Read(buffer.data(), kChunk);
        benchmark::DoNotOptimize(buffer.data());
    }
    ReportBytes(state);
}

void BM_DecompressZlib(benchmark::State& state)
{
    const std::string& body = Compressed();
    std::string out(kDataSize, '\0');
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
        z.avail_in = static_cast<uInt>(body.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        // One call inflates the whole body into the buffer, which is sized to exactly the 64 MiB
        // the data unpacks to.
        if (inflate(&z, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("zlib could not inflate");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    ReportBytes(state);
}

}  // namespace

// Fixed iteration counts: 3 for compressing the 64 MiB and 10 for inflating it.
BENCHMARK(BM_CompressStream)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompressZlib)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecompressStream)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DecompressZlib)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
