/*
 * Converts between document units and screen pixels, scaling and offsetting each axis separately.
 * Results are rounded to whole pixels, and the offset is added with saturation.
 */
#include "document/DrawContext.h"

#include "foundation/Rounding.h"

namespace quillary {

TPoint TDrawContext::MapPoint(TPoint p) const { return MapFloatPoint(p.X, p.Y); }

TPoint TDrawContext::MapFloatPoint(double x, double y) const {
    return {AddSaturated(OffsetX, Round(x * ScaleX)), AddSaturated(OffsetY, Round(y * ScaleY))};
}

TPoint TDrawContext::UnmapPoint(TPoint q) const {
    // This reverses MapPoint up to rounding. With OffsetX 10 and ScaleX 0.5, x 100 maps to 60, and
    // 60 maps back to 100.
    return {Round((double(q.X) - OffsetX) / ScaleX), Round((double(q.Y) - OffsetY) / ScaleY)};
}

TRect TDrawContext::MapRect(const TRect& r) const {
    const TPoint a = MapPoint({r.Left, r.Top});
    const TPoint b = MapPoint({r.Right, r.Bottom});
    return {a.X, a.Y, b.X, b.Y};
}

TRect TDrawContext::MapRectInclusive(const TRect& r) const {
    TRect m = MapRect(r);
    // Widening by one pixel includes the mapped right and bottom edges. A page 0..100 at scale 1
    // then covers pixels 0..101.
    m.Right = AddSaturated(m.Right, 1);
    m.Bottom = AddSaturated(m.Bottom, 1);
    return m;
}

TRect TDrawContext::UnmapRect(const TRect& r) const {
    const TPoint a = UnmapPoint({r.Left, r.Top});
    const TPoint b = UnmapPoint({r.Right, r.Bottom});
    return {a.X, a.Y, b.X, b.Y};
}

}  // namespace quillary
