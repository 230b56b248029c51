#pragma once

// Lines whose ends stick to link points of other objects and follow them: the straight
// line (kind 4, also drawn as an arrow) and the orthogonal connector (kind 5), with their
// dash patterns and line-end figures.

#include "document/LinkEnd.h"
#include "objects/BaseLineObject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace quillary {

class TBaseConnectorObject : public TBaseLineObject {
public:
    std::int32_t LineStart = 0;  // line end at P1: kind byte, then size in points
    std::int32_t LineEnd = 0;    // line end at P2
    std::int32_t LineStyle = 0;  // dash pattern (LineStyles.h)
    TColor FillColor = clBlack;  // hollow heads and the inside of the double line
    // Set while the line follows a moved object, so that joined lines do not loop.
    bool Updating = false;

    TBaseConnectorObject() = default;
    // Leaves the links of the objects it is attached to; lines joined to it come apart.
    ~TBaseConnectorObject() override;

    // As the drawing tools make it: LineWidth 666, white fill, named after the class.
    static std::unique_ptr<TBaseConnectorObject> CreateStyled(const TBaseObject* style);

    // End 1 is the start (P1), end 2 the end (P2).
    TLinkEnd& EndLink(int end) { return Ends_[end == 1 ? 0 : 1]; }
    const TLinkEnd& EndLink(int end) const { return Ends_[end == 1 ? 0 : 1]; }

    // Attaches an end to link point `linkPoint` of `object`; the end jumps there. A line's
    // end joined to another line's free end joins that end back. A link point the object
    // does not have, or the line itself, is refused.
    virtual void AttachEnd(int end, TBaseObject& object, int linkPoint);
    // Frees an end; a line joined back at this line comes apart too.
    void DetachEnd(int end);

    double LineLength() const;
    // Direction of P1 - P2 in radians, y downwards.
    double LineAngle() const;

    TPropertyValue GetProperty(int n) const override;
    void SetProperty(int n, const TPropertyValue& value) override;
    std::uint32_t PropertyMask() const override;
    // P1-P2 normalised and widened by half the line; line ends are not included.
    TRect GetBounds() const override;

    bool IsConnector() const override { return true; }
    std::span<const TLinkEnd> LinkEnds() const override { return Ends_; }
    bool LinkedObjectChanged(TBaseObject& object) override;
    void LinkedObjectDestroyed(TBaseObject& object) override;
    void LinkPointRemoved(TBaseObject& object, int pointIndex) override;
    void UpdateLinkIndices() override;
    void ResolveLinks() override;
    void OffsetStoredLinks(std::int32_t count) override;

    // Handles 1 and 2 drag an end (snapSquare keeps the line horizontal or vertical); a
    // dragged end comes off a shape. A body drag (handle 0) detaches ends that are not
    // joined both ways to a line; a plain offset (handle -1) keeps them.
    void MoveHandle(std::int32_t dx, std::int32_t dy, TPoint& delta, int snap, TPoint grid,
                    int handle) override;
    // Turns and mirrors both ends about Centre without reordering them.
    void RotateAbout(bool mirrorX, bool mirrorY, TPoint centre, double angle) override;

    std::unique_ptr<TBaseObject> Create() const override;
    // Never written: only the straight line and the orthogonal connector have kinds.
    int ObjectKind() const override { return -1; }
    void SaveToStream(TBaseStream& stream) const override;
    void SaveSelectedToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;

    // Green squares on attached ends and the two end handles.
    void DrawSelection(TCanvas& canvas, const TDrawContext& context, int index) const override;

    // The segment between two document points with a dash style: dashes laid out in
    // document units, each mapped on its own.
    void DrawStyledLine(TCanvas& canvas, TPoint from, const TDrawContext& context, TPoint to,
                        std::int32_t style) const;
    // One line end at device point p, pointing away from `previous`.
    void DrawLineEnd(TCanvas& canvas, const TDrawContext& context, std::int32_t endValue,
                     TPoint previous, TPoint p) const;

protected:
    // An end was moved onto its link point because the object it is attached to changed.
    virtual void EndFollowed(int) {}
    // Fields a subclass writes after the ends.
    virtual void WriteTail(TBaseStream&) const {}
    // Paints the hit area along `points` in the id colour.
    void DrawHitRoute(const TDrawContext& context, int index, std::span<const TPoint> points,
                      const TPen& linePen) const;
    // The text drawn again over a white box, so the line does not run through it.
    void DrawTextOverLine(TCanvas& canvas, const TDrawContext& context, int index,
                          const TDrawOptions& options) const;

private:
    void WriteRecord(TBaseStream& stream, bool selectedOnly) const;
    // Moves the point of end `i` onto its link point; false when it is not attached to
    // `object`.
    bool FollowEnd(int i, TBaseObject& object);
    // An end whose line is attached back at this line's matching link point.
    bool JoinedBothWays(int end) const;

