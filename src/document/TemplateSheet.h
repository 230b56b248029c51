#pragma once

#include "document/BaseObjectList.h"

#include <memory>
#include <vector>

namespace quillary {

class TDiagramLayer;
class TDiagramPage;

// The first bytes of every template palette file: the counted text "QYt".
inline constexpr unsigned char PaletteSignature[4] = {3, 'Q', 'Y', 't'};

// Layout of a template palette, in document units.
inline constexpr std::int32_t PaletteLeftX = 20160;
inline constexpr std::int32_t PaletteRightX = 118440;
inline constexpr std::int32_t PaletteGap = 20160;
inline constexpr std::int32_t DefaultPaletteWidth = 216720;

// One row of the built-in palette: two objects with P1 at the origin and P2 at their size.
struct TTemplateRow {
    std::unique_ptr<TBaseObject> Left;
    std::unique_ptr<TBaseObject> Right;
};
using TDefaultPaletteRows = std::vector<TTemplateRow> (*)();

// The object kinds register the rows of the built-in palette from a static initialiser,
// as they register themselves with the kind table; registering twice is a programming
// error (std::logic_error).
void RegisterDefaultPalette(TDefaultPaletteRows rows);
struct DefaultPaletteRegistrar {
    explicit DefaultPaletteRegistrar(TDefaultPaletteRows rows) { RegisterDefaultPalette(rows); }
};

// A template palette: ready-made objects stacked from the top of a sheet.
class TTemplateSheet : public TBaseObjectList {
public:
    std::int32_t SheetWidth = DefaultPaletteWidth;
    // The sheet's height: where the next template goes. Stored as it is, even when it no
    // longer matches the objects.
    std::int32_t NextTop = PaletteGap;

    // The built-in palette; without registered rows a std::logic_error.
    void CreateDefault();
    // Appends a copy of `object` (selected alone in `layer`, so links to other objects
    // are dropped) at the left column below everything, then UpdateHeight.
    void AddTemplate(TDiagramLayer& layer, TBaseObject& object);
    // NextTop below the extent of the objects (PaletteGap for an empty sheet).
    void UpdateHeight();
    // The page takes the sheet's size and copies of all objects in its first layer.
    void CopyToPage(TDiagramPage& page) const;

    // The palette file: header, then SheetWidth, NextTop and the object list record
    // through the compressor.
    void SaveToStream(TBaseStream& stream) const override;
    // Reads a palette file; the version argument is ignored for the header's. The sheet
    // is cleared first and keeps what was read when the file fails later.
    void LoadVersioned(TBaseStream& stream, int version) override;
    void LoadFromStream(TBaseStream& stream) override { LoadVersioned(stream, FileVersion); }
};

}  // namespace quillary
