#pragma once

// Curves as chains of points close enough together (about a pixel apart) for one-pixel
// lines between them to follow the curve.

#include "render/Geometry.h"

#include <span>
#include <vector>

namespace quillary {

// The ellipse through centre (cx, cy) with half-axes a, b, from angle `from` through
// `span` radians counter-clockwise as seen with y downwards. Angles are those of the
// circle the ellipse is stretched from. scale: device pixels per unit of these values.
std::vector<TFloatPoint> EllipseArcPoints(double cx, double cy, double a, double b, double from,
                                          double span, double scale);

// The one-pixel outline of the ellipse whose outermost pixels fill the rectangle
// (right/bottom exclusive): one quarter traced and mirrored, so the outline is symmetric
// about both axes. Each pixel once, in no particular order.
std::vector<TPoint> EllipseOutlinePixels(const TRect& r);

// Cubic segments: points[0] starts, then three points per segment; a trailing incomplete
// segment is ignored.
std::vector<TFloatPoint> BezierPoints(std::span<const TPoint> points, double scale);

}  // namespace quillary