    std::array<TLinkEnd, 2> Ends_;
};

class TStraightLineObject : public TBaseConnectorObject {
public:
    // A plain line never inherits arrowheads from the style (sizes are kept).
    static std::unique_ptr<TStraightLineObject> CreateStyled(const TBaseObject* style);

    std::unique_ptr<TBaseObject> Create() const override;
    int ObjectKind() const override { return 4; }
    // The line ends again (and, when the base pass left it out, the body) at double
    // resolution.
    void DrawHighRes(TCanvas& canvas, const TDrawContext& context) const override;

protected:
    void DrawObject(TCanvas& canvas, const TDrawContext& context, int index,
                    const TDrawOptions& options) const override;

private:
    void DrawLine(TCanvas& canvas, const TDrawContext& context, int index,
                  const TDrawOptions& options, std::int32_t bodyStyle) const;
};

// The straight line as the arrow tool makes it; read back as a straight line.
class TArrowObject : public TStraightLineObject {
public:
    static std::unique_ptr<TArrowObject> CreateStyled(const TBaseObject* style);
    std::unique_ptr<TBaseObject> Create() const override;
};

// The points of an orthogonal route from a to b: 2 to 4 points, no two alike.
struct TAxisRoute {
    std::array<TPoint, 4> Points{};
    int Count = 0;

    std::span<const TPoint> View() const { return std::span(Points).first(std::size_t(Count)); }
};

// Leaves a horizontally or vertically, arrives at b likewise; the middle coordinate is
// halfway, truncated toward zero.
TAxisRoute MakeAxisRoute(TPoint a, TPoint b, bool startHorizontal, bool endHorizontal);

// The orthogonal connector (kind 5): horizontal and vertical segments with optional
// rounded corners.
class TAxisLineObject : public TBaseConnectorObject {
public:
    bool StartHorizontal = false;  // recomputed from the attachment, never stored
    bool EndHorizontal = false;
    std::int32_t CornerRadius = 0;  // only for the solid and double styles

    static std::unique_ptr<TAxisLineObject> CreateStyled(const TBaseObject* style);

    // Sets the leaving direction of an attached end from its link point: outer bands of the
    // object horizontal or vertical, else the side nearer to the link point (ties
    // vertical); a joined connector takes the direction of the end it is joined to.
    void ChooseEndDirection(int end);

    void AttachEnd(int end, TBaseObject& object, int linkPoint) override;
    void ResolveLinks() override;

    TPropertyValue GetProperty(int n) const override;
    // Property 10 keeps a radius only for the solid and double styles.
    void SetProperty(int n, const TPropertyValue& value) override;
    std::uint32_t PropertyMask() const override;
    std::unique_ptr<TBaseObject> Create() const override;
    int ObjectKind() const override { return 5; }
    void LoadVersioned(TBaseStream& stream, int version) override;
    void DrawHighRes(TCanvas& canvas, const TDrawContext& context) const override;

protected:
    // Turned, mirrored or resized objects move their link points: the direction follows, as
    // reading the file would choose it.
    void EndFollowed(int end) override { ChooseEndDirection(end); }
    void WriteTail(TBaseStream& stream) const override;
    void DrawObject(TCanvas& canvas, const TDrawContext& context, int index,
                    const TDrawOptions& options) const override;

private:
    void DrawConnector(TCanvas& canvas, const TDrawContext& context, int index,
                       const TDrawOptions& options, std::int32_t bodyStyle,
                       std::int32_t radius) const;
    void DrawRoundedRoute(TCanvas& canvas, const TDrawContext& context,
                          std::span<const TPoint> route, std::int32_t radius, bool body) const;
};

// The orthogonal connector as the connector tool makes it; read back as TAxisLineObject.
class TConnectorObject : public TAxisLineObject {
public:
    static std::unique_ptr<TConnectorObject> CreateStyled(const TBaseObject* style);
    std::unique_ptr<TBaseObject> Create() const override;
};

// The 16 x 16 glyph of a line-end button at `origin`: fuchsia (transparent) ground, a
// short horizontal line and the end figure of `kind` at its right end (left when `atStart`).
void DrawLineEndGlyph(TCanvas& canvas, TPoint origin, std::int32_t kind, bool atStart);

}  // namespace quillary
