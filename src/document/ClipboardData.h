#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillary {

class TDiagramLayer;

// The program's own clipboard format: the name the editor registers it under, and the
// MIME type that carries it on Linux.
inline constexpr char ClipboardFormatName[] = "Quillary diagram";
inline constexpr char ClipboardMimeType[] = "application/x-quillary-diagram";

// The data block of the format: the int32 number of bytes that follow, then a layer
// record of the layer's selected objects, uncompressed, links renumbered among them.
std::vector<std::uint8_t> MakeClipboardData(const TDiagramLayer& layer);

// Appends the objects of a data block to the layer, selected; the layer's own objects
// keep their flags. A block whose byte count does not fit what arrived, or whose record
// runs past the counted bytes, is "Invalid diagram" and appends nothing.
void PasteClipboardData(TDiagramLayer& layer, std::span<const std::uint8_t> data);

// Plain text from another program as the text of a text object: backslashes doubled, so
// that they stay text instead of starting markup, and every line break (CR LF, LF or CR)
// the new-line code "\n".
std::string PlainTextToMarkup(std::string_view text);

}  // namespace quillary
