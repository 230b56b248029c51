/*
 * A page holds its size, title and layers in one record and draws itself in separate stages. Those
 * stages are the sheet with its shadow, the margin guides, and the objects, with the document's
 * stencil drawn beneath the page's own layers. Each object pass visits the stencil first and then
 * the layers from index 0 upward. Coordinates are mapped from document units through the draw
 * context, using saturating adds so that far-off values clamp instead of wrapping.
 */
#include "document/DiagramPage.h"

#include "document/DiagramContainer.h"
#include "document/DrawContext.h"
#include "document/RecordIO.h"
#include "foundation/Rounding.h"
#include "render/Canvas.h"

namespace quillary {

std::int32_t TDiagramPage::AddLayer(std::unique_ptr<TDiagramLayer> layer) {
    return Add(layer.release());
}

void TDiagramPage::SaveToStream(TBaseStream& stream) const {
    WriteField<std::int32_t>(stream, Width);
    WriteField<std::int32_t>(stream, Height);
    WriteString16(Title, stream);
    WriteListCount(stream, Count(), "layers in one page");
    for (std::int32_t i = 0; i < Count(); ++i) Layer(i).SaveToStream(stream);
}

void TDiagramPage::LoadVersioned(TBaseStream& stream, int version) {
    TLoadScope scope(stream.Available());
    Width = ReadField<std::int32_t>(stream);
    Height = ReadField<std::int32_t>(stream);
    Title = ReadString16(stream);
    // The count is stored in 16 bits, so at most 65535 layers are read.
    const std::int32_t count = ReadField<std::uint16_t>(stream);
    CountLoadedItems(count);
    for (std::int32_t i = 0; i < count; ++i) {
        // Added first, so that a failure inside keeps what was read so far.
        TDiagramLayer& layer = Layer(AddLayer(std::make_unique<TDiagramLayer>()));
        layer.LoadVersioned(stream, version);
    }
}

void TDiagramPage::Reset(const TDiagramPage* pageTemplate) {
    // After Reset the page always holds exactly one empty layer, whatever it held before.
    Clear();
    AddLayer(std::make_unique<TDiagramLayer>());
    Width = pageTemplate ? pageTemplate->Width : DefaultPageWidth;
    Height = pageTemplate ? pageTemplate->Height : DefaultPageHeight;
}

std::string TDiagramPage::GetTitle(std::int32_t pageIndex) const {
    if (!Title.empty()) return Title;
    // Index 0 gives "Page 1". Widening before the +1 keeps INT32_MAX from overflowing.
    return "Page " + std::to_string(std::int64_t(pageIndex) + 1);
}

void TDiagramPage::DrawBackground(TCanvas& canvas, const TDrawContext& context) const {
    const TRect r = context.MapRectInclusive({0, 0, Width, Height});
    canvas.Pen = TPen{TPenStyle::Solid, 0, clBlack};
    // In view mode and above the sheet is white; lower modes use the other fill.
    canvas.Brush = TBrush{TBrushStyle::Solid, context.Mode >= dmView ? clWhite : 0xF0F7F9};
    canvas.Rectangle(r);
    // The shadow width in pixels: at ScaleX 0.001, 1890 rounds from 1.89 to 2.
    const std::int32_t s = Round(ShadowOffset * context.ScaleX);
    canvas.Brush = TBrush{TBrushStyle::Solid, 0x505050};
    const std::int32_t right = AddSaturated(r.Right, s), bottom = AddSaturated(r.Bottom, s);
    // Two strips form the shadow. One runs down the right edge, starting s below the top. The
    // other runs along the bottom, starting s right of the left edge. They meet in the corner
    // square ending at (right, bottom).
    canvas.FillRect({r.Right, AddSaturated(r.Top, s), right, r.Bottom});
    canvas.FillRect({AddSaturated(r.Left, s), r.Bottom, right, bottom});
}

void TDiagramPage::DrawMargins(TCanvas& canvas, const TDrawContext& context,
                               const TRect& margins) const {
    const TRect m = context.MapRect(margins);
    const TPoint pageEnd = context.MapPoint({Width, Height});
    canvas.Pen = TPen{TPenStyle::Solid, 1, 0xD0D0D0};
    // The vertical guides span from one pixel below the page's top offset to the mapped page
    // bottom. The horizontal ones span likewise from OffsetX.
    for (const std::int32_t x : {m.Left, m.Right}) {
        canvas.MoveTo(x, AddSaturated(context.OffsetY, 1));
        canvas.LineTo(x, pageEnd.Y);
    }
    for (const std::int32_t y : {m.Top, m.Bottom}) {
        canvas.MoveTo(AddSaturated(context.OffsetX, 1), y);
        canvas.LineTo(pageEnd.X, y);
    }
}

void TDiagramPage::DrawLayers(TCanvas& canvas, const TDrawContext& context, const TRect* area) const {
    // Without a document in the context there is no stencil to draw, so only the page's own layers
    // appear.
    if (context.Container && ShowsStencil) context.Container->Stencil().DrawAll(canvas, context, area);
    for (std::int32_t i = 0; i < Count(); ++i) Layer(i).DrawAll(canvas, context, area);
}

void TDiagramPage::DrawLayersHighRes(TCanvas& canvas, const TDrawContext& context, const TRect* area,
                                     const TUpperObjectDraw* upper) const {
    bool raised = false;
    if (context.Container && ShowsStencil)
        raised = context.Container->Stencil().DrawAllHighRes(canvas, context, area, upper);
    // Each layer receives the flag returned by the pass below it, so a raise set by the stencil or
    // a lower layer carries upward through the page.
    for (std::int32_t i = 0; i < Count(); ++i) raised = Layer(i).DrawAllHighRes(canvas, context, area, upper, raised);
}

void TDiagramPage::DrawShadows(TCanvas& canvas, const TDrawContext& context, const TRect* area) const {
    TDrawContext shifted = context;
    // Moving the offsets to where (ShadowOffset, ShadowOffset) maps shifts every object by the
    // shadow distance without changing the objects themselves.
    const TPoint origin = context.MapPoint({ShadowOffset, ShadowOffset});
    shifted.OffsetX = origin.X;
    shifted.OffsetY = origin.Y;
    if (context.Container && ShowsStencil) context.Container->Stencil().DrawAllShadows(canvas, shifted, area);
    for (std::int32_t i = 0; i < Count(); ++i) Layer(i).DrawAllShadows(canvas, shifted, area);
}

}  // namespace quillary
