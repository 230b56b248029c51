#pragma once

#include <memory>
#include <span>

class QGuiApplication;

namespace quillary::cli {

// quillary-cli info FILE: the document as JSON on standard output.
int RunInfo(std::span<char* const> args);
// quillary-cli convert IN OUT: reads a document and writes it again.
int RunConvert(std::span<char* const> args);
// quillary-cli render FILE [--page N] [--dpi D] [--antialias|--no-antialias] -o OUT.png:
// one page as a PNG picture.
int RunRender(std::span<char* const> args);
// quillary-cli export FILE OUT.EXT [--page N] [--dpi D] [--no-antialias]: one page in the
// picture format the extension names, as the editor's Export page writes it.
int RunExport(std::span<char* const> args);
// quillary-cli metafile-render FILE.emf|.wmf -o OUT.png [--dpi D]: a metafile alone.
int RunMetafileRender(std::span<char* const> args);

// Fonts need a GUI application; without a display the offscreen platform serves. Null
// when one exists already.
std::unique_ptr<QGuiApplication> EnsureGuiApplication();

}  // namespace quillary::cli
