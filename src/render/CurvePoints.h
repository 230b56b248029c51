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

// The corners of a rounded rectangle r (right/bottom exclusive) whose corners are quarters
// of a cornerWidth x cornerHeight ellipse (at least 2 x 2, at most r's size): the corner
// pixels of the one-pixel outline, mirrored so that all four corners match. The straight
// edges between them are left to the caller (see RoundCornerReach).
std::vector<TPoint> RoundCornerPixels(const TRect& r, int32_t cornerWidth, int32_t cornerHeight);

// How far a corner of such an ellipse reaches along an edge from the rectangle's corner:
// the straight edge starts this many pixels in. (size - 1) / 2, rounded down.
inline int32_t RoundCornerReach(int32_t cornerSize) { return (cornerSize - 1) / 2; }

// Row y (0 at the top) of a width x height ellipse's upper half: the left end of its
// filled span, from the left edge. Rows 0 .. RoundCornerReach(height).
std::vector<int32_t> EllipseRowInsets(int32_t width, int32_t height);

// Cubic segments: points[0] starts, then three points per segment; a trailing incomplete
// segment is ignored.
std::vector<TFloatPoint> BezierPoints(std::span<const TPoint> points, double scale);

}  // namespace quillary
