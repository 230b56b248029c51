// Curves and groups as users meet them:
// - 1,000 Catmull-Rom curves of 20 points drawn at 100 % as the drawing area draws the
//   edited layer (mode 0 into a back buffer and into the hit bitmap); the anchor draws
//   the same device paths, computed beforehand, into the same buffers.
// - A group of 1,000 rectangles (anchors 48) resized by its corner handle; the anchor
//   scales the same rectangles about the same corner without the group.
#include "BenchSupport.h"
#include "objects/CurveLineObject.h"
#include "objects/GroupObject.h"
#include "objects/Shapes.h"
#include "foundation/Rounding.h"

#include <vector>

namespace quillary {
namespace {

constexpr std::int32_t Inch = 64008;
using bench::ScreenScale;
constexpr int Curves = 1000, Columns = 10, PointsPerCurve = 20;
constexpr std::int32_t CurveWidth = 2 * Inch, RowStep = Inch / 10;

std::unique_ptr<TDiagramLayer> MakeCurves() {
    auto layer = std::make_unique<TDiagramLayer>();
    for (int i = 0; i < Curves; ++i) {
        auto curve = TCurveLineObject::CreateStyled(nullptr);
        const std::int32_t x0 = (i % Columns) * (CurveWidth + Inch / 5), y0 = (i / Columns) * RowStep;
        for (int k = 0; k < PointsPerCurve; ++k)
            curve->Points.push_back({x0 + k * CurveWidth / (PointsPerCurve - 1),
                                     y0 + (k % 2 ? Inch / 2 : 0) + (k % 3) * Inch / 20});
        curve->UpdateBoundsFromPoints();
        layer->Add(std::move(curve));
    }
    return layer;
}

struct TScreen : bench::TEditScreen {
    TScreen()
        : TEditScreen(Columns * int((CurveWidth + Inch / 5) * ScreenScale) + 1,
                      int((Curves / Columns * RowStep + Inch) * ScreenScale) + 1) {}
};

void DrawCatmullRomCurves(benchmark::State& state) {
    const auto layer = MakeCurves();
    TScreen screen;
    for (auto _ : state) screen.Paint([&](TQImageCanvas& canvas) { layer->DrawAll(canvas, screen.Context); });
    state.counters["curves"] = Curves;
}
BENCHMARK(DrawCatmullRomCurves)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The anchor: the paths the curves draw, as polylines with the same pens.
void DrawPrecomputedPaths(benchmark::State& state) {
    const auto layer = MakeCurves();
    TScreen screen;
    std::vector<std::vector<TPoint>> paths;
    {
        // A canvas that keeps the path a curve hands it.
        struct TPathCanvas : TQImageCanvas {
            using TQImageCanvas::TQImageCanvas;
            std::vector<TPoint> Path;
            void Polyline(std::span<const TPoint> points) override { Path.assign(points.begin(), points.end()); }
        };
        QImage scratch(1, 1, QImage::Format_RGB32);
        TDrawContext context = screen.Context;
        context.HitCanvas = nullptr;
        for (std::int32_t i = 0; i < layer->Count(); ++i) {
            TPathCanvas canvas(scratch);
            layer->Object(i).Draw(canvas, context, i);
            paths.push_back(std::move(canvas.Path));
        }
    }
    const auto& curve = static_cast<const TCurveLineObject&>(layer->Object(0));
    const TPen pen{TPenStyle::Solid, Round(curve.LineWidth * ScreenScale), curve.LineColor};
    for (auto _ : state) {
        screen.Paint([&](TQImageCanvas& canvas) {
            canvas.Pen = pen;
            TCanvas& hit = screen.Hit.Canvas();
            for (std::size_t i = 0; i < paths.size(); ++i) {
                canvas.Polyline(paths[i]);
                hit.Pen = TPen{TPenStyle::Solid, std::max(pen.Width, 3), HitColor(std::int32_t(i))};
                hit.Polyline(paths[i]);
            }
        });
    }
    std::size_t steps = 0;
    for (const auto& p : paths) steps += p.size();
    state.counters["curves"] = Curves;
    state.counters["points"] = double(steps);
}
BENCHMARK(DrawPrecomputedPaths)->Unit(benchmark::kMillisecond)->MinTime(2.0);

constexpr int Members = 1000;

std::vector<std::unique_ptr<TRectangleObject>> MakeBoxes() {
    std::vector<std::unique_ptr<TRectangleObject>> boxes;
    for (int i = 0; i < Members; ++i) {
        auto box = TRectangleObject::CreateStyled(nullptr);
        box->SetText("Box " + std::to_string(i));
        const std::int32_t x = (i % 40) * Inch / 4, y = (i / 40) * Inch / 4;
        box->P1 = {x, y};
        box->P2 = {x + Inch / 5, y + Inch / 5};
        box->Anchors = akScaleHorizontal | akScaleVertical;
        boxes.push_back(std::move(box));
    }
    return boxes;
}

// Drags the bottom-right corner out by half an inch and back, one resize each.
void ResizeGroupByCorner(benchmark::State& state) {
    auto group = std::make_unique<TGroupObject>();
    for (auto& box : MakeBoxes()) group->AddMember(std::move(box));
    group->InnerBounds = true;
    group->RecalcBounds();
    std::int32_t d = Inch / 2;
    for (auto _ : state) {
        TPoint delta;
        group->MoveHandle(d, d, delta, 0, {1, 1}, 4);
        d = -d;
        benchmark::DoNotOptimize(delta);
    }
    state.counters["members"] = Members;
}
BENCHMARK(ResizeGroupByCorner)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The anchor: the same members scaled about the same corner one axis at a time, as the
// group does, without the group's bookkeeping.
void ScaleMembersDirectly(benchmark::State& state) {
    auto boxes = MakeBoxes();
    const std::int32_t size = 40 * Inch / 4 - Inch / 20;
    std::int32_t d = Inch / 2, width = size;
    for (auto _ : state) {
        const double factor = double(width + d) / width;
        for (auto& box : boxes) {
            box->ScaleAbout({0, 0}, factor, 1);
            box->ScaleAbout({0, 0}, 1, factor);
            box->NotifyLinksMoved();
        }
        width += d;
        d = -d;
    }
    state.counters["members"] = Members;
}
BENCHMARK(ScaleMembersDirectly)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
}  // namespace quillary

int main(int argc, char** argv) { return quillary::bench::RunGuiBenchmarks(argc, argv); }
