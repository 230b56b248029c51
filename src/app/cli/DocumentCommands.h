#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

class QGuiApplication;

namespace quillary::cli {

// Whether the path ends in the extension (".qyt"), ignoring case.
bool HasExtension(std::string_view path, std::string_view extension);
// A template palette rather than a document: by its signature, or by the extension ".qyt"
// when the file starts with neither signature (so that its reader names what is wrong).
bool IsPaletteFile(const std::string& path);

// quillary-cli info FILE: the document or template palette as JSON on standard output.
int RunInfo(std::span<char* const> args);
// quillary-cli convert IN OUT: reads a document or palette and writes it again; a palette
// written to a ".qyd" file becomes a one-page document of its size holding its objects.
int RunConvert(std::span<char* const> args);
// quillary-cli render FILE [--page N] [--dpi D] [--antialias|--no-antialias] -o OUT.png:
// one page as a PNG picture.
int RunRender(std::span<char* const> args);
// quillary-cli export FILE OUT.EXT [--page N] [--dpi D] [--no-antialias]: one page in the
// picture format the extension names, as the editor's Export page writes it.
int RunExport(std::span<char* const> args);
// quillary-cli metafile-render FILE.emf|.wmf -o OUT.png [--dpi D]: a metafile alone.
int RunMetafileRender(std::span<char* const> args);

// quillary-cli thumbnail INPUT OUTPUT [SIZE]: page 1 of a document, or a palette's sheet,
// fitted into SIZE x SIZE pixels (transparent outside the page) as a PNG file. It limits
// its own address space and processor time and draws at most MaxThumbnailObjects objects.
int RunThumbnail(std::span<char* const> args);
inline constexpr long long ThumbnailAddressSpace = 512LL << 20;
inline constexpr int ThumbnailProcessorSeconds = 10;
inline constexpr int MaxThumbnailObjects = 20000;

// Fonts need a GUI application; without a display the offscreen platform serves. Null
// when one exists already.
std::unique_ptr<QGuiApplication> EnsureGuiApplication();
// quillary-cli palette OUT: writes the built-in template palette.
int RunPalette(std::span<char* const> args);

}  // namespace quillary::cli
