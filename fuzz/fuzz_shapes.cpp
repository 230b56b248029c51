// libFuzzer target: documents holding the text and shape kinds, read and then drawn in
// every mode, so that the records and the markup scan both meet damaged input.
#include "FuzzDocumentInput.h"
#include "RecordingCanvas.h"

#include "document/DiagramContainer.h"
#include "document/DrawContext.h"
#include "foundation/Exception.h"
#include "foundation/MemStream.h"
#include "render/HitCanvas.h"

#include <QGuiApplication>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

using namespace quillary;

namespace {

// Zoom from 1/16 to 2048 times a 96 dpi screen, so that far-off and huge objects reach
// the ends of the pixel range.
void DrawEverything(const TDiagramContainer& document, int zoomStep) {
    const double scale = 96.0 / 64008 * std::ldexp(1.0, zoomStep - 4);
    static THitBitmap hit(48, 48);
    TFont font;
    for (std::int32_t p = 0; p < document.Count(); ++p) {
        for (std::uint8_t mode = dmEdit; mode <= dmShadow; ++mode) {
            test::TRecordingCanvas canvas;
            TDrawContext context;
            context.ScaleX = context.ScaleY = scale;
            context.Mode = mode;
            context.DefaultFont = mode == dmFinal ? nullptr : &font;
            context.HitCanvas = mode <= dmEditLinkPoints ? &hit.Canvas() : nullptr;
            context.PageIndex = p;
            context.Container = const_cast<TDiagramContainer*>(&document);
            const TDiagramPage& page = document.Page(p);
            if (mode == dmShadow) page.DrawShadows(canvas, context);
            else page.DrawLayers(canvas, context);
            if (mode == dmReference) page.DrawLayersHighRes(canvas, context);
            for (std::int32_t l = 0; l < page.Count(); ++l)
                for (std::int32_t i = 0; i < page.Layer(l).Count(); ++i)
                    (void)page.Layer(l).Object(i).GetLinkTarget();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > (1 << 16)) return 0;
    const std::uint8_t mode = data[0];
    TDiagramContainer document;
    document.New();
    try {
        LoadFuzzDocument(data, size, document);
    } catch (const Exception&) {
    }
    DrawEverything(document, (mode >> 1) % 16);
    TMemStream out;
    document.SaveBody(out);
    return 0;
}
