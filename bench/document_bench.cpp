// A document of 100,000 objects saved to a file and read back, next to zlib compressing
// and decompressing the same uncompressed body bytes. Until the real object kinds exist,
// the objects are the small boxes and lines of the document tests.
#include "TestKinds.h"

#include "document/DiagramContainer.h"
#include "foundation/MemStream.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillary {
namespace {

constexpr int Objects = 100000;
constexpr int PerLayer = 50000;  // a layer holds at most 65535 objects

// Boxes in a grid, every fourth object a line linking its two neighbours.
const TDiagramContainer& Sample() {
    static const auto document = [] {
        auto owned = std::make_unique<TDiagramContainer>();
        TDiagramContainer& d = *owned;
        d.New();
        d.Page(0).AddLayer(std::make_unique<TDiagramLayer>());
        for (int i = 0; i < Objects; ++i) {
            TDiagramLayer& layer = d.Page(0).Layer(i / PerLayer);
            const std::int32_t x = (i % 300) * 2520, y = (i / 300) * 2520;
            if (i % 4 == 3) {
                auto line = test::TTestLineObject::Make({x, y}, {x + 2000, y});
                auto& l = *line;
                l.Name = "Line";
                layer.Add(std::move(line));
                l.AttachEnd(1, layer.Object(layer.Count() - 2), 1);
                l.AttachEnd(2, layer.Object(layer.Count() - 3), 3);
            } else {
                auto box = test::TTestBoxObject::Make({x, y, x + 2000, y + 2000});
                box->Name = "Box " + std::to_string(i);
                box->FillColor = 0x10000 * (i % 256);
                layer.Add(std::move(box));
            }
        }
        return owned;
    }();
    return *document;
}

std::string FilePath() {
    return (std::filesystem::temp_directory_path() / "quillary-document-bench.qyd").string();
}

std::vector<std::uint8_t> Body() {
    TMemStream stream;
    Sample().SaveBody(stream);
    std::vector<std::uint8_t> bytes(std::size_t(stream.Size()));
    stream.SetPosition(0);
    stream.Read(bytes.data(), std::int32_t(bytes.size()));
    return bytes;
}

void BM_SaveDocument(benchmark::State& state) {
    const TDiagramContainer& d = Sample();
    const std::string path = FilePath();
    for (auto _ : state) d.SaveToFile(path);
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
}

void BM_LoadDocument(benchmark::State& state) {
    const std::string path = FilePath();
    Sample().SaveToFile(path);
    for (auto _ : state) {
        auto d = std::make_unique<TDiagramContainer>();
        d->LoadFromFile(path);
        benchmark::DoNotOptimize(d->Count());
        // Freeing the document is not part of reading it.
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
}

// The same body without compression: what building the objects costs by itself.
void BM_LoadBodyUncompressed(benchmark::State& state) {
    const auto body = Body();
    for (auto _ : state) {
        TMemBlockStream stream(static_cast<const void*>(body.data()), std::int32_t(body.size()));
        auto d = std::make_unique<TDiagramContainer>();
        d->LoadBody(stream, FileVersion);
        benchmark::DoNotOptimize(d->Count());
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
    }
}

// The same settings the document writer uses: raw DEFLATE, default level.
std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& body) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(deflateBound(&z, uLong(body.size())));
    z.next_in = const_cast<Bytef*>(body.data());
    z.avail_in = uInt(body.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void BM_ZlibCompressBody(benchmark::State& state) {
    const auto body = Body();
    for (auto _ : state) benchmark::DoNotOptimize(Compress(body).size());
    state.counters["body_bytes"] = double(body.size());
}

void BM_ZlibDecompressBody(benchmark::State& state) {
    const auto body = Body();
    const auto packed = Compress(body);
    std::vector<std::uint8_t> out(body.size());
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(packed.data());
        z.avail_in = uInt(packed.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        inflate(&z, Z_FINISH);
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompressBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDecompressBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBodyUncompressed)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillary

BENCHMARK_MAIN();
