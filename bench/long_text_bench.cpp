// Repaints of a text object holding one very long line (a pasted 5 MB text), against the
// repaint of a short label on the same screen as the anchor; and opening a document with a
// 10 MB text up to its first repaint.
#include "BenchSupport.h"
#include "foundation/MemStream.h"
#include "objects/TextObject.h"

#include <limits>
#include <string>

namespace quillary {
namespace {

constexpr std::int32_t Mm = 2520;
constexpr int ScreenWidth = 1280, ScreenHeight = 1024;

// Words of varying length without a line break, `bytes` long.
std::string LongLine(std::size_t bytes) {
    static const char* const words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur ", "adipiscing "};
    std::string line;
    line.reserve(bytes + 16);
    for (std::size_t i = 0; line.size() < bytes; ++i) line += words[i % 7];
    line.resize(bytes);
    return line;
}

// A page holding one text object as a paste leaves it: the text from the left edge of a box
// as wide as the document allows.
std::unique_ptr<TDiagramContainer> MakeTextPage(std::string text) {
    auto document = bench::MakeDocument(210 * Mm, 297 * Mm);
    auto object = TTextObject::CreateText(std::move(text));
    object->P1 = {10 * Mm, 10 * Mm};
    object->P2 = {std::numeric_limits<std::int32_t>::max(), 20 * Mm};
    object->TextXAlign = object->TextYAlign = -1;
    document->Page(0).Layer(0).Add(std::move(object));
    return document;
}

// Repaints of the page on a window-sized screen; `scroll` pixels along the line and at
// `zoom` times 100 %.
void Repaint(benchmark::State& state, TDiagramContainer& document, std::int32_t scroll, double zoom) {
    TFont font;
    font.Name = document.FontName;
    font.SetSize(document.FontSize);
    bench::TEditScreen screen(ScreenWidth, ScreenHeight);
    screen.Context.ScaleX = screen.Context.ScaleY = bench::ScreenScale * zoom;
    screen.Context.OffsetX = -scroll;
    screen.Context.DefaultFont = &font;
    screen.Context.Container = &document;
    const TDiagramPage& page = document.Page(0);
    // The first paint measures the whole line once (OpenLongTextDocument times that).
    const auto paint = [&](TQImageCanvas& canvas) { page.DrawLayers(canvas, screen.Context); };
    screen.Paint(paint);
    for (auto _ : state) screen.Paint(paint);
}

// The anchor: a short label, repainted the same way.
void ShortTextRepaint(benchmark::State& state) {
    const auto document = MakeTextPage("A short label");
    Repaint(state, *document, 0, 1);
}
BENCHMARK(ShortTextRepaint)->Unit(benchmark::kMillisecond);

// The 5 MB line at its start, far along it, and zoomed in.
void LongLineRepaint(benchmark::State& state) {
    const auto document = MakeTextPage(LongLine(5 << 20));
    const std::int32_t scroll = std::int32_t(state.range(0));
    const double zoom = double(state.range(1)) / 100;
    Repaint(state, *document, scroll, zoom);
    state.SetLabel("scrolled " + std::to_string(scroll) + " px, " + std::to_string(state.range(1)) + " %");
}
BENCHMARK(LongLineRepaint)->Args({0, 100})->Args({2000000, 100})->Args({0, 200})->Unit(benchmark::kMillisecond);

// A saved document with a 10 MB text, read and painted once: each round a text not seen
// before, so nothing shaped earlier helps.
void OpenLongTextDocument(benchmark::State& state) {
    std::string text = LongLine(10 << 20);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        text[0] = char('a' + round++ % 26);
        const auto saved = MakeTextPage(text);
        TMemStream stream;
        saved->SaveToStream(stream);
        stream.SetPosition(0);
        state.ResumeTiming();
        TDiagramContainer document;
        document.LoadFromStream(stream);
        TFont font;
        font.Name = document.FontName;
        font.SetSize(document.FontSize);
        bench::TEditScreen screen(ScreenWidth, ScreenHeight);
        screen.Context.DefaultFont = &font;
        screen.Context.Container = &document;
        screen.Paint([&](TQImageCanvas& canvas) { document.Page(0).DrawLayers(canvas, screen.Context); });
    }
}
BENCHMARK(OpenLongTextDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quillary

int main(int argc, char** argv) { return quillary::bench::RunGuiBenchmarks(argc, argv); }
