// A document of 100,000 real objects (texts, rectangles, ellipses, flowchart symbols and
// polygons, each with a text) saved to a file on disk and read back, next to its anchors
// measured in the same run: zlib and libdeflate over the same uncompressed body bytes.
// After the runs it prints each figure beside its anchor as a ratio.
//
// `document_bench --write-sample FILE [OBJECTS]` writes the sample document (default
// 100,000 objects) for timing the command-line tools on it.
#include "document/DiagramContainer.h"
#include "foundation/Deflate.h"
#include "foundation/MemStream.h"
#include "objects/Shapes.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace quillary {
namespace {

// With 50,000 per layer, the default 100,000 objects fill two layers of the first page.
constexpr int Objects = 100000;
constexpr int PerLayer = 50000;  // a layer holds at most 65535 objects
constexpr std::int32_t Mm = 2520;

const char* const Words[] = {"Start", "Check stock", "Order parts", "Ship", "Invoice",
                             "Review", "Approve?", "Done", "Wait for reply", "Archive"};

// i % 5 cycles through the five kinds. Case 3 alternates by parity: i = 3 gives flRounded2 and i =
// 8 gives flSlantRight.
std::unique_ptr<TBaseObject> MakeObject(int i) {
    std::unique_ptr<TTextObject> object;
    switch (i % 5) {
    case 0: object = TTextObject::CreateStyled(nullptr); break;
    case 1: object = TRectangleObject::CreateStyled(nullptr); break;
    case 2: object = TEllipseObject::CreateStyled(nullptr); break;
    case 3: object = TFlowchartObject::CreateFlowchart(i % 2 ? flRounded2 : flSlantRight); break;
    default: {
        auto polygon = TPolygonObject::CreateStyled(nullptr);
        // The polygon takes five link points, each coordinate between 0 and 1.
        polygon->LinkPoints = {{0.5, 0}, {1, 0.4}, {0.8, 1}, {0.2, 1}, {0, 0.4}};
        object = std::move(polygon);
    }
    }
    // The layout is a 100 x 100 grid spaced 12 Mm across and 6 Mm down, with objects 10 x 5 Mm.
    // Positions repeat every 10,000 objects. For example, i = 12345 lands in column 45, row 23,
    // the same place as i = 2345.
    const std::int32_t x = (i % 100) * 12 * Mm, y = (i / 100 % 100) * 6 * Mm;
    object->P1 = {x, y};
    object->P2 = {x + 10 * Mm, y + 5 * Mm};
    // Numbers that do not count up, so the texts compress about as real ones do.
    object->SetText(std::string(Words[i % std::size(Words)]) + " " +
                    std::to_string(std::uint32_t(i) * 2654435761u % 1000003));
    return object;
}

std::unique_ptr<TDiagramContainer> MakeDocument(int objects) {
    auto document = std::make_unique<TDiagramContainer>();
    document->New();
    for (int i = 0; i < objects; ++i) {
        // At each multiple of PerLayer after 0, the last page gets a second layer. If the last
        // page already has two layers, a new page is added instead and reset from the last one.
        TDiagramPage& page = document->Page(document->Count() - 1);
        if (i % PerLayer == 0 && i > 0) {
            if (page.Count() == 2)
                document->Page(document->AddPage(std::make_unique<TDiagramPage>())).Reset(&page);
            else
                page.AddLayer(std::make_unique<TDiagramLayer>());
        }
        // The last page is looked up again because a page may have just been added, so each object
        // goes into the last layer of the last page.
        TDiagramPage& current = document->Page(document->Count() - 1);
        current.Layer(current.Count() - 1).Add(MakeObject(i));
    }
    return document;
}

const TDiagramContainer& Sample() {
    // Built once and shared: saving benchmarks and Body read the same document.
    static const auto document = MakeDocument(Objects);
    return *document;
}

std::string FilePath() {
    // One fixed file in the temporary directory. Every file benchmark writes it, and main removes
    // it after the runs.
    return (std::filesystem::temp_directory_path() / "quillary-document-bench.qyd").string();
}

const std::vector<std::uint8_t>& Body() {
    static const auto bytes = [] {
        TByteArrayStream stream;
        // SaveBody writes the uncompressed body into memory. Those bytes are what zlib and
        // libdeflate compress here.
        Sample().SaveBody(stream);
        return std::vector<std::uint8_t>(stream.Bytes().begin(), stream.Bytes().end());
    }();
    return bytes;
}

// The settings zlib's users take by default: raw DEFLATE, level 6.
std::vector<std::uint8_t> ZlibCompress(const std::vector<std::uint8_t>& body) {
    z_stream z{};
    // The output vector is sized by deflateBound, so the one Z_FINISH call below finishes the
    // stream.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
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

void BM_SaveToFile(benchmark::State& state) {
    const TDiagramContainer& d = Sample();
    const std::string path = FilePath();
    // Each iteration overwrites the same file. Its size is read once, after the loop.
    for (auto _ : state) d.SaveToFile(path);
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
}

void BM_ZlibCompressBody(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ZlibCompress(Body()).size());
    state.counters["body_bytes"] = double(Body().size());
    // The ratio is compressed size over body size, computed once outside the timed loop.
    state.counters["ratio"] = double(ZlibCompress(Body()).size()) / double(Body().size());
}

void BM_LibdeflateCompressBody(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(DeflateWhole(Body()).Size);
    state.counters["ratio"] = double(DeflateWhole(Body()).Size) / double(Body().size());
}

// Frees the document outside the timing: freeing is not part of reading.
template <class Load>
void TimeLoads(benchmark::State& state, Load load) {
    // Each iteration loads into an empty container. Freeing it is paused out of the timing.
    for (auto _ : state) {
        auto d = std::make_unique<TDiagramContainer>();
        load(*d);
        benchmark::DoNotOptimize(d->Count());
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
    }
}

void BM_LoadFromFile(benchmark::State& state) {
    const std::string path = FilePath();
    // The file is written before timing, so every load reads the same freshly saved document.
    Sample().SaveToFile(path);
    TimeLoads(state, [&](TDiagramContainer& d) { d.LoadFromFile(path); });
}

void BM_LoadFromMemory(benchmark::State& state) {
    const std::string path = FilePath();
    Sample().SaveToFile(path);
    std::ifstream in(path, std::ios::binary);
    // The file is read into memory once, outside the timing. This load differs from
    // BM_LoadFromFile only in the file reading.
    const std::vector<char> file{std::istreambuf_iterator<char>(in), {}};
    TimeLoads(state, [&](TDiagramContainer& d) {
        TMemBlockStream stream(static_cast<const void*>(file.data()), std::int32_t(file.size()));
        d.LoadFromStream(stream);
    });
}

// Building the objects from the uncompressed body, without inflating.
void BM_LoadBodyUncompressed(benchmark::State& state) {
    TimeLoads(state, [&](TDiagramContainer& d) {
        TMemBlockStream stream(static_cast<const void*>(Body().data()), std::int32_t(Body().size()));
        // Reads the body bytes straight from memory with FileVersion, so the time covers only
        // building the objects.
        d.LoadBody(stream, FileVersion);
    });
}

void BM_ZlibInflateBody(benchmark::State& state) {
    const auto packed = ZlibCompress(Body());
    // The output is sized to the exact body length, which is what the body inflates to.
    std::vector<std::uint8_t> out(Body().size());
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

void BM_LibdeflateInflateBody(benchmark::State& state) {
    const auto packed = DeflateWhole(Body());
    for (auto _ : state) {
        // A fresh output block is made for each iteration.
        TByteBlock out;
        InflateWhole(packed.Bytes(), out, std::size_t(1) << 30);
        benchmark::DoNotOptimize(out.Data.get());
    }
}

BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompressBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibdeflateCompressBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflateBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibdeflateInflateBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBodyUncompressed)->Unit(benchmark::kMillisecond);

// The console report, remembering each benchmark's time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The normal console lines are printed first. Then only iteration runs are recorded, by
        // name, with CPU time in each run's unit, milliseconds here. Aggregate rows are skipped.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    std::map<std::string, double> times;
};

