/*
 * Implements the image-info and image-convert commands. Both read their arguments through
 * ParseOptions into an Options value, call LoadPlugins with any --plugins folder before loading,
 * and read the input into a TLinearBitmap. Info then prints the size, the pixel format and the
 * class of the codec that read the image, while convert optionally resizes the image and saves it.
 * Each returns 2 for bad usage, 1 when an exception is thrown and 0 on success.
 */
#include "app/cli/ImageCommands.h"

#include "foundation/BitmapLoaders.h"
#include "foundation/ClassName.h"
#include "foundation/ImagePlugins.h"
#include "foundation/LinearBitmap.h"
#include "render/Resample.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace quillary::cli {

namespace {

// Accepts only text that from_chars consumes completely and that is finite: "1.5x" and "inf" both
// fail.
bool ParseDouble(std::string_view text, double& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

const char* FormatName(TPixelFormat format)
{
    switch (format) {
    case TPixelFormat::Indexed8:
        return "8-bit paletted";
    case TPixelFormat::Grey16:
        return "16-bit grey";
    case TPixelFormat::Rgb24:
        return "24-bit";
    case TPixelFormat::Rgb32:
        return "32-bit";
    default:
        return "none";
    }
}

// A scale of 0 means no resize; gamma is used only when resizing.
struct Options {
    std::vector<std::string> files;
    double scale = 0;
    double gamma = 2.2;
    std::string plugins;
};

// Options may come in any order, and a later one overrides an earlier one; file names are
// collected in order, and the caller checks their count. Without withScale, --scale and --gamma
// fall through to the last branch and fail, as does an option given last with no value. A value is
// taken by ++i before the "-" test, so "--scale -1" reaches the range check and fails there.
bool ParseOptions(std::span<char* const> args, bool withScale, Options& options)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (withScale && a == "--scale" && hasValue) {
            if (!ParseDouble(args[++i], options.scale) || options.scale <= 0)
                return false;
        } else if (withScale && a == "--gamma" && hasValue) {
            if (!ParseDouble(args[++i], options.gamma) || options.gamma < 0.1 || options.gamma > 10)
                return false;
        } else if (a == "--plugins" && hasValue) {
            options.plugins = args[++i];
        } else if (!a.starts_with("-")) {
            options.files.emplace_back(a);
        } else {
            return false;
        }
    }
    return true;
}

void LoadPlugins(const std::string& folder)
{
    if (folder.empty())
        return;
    // The folder is scanned only when the first registered codec is a TImageDLLLoader; otherwise
    // it is ignored with no message.
    auto* plugins = dynamic_cast<TImageDLLLoader*>(&*BitmapLoaders().Codecs().front());
    if (!plugins)
        return;
    plugins->ScanPlugins(folder);
    // Problems found while scanning are printed but do not stop the command.
    for (const std::string& problem : plugins->Problems())
        std::fprintf(stderr, "quillary-cli: %s\n", problem.c_str());
}

}  // namespace

int RunImageInfo(std::span<char* const> args)
{
    Options options;
    if (!ParseOptions(args, false, options) || options.files.size() != 1) {
        std::fprintf(stderr, "usage: quillary-cli image-info FILE [--plugins DIR]\n");
        return 2;
    }
    try {
        LoadPlugins(options.plugins);
        TLinearBitmap image;
        const TBitmapLoader& codec = image.LoadFromFile(options.files[0]);
        std::printf("size: %d x %d\nformat: %s%s\ncodec: %s\n", image.Width(), image.Height(),
                    FormatName(image.PixelFormat()), image.IsGrey() ? " (grey)" : "",
                    ClassNameOf(typeid(codec)).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillary-cli: %s\n", e.what());
        return 1;
    }
}

int RunImageConvert(std::span<char* const> args)
{
    Options options;
    if (!ParseOptions(args, true, options) || options.files.size() != 2) {
        std::fprintf(stderr, "usage: quillary-cli image-convert IN OUT [--scale F] [--gamma G] [--plugins DIR]\n");
        return 2;
    }
    try {
        LoadPlugins(options.plugins);
        TLinearBitmap image;
        image.LoadFromFile(options.files[0]);
        // Sizes are rounded with nearbyint and kept at least 1: 333 pixels at scale 0.5 gives
        // 166.5, which rounds to 166 in the default rounding mode, and a scale small enough to
        // round to 0 still gives 1. The product is compared in double, so it cannot overflow
        // before the check against kMaxReadPixels.
        if (options.scale > 0) {
            const double width = std::max(1.0, std::nearbyint(image.Width() * options.scale));
            const double height = std::max(1.0, std::nearbyint(image.Height() * options.scale));
            if (width * height > static_cast<double>(kMaxReadPixels))
                throw ELinearBitmap("Image too large (" + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels)");
            // A 32-bit image is changed to 24-bit before resizing, so scaled output from such an
            // input is 24-bit.
            if (image.PixelFormat() == TPixelFormat::Rgb32)
                image.ChangeFormat(TPixelFormat::Rgb24);
            ResizeImageInPlace(image, static_cast<int32_t>(width), static_cast<int32_t>(height),
                               static_cast<float>(options.gamma));
        }
        image.SaveToFile(options.files[1]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillary-cli: %s\n", e.what());
        return 1;
    }
}

}  // namespace quillary::cli
