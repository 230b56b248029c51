// quillary-cli metafile-render FILE.emf|.wmf -o OUT.png [--dpi D]
#include "app/cli/DocumentCommands.h"

#include "foundation/Exception.h"
#include "foundation/FileStream.h"
#include "render/Metafile.h"
#include "render/QImageCanvas.h"

#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quillary::cli {

namespace {

// Larger pictures are refused rather than allocated (about 1 GiB of pixels).
constexpr double MaxPixels = 256.0 * 1024 * 1024;

// Sizes the buffer from the file size and reads it in one call; an empty file gives an empty
// vector with no read, and a short read raises through RaiseShortRead.
std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName) {
    TFileStream file(fileName, TFileStream::fmRead | TFileStream::fmShareRead);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
    const auto count = static_cast<std::int32_t>(bytes.size());
    if (count > 0 && file.Read(bytes.data(), count) != count) file.RaiseShortRead();
    return bytes;
}

}  // namespace

int RunMetafileRender(std::span<char* const> args) {
    std::string input, output;
    int dpi = 96;
    bool valid = true;
    // The loop stops at the first invalid argument. --dpi must be a whole decimal integer, "-o"
    // takes the output path, and the first other argument not starting with "-" is the input; a
    // second such argument is invalid.
    for (std::size_t i = 0; i < args.size() && valid; ++i) {
        const std::string_view a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--dpi" && hasValue) {
            const std::string_view v = args[++i];
            const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), dpi);
            valid = error == std::errc() && end == v.data() + v.size();
        } else if (a == "-o" && hasValue) {
            output = args[++i];
        } else if (input.empty() && !a.starts_with("-")) {
            input = a;
        } else {
            valid = false;
        }
    }
    // Bad usage returns 2, a failure returns 1, and success returns 0.
    if (!valid || input.empty() || output.empty() || dpi < 1 || dpi > 10000) {
        std::fprintf(stderr, "usage: quillary-cli metafile-render FILE.emf|.wmf -o OUT.png [--dpi D]\n");
        return 2;
    }
    try {
        const std::vector<std::uint8_t> bytes = ReadWholeFile(input);
        // The header alone gives the pixel size, so an oversized picture is refused before the
        // image is allocated; the product is formed in double, so it cannot overflow.
        const TMetafileHeader header = ReadMetafileHeader(bytes);
        const TSize size = MetafilePixelSize(header, dpi);
        if (double(size.cx) * size.cy > MaxPixels)
            throw Exception("Metafile cannot be rendered at " + std::to_string(dpi) + " dpi");
        // The object returned by EnsureGuiApplication is held in app for the rest of the block,
        // while the image is painted and saved.
        const auto app = EnsureGuiApplication();
        QImage image(size.cx, size.cy, QImage::Format_RGB32);
        image.fill(Qt::white);
        TPlayResult result;
        {
            // The canvas is destroyed at the end of this block, before the image is saved.
            TQImageCanvas canvas(image);
            result = PlayMetafile(canvas, bytes, {0, 0, size.cx, size.cy});
        }
        if (!image.save(QString::fromLocal8Bit(output.c_str()), "PNG"))
            throw EInOutError("Error writing \"" + output + "\"");
        // A damaged metafile is still saved and the command still returns 0; only a warning with
        // the number of records played is printed.
        if (!result.Complete)
            std::fprintf(stderr, "quillary-cli: \"%s\" is damaged after record %u\n", input.c_str(),
                         result.Records);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillary-cli: %s\n", e.what());
        return 1;
    }
}

}  // namespace quillary::cli
