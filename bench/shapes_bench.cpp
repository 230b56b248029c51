// A page of 10,000 rectangles with one line of text each, drawn at 100 % zoom as the
// drawing area draws the edited layer: mode 0 into a back buffer and into the hit bitmap.
#include "BenchSupport.h"
#include "objects/Shapes.h"

#include <string>

namespace quillary {
namespace {

constexpr std::int32_t Mm = 2520;
constexpr int Columns = 100, Rows = 100;
constexpr std::int32_t CellW = 10 * Mm, CellH = 5 * Mm;

// Text aligned as the drawing tools leave it (block left, centred: measured, then drawn)
// or left and top (drawn without measuring).
std::unique_ptr<TDiagramContainer> MakePage(bool measured) {
    auto document = bench::MakeDocument(Columns * CellW, Rows * CellH);
    TDiagramPage& page = document->Page(0);
    for (int i = 0; i < Columns * Rows; ++i) {
        auto rect = TRectangleObject::CreateStyled(nullptr);
        const std::int32_t x = (i % Columns) * CellW, y = (i / Columns) * CellH;
        rect->P1 = {x + Mm / 2, y + Mm / 2};
        rect->P2 = {x + CellW - Mm / 2, y + CellH - Mm / 2};
        rect->SetText("Box " + std::to_string(i));
        if (!measured) rect->TextXAlign = rect->TextYAlign = -1;
        page.Layer(0).Add(std::move(rect));
    }
    return document;
}

void DrawPage(benchmark::State& state) {
    const bool measured = state.range(0) != 0;
    const auto document = MakePage(measured);
    bench::PaintFirstPage(state, *document);
    state.counters["objects"] = Columns * Rows;
    state.SetLabel(measured ? "block-left centred text" : "left-top text");
}
BENCHMARK(DrawPage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace quillary

int main(int argc, char** argv) { return quillary::bench::RunGuiBenchmarks(argc, argv); }
