// libFuzzer target: document files and uncompressed document bodies read with every object
// kind, so that object records (connectors and their links, groups nesting lists of their
// own, curves with point lists) meet damaged input. What was read is then edited the way
// the editor moves, copies, resizes, turns, reorders and deletes objects, and written again.
#include "FuzzDocumentInput.h"

#include "document/DiagramContainer.h"
#include "foundation/Exception.h"
#include "foundation/MemStream.h"
#include "objects/CurveLineObject.h"
#include "objects/Shapes.h"

#include <cstddef>
#include <cstdint>

using namespace quillary;

namespace {

void Exercise(TBaseObject& object) {
    const auto copy = object.Clone();
    TPoint delta;
    object.MoveHandle(1000, -700, delta, 0, {10, 10}, 4);
    object.MoveHandle(-30, 20, delta, 0, {1, 1}, 7);
    object.RotateAbout(false, false, {0, 0}, 0.5);
    object.RotateAbout(true, true, object.P1, 0);
    if (auto* curve = dynamic_cast<TCurveLineObject*>(&object)) {
        try {
            (void)curve->ConvertCurveToPolygon();
        } catch (const Exception&) {
        }
    }
}

// Moves, drags, copies, reorders and deletes in every layer; `seed` picks which objects.
void EditLayer(TDiagramLayer& layer, std::uint8_t seed) {
    for (std::int32_t i = 0; i < layer.Count(); ++i) layer.Object(i).Selected = (i + seed) % 3 == 0;
    TPoint delta;
    layer.MoveSelected(2520, -2520, delta, 0, {1, 1}, -1);
    layer.MoveSelected(1000, 1000, delta, seed & 4, {100, 100}, seed % 3);
    layer.RotateSelected(seed & 1, seed & 2, {0, 0}, 0.5);
    layer.AppendCopy(layer, true);
    layer.BringSelectedToFront();
    layer.DeleteSelected();
    layer.SelectAll();
    layer.MoveSelected(-7, 7, delta, 0, {1, 1}, -1);
    layer.ClearSelection();
    if (layer.Count() > 0) {
        layer.Object(0).Selected = true;
        layer.MoveSelected(5000, 0, delta, 0, {1, 1}, 0);
        layer.SendSelectedToBack();
        layer.DeleteSelected();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > (1 << 20)) return 0;
    TDiagramContainer document;
    document.New();
    try {
        LoadFuzzDocument(data, size, document);
    } catch (const Exception&) {
    }
    try {
        for (std::int32_t p = 0; p < document.Count(); ++p)
            for (std::int32_t l = 0; l < document.Page(p).Count(); ++l) {
                TDiagramLayer& layer = document.Page(p).Layer(l);
                for (std::int32_t i = 0; i < layer.Count(); ++i) Exercise(layer.Object(i));
            }
    } catch (const Exception&) {
    }
    for (std::int32_t p = 0; p < document.Count(); ++p)
        for (std::int32_t l = 0; l < document.Page(p).Count(); ++l)
            EditLayer(document.Page(p).Layer(l), data[size - 1]);
    EditLayer(document.Stencil(), data[0]);
    // What was read and edited must write again.
    try {
        TMemStream out;
        document.SaveBody(out);
    } catch (const Exception&) {
    }
    return 0;
}
