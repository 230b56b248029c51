// Drawing done by every object: link-point crosses and selection handles.
#include "document/BaseObject.h"
#include "document/DrawContext.h"
#include "foundation/Rounding.h"
#include "render/Canvas.h"
#include "render/HitCanvas.h"

#include <algorithm>
#include <limits>

namespace quillary {

void TBaseObject::Draw(TCanvas& canvas, const TDrawContext& context, int) const {
    if (context.Mode != dmEditLinkPoints || LinkPoints.empty()) return;
    const TRect r = context.MapRect(GetPositionRect());
    canvas.Pen = TPen{TPenStyle::Solid, 1, clRed};
    for (const TFloatPoint& lp : LinkPoints) {
        // Kept inside the int32 range so that the cross's ends can be computed.
        const TPoint q = RelativePoint(r.TopLeft(), r.BottomRight(), lp);
        constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min() + 3;
        constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max() - 3;
        const TPoint p{std::clamp(q.X, lo, hi), std::clamp(q.Y, lo, hi)};
        canvas.MoveTo(p.X - 2, p.Y - 2);
        canvas.LineTo(p.X + 3, p.Y + 3);
        canvas.MoveTo(p.X + 2, p.Y - 2);
        canvas.LineTo(p.X - 3, p.Y + 3);
    }
}

void TBaseObject::DrawSelection(TCanvas& canvas, const TDrawContext& context, int index) const {
    if (!Selected) return;
    canvas.Brush = HandlePatternBrush();
    const TRect r = context.MapRect(GetPositionRect());
    const std::int32_t midX = SaturateToInt32((std::int64_t(r.Left) + r.Right) / 2);
    const std::int32_t midY = SaturateToInt32((std::int64_t(r.Top) + r.Bottom) / 2);
    struct THandle {
        int Number;
        std::int32_t X, Y;
    };
    const THandle handles[] = {
        {5, midX, r.Top},    {6, midX, r.Bottom},  {7, r.Left, midY},  {8, r.Right, midY},
        {1, r.Left, r.Top},  {2, r.Right, r.Top},  {3, r.Left, r.Bottom}, {4, r.Right, r.Bottom},
    };
    for (const THandle& h : handles) {
        const TRect square{h.X - 4, h.Y - 4, h.X + 5, h.Y + 5};
        canvas.FrameRect(square);
        if (context.HitCanvas) {
            context.HitCanvas->Brush = TBrush{TBrushStyle::Solid, HitColor(index, h.Number)};
            context.HitCanvas->FillRect(square);
        }
    }
}

}  // namespace quillary
