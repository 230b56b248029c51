// libFuzzer target: document files and uncompressed document bodies, read with the real
// object kinds, then edited the way the editor moves, reorders and deletes objects, so that
// connector records and the link bookkeeping between objects meet damaged input.
#include "FuzzDocumentInput.h"

#include "document/DiagramContainer.h"
#include "foundation/Exception.h"
#include "foundation/MemStream.h"

#include <cstddef>
#include <cstdint>

using namespace quillary;

namespace {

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
