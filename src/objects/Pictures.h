#pragma once

// Pictures: raster images (kind 6), metafiles (kind 7) and live views of one layer of
// another page (kind 12). They keep their proportions while a corner is dragged and carry
// no text, line or fill.

#include "document/BaseObject.h"
#include "foundation/LinearBitmap.h"
#include "render/Metafile.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace quillary {

class TDiagramPage;

class TPictureObject : public TBaseObject {
public:
    double AspectRatio = 0;  // height / width taken at the start of a corner drag

    TPropertyValue GetProperty(int n) const override;
    void SetProperty(int n, const TPropertyValue& value) override;
    std::uint32_t PropertyMask() const override;
    void SaveToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;
    // Corners keep the proportions unless snap has snapSquare.
    void MoveHandle(std::int32_t dx, std::int32_t dy, TPoint& delta, int snap, TPoint grid,
                    int handle) override;

protected:
    // Link point k as a vector from the centre, turned by angle and taken relative to a box
    // of the new size.
    void TurnLinkPoints(double angle, double newWidth, double newHeight);
};

class TBitmapObject : public TPictureObject {
public:
    std::shared_ptr<const TLinearBitmap> Bitmap;      // 8-bit paletted or 24-bit; never null
    std::shared_ptr<const TLinearBitmap> BitmapMask;  // 8-bit, Bitmap's size, or none
    std::int32_t Opacity = 255;
    bool Halftone = false;

    TBitmapObject();
    // For inserted and pasted pictures: named "Bitmap", the source copied (16-bit grey
    // becomes 8-bit paletted, other formats 24-bit), the mask taken as 8-bit grey.
    static std::unique_ptr<TBitmapObject> CreateBitmap(const TLinearBitmap& source,
                                                       const TLinearBitmap* maskSource);

    TPropertyValue GetProperty(int n) const override;
    // 21 converts other pixel formats; 22 with an empty value removes the mask, and a mask
    // of another size than the bitmap is not taken.
    void SetProperty(int n, const TPropertyValue& value) override;
    std::uint32_t PropertyMask() const override;
    std::unique_ptr<TBaseObject> Create() const override;
    int ObjectKind() const override { return 6; }
    void SaveToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;

    void Draw(TCanvas& canvas, const TDrawContext& context, int index) const override;
    void DrawHighRes(TCanvas& canvas, const TDrawContext& context) const override;
    bool LeftPartsForHighRes() const override { return Opacity < 255; }
    void DrawShadow(TCanvas& canvas, const TDrawContext& context) const override;
    void RotateAbout(bool mirrorX, bool mirrorY, TPoint centre, double angle) override;

    bool HasDrawCache() const { return !DrawCache_.empty(); }

private:
    void FreeDrawCache() { DrawCache_.clear(); }
    // Premultiplied by the mask, or a plain 32-bit copy.
    void BuildDrawCache() const;

    mutable std::vector<std::uint8_t> DrawCache_;  // 32-bit, Bitmap's size; never stored
};

class TMetafileObject : public TPictureObject {
public:
    std::shared_ptr<const TMetafileBytes> Metafile;  // EMF or placeable WMF bytes; never null
    float RotationAngle = 0;                         // radians, clockwise on screen
    float DragStartAngle = std::numeric_limits<float>::quiet_NaN();
    // Rotation handle relative to the centre (document units); placed when first drawn.
    mutable TFloatPoint HandleOffset{std::numeric_limits<double>::quiet_NaN(), 0};

    TMetafileObject();
    static std::unique_ptr<TMetafileObject> CreateMetafile(std::shared_ptr<const TMetafileBytes> bytes);

    TPropertyValue GetProperty(int n) const override;
    void SetProperty(int n, const TPropertyValue& value) override;
    std::uint32_t PropertyMask() const override;
    std::unique_ptr<TBaseObject> Create() const override;
    int ObjectKind() const override { return 7; }
    void SaveToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;

    // A turned picture is left out of the base pass of smooth rendering and drawn whole by
    // the double-resolution pass: all its edges are slanted.
    void Draw(TCanvas& canvas, const TDrawContext& context, int index) const override;
    void DrawHighRes(TCanvas& canvas, const TDrawContext& context) const override;
    bool LeftPartsForHighRes() const override { return RotationAngle != 0; }
    void DrawSelection(TCanvas& canvas, const TDrawContext& context, int index) const override;
    // Handle 9 turns the picture; any other handle forgets where the rotation handle was.
    void MoveHandle(std::int32_t dx, std::int32_t dy, TPoint& delta, int snap, TPoint grid,
                    int handle) override;
    void RotateAbout(bool mirrorX, bool mirrorY, TPoint centre, double angle) override;
    void CommitRotation() override;

    // The header of the bytes, or none when they are no metafile.
    const std::optional<TMetafileHeader>& Header() const;

private:
    // The picture played into its rectangle; PixelSize as for PlayMetafile.
    void PlayPicture(TCanvas& canvas, const TDrawContext& context, std::int32_t pixelSize) const;
    void PlaceHandle() const;
    // The metafile played mirrored into a new one.
    void MirrorPicture(bool leftRight, bool topBottom);

    mutable bool HeaderRead_ = false;
    mutable std::optional<TMetafileHeader> Header_;
};

class TInheritedLayerObject : public TPictureObject {
public:
    std::int32_t PageOffset = 0;  // page shown, relative to the page drawn
    std::int32_t LayerIndex = 0;

    // A view named after its offset and layer; sized to the page when one is given.
    static std::unique_ptr<TInheritedLayerObject> CreateInheritedLayer(std::int32_t pageOffset,
                                                                       const TDiagramPage* page,
                                                                       std::int32_t layerIndex);
    // "Page p%s layer %d" with the signed offset (nothing for 0) and the layer from 1.
    static std::string ViewName(std::int32_t pageOffset, std::int32_t layerIndex);

    std::uint32_t PropertyMask() const override;
    std::unique_ptr<TBaseObject> Create() const override;
    std::unique_ptr<TBaseObject> Clone() const override;
    int ObjectKind() const override { return 12; }
    void SaveToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;

    void Draw(TCanvas& canvas, const TDrawContext& context, int index) const override;
    void DrawHighRes(TCanvas& canvas, const TDrawContext& context) const override;
    // The shown layer's objects may have left parts; which, is not kept.
    bool LeftPartsForHighRes() const override { return true; }
    void DrawShadow(TCanvas& canvas, const TDrawContext& context) const override;

private:
    enum class TPass { Normal, HighRes, Shadow };
    void DrawView(TCanvas& canvas, const TDrawContext& context, TPass pass) const;

    mutable bool Drawing = false;  // guard against views that show themselves
};

}  // namespace quillary
