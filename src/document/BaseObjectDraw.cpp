// Drawing done by every object: link-point crosses and selection handles.
#include "document/BaseObject.h"
#include "document/DrawContext.h"
#include "foundation/Rounding.h"
#include "render/Canvas.h"
#include "render/HitCanvas.h"

namespace quillary {

// Draws only in link-point editing mode: a small red cross at each link point, with the position
// rectangle mapped to device pixels first.
void TBaseObject::Draw(TCanvas& canvas, const TDrawContext& context, int) const {
    if (context.Mode != dmEditLinkPoints || LinkPoints.empty()) return;
    const TRect r = context.MapRect(GetPositionRect());
    canvas.Pen = TPen{TPenStyle::Solid, 1, clRed};
    for (const TFloatPoint& lp : LinkPoints) {
        const TPoint p = RelativePoint(r.TopLeft(), r.BottomRight(), lp);
        auto at = [&](int dx, int dy) {
            // AddSaturated keeps the small offsets from wrapping around for points near the edge
            // of the int range.
            return TPoint{AddSaturated(p.X, dx), AddSaturated(p.Y, dy)};
        };
        const TPoint a = at(-2, -2), b = at(3, 3), c = at(2, -2), d = at(-3, 3);
        canvas.MoveTo(a.X, a.Y);
        canvas.LineTo(b.X, b.Y);
        canvas.MoveTo(c.X, c.Y);
        canvas.LineTo(d.X, d.Y);
    }
}

void TBaseObject::DrawHandle(TCanvas& canvas, const TDrawContext& context, int index,
                             int handle, TPoint at) {
    // Assuming the right and bottom edges are exclusive, the range -4 to +5 spans 9 pixels and is
    // centred on `at`.
    const TRect square{AddSaturated(at.X, -4), AddSaturated(at.Y, -4), AddSaturated(at.X, 5),
                       AddSaturated(at.Y, 5)};
    canvas.Brush = HandlePatternBrush();
    canvas.FrameRect(square);
    // The hit canvas is optional. Filling with a colour made from (index, handle) lets a pixel
    // read from it identify both the object and the handle.
    if (context.HitCanvas) {
        context.HitCanvas->Brush = TBrush{TBrushStyle::Solid, HitColor(index, handle)};
        context.HitCanvas->FillRect(square);
    }
}

void TBaseObject::DrawBoundsHandles(TCanvas& canvas, const TDrawContext& context, int index,
                                    std::uint32_t handles) const {
    const TRect r = context.MapRect(GetPositionRect());
    // Summed in 64 bits because Left + Right can exceed the int32 range before it is halved.
    const std::int32_t midX = SaturateToInt32((std::int64_t(r.Left) + r.Right) / 2);
    const std::int32_t midY = SaturateToInt32((std::int64_t(r.Top) + r.Bottom) / 2);
    struct THandle {
        int Number;
        TPoint At;
    };
    // Corners come last, so on a tiny object their squares are filled over those of the sides on
    // the hit canvas.
    const THandle all[] = {
        {5, {midX, r.Top}},     {6, {midX, r.Bottom}}, {7, {r.Left, midY}},
        {8, {r.Right, midY}},   {1, {r.Left, r.Top}},  {2, {r.Right, r.Top}},
        {3, {r.Left, r.Bottom}}, {4, {r.Right, r.Bottom}},
    };
    for (const THandle& h : all)
        if (handles & (1u << h.Number)) DrawHandle(canvas, context, index, h.Number, h.At);
}

void TBaseObject::DrawSelection(TCanvas& canvas, const TDrawContext& context, int index) const {
    // 0x1FE sets bits 1 to 8, which are every corner and side handle; bit 0, the move handle, is
    // left unset.
    if (Selected) DrawBoundsHandles(canvas, context, index, 0x1FE);
}

}  // namespace quillary
