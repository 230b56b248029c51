#pragma once

// One page written to a picture file: raster formats of the codec registry rendered with
// RenderPage (straight from the rendered bands into codecs that take rows, as PNG does); SVG, PDF and metafiles (EMF, WMF)
// drawn as vectors with real text. The editor's Export page and quillary-cli export share it.

#include "foundation/Exception.h"
#include "render/Geometry.h"

#include <cstdint>
#include <functional>
#include <string>

namespace quillary {

class TDiagramContainer;
class TDiagramPage;
struct TFont;

inline constexpr double MinExportDpi = 64;
inline constexpr double MaxExportDpi = 2400;

class EExportError : public Exception {
public:
    using Exception::Exception;
};

// The upper-case text after the last '.' of the name; empty when a '/' follows it.
std::string ExportExtension(const std::string& fileName);
// The picture's pixels: the page's size at Dpi, rounded to nearest with ties to even.
TSize ExportSize(const TDiagramPage& page, double dpi);

struct TExportOptions {
    int32_t PageIndex = 0;
    double Dpi = 96;
    bool Antialias = true;
    const TFont* DefaultFont = nullptr;
    // Hears the share done, 0 to 1, as the work goes on.
    std::function<void(double)> Progress;
};

// Writes the page to FileName in the format its extension names, through a new file
// renamed over the target, so that a failure leaves no partial file. A resolution outside
// MinExportDpi..MaxExportDpi raises EExportError; an extension no writer takes,
// EUnsupportedFileFormat.
void ExportPage(TDiagramContainer& document, const std::string& fileName,
                const TExportOptions& options);
// The page as a PNG file whatever the name, at any resolution whose picture fits.
void ExportPagePng(TDiagramContainer& document, const std::string& fileName,
                   const TExportOptions& options);

}  // namespace quillary
