#pragma once

#include <cstdint>
#include <span>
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

// Appends the objects of a data block to the layer, leaving exactly them selected. A
// block whose byte count does not fit what arrived is "Invalid diagram"; the layer
// record is read from the counted bytes only.
void PasteClipboardData(TDiagramLayer& layer, std::span<const std::uint8_t> data);

}  // namespace quillary
