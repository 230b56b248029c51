// A page of 2,000 rectangles on a 50 x 40 grid, each joined to its right and lower
// neighbour (wrapping round) by orthogonal connectors with arrowheads: 4,000 connectors.
// Measured: moving all rectangles by one grid step with every connector following, and
// repainting the page at 100 % in mode 0 with the hit canvas. Anchors in the same run: the
// same rectangles without connectors, moved and drawn the same way.
#include "document/DiagramContainer.h"
#include "document/DrawContext.h"
#include "objects/Connectors.h"
#include "objects/Shapes.h"
#include "render/HitCanvas.h"
#include "render/QImageCanvas.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace quillary {
namespace {

// Document coordinates are counted in Mm units. A cell is 12 Mm and a box is 6 Mm, so each box
// sits centred with a 3 Mm margin.
constexpr std::int32_t Mm = 2520;
constexpr int Columns = 50, Rows = 40;
constexpr std::int32_t Cell = 12 * Mm, Box = 6 * Mm;
constexpr double ScreenScale = 96.0 / 64008;  // 100 % on a 96 dpi screen
// These are link point numbers passed to AttachEnd for the box sides.
enum { lpLeft = 1, lpRight = 2, lpTop = 3, lpBottom = 4 };

std::unique_ptr<TDiagramContainer> MakePage(bool connectors) {
    auto document = std::make_unique<TDiagramContainer>();
    document->New();
    document->FontName = "Arial";
    document->FontSize = 6;
    TDiagramPage& page = document->Page(0);
    page.Width = Columns * Cell;
    page.Height = Rows * Cell;
    TDiagramLayer& layer = page.Layer(0);
    std::vector<TBaseObject*> boxes;
    for (int i = 0; i < Columns * Rows; ++i) {
        auto rect = TRectangleObject::CreateStyled(nullptr);
        // For example, i = 51 is column 1, row 1, so x = y = 12*Mm + 3*Mm = 37800.
        const std::int32_t x = (i % Columns) * Cell + (Cell - Box) / 2;
        const std::int32_t y = (i / Columns) * Cell + (Cell - Box) / 2;
        rect->P1 = {x, y};
        rect->P2 = {x + Box, y + Box};
        rect->SetText("Box " + std::to_string(i));
        // The raw pointer is taken before the move, because rect is empty after it. The layer
        // takes ownership.
        boxes.push_back(rect.get());
        layer.Add(std::move(rect));
    }
    // The anchor page stops here with the 2000 rectangles only.
    if (!connectors) return document;
    auto join = [&](TBaseObject& from, int fromPoint, TBaseObject& to, int toPoint) {
        auto line = TConnectorObject::CreateStyled(nullptr);
        // The reference is kept across the move, and the ends are attached only once the connector
        // is in the layer.
        TConnectorObject& placed = *line;
        layer.Add(std::move(line));
        placed.AttachEnd(1, from, fromPoint);
        placed.AttachEnd(2, to, toPoint);
    };
    for (int i = 0; i < Columns * Rows; ++i) {
        const int c = i % Columns, r = i / Columns;
        // The modulo wraps the last column and the last row back to 0. For example, box 49 joins
        // box 0 on the right, and box 1950 (row 39) joins box 0 below. Every box starts exactly
        // two connectors, giving 4000.
        join(*boxes[i], lpRight, *boxes[r * Columns + (c + 1) % Columns], lpLeft);
        join(*boxes[i], lpBottom, *boxes[((r + 1) % Rows) * Columns + c], lpTop);
    }
    return document;
}

void MoveBoxes(benchmark::State& state) {
    const bool connectors = state.range(0) != 0;
    const auto document = MakePage(connectors);
    TDiagramLayer& layer = document->Page(0).Layer(0);
    // The rectangles were added first, so indices 0..1999 are exactly the boxes. The connectors
    // are not selected and only follow the move.
    for (std::int32_t i = 0; i < Columns * Rows; ++i) layer.Object(i).Selected = true;
    const TPoint grid{Mm, Mm};
    std::int32_t step = Mm;
    for (auto _ : state) {
        TPoint delta;
        layer.MoveSelected(step, 0, delta, 0, grid, 0);
        // With step starting at Mm, odd iterations move by +Mm and even ones by -Mm.
        step = -step;  // back and forth, so coordinates stay where they were
        benchmark::DoNotOptimize(delta);
    }
    // The count is 6000 with connectors and 2000 without.
    state.counters["objects"] = layer.Count();
    state.SetLabel(connectors ? "4000 connectors follow" : "anchor: rectangles only");
}
BENCHMARK(MoveBoxes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void DrawPage(benchmark::State& state) {
    const bool connectors = state.range(0) != 0;
    const auto document = MakePage(connectors);
    const TDiagramPage& page = document->Page(0);
    TFont font;
    font.Name = document->FontName;
    font.SetSize(document->FontSize);
    // The scaled size is truncated and then one is added. For the 1,512,000 x 1,209,600 page this
    // gives 2268 x 1815 pixels.
    const int width = int(page.Width * ScreenScale) + 1, height = int(page.Height * ScreenScale) + 1;
    QImage image(width, height, QImage::Format_RGB32);
    THitBitmap hit(width, height);
    TDrawContext context;
    context.ScaleX = context.ScaleY = ScreenScale;
    context.Mode = dmEdit;
    context.DefaultFont = &font;
    context.Container = document.get();
    context.HitCanvas = &hit.Canvas();
    // Each iteration clears both the back buffer and the hit bitmap and paints onto a new canvas,
    // as one repaint does.
    for (auto _ : state) {
        image.fill(Qt::white);
        hit.Clear();
        TQImageCanvas canvas(image);
        page.DrawLayers(canvas, context);
        // Makes the painted pixels count as written, so the drawing cannot be optimised away.
        benchmark::ClobberMemory();
    }
    const double objects = page.Layer(0).Count();
    state.counters["objects"] = objects;
    // The object count is multiplied by the iterations, divided by the elapsed time and then
    // inverted, which gives the time per object drawn.
    state.counters["per_object"] = benchmark::Counter(
        objects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(connectors ? "rectangles and connectors" : "anchor: rectangles only");
}
BENCHMARK(DrawPage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace quillary

int main(int argc, char** argv) {
    // Set before the application is built, so the benchmarks run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
