// Pictures on a 1920 x 1080 canvas, each beside an anchor doing the same drawing without
// the part measured:
// - a recorded page of rectangles with text played back, against drawing the page itself;
// - 200 bitmaps of 256 x 256 at half opacity through their kept premultiplied copy,
//   against building that copy again on every paint;
// - a view of a 5,000-object layer, against drawing that layer directly at the same scale.
#include "BenchSupport.h"
#include "objects/Pictures.h"
#include "objects/Shapes.h"
#include "render/Metafile.h"
#include "render/MetafileRecorder.h"

#include <string>

namespace quillary {
namespace {

// Document units per millimetre: 508 * Mm is 508 mm, which is 20 inches, so 1920 pixels at 96 dpi.
constexpr std::int32_t Mm = 2520;
constexpr int Width = 1920, Height = 1080;

// Objects on a grid of cells filling the page; every one a rectangle with a line of text.
std::unique_ptr<TDiagramContainer> MakeDocument(int columns, int rows) {
    auto document = bench::MakeDocument(508 * Mm, 286 * Mm);  // 1920 pixels wide at 96 dpi
    TDiagramPage& page = document->Page(0);
    // Integer division, so any remainder is left as an empty strip along the right and bottom
    // edges.
    const std::int32_t cellW = page.Width / columns, cellH = page.Height / rows;
    for (int i = 0; i < columns * rows; ++i) {
        auto rect = TRectangleObject::CreateStyled(nullptr);
        const std::int32_t x = (i % columns) * cellW, y = (i / columns) * cellH;
        // Each rectangle is inset by a tenth of its cell on every side, so it covers the middle
        // four fifths of the cell in each direction.
        rect->P1 = {x + cellW / 10, y + cellH / 10};
        rect->P2 = {x + cellW - cellW / 10, y + cellH - cellH / 10};
        rect->FillColor = 0xCCFFFF + (i % 7) * 0x10;
        rect->SetText("Box " + std::to_string(i));
        // Left-top alignment (-1) is the variant that shapes_bench describes as drawn without
        // measuring.
        rect->TextXAlign = rect->TextYAlign = -1;
        page.Layer(0).Add(std::move(rect));
    }
    return document;
}

TDrawContext PageContext(const TDiagramContainer& document, std::int32_t pageIndex) {
    TDrawContext context;
    // The scale always comes from page 0's size, even for other pages, so page 1 in DrawLayerView
    // is drawn at exactly the scale of its source page.
    context.ScaleX = double(Width) / document.Page(0).Width;
    context.ScaleY = double(Height) / document.Page(0).Height;
    context.Mode = dmFinal;
    context.PageIndex = pageIndex;
    // The context takes a non-const container pointer, hence the cast.
    context.Container = const_cast<TDiagramContainer*>(&document);
    return context;
}

// 2,500 objects record to about 10,000 records.
void PlayRecordedPage(benchmark::State& state) {
    const bool direct = state.range(0) != 0;
    const auto document = MakeDocument(50, 50);
    const TDrawContext context = PageContext(*document, 0);
    // Recording happens once, before the timed loop, against a 1 x 1 canvas used only for
    // measuring, so only playback is timed.
    QImage measureImage(1, 1, QImage::Format_RGB32);
    TQImageCanvas measure(measureImage);
    TMetafileRecorder recorder(Width, Height, 96, &measure);
    document->Page(0).DrawLayers(recorder, context);
    const std::vector<std::uint8_t> emf = recorder.Finish();
    QImage image(Width, Height, QImage::Format_RGB32);
    std::int64_t records = 0;
    for (auto _ : state) {
        // Both arms clear the image and build a canvas on each pass, so the difference between
        // them is the drawing alone.
        image.fill(Qt::white);
        TQImageCanvas canvas(image);
        if (direct) {
            document->Page(0).DrawLayers(canvas, context);
        } else {
            // This is summed over every timed pass, and with kIsRate the counter below divides it
            // by the elapsed time.
            records += PlayMetafile(canvas, emf, {0, 0, Width, Height}).Records;
        }
        benchmark::ClobberMemory();
    }
    // Set in both arms, so the anchor's row also shows the size of the recording it is compared
    // with.
    state.counters["records"] = recorder.RecordCount();
    if (!direct)
        state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
    state.SetLabel(direct ? "anchor: the page drawn itself" : "the page's EMF played");
}
BENCHMARK(PlayRecordedPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void DrawBitmaps(benchmark::State& state) {
    const bool rebuild = state.range(0) != 0;
    TLinearBitmap image;
    image.New(256, 256, TPixelFormat::Rgb24);
    for (std::int32_t y = 0; y < 256; ++y)
        for (std::int32_t x = 0; x < 256; ++x) image.SetPixel(x, y, TImageColor(x | y << 8 | (x ^ y) << 16));
    TDiagramContainer document;
    document.New();
    document.Page(0).Width = 508 * Mm;
    document.Page(0).Height = 286 * Mm;
    TDiagramLayer& layer = document.Page(0).Layer(0);
    for (int i = 0; i < 200; ++i) {
        auto bitmap = TBitmapObject::CreateBitmap(image, nullptr);
        // The bitmaps sit in 20 columns by 10 rows at a 25 x 28 mm pitch; the last one, i = 199,
        // spans 475..499 mm by 252..276 mm, inside the 508 x 286 mm page.
        const std::int32_t x = (i % 20) * 25 * Mm, y = (i / 20) * 28 * Mm;
        bitmap->P1 = {x, y};
        bitmap->P2 = {x + 24 * Mm, y + 24 * Mm};
        bitmap->SetProperty(piOpacity, std::int32_t(128));
        layer.Add(std::move(bitmap));
    }
    const TDrawContext context = PageContext(document, 0);
    QImage target(Width, Height, QImage::Format_RGB32);
    for (auto _ : state) {
        if (rebuild) {
            // Setting the opacity again on every object is untimed; per this arm's label, the next
            // paint then builds the premultiplied copy again, so the anchor times that rebuild
            // plus the draw.
            state.PauseTiming();
            for (std::int32_t i = 0; i < layer.Count(); ++i)
                layer.Object(i).SetProperty(piOpacity, std::int32_t(128));
            state.ResumeTiming();
        }
        target.fill(Qt::white);
        TQImageCanvas canvas(target);
        layer.DrawAll(canvas, context);
        benchmark::ClobberMemory();
    }
    state.counters["bitmaps"] = 200;
    state.SetLabel(rebuild ? "anchor: premultiplied copy built on every paint" : "kept copy");
}
BENCHMARK(DrawBitmaps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void DrawLayerView(benchmark::State& state) {
    const bool direct = state.range(0) != 0;
    // 100 x 50 cells give the 5,000 objects reported below.
    const auto document = MakeDocument(100, 50);
    auto second = std::make_unique<TDiagramPage>();
    second->Reset(&document->Page(0));
    // Page 1 gets a view of page 0's layer 0, added to its own layer 0.
    auto view = TInheritedLayerObject::CreateInheritedLayer(-1, &document->Page(0), 0);
    second->Layer(0).Add(std::move(view));
    document->AddPage(std::move(second));
    QImage image(Width, Height, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        TQImageCanvas canvas(image);
        // Both arms take page 0's scale from PageContext; only the page that is drawn differs.
        if (direct)
            document->Page(0).DrawLayers(canvas, PageContext(*document, 0));
        else
            document->Page(1).DrawLayers(canvas, PageContext(*document, 1));
        benchmark::ClobberMemory();
    }
    state.counters["objects"] = 5000;
    state.SetLabel(direct ? "anchor: the layer drawn on its own page" : "the layer through a view");
}
BENCHMARK(DrawLayerView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace quillary

int main(int argc, char** argv) { return quillary::bench::RunGuiBenchmarks(argc, argv); }
