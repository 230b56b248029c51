/*
 * Converts between zoom factors and the zoom box's text, doubles or halves zoom within limits, and
 * derives scroll limits and grid positions from page coordinates.
 */
#include "editor/ViewGeometry.h"

#include <algorithm>
#include <cmath>

#include "document/DrawContext.h"
#include "expr/ExpressionEval.h"
#include "foundation/Exception.h"
#include "foundation/Rounding.h"

namespace quillary {

double ParseZoomText(const QString& text) {
    const qsizetype percent = text.indexOf('%');
    const QString number = percent < 0 ? text : text.left(percent);
    const double zoom = double(EvaluateExpression(number.toStdString())) / 100;
    // The test is negated so that a NaN from the evaluator fails too; "150%" gives 1.5.
    if (!(zoom >= MinBoxZoom && zoom <= MaxBoxZoom)) throw Exception("Invalid numeric value");
    return zoom;
}

QString NormalizedZoomText(const QString& text) {
    if (text.contains('%')) return text;
    return text.trimmed() + '%';
}

double StepZoom(double zoom, bool in) { return in ? std::min(zoom * 2, MaxStepZoom) : std::max(MinStepZoom, zoom / 2); }

// A zoom of 0.0625 gives 6.25, which nearbyint rounds to 6, shown as "6%".
QString ZoomPercentText(double zoom) { return QString::number(std::nearbyint(zoom * 100), 'f', 0) + '%'; }

TScrollRanges ComputeScrollRanges(std::int32_t pageWidth, std::int32_t pageHeight, double scale, int areaWidth,
                                  int areaHeight) {
    TDrawContext context;
    context.ScaleX = context.ScaleY = scale;
    const TPoint low = context.MapPoint({-ScrollMargin, -ScrollMargin});
    const TPoint high = context.MapFloatPoint(double(pageWidth) + ScrollMargin, double(pageHeight) + ScrollMargin);
    TScrollRanges ranges;
    ranges.MinX = low.X;
    ranges.MinY = low.Y;
    // The far limit brings the far margin to the area's edge and never goes below 0; the
    // subtraction is done in 64 bits so it cannot overflow.
    ranges.MaxX = int(std::max<std::int64_t>(0, std::int64_t(high.X) - areaWidth));
    ranges.MaxY = int(std::max<std::int64_t>(0, std::int64_t(high.Y) - areaHeight));
    return ranges;
}

TPoint SnapToGrid(TPoint point, TPoint grid) {
    const double gx = std::max(grid.X, 1), gy = std::max(grid.Y, 1);
    // Example: X 17 on a grid of 10 rounds 1.7 to 2, giving 20.
    return {Round(gx * Round(point.X / gx)), Round(gy * Round(point.Y / gy))};
}

}  // namespace quillary
