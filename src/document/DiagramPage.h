#pragma once

#include "document/DiagramLayer.h"
#include "foundation/DynamicList.h"

#include <string>

namespace quillary {

inline constexpr std::int32_t DefaultPageWidth = 529200;   // 210 mm
inline constexpr std::int32_t DefaultPageHeight = 748440;  // 297 mm
// How far shadows fall to the right and below (0.75 mm).
inline constexpr std::int32_t ShadowOffset = 1890;

// A page: an ordered list of layers (index 0 at the bottom) with a size and a title.
class TDiagramPage : public TDynamicObjectList<TDiagramLayer> {
public:
    std::string Title;  // empty: automatic ("Page %d")
    std::int32_t Width = DefaultPageWidth;
    std::int32_t Height = DefaultPageHeight;
    // False for a page that shows only its own layers (copied objects on the clipboard).
    bool ShowsStencil = true;

    TDiagramLayer& Layer(std::int32_t index) const { return *(*this)[index]; }
    std::int32_t AddLayer(std::unique_ptr<TDiagramLayer> layer);

    // The page record: Width, Height, Title, 16-bit layer count, layer records.
    void SaveToStream(TBaseStream& stream) const override;
    virtual void LoadVersioned(TBaseStream& stream, int version);

    // One empty layer, and the template's size (A4 without a template).
    void Reset(const TDiagramPage* pageTemplate);
    std::string GetTitle(std::int32_t pageIndex) const;

    // The page sheet with its drop shadow.
    void DrawBackground(TCanvas& canvas, const TDrawContext& context) const;
    // Guide lines at the margins, given in document units.
    void DrawMargins(TCanvas& canvas, const TDrawContext& context, const TRect& margins) const;
    // The document's stencil (when the context names a document and ShowsStencil), then
    // every layer.
    void DrawLayers(TCanvas& canvas, const TDrawContext& context, const TRect* area = nullptr) const;
    void DrawLayersHighRes(TCanvas& canvas, const TDrawContext& context, const TRect* area = nullptr,
                           const TUpperObjectDraw* upper = nullptr) const;
    // Everything's shadows, shifted right and down by ShadowOffset.
    void DrawShadows(TCanvas& canvas, const TDrawContext& context, const TRect* area = nullptr) const;
};

// A page over layers owned elsewhere (a palette's layer, say), so that the page's drawing
// operations serve them; freeing it leaves the layers alone.
class TOpenDiagramPage : public TDiagramPage {
public:
    TOpenDiagramPage() { SetOwnsObjects(false); }
    // Adds a layer that stays its owner's.
    std::int32_t AddForeignLayer(TDiagramLayer& layer) { return Add(&layer); }
};

}  // namespace quillary
