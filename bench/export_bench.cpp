// An A4 page of about 1,000 mixed objects (rectangles, rounded rectangles, ellipses,
// slanted lines, texts) rendered at 300 dpi with and without smooth edges, and written
// as a PNG file. With --write-doc PATH it only writes the page as a document.
// A page of 10,000 plain rectangles at 300 dpi without smoothing measures the PNG encoder:
// rendering alone, the export, and the former libpng row writer as the anchor
// (--write-rects PATH writes that page as a document).
#include "document/DiagramContainer.h"
#include "document/DrawContext.h"
#include "foundation/FileStream.h"
#include "objects/Connectors.h"
#include "objects/Shapes.h"
#include "objects/TextObject.h"
#include "output/PageExport.h"
#include "output/PageRender.h"

#include <QGuiApplication>

#include <png.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace quillary {
namespace {

// Document units per millimetre: 25.4 mm × 2520 gives 64,008 units per inch, the divisor in the
// 300 dpi scales below.
constexpr std::int32_t Mm = 2520;

// Builds a fresh one-page document on each call, so benchmarks build it once before their timing
// loop and never time its construction.
std::unique_ptr<TDiagramContainer> MakePage() {
    auto document = std::make_unique<TDiagramContainer>();
    document->New();
    // Sets the document-wide ObjectShadows flag before any object exists; the rectangle page below
    // leaves it unset.
    document->ObjectShadows = true;
    TDiagramPage& page = document->Page(0);
    // Cells step 10 mm across and 5.6 mm down; with the 5 mm margin the last column ends at 204 mm
    // and the last row at 284.4 mm, inside the 210 x 297 mm page.
    constexpr int Columns = 20, Rows = 50;  // 1,000 cells of 10 x 5.6 mm
    for (int i = 0; i < Columns * Rows; ++i) {
        // The row step is 28 * Mm / 5 in integer arithmetic, multiplied before dividing: cell 21
        // is column 1, row 1, so x = 12600 + 25200 = 37800 and y = 12600 + 14112 = 26712.
        const std::int32_t x = 5 * Mm + (i % Columns) * 10 * Mm, y = 5 * Mm + (i / Columns) * 28 * Mm / 5;
        // Each object fills 9 x 5 mm of its cell, leaving gaps of 1 mm across and 0.6 mm down.
        const TPoint a{x, y}, b{x + 9 * Mm, y + 5 * Mm};
        std::unique_ptr<TBaseObject> object;
        // i % 5 cycles through five kinds, so each kind appears 200 times, spread evenly over the
        // page.
        switch (i % 5) {
            case 0: object = TRectangleObject::CreateStyled(nullptr); break;
            case 1: {
                auto rect = TRectangleObject::CreateStyled(nullptr);
                rect->CornerRadius = Mm;
                object = std::move(rect);
                break;
            }
            case 2: object = TEllipseObject::CreateStyled(nullptr); break;
            case 3: object = TStraightLineObject::CreateStyled(nullptr); break;
            default: object = TTextObject::CreateText("Item " + std::to_string(i)); break;
        }
        // Both corners are set after creation for every kind, replacing whatever bounds the
        // factory gave.
        object->P1 = a;
        object->P2 = b;
        // The layer takes ownership; object is empty after the move.
        page.Layer(0).Add(std::move(object));
    }
    return document;
}

// Times rendering alone: the page is rasterised band by band and each band is dropped, so no
// encoding or file work is counted.
void Render300(benchmark::State& state) {
    const bool antialias = state.range(0) != 0;
    const auto document = MakePage();
    const TDiagramPage& page = document->Page(0);
    TDrawContext context;
    // Pixels per document unit at 300 dpi: 300 / 64008 ≈ 0.00469, so one millimetre (2520 units)
    // becomes about 11.8 pixels.
    context.ScaleX = context.ScaleY = 300 / 64008.0;
    context.Container = document.get();
    // The pixel size is computed once, outside the loop, from the same page and resolution the
    // exporter is given.
    const TSize size = ExportSize(page, 300);
    for (auto _ : state) {
        // The callback touches only one row of each band through DoNotOptimize, so the compiler
        // cannot discard the rendering as unused.
        RenderPageInBands(page, size.cx, size.cy, context, clWhite, antialias,
                          [](const TRenderedRows& rows) { benchmark::DoNotOptimize(rows.Band.Row(rows.BandRow)); });
    }
    state.SetLabel(antialias ? "antialiased" : "plain");
}
BENCHMARK(Render300)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Times the whole export, covering rendering, PNG encoding and writing the file, which each
// iteration overwrites at the same temporary path.
void ExportPng300(benchmark::State& state) {
    const auto document = MakePage();
    const std::string out = (std::filesystem::temp_directory_path() / "quillary-export-bench.png").string();
    TExportOptions options;
    options.Dpi = 300;
    options.Antialias = state.range(0) != 0;
    for (auto _ : state) ExportPage(*document, out, options);
    std::filesystem::remove(out);
    state.SetLabel(options.Antialias ? "antialiased" : "plain");
}
BENCHMARK(ExportPng300)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// 10,000 styled rectangles without text or shadows, so rendering stays cheap and the encoder
// dominates the export time.
std::unique_ptr<TDiagramContainer> MakeRectanglePage() {
    auto document = std::make_unique<TDiagramContainer>();
    document->New();
    TDiagramPage& page = document->Page(0);
    // Cell i sits at column i % 100 and row i / 100, 2 mm across and 2.8 mm down: cell 101 gives x
    // = 7 * 2520 = 17640 and y = 12600 + 7056 = 19656.
    for (int i = 0; i < 10000; ++i) {
        // 100 x 100 cells of 2 x 2.8 mm
        const std::int32_t x = 5 * Mm + (i % 100) * 2 * Mm, y = 5 * Mm + (i / 100) * 14 * Mm / 5;
        auto rect = TRectangleObject::CreateStyled(nullptr);
        rect->P1 = {x, y};
        // Each rectangle is 1.5 x 2 mm (3780 x 5040 units); the grid ends at 204.5 mm across and
        // 284.2 mm down.
        rect->P2 = {x + 3 * Mm / 2, y + 2 * Mm};
        page.Layer(0).Add(std::move(rect));
    }
    return document;
}

// The same rendering-only measure for the rectangle page without smoothing; the export time below
// minus this one is the encoder's share.
void RectanglesRender300(benchmark::State& state) {
    const auto document = MakeRectanglePage();
    TDrawContext context;
    context.ScaleX = context.ScaleY = 300 / 64008.0;
    context.Container = document.get();
    const TSize size = ExportSize(document->Page(0), 300);
    for (auto _ : state)
        RenderPageInBands(document->Page(0), size.cx, size.cy, context, clWhite, false,
                          [](const TRenderedRows& rows) { benchmark::DoNotOptimize(rows.Band.Row(rows.BandRow)); });
}
BENCHMARK(RectanglesRender300)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void RectanglesPng300(benchmark::State& state) {
    const auto document = MakeRectanglePage();
    const std::string out = (std::filesystem::temp_directory_path() / "quillary-rects-bench.png").string();
    TExportOptions options;
    options.Dpi = 300;
    options.Antialias = false;
    for (auto _ : state) ExportPage(*document, out, options);
    // The size is read before the file is removed, since file_size throws on a missing file; it
    // reports the last iteration's output.
    state.counters["bytes"] = double(std::filesystem::file_size(out));
    std::filesystem::remove(out);
}
BENCHMARK(RectanglesPng300)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The anchor: the same bands through libpng as the exporter wrote them before, row by row
// with the left-neighbour filter at zlib level 1.
void RectanglesLibpng300(benchmark::State& state) {
    const auto document = MakeRectanglePage();
    const std::string out = (std::filesystem::temp_directory_path() / "quillary-rects-libpng.png").string();
    TDrawContext context;
    context.ScaleX = context.ScaleY = 300 / 64008.0;
    context.Container = document.get();
    const TSize size = ExportSize(document->Page(0), 300);
    for (auto _ : state) {
        FILE* file = std::fopen(out.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        // The left-neighbour filter on every row and zlib level 1, as the comment above describes.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, png_uint_32(size.cx), png_uint_32(size.cy), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // With png_set_bgr and a filler after each pixel, libpng takes input rows of four bytes
        // per pixel, blue, green, red and one dropped byte, and writes the three-byte RGB the
        // header declares.
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        // Rows go to libpng as each band arrives rather than after the page is finished.
        RenderPageInBands(document->Page(0), size.cx, size.cy, context, clWhite, false,
                          [&](const TRenderedRows& rows) {
                              // Each callback carries rows.Count rows, starting at BandRow within
                              // the band.
                              for (int32_t i = 0; i < rows.Count; ++i)
                                  png_write_row(png, const_cast<png_bytep>(rows.Band.Row(rows.BandRow + i)));
                          });
        // png_write_end finishes the stream before the structures are destroyed and the file is
        // closed.
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
    }
    state.counters["bytes"] = double(std::filesystem::file_size(out));
    std::filesystem::remove(out);
}
BENCHMARK(RectanglesLibpng300)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace quillary

int main(int argc, char** argv) {
    // Set before QGuiApplication is constructed, so Qt picks the offscreen platform and needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Needs exactly two arguments; saving the page ends the program before any benchmark runs.
    if (argc == 3 && std::strcmp(argv[1], "--write-doc") == 0) {
        quillary::MakePage()->SaveToFile(argv[2]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write-rects") == 0) {
        quillary::MakeRectanglePage()->SaveToFile(argv[2]);
        return 0;
    }
    // Any other arguments go to the benchmark library, which parses its own flags.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
