#pragma once

#include "document/PropertyValue.h"
#include "foundation/StreamClass.h"
#include "render/Geometry.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quillary {

class TBaseObjectList;
class TBaseStream;
class TCanvas;
struct TLinkEnd;
struct TDrawContext;

// Numbered properties: the uniform way the editor reads and writes object attributes.
enum TPropertyIndex : int {
    piName = 0,
    piPosition = 1,
    piAnchors = 2,
    piScaleAnchorsOnly = 3,
    piLineWidth = 4,
    piLineColor = 5,
    piFillColor = 6,
    piLineStart = 7,
    piLineEnd = 8,
    piLineStyle = 9,
    piCornerRadius = 10,
    piTextXAlign = 11,
    piTextYAlign = 12,
    piBlockAlignOnly = 13,
    piTextMargin = 14,
    piText = 15,
    piTextColor = 16,
    piLinkPoints = 17,
    piFlowchartLayout = 18,
    piInnerBounds = 19,
    piRotationAngle = 20,
    piBitmap = 21,
    piBitmapMask = 22,
    piMetafile = 23,
    piHalftone = 24,
    piOpacity = 25,
    piCurveType = 26,
};
inline constexpr int LastPropertyIndex = piCurveType;

constexpr std::uint32_t PropertyBit(int n) { return std::uint32_t(1) << n; }

// The name of property n ("LineWidth"), empty outside 0..26.
const char* PropertyName(int n);

// Anchor bits.
enum : std::uint8_t {
    akLeft = 1,
    akRight = 2,
    akTop = 4,
    akBottom = 8,
    akScaleHorizontal = 16,
    akScaleVertical = 32,
};

// Modifier flags of MoveHandle's Snap argument.
enum : int {
    snapSymmetric = 1,  // resize about the centre (Shift)
    snapSquare = 4,     // keep a square (Ctrl)
};

// What the editor's object tree hangs on an object (`TreeNode`): told when the object is
// freed, so that no node keeps a pointer to it.
class TObjectNode {
public:
    virtual void ObjectFreed() = 0;

protected:
    ~TObjectNode() = default;
};

// Base class of every diagram object: two corner points, a name, anchors, link points,
// the selection flag and the connectors attached to it.
class TBaseObject : public TStreamClass {
public:
    TPoint P1{};
    TPoint P2{};
    bool Selected = false;
    std::uint8_t Anchors = 0;  // beside Selected, so no padding sits between them
    TBaseObjectList* Owner = nullptr;
    TLinkPointArray LinkPoints;  // relative to P1-P2: 0 at P1, 1 at P2
    std::string Name;
    TObjectNode* TreeNode = nullptr;  // the object's node in the object tree; never stored

    TBaseObject() = default;
    TBaseObject(const TBaseObject&) = delete;
    TBaseObject& operator=(const TBaseObject&) = delete;
    // Attached connectors learn of the destruction (LinkedObjectDestroyed), the tree node
    // lets go of the object.
    ~TBaseObject() override;

    // From another object or property bag: every property in its mask, then P1 and P2.
    void Assign(const TAssignObject& source) override;
    // The base record: Name, P1, P2, Anchors.
    void SaveToStream(TBaseStream& stream) const override;
    // Objects are read with LoadVersioned; this does nothing.
    void LoadFromStream(TBaseStream&) override {}

    virtual TPropertyValue GetProperty(int n) const;
    virtual void SetProperty(int n, const TPropertyValue& value);
    virtual std::uint32_t PropertyMask() const { return PropertyBit(piName) | PropertyBit(piAnchors); }

