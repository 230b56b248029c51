#pragma once

// Closed figures: rectangles (kind 2), ellipses (3), polygons (9) and flowchart symbols
// (10), with their fill, shadow, hit area and the edges they leave to the
// double-resolution pass of antialiased rendering.

#include "objects/BaseLineObject.h"

#include <limits>
#include <span>
#include <vector>

namespace quillary {

class TShapeObject : public TBaseLineObject {
public:
    TColor FillColor = clBlack;  // clNoColor: not filled

    TShapeObject();

    TPropertyValue GetProperty(int n) const override;
    void SetProperty(int n, const TPropertyValue& value) override;
    std::uint32_t PropertyMask() const override;
    void SaveToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;

    // A dark fill offset by the caller, without outline and text; none when not filled.
    void DrawShadow(TCanvas& canvas, const TDrawContext& context) const override;
    // Corner handles keep the box square when `snap` has snapSquare.
    void MoveHandle(std::int32_t dx, std::int32_t dy, TPoint& delta, int snap, TPoint grid,
                    int handle) override;

    // The ellipse corner size that makes DrawBoxShape draw an ellipse.
    static constexpr std::int32_t EllipseCorner = std::numeric_limits<std::int32_t>::max();

protected:
    // Outline and fill as one Draw uses them (the shadow pass replaces both).
    struct TPaint {
        TColor Line = clNoColor;
        TColor Fill = clNoColor;
        std::int32_t PenWidth = 0;
        bool HasLine() const { return Line != clNoColor; }
        bool HasFill() const { return Fill != clNoColor; }
    };
    TPaint PaintFor(const TDrawContext& context, const TDrawOptions& options) const;
    // Sets the canvas pen and brush for the figure.
    static void ApplyPaint(TCanvas& canvas, const TPaint& paint);
    // The hit canvas with the pen and brush of this shape's hit area set, or none.
    static TCanvas* PrepareHitCanvas(const TDrawContext& context, const TPaint& paint, int index);

    // rect is mapped with exclusive right and bottom.
    void DrawBoxShape(TCanvas& canvas, const TDrawContext& context, const TPaint& paint,
                      const TRect& rect, std::int32_t cornerW, std::int32_t cornerH) const;
    // relVertices, when given, decide which edges are straight in the base pass.
    void DrawPolygonShape(TCanvas& canvas, const TDrawContext& context, const TPaint& paint,
                          std::span<const TPoint> points, const TLinkPointArray* relVertices) const;
};

class TRectangleObject : public TShapeObject {
public:
    std::int32_t CornerRadius = 0;  // document units; 0: sharp corners

    static std::unique_ptr<TRectangleObject> CreateStyled(const TBaseObject* style);

    TPropertyValue GetProperty(int n) const override;
    void SetProperty(int n, const TPropertyValue& value) override;
    std::uint32_t PropertyMask() const override;
    std::unique_ptr<TBaseObject> Create() const override;
    int ObjectKind() const override { return 2; }
    void SaveToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;

protected:
    void DrawObject(TCanvas& canvas, const TDrawContext& context, int index,
                    const TDrawOptions& options) const override;
};

class TEllipseObject : public TShapeObject {
public:
    static std::unique_ptr<TEllipseObject> CreateStyled(const TBaseObject* style);

    std::uint32_t PropertyMask() const override;
    std::unique_ptr<TBaseObject> Create() const override;
    int ObjectKind() const override { return 3; }

protected:
    void DrawObject(TCanvas& canvas, const TDrawContext& context, int index,
                    const TDrawOptions& options) const override;
};

// Flowchart symbol layouts; any other value draws a rectangle.
enum : std::int32_t {
    flSideBars = 17,
    flRounded1 = 33,
    flRounded2 = 34,
    flRounded3 = 35,
    flSlantRight = 49,
    flSlantLeft = 50,
    flOddRounded1 = 65,
    flOddRounded2 = 81,
};

// The name of a flowchart layout ("Side bars"), empty for other values.
const char* FlowchartLayoutName(std::int32_t layout);

class TFlowchartObject : public TShapeObject {
public:
    std::int32_t FlowchartLayout = 0;

    static std::unique_ptr<TFlowchartObject> CreateStyled(const TBaseObject* style);
    // The symbol as the default palette holds it, named after its layout.
    static std::unique_ptr<TFlowchartObject> CreateFlowchart(std::int32_t layout);

    TPropertyValue GetProperty(int n) const override;
    void SetProperty(int n, const TPropertyValue& value) override;
    std::uint32_t PropertyMask() const override;
    // Slanted and bulging layouts reach beyond P1-P2.
    TRect GetBounds() const override;
    std::unique_ptr<TBaseObject> Create() const override;
    int ObjectKind() const override { return 10; }
    void SaveToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;

protected:
    void DrawObject(TCanvas& canvas, const TDrawContext& context, int index,
                    const TDrawOptions& options) const override;
};

// A closed figure through its link points (relative to the bounds).
class TPolygonObject : public TShapeObject {
public:
    static std::unique_ptr<TPolygonObject> CreateStyled(const TBaseObject* style);

    TPropertyValue GetProperty(int n) const override;
    // Property 17: at least two vertices; connectors on vanished vertices are told.
    void SetProperty(int n, const TPropertyValue& value) override;
    std::uint32_t PropertyMask() const override;
    std::unique_ptr<TBaseObject> Create() const override;
    int ObjectKind() const override { return 9; }
    void SaveToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;
    void RotateAbout(bool mirrorX, bool mirrorY, TPoint centre, double angle) override;

    // Moves the bounds to the extent of the vertices and re-normalises them.
    void FitBounds();

protected:
    void DrawObject(TCanvas& canvas, const TDrawContext& context, int index,
                    const TDrawOptions& options) const override;

private:
    mutable std::vector<TPoint> DevicePoints_;  // kept between draws
};

}  // namespace quillary