void PrintRatio(const RatioReporter& r, const char* work, const char* anchor) {
    // If either benchmark was filtered out of the run, no ratio line is printed.
    const auto a = r.times.find(work), b = r.times.find(anchor);
    if (a == r.times.end() || b == r.times.end()) return;
    std::printf("%-26s %9.2f ms  vs %-26s %9.2f ms  ratio %.2f\n", work, a->second, anchor,
                b->second, a->second / b->second);
}

}  // namespace
}  // namespace quillary

int main(int argc, char** argv) {
    using namespace quillary;
    // Writes the sample and exits without benchmarking. A count that std::atoi cannot read gives
    // 0, and MakeDocument(0) adds no objects.
    if (argc >= 3 && std::strcmp(argv[1], "--write-sample") == 0) {
        MakeDocument(argc >= 4 ? std::atoi(argv[3]) : Objects)->SaveToFile(argv[2]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nwork beside its anchor in this run (CPU time, as the machine is shared):\n");
    // Each line divides the first benchmark's CPU time by its anchor's.
    PrintRatio(reporter, "BM_LoadFromFile", "BM_ZlibInflateBody");
    PrintRatio(reporter, "BM_LoadFromMemory", "BM_ZlibInflateBody");
    PrintRatio(reporter, "BM_SaveToFile", "BM_ZlibCompressBody");
    PrintRatio(reporter, "BM_LoadBodyUncompressed", "BM_ZlibInflateBody");
    PrintRatio(reporter, "BM_LibdeflateInflateBody", "BM_ZlibInflateBody");
    PrintRatio(reporter, "BM_LibdeflateCompressBody", "BM_ZlibCompressBody");
    // Removes the file the save and load benchmarks wrote.
    std::filesystem::remove(FilePath());
    benchmark::Shutdown();
    return 0;
}