    // Link protocol between objects and the connectors attached to them.
    virtual bool LinkedObjectChanged(TBaseObject& object);
    virtual void LinkedObjectDestroyed(TBaseObject& object);
    virtual void LinkPointRemoved(TBaseObject& object, int pointIndex);
    virtual void UpdateLinkIndices() {}
    virtual void ResolveLinks() {}
    // Lines whose ends attach to other objects' link points.
    virtual bool IsConnector() const { return false; }
    // A connector's two ends (start, end); none for other objects.
    virtual std::span<const TLinkEnd> LinkEnds() const { return {}; }
    // Connectors read into a list that already held `count` objects shift their stored
    // link indices by it.
    virtual void OffsetStoredLinks(std::int32_t count);
    // The record written when a selection is copied; connectors renumber their links
    // among the selected objects.
    virtual void SaveSelectedToStream(TBaseStream& stream) const { SaveToStream(stream); }

    // Virtual constructor: an empty object of the same class.
    virtual std::unique_ptr<TBaseObject> Create() const = 0;
    virtual std::unique_ptr<TBaseObject> Clone() const;

    virtual TRect GetBounds() const;
    virtual void Draw(TCanvas& canvas, const TDrawContext& context, int index) const;
    virtual void DrawHighRes(TCanvas&, const TDrawContext&) const {}
    // Whether the last base-pass Draw left parts for DrawHighRes to draw.
    virtual bool LeftPartsForHighRes() const { return false; }
    virtual void DrawShadow(TCanvas&, const TDrawContext&) const {}
    virtual void DrawSelection(TCanvas& canvas, const TDrawContext& context, int index) const;
    virtual std::string GetLinkTarget() const { return {}; }

    // Handle 0 moves the object with grid snapping of its nearest link point, handles 1 to
    // 8 (corners, then sides) resize with snapping but never past the opposite edge, any
    // other handle moves by (dx, dy) as given. Delta receives the change applied.
    // Attached connectors follow.
    virtual void MoveHandle(std::int32_t dx, std::int32_t dy, TPoint& delta, int snap, TPoint grid,
                            int handle);
    // The corners scaled about Origin; the caller notifies the links.
    virtual void ScaleAbout(TPoint origin, double sx, double sy);
    // Rotates the corners about Centre, mirrors, normalises; connectors follow.
    virtual void RotateAbout(bool mirrorX, bool mirrorY, TPoint centre, double angle);
    virtual void CommitRotation() {}

    // The kind byte written before the object; -1 for objects that are never written.
    virtual int ObjectKind() const = 0;
    virtual void LoadVersioned(TBaseStream& stream, int version);

    // The member list of a group, none for other objects.
    virtual TBaseObjectList* Members() { return nullptr; }
    const TBaseObjectList* Members() const { return const_cast<TBaseObject*>(this)->Members(); }
    // The points a curve runs through (document units), none for other objects.
    virtual std::span<const TPoint> PathPoints() const { return {}; }

    void AddLink(TBaseObject& connector);
    void RemoveLink(TBaseObject& connector);
    void NotifyLinksMoved();
    void NotifyLinkPointRemoved(int pointIndex);
    const std::vector<TBaseObject*>& Links() const { return Links_; }

    TRect GetPositionRect() const { return {P1.X, P1.Y, P2.X, P2.Y}; }
    std::int32_t Width() const;
    std::int32_t Height() const;
    // Link point k in document units.
    TPoint LinkPointPosition(std::size_t k) const;

protected:
    // P1 and P2 rotated by Angle about Centre, then mirrored; their order is left as it comes.
    void TurnCorners(bool mirrorX, bool mirrorY, TPoint centre, double angle);
    // The 9 x 9 handle square around device point `at`: framed with the handle pattern on
    // the canvas, filled with the hit colour of (index, handle) on the hit canvas.
    static void DrawHandle(TCanvas& canvas, const TDrawContext& context, int index, int handle,
                           TPoint at);
    // The handles of the bounds whose bit (1 << handle number) is set in `handles`, in
    // the order 5, 6, 7, 8, 1, 2, 3, 4.
    void DrawBoundsHandles(TCanvas& canvas, const TDrawContext& context, int index,
                           std::uint32_t handles) const;

private:
    std::vector<TBaseObject*> Links_;  // not owning
};

// Where link point `relative` of the rectangle a-b lies (document units or pixels).
TPoint RelativePoint(TPoint a, TPoint b, TFloatPoint relative);

}  // namespace quillary
