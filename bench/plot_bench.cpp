// The function plotter: a 2,000-column graph of a 60-character expression, against the raw
// evaluation loop over the same x values (the anchor).
#include "BenchSupport.h"

#include "calculator/PlotGraph.h"
#include "expr/ExpressionEval.h"
#include "render/QImageCanvas.h"

#include <QImage>

#include <chrono>

namespace {

using namespace quillary;

constexpr char Expression[] = "sin(x)/x+cos(2*x)^2-sqrt(abs(x))*0.25+ln(1+x^2)/3-exp(-x/10)";
static_assert(sizeof(Expression) - 1 == 60);
constexpr int Columns = 2000;

// The anchor: the plain loop of evaluations the plot makes, nothing else.
void BM_RawEvaluationLoop(benchmark::State& state) {
    TSymbolTable table;
    TSymbolBinding x(table, "x", 0);
    const long double dx = 20.0L / (Columns - 1);
    for (auto _ : state) {
        long double sum = 0;
        for (int i = 0; i < Columns; ++i) {
            x.Value().Value = -10 + i * dx;
            sum += EvaluateExpression(Expression, &table);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Columns);
}
BENCHMARK(BM_RawEvaluationLoop)->Unit(benchmark::kMillisecond);

// The whole redraw: plot area, samples, y range, labels, frame and curve on the buffer,
// which is sized to give the graph exactly 2,000 columns.
void BM_PlotGraph(benchmark::State& state) {
    TSymbolTable table;
    TSymbolBinding x(table, "x", 0);
    QImage buffer(4000, 400, QImage::Format_RGB32);
    int margin;
    {
        TQImageCanvas measure(buffer);
        margin = buffer.width() - PlotColumnCount(PlotAreaOf(measure, {0, 0, buffer.width(), buffer.height()}));
    }
    buffer = QImage(margin + Columns, 400, QImage::Format_RGB32);
    TPlotSampler sampler(Expression, table, x.Value());
    for (auto _ : state) {
        buffer.fill(Qt::lightGray);
        TQImageCanvas canvas(buffer);
        const TRect plot = PlotAreaOf(canvas, {0, 0, buffer.width(), buffer.height()});
        sampler.Start(-10, 10, PlotColumnCount(plot));
        sampler.Continue(std::chrono::steady_clock::time_point::max());
        const TPlotGraph graph = DrawPlotGraph(canvas, plot, -10, 10, sampler.Samples());
        benchmark::DoNotOptimize(graph.Drawn);
    }
    state.counters["columns"] = double(sampler.Samples().size());
}
BENCHMARK(BM_PlotGraph)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return quillary::bench::RunGuiBenchmarks(argc, argv); }
