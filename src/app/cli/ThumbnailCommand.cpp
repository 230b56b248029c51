// quillary-cli thumbnail INPUT OUTPUT [SIZE]: the desktop's thumbnailer. File managers run it
// on whatever lands in a folder, downloads included, so it limits itself before it reads
// anything: address space, processor time, output size, no core files, and a cap on the
// objects it draws.
#include "app/cli/DocumentCommands.h"

#include "document/DiagramContainer.h"
#include "document/DrawContext.h"
#include "document/TemplateSheet.h"
#include "foundation/LinearBitmap.h"
#include "foundation/PngCodec.h"
#include "foundation/SafeSave.h"
#include "output/PageRender.h"
#include "render/FastBitmap.h"

#include <QGuiApplication>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

namespace quillary::cli {

namespace {

constexpr int DefaultThumbnailSize = 256;
constexpr int MaxThumbnailSize = 1024;  // the largest size the thumbnail folders know

void SetLimit(int resource, rlim_t soft, rlim_t hard) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0) return;
    // Never raise a limit the caller set lower.
    const rlim_t max = limit.rlim_max;
    limit.rlim_cur = std::min(soft, max);
    limit.rlim_max = std::min(hard, max);
    ::setrlimit(resource, &limit);
}

extern "C" void EndOnProcessorLimit(int) {
    static const char message[] = "quillary-cli: processor time limit reached\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(1);
}

void LimitProcess() {
    // The sanitizers reserve terabytes of address space for their shadow memory.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    SetLimit(RLIMIT_AS, rlim_t(ThumbnailAddressSpace), rlim_t(ThumbnailAddressSpace));
#endif
    std::signal(SIGXCPU, EndOnProcessorLimit);
    SetLimit(RLIMIT_CPU, ThumbnailProcessorSeconds, ThumbnailProcessorSeconds + 2);
    SetLimit(RLIMIT_FSIZE, 64 << 20, 64 << 20);
    SetLimit(RLIMIT_CORE, 0, 0);
}

// Keeps the bottom-most objects of the stencil and then of each layer, up to the cap in
// all; the rest of a damaged or hostile page is not drawn.
void CapObjects(TDiagramContainer& document, TDiagramPage& page) {
    std::int64_t left = MaxThumbnailObjects;
    const auto cap = [&left](TDiagramLayer& layer) {
        const auto keep = std::int32_t(std::clamp<std::int64_t>(left, 0, layer.Count()));
        left -= keep;
        if (keep == layer.Count()) return;
        layer.ClearSelection();
        for (std::int32_t i = keep; i < layer.Count(); ++i) layer.Object(i).Selected = true;
        layer.DeleteSelected();
    };
    if (page.ShowsStencil) cap(document.Stencil());
    for (std::int32_t i = 0; i < page.Count(); ++i) cap(page.Layer(i));
}

void LoadFirstPage(const std::string& input, TDiagramContainer& document) {
    if (IsPaletteFile(input)) {
        TTemplateSheet sheet;
        sheet.LoadFromFile(input);
        document.New();
        sheet.CopyToPage(document.Page(0));
        return;
    }
    document.LoadFromFile(input);
    if (document.Count() < 1) throw Exception("The document has no page");
}

// Page 1 fitted into Size x Size, centred, on white; transparent outside the page.
void WriteThumbnail(TDiagramContainer& document, const std::string& output, int size) {
    TDiagramPage& page = document.Page(0);
    if (page.Width <= 0 || page.Height <= 0) throw Exception("The page has no area");
    CapObjects(document, page);
    const double scale = std::min(double(size) / page.Width, double(size) / page.Height);
    const int width = std::clamp(int(std::lround(page.Width * scale)), 1, size);
    const int height = std::clamp(int(std::lround(page.Height * scale)), 1, size);
    const int left = (size - width) / 2, top = (size - height) / 2;

    TDrawContext context;
    context.ScaleX = context.ScaleY = scale;
    context.OffsetX = left;
    context.OffsetY = top;
    context.PageIndex = 0;
    context.Container = &document;
    const auto app = EnsureGuiApplication();
    auto picture = TFastBitmap::CreateFilled(size, clWhite, 32, size);
    RenderPage(page, *picture, context, clWhite, true);

    TLinearBitmap image, alpha;
    image.New(size, size, TPixelFormat::Rgb24);
    alpha.New(size, size, TPixelFormat::Indexed8);
    for (int y = 0; y < size; ++y) {
        const uint8_t* in = picture->Row(y);
        uint8_t* out = image.ScanLine(y);
        for (int x = 0; x < size; ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
        const bool inside = y >= top && y < top + height;
        uint8_t* mask = alpha.ScanLine(y);
        std::memset(mask, 0, size);
        if (inside) std::memset(mask + left, 255, width);
    }
    TPNGLoader png;
    png.SaveMask = &alpha;
    const std::vector<uint8_t> bytes = png.Encode("PNG", image);
    SaveFileSafely(output, [&bytes](TBaseStream& stream) {
        if (stream.Write(bytes.data(), int32_t(bytes.size())) != int32_t(bytes.size()))
            throw EInOutError("Error writing file: disk full");
    });
}

}  // namespace

int RunThumbnail(std::span<char* const> args) {
    int size = DefaultThumbnailSize;
    if (args.size() == 3) {
        const std::string_view text = args[2];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
        if (error != std::errc() || end != text.data() + text.size()) size = 0;
    }
    if (args.size() < 2 || args.size() > 3 || size < 1 || size > MaxThumbnailSize) {
        std::fprintf(stderr, "usage: quillary-cli thumbnail INPUT OUTPUT [SIZE]  (SIZE 1 to %d, %d unless given)\n",
                     MaxThumbnailSize, DefaultThumbnailSize);
        return 2;
    }
    LimitProcess();
    try {
        TDiagramContainer document;
        LoadFirstPage(args[0], document);
        WriteThumbnail(document, args[1], size);
        return 0;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quillary-cli: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillary-cli: %s\n", e.what());
        return 1;
    }
}

}  // namespace quillary::cli
