#pragma once

#include "render/Geometry.h"

#include <cstdint>

namespace quillary {

class TCanvas;
class TDiagramContainer;
struct TFont;

// Drawing passes.
enum : std::uint8_t {
    dmEdit = 0,            // the edited layer
    dmEditLinkPoints = 1,  // the edited layer with link points shown
    dmView = 2,            // other layers, preview, members of groups and layer views
    dmFinal = 3,           // printing, export, slide show, palette cells
    dmReference = 4,       // reference pass of antialiased rendering
    dmShadow = 5,          // shadow pass
};

// What every drawing operation gets: the mapping from document units to pixels, the pass,
// the hit canvas of the edited layer and the document being drawn.
struct TDrawContext {
    std::int32_t OffsetX = 0;
    std::int32_t OffsetY = 0;
    double ScaleX = 1.0;
    double ScaleY = 1.0;
    std::uint8_t Mode = dmEdit;
    TCanvas* HitCanvas = nullptr;
    const TFont* DefaultFont = nullptr;
    bool NoFontSmoothing = false;
    std::int32_t PageIndex = 0;
    TDiagramContainer* Container = nullptr;

    TPoint MapPoint(TPoint p) const;
    TPoint MapFloatPoint(double x, double y) const;
    TPoint UnmapPoint(TPoint q) const;
    TRect MapRect(const TRect& r) const;           // corners mapped, not normalised
    TRect MapRectInclusive(const TRect& r) const;  // MapRect, then Right + 1 and Bottom + 1
    TRect UnmapRect(const TRect& r) const;
};

}  // namespace quillary
