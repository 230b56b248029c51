#pragma once

// Curves (kind 11): a free line through user-placed points, drawn as a Catmull-Rom spline,
// the legacy piecewise cubic, a Bézier chain or straight segments.

#include "objects/BaseLineObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quillary {

class TPolygonObject;

enum : std::uint8_t {
    ctCatmullRom = 0,
    ctLegacy = 1,
    ctBezier = 2,
    ctLineSegments = 3,
};

// The name of a curve type ("Catmull-Rom"), empty for other values.
const char* CurveTypeName(int curveType);

class TCurveLineObject : public TBaseLineObject {
public:
    std::vector<TPoint> Points;  // document units, absolute
    std::uint8_t CurveType = ctCatmullRom;

    // The editor adds points up to this count; files may hold up to 65535.
    static constexpr std::size_t MaxEditedPoints = 255;
    // A Catmull-Rom curve takes at most this many line steps in all (its segments' step
    // counts are scaled down together beyond it), so that damaged coordinates cannot
    // make drawing endless. Curves the editor can make stay far below it.
    static constexpr double MaxCurveSteps = 1 << 20;

    TCurveLineObject();
    static std::unique_ptr<TCurveLineObject> CreateStyled(const TBaseObject* style);

    void Assign(const TAssignObject& source) override;
    TPropertyValue GetProperty(int n) const override;
    void SetProperty(int n, const TPropertyValue& value) override;
    std::uint32_t PropertyMask() const override;

    std::span<const TPoint> PathPoints() const override { return Points; }
    std::unique_ptr<TBaseObject> Create() const override;
    int ObjectKind() const override { return 11; }
    void SaveToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;

    // One handle per point, numbered from 1; points past handle 255 get none, as the hit
    // canvas cannot name them.
    void DrawSelection(TCanvas& canvas, const TDrawContext& context, int index) const override;
    // Handle 0 moves with grid snapping, a negative handle moves as given, handle k drags
    // point k to the grid and refits the bounds.
    void MoveHandle(std::int32_t dx, std::int32_t dy, TPoint& delta, int snap, TPoint grid,
                    int handle) override;
    void ScaleAbout(TPoint origin, double sx, double sy) override;
    void RotateAbout(bool mirrorX, bool mirrorY, TPoint centre, double angle) override;

    // Adds a copy of a point at handle k (before point 1 when k is 1, else after point k)
    // and returns the new point's handle. Fails with "No more points allowed" at 255.
    int InsertPoint(int k);
    // Removes point k (from 1) and refits the bounds; a curve keeps at least two points
    // ("A curve needs at least two points"). Handles outside the points change nothing.
    void DeletePoint(int k);
    void UpdateBoundsFromPoints();
    // A polygon through the closed Catmull-Rom spline or line segments, nearly straight
    // vertices pruned; the caller replaces the curve with it.
    std::unique_ptr<TPolygonObject> ConvertCurveToPolygon() const;

protected:
    void DrawObject(TCanvas& canvas, const TDrawContext& context, int index,
                    const TDrawOptions& options) const override;

private:
    // A curve with fewer than two points stands for the line from P1 to P2.
    void EnsurePoints();
    // The device path of types 0, 1 and 3, or the padded Bézier points of type 2.
    void BuildDevicePath(const TDrawContext& context) const;

    mutable std::vector<TPoint> Path_;  // kept between draws
};

}  // namespace quillary
