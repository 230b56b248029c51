// quillary-cli render FILE [--page N] [--dpi D] -o OUT.png
#include "app/cli/DocumentCommands.h"

#include "document/DiagramContainer.h"
#include "document/DrawContext.h"
#include "foundation/Exception.h"
#include "foundation/Rounding.h"
#include "foundation/SafeSave.h"
#include "render/QImageCanvas.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace quillary::cli {

namespace {

constexpr double UnitsPerInch = 64008;
// Larger pictures are refused rather than allocated (about 1 GiB of pixels).
constexpr double MaxPixels = 256.0 * 1024 * 1024;

bool ParseInt(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::unique_ptr<QGuiApplication> EnsureGuiApplication() {
    if (QGuiApplication::instance()) return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "quillary-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

int RunRender(std::span<char* const> args) {
    std::string input, output;
    int pageNumber = 1, dpi = 96;
    bool valid = true;
    for (std::size_t i = 0; i < args.size() && valid; ++i) {
        const std::string_view a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--page" && hasValue)
            valid = ParseInt(args[++i], pageNumber);
        else if (a == "--dpi" && hasValue)
            valid = ParseInt(args[++i], dpi);
        else if (a == "-o" && hasValue)
            output = args[++i];
        else if (input.empty() && !a.starts_with("-"))
            input = a;
        else
            valid = false;
    }
    if (!valid || input.empty() || output.empty() || dpi < 1 || dpi > 10000) {
        std::fprintf(stderr, "usage: quillary-cli render FILE [--page N] [--dpi D] -o OUT.png\n");
        return 2;
    }
    try {
        TDiagramContainer document;
        document.LoadFromFile(input);
        if (pageNumber < 1 || pageNumber > document.Count())
            throw Exception("No page " + std::to_string(pageNumber) + " in \"" + input + "\" (" +
                            std::to_string(document.Count()) + " pages)");
        const TDiagramPage& page = document.Page(pageNumber - 1);
        const double scale = dpi / UnitsPerInch;
        const double width = std::max(1.0, double(Round(page.Width * scale)));
        const double height = std::max(1.0, double(Round(page.Height * scale)));
        if (page.Width <= 0 || page.Height <= 0 || width * height > MaxPixels)
            throw Exception("Page size cannot be rendered at " + std::to_string(dpi) + " dpi");

        const auto app = EnsureGuiApplication();
        QImage image(int(width), int(height), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            TQImageCanvas canvas(image);
            TDrawContext context;
            context.ScaleX = context.ScaleY = scale;
            context.PageIndex = pageNumber - 1;
            context.Container = &document;
            if (document.ObjectShadows) {
                context.Mode = dmShadow;
                page.DrawShadows(canvas, context);
            }
            context.Mode = dmFinal;
            page.DrawLayers(canvas, context);
        }
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            throw EInOutError("Error writing \"" + output + "\"");
        SaveFileSafely(output, [&png](TBaseStream& stream) {
            for (qsizetype done = 0; done < png.size();) {
                const auto piece = std::int32_t(std::min<qsizetype>(png.size() - done, 1 << 30));
                stream.Write(png.constData() + done, piece);
                done += piece;
            }
        });
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillary-cli: %s\n", e.what());
        return 1;
    }
}

}  // namespace quillary::cli
