// libFuzzer target: document files and uncompressed document bodies read with every object
// kind, so that object records (groups nesting lists of their own, curves with point
// lists) and the links among them meet damaged input. What was read is then copied,
// resized, turned and written again.
#include "FuzzDocumentInput.h"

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
        // What was read must write again.
        TMemStream out;
        document.SaveBody(out);
    } catch (const Exception&) {
    }
    return 0;
}
