#pragma once

#include <cstdint>

#include <QString>

#include "render/Geometry.h"

namespace quillary {

struct TDrawContext;

// A position not set: the X of a point that holds no position.
inline constexpr std::int32_t NoPoint = -2147483647 - 1;

// Room to scroll beyond every page edge: 2 inches.
inline constexpr std::int32_t ScrollMargin = 128016;
inline constexpr double MinBoxZoom = 0.0001, MaxBoxZoom = 100;
inline constexpr double MinStepZoom = 1.0 / 16, MaxStepZoom = 16;

// Zoom box text to a zoom factor: the text before the first "%" evaluated as an
// expression, divided by 100. Fails with the evaluator's message, or with "Invalid
// numeric value" outside 0.01 % to 10000 %.
double ParseZoomText(const QString& text);
// The box text after a zoom was applied: unchanged when it had a "%", else trimmed with
// "%" appended.
QString NormalizedZoomText(const QString& text);
// One zoom step in or out, within 1/16 and 16.
double StepZoom(double zoom, bool in);
// Text for a zoom factor, as the zoom step shows it ("6%" for 6.25 %).
QString ZoomPercentText(double zoom);

struct TScrollRanges {
    int MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
};

// Scroll limits in device pixels for a page at the given scale in an area of that size.
TScrollRanges ComputeScrollRanges(std::int32_t pageWidth, std::int32_t pageHeight, double scale, int areaWidth,
                                  int areaHeight);

// The grid point nearest to a point, as handles snap (a grid of 1 or less: the point).
TPoint SnapToGrid(TPoint point, TPoint grid);

// The first grid line at or before an edge: towards zero, as the remainder keeps the sign.
inline std::int32_t GridStart(std::int32_t edge, std::int32_t grid) { return edge - edge % grid; }

}  // namespace quillary
