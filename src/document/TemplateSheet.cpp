/*
 * Builds, edits and stores template palettes, with objects stacked down a sheet. NextTop is both
 * where the next object goes and the sheet's height. CreateDefault lays the registered rows in two
 * columns, and AddTemplate appends a copy in the left column. The file holds a signature header,
 * then width, NextTop and the object list through a deflate stream.
 */
#include "document/TemplateSheet.h"

#include <algorithm>

#include "document/CompressedFile.h"
#include "document/DiagramPage.h"
#include "document/DocumentErrors.h"
#include "document/RecordIO.h"
#include "foundation/Deflate.h"
#include "foundation/Rounding.h"

#include <stdexcept>

namespace quillary {

namespace {

// Null until RegisterDefaultPalette runs, and CreateDefault refuses to run without it.
TDefaultPaletteRows defaultRows = nullptr;

// Places a fresh object (P1 at the origin) with its corner at (x, y).
void PlaceAt(TBaseObject& object, std::int32_t x, std::int32_t y) {
    // Keeps the size: P1 (0, 0) and P2 (5000, 3000) placed at (20160, 20160) give P2 (25160,
    // 23160).
    object.P2 = {x + object.P2.X - object.P1.X, y + object.P2.Y - object.P1.Y};
    object.P1 = {x, y};
}

}  // namespace

void RegisterDefaultPalette(TDefaultPaletteRows rows) {
    if (defaultRows) throw std::logic_error("The built-in palette is registered twice");
    defaultRows = rows;
}

void TTemplateSheet::CreateDefault() {
    if (!defaultRows) throw std::logic_error("No built-in palette is registered");
    // The rows are built before Clear, so a failing row factory leaves the sheet as it was.
    std::vector<TTemplateRow> rows = defaultRows();
    Clear();
    SheetWidth = DefaultPaletteWidth;
    NextTop = PaletteGap;
    for (TTemplateRow& row : rows) {
        PlaceAt(*row.Left, PaletteLeftX, NextTop);
        PlaceAt(*row.Right, PaletteRightX, NextTop);
        // Read before the move below empties row.Right; a row's bottom is taken from the right
        // object only.
        const std::int32_t bottom = row.Right->P2.Y;
        Add(std::move(row.Left));
        Add(std::move(row.Right));
        NextTop = bottom + PaletteGap;
    }
}

void TTemplateSheet::AddTemplate(TDiagramLayer& layer, TBaseObject& object) {
    layer.ClearSelection();
    object.Selected = true;
    ClearSelection();
    AppendCopy(layer, true);
    if (TBaseObject* copy = LastSelected()) {
        // By its corner nearest the origin, not its P1: a line drawn right to left lands on
        // the sheet too.
        const TRect bounds = copy->GetPositionRect();
        TPoint delta;
        // The offset is computed in 64 bits and saturated: a left edge at 50000 moves by 20160 -
        // 50000 = -29840.
        copy->MoveHandle(SaturateToInt32(std::int64_t(PaletteLeftX) - std::min(bounds.Left, bounds.Right)),
                         SaturateToInt32(std::int64_t(NextTop) - std::min(bounds.Top, bounds.Bottom)), delta, 0,
                         {1, 1}, -1);
        copy->Selected = false;
    }
    UpdateHeight();
}

void TTemplateSheet::UpdateHeight() {
    NextTop = Count() == 0 ? PaletteGap : AddSaturated(GetExtent().Bottom, PaletteGap);
}

void TTemplateSheet::CopyToPage(TDiagramPage& page) const {
    page.Width = SheetWidth;
    page.Height = NextTop;
    // The copies go into layer 0, so a page without layers gets one first.
    if (page.Count() == 0) page.AddLayer(std::make_unique<TDiagramLayer>());
    page.Layer(0).AppendCopy(*this, false);
}

void TTemplateSheet::SaveToStream(TBaseStream& stream) const {
    WriteCompressedFile(stream, PaletteSignature, [this](TBaseStream& body) {
        WriteField<std::int32_t>(body, SheetWidth);
        WriteField<std::int32_t>(body, NextTop);
        TBaseObjectList::SaveToStream(body);
    });
}

void TTemplateSheet::LoadVersioned(TBaseStream& stream, int /*version*/) {
    TLoadScope scope(stream.Available());
    Clear();
    // The header's version, not the argument, decides how the objects are read; a negative version
    // is rejected as an invalid palette.
    const int version = ReadFileHeader(stream, PaletteSignature);
    if (version < 0) throw EInvalidPalette();
    TDeflateStream body(stream, TDeflateDirection::Decompress);
    SheetWidth = ReadField<std::int32_t>(body);
    NextTop = ReadField<std::int32_t>(body);
    ReadObjects(body, version);
}

}  // namespace quillary
