// Drawing on the QImage canvas and the hit bitmap: the per-call costs of a repaint of the
// drawing area (thin and wide lines, filled figures, text, handles into the hit bitmap).

#include "render/HitCanvas.h"
#include "render/QImageCanvas.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace quillary;

// Every point from Positions lies inside this area: x is in 0..1919 and y is in 0..1079.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Deterministic scattered positions, the same for every run.
std::vector<TPoint> Positions(int n) {
    std::vector<TPoint> points;
    // The seed is fixed, so every run and every benchmark draws the same points.
    uint32_t s = 12345;
    for (int i = 0; i < n; ++i) {
        // This is a linear congruential step in 32-bit unsigned arithmetic, which wraps on
        // overflow. The low 8 bits are shifted out before the modulo maps the value into the area.
        // Each point takes two steps, one for x and one for y.
        s = s * 1103515245u + 12345u;
        const int x = static_cast<int>((s >> 8) % kWidth);
        s = s * 1103515245u + 12345u;
        points.push_back({x, static_cast<int>((s >> 8) % kHeight)});
    }
    return points;
}

class CanvasFixture : public benchmark::Fixture {
public:
    // Runs before each benchmark run. It makes a fresh white image, a canvas over it, and 1001
    // points, which give 1000 segments for the line benchmarks.
    void SetUp(benchmark::State&) override {
        m_image = QImage(kWidth, kHeight, QImage::Format_RGB32);
        m_image.fill(0xFFFFFFFF);
        m_canvas = std::make_unique<TQImageCanvas>(m_image);
        m_points = Positions(1001);
    }
    // The canvas is freed after each run, and SetUp builds a new one for the next run.
    void TearDown(benchmark::State&) override { m_canvas.reset(); }

protected:
    QImage m_image;
    std::unique_ptr<TQImageCanvas> m_canvas;
    std::vector<TPoint> m_points;
};

BENCHMARK_DEFINE_F(CanvasFixture, ThinLines)(benchmark::State& state) {
    m_canvas->Pen = {TPenStyle::Solid, 1, clBlack};
    for (auto _ : state) {
        // Starting at 1 joins each point to the one before it, which gives 1000 segments per
        // iteration.
        for (size_t i = 1; i < m_points.size(); ++i) {
            m_canvas->MoveTo(m_points[i - 1].X, m_points[i - 1].Y);
            m_canvas->LineTo(m_points[i].X, m_points[i].Y);
        }
    }
    // One item per segment drawn.
    state.SetItemsProcessed(state.iterations() * (m_points.size() - 1));
}
BENCHMARK_REGISTER_F(CanvasFixture, ThinLines)->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(CanvasFixture, WideLines)(benchmark::State& state) {
    // The same segments as ThinLines, drawn with a 5-pixel pen instead of a 1-pixel pen.
    m_canvas->Pen = {TPenStyle::Solid, 5, clNavy};
    for (auto _ : state) {
        for (size_t i = 1; i < m_points.size(); ++i) {
            m_canvas->MoveTo(m_points[i - 1].X, m_points[i - 1].Y);
            m_canvas->LineTo(m_points[i].X, m_points[i].Y);
        }
    }
    state.SetItemsProcessed(state.iterations() * (m_points.size() - 1));
}
BENCHMARK_REGISTER_F(CanvasFixture, WideLines)->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(CanvasFixture, FilledFigures)(benchmark::State& state) {
    m_canvas->Pen = {TPenStyle::Solid, 1, clBlack};
    m_canvas->Brush = {TBrushStyle::Solid, 0xC0FFC0};
    for (auto _ : state) {
        for (size_t i = 0; i < m_points.size(); ++i) {
            const TPoint p = m_points[i];
            // Each figure is an 80 x 50 box at the point. Near the right or bottom edge it extends
            // past the image.
            const TRect r{p.X, p.Y, p.X + 80, p.Y + 50};
            // i % 3 cycles through the three figures. Over the 1001 points this draws 334
            // rectangles, 334 ellipses and 333 rounded rectangles.
            switch (i % 3) {
                case 0: m_canvas->Rectangle(r); break;
                case 1: m_canvas->Ellipse(r); break;
                default: m_canvas->RoundRect(r, 16, 16); break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * m_points.size());
}
BENCHMARK_REGISTER_F(CanvasFixture, FilledFigures)->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(CanvasFixture, TextOut)(benchmark::State& state) {
    // With a clear brush the text is drawn without a background box. With Baseline alignment, p.Y
    // is the text's baseline.
    m_canvas->Brush.Style = TBrushStyle::Clear;
    m_canvas->Font.Height = -15;
    m_canvas->TextAlign = TTextAlign::Baseline;
    for (auto _ : state) {
        for (const TPoint& p : m_points) {
            m_canvas->TextOut(p.X, p.Y, "Label text");
            // The width of the same text is measured on every call as well, so each item costs one
            // draw plus one measurement.
            benchmark::DoNotOptimize(m_canvas->TextWidth("Label text"));
        }
    }
    state.SetItemsProcessed(state.iterations() * m_points.size());
}
BENCHMARK_REGISTER_F(CanvasFixture, TextOut)->Unit(benchmark::kMillisecond);

void HitBitmapRepaint(benchmark::State& state) {
    THitBitmap hit(kWidth, kHeight);
    const std::vector<TPoint> points = Positions(1000);
    TCanvas& c = hit.Canvas();
    for (auto _ : state) {
        hit.Clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const TPoint p = points[i];
            // Each object's outline and fill use the colour HitColor gives for its index i.
            c.Pen = {TPenStyle::Solid, 3, HitColor(static_cast<int32_t>(i))};
            c.Brush = {TBrushStyle::Solid, HitColor(static_cast<int32_t>(i))};
            c.Rectangle({p.X, p.Y, p.X + 80, p.Y + 50});
            // The corner square uses HitColor(i, 4) rather than HitColor(i). It spans from 76 to
            // 85 past the corner point, so it straddles the rectangle's bottom-right corner at 80,
            // 50.
            c.Brush.Color = HitColor(static_cast<int32_t>(i), 4);
            c.FillRect({p.X + 76, p.Y + 46, p.X + 85, p.Y + 55});
        }
        // One lookup at the centre reads the bitmap after each repaint.
        benchmark::DoNotOptimize(hit.HitAt(kWidth / 2, kHeight / 2));
    }
    state.SetItemsProcessed(state.iterations() * points.size());
}
BENCHMARK(HitBitmapRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The GUI application is built before any benchmark runs, so the text benchmark has it while
    // it runs.
    QGuiApplication app(argc, argv);  // fonts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
