// libFuzzer target for both metafile kinds (fuzz_emf and fuzz_wmf, each with its own seeds):
// the input is played onto a small picture (mirrored and turned as well, so the transform
// paths run), into the recorder, and the recording once more.

#include "render/Metafile.h"
#include "render/MetafileRecorder.h"
#include "render/QImageCanvas.h"

#include <QGuiApplication>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillary {
namespace {

void InitFuzzGui(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
}

void PlayFuzzMetafile(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        QImage image(48, 48, QImage::Format_RGB32);
        image.fill(0xFFFFFFFF);
        {
            TQImageCanvas canvas(image);
            PlayMetafile(canvas, bytes, {0, 0, 48, 48});
            PlayMetafile(canvas, bytes, {48, 48, 0, 0});
            canvas.SetWorldTransform(TTransform::Rotation(0.5, 24, 24));
            PlayMetafile(canvas, bytes, {-24, -24, 24, 24});
        }
        TMetafileRecorder recorder(48, 48);
        PlayMetafile(recorder, bytes, {0, 0, 48, 48});
        TQImageCanvas canvas(image);
        PlayMetafile(canvas, recorder.Finish(), {0, 0, 48, 48});
    } catch (const EInvalidMetafile&) {
    }
}

}  // namespace
}  // namespace quillary

using namespace quillary;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    InitFuzzGui(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1 << 16)) return 0;
    PlayFuzzMetafile(data, size);
    return 0;
}
