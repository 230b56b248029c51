#pragma once

// Enhanced metafiles (EMF) and Windows metafiles (WMF, placeable or not) read from their
// bytes and played onto any TCanvas. No Qt here: the player only calls the canvas.
//
// Every record is checked against the bytes that remain before it is used. A record that
// lies about its size or its counts ends the playing there (what came before stays
// drawn); records the player does not draw are skipped.

#include "foundation/Exception.h"
#include "render/Canvas.h"
#include "render/Geometry.h"

#include <cstdint>
#include <span>

namespace quillary {

class EInvalidMetafile : public Exception {
public:
    EInvalidMetafile() : Exception("Invalid metafile") {}
};

enum class TMetafileFormat : uint8_t { Enhanced, Windows };

struct TMetafileHeader {
    TMetafileFormat Format = TMetafileFormat::Enhanced;
    // EMF: the drawing's extent in reference-device pixels (inclusive). WMF: the picture
    // in its logical units (the placeable header's box, else the first window).
    TRect Bounds;
    // The picture's frame in 0.01 mm (EMF: the header's frame, inclusive; WMF: derived
    // from the box and its units per inch, 1440 when not placeable).
    TRect Frame;
    // EMF: the reference device in pixels and in micrometres.
    TSize Device;
    TSize Micrometers;
    uint32_t Records = 0;  // EMF: as the header says; WMF: 0
    uint16_t Handles = 0;
};

// Reads and checks the header; bytes that are no metafile raise EInvalidMetafile.
TMetafileHeader ReadMetafileHeader(std::span<const uint8_t> bytes);

// The frame's size in pixels at the given resolution (at least 1 x 1).
TSize MetafilePixelSize(const TMetafileHeader& header, double dpi);

struct TPlayResult {
    uint32_t Records = 0;   // records read, the header and the end record included
    bool Complete = false;  // false when a damaged record stopped the playing
};

// Plays the metafile stretched into dest (right and bottom exclusive, in the canvas's
// logical coordinates, under its world transform). A dest with Right < Left or
// Bottom < Top plays mirrored. The canvas's pen, brush, font, transform and clip are as
// before afterwards. Raises EInvalidMetafile only when the header is unreadable.
// PixelSize: canvas pixels per pixel of the picture as it will be seen (2 when drawing at
// double resolution to be halved): one-pixel pens and the thinnest lines are that wide.
TPlayResult PlayMetafile(TCanvas& canvas, std::span<const uint8_t> bytes, const TRect& dest,
                         int32_t pixelSize = 1);

}  // namespace quillary
