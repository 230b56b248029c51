// libFuzzer target: template palette files and the program's own clipboard data, read with
// every object kind. The first byte picks the input: a whole palette file, a palette body
// that the target compresses behind a valid header (so the fuzzer reaches the records), or
// a clipboard block pasted into a layer that already holds objects. What was read is then
// used as the editor uses it: templates added, the sheet copied to a page, the pasted
// objects moved, copied again and deleted, everything written again.
#include "document/ClipboardData.h"
#include "document/CompressedFile.h"
#include "document/DiagramPage.h"
#include "document/TemplateSheet.h"
#include "foundation/Exception.h"
#include "foundation/MemStream.h"
#include "objects/Shapes.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace quillary;

namespace {

void UseSheet(TTemplateSheet& sheet) {
    TDiagramLayer layer;
    layer.Add(TRectangleObject::CreateStyled(nullptr));
    sheet.AddTemplate(layer, layer.Object(0));
    sheet.UpdateHeight();
    TDiagramPage page;
    page.Reset(nullptr);
    sheet.CopyToPage(page);
    if (sheet.Count() > 0) {
        sheet.Object(0).Selected = true;
        sheet.DeleteSelected();
    }
    TMemStream out;
    sheet.SaveToStream(out);
}

void UsePasted(TDiagramLayer& layer) {
    TPoint delta;
    layer.MoveSelected(2520, 2520, delta, 0, {1, 1}, -1);
    layer.MoveSelected(-999, 5, delta, 0, {2520, 2520}, 0);
    const std::vector<std::uint8_t> again = MakeClipboardData(layer);
    layer.DeleteSelected();
    PasteClipboardData(layer, again);
    layer.SelectAll();
    layer.DeleteSelected();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
    case 1: {
        TMemStream file;
        if (data[0] % 3 == 0) {
            file.Write(rest.data(), std::int32_t(rest.size()));
        } else {
            WriteCompressedFile(file, PaletteSignature, [&](TBaseStream& body) {
                body.Write(rest.data(), std::int32_t(rest.size()));
            });
        }
        file.SetPosition(0);
        TTemplateSheet sheet;
        try {
            sheet.LoadFromStream(file);
        } catch (const Exception&) {
        }
        try {
            UseSheet(sheet);
        } catch (const Exception&) {
        }
        break;
    }
    default: {
        TDiagramLayer layer;
        layer.Add(TRectangleObject::CreateStyled(nullptr));
        layer.Add(TEllipseObject::CreateStyled(nullptr));
        try {
            PasteClipboardData(layer, rest);
            UsePasted(layer);
        } catch (const Exception&) {
        }
        break;
    }
    }
    return 0;
}
