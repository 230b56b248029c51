/*
 * Implements the three test kinds. Registrars make each kind constructible from its kind number.
 * The box stores two colours and moves attached connectors when its position is set. The line
 * keeps two TLinkEnd values that it attaches, saves, loads, resolves, reindexes and offsets
 * through its overrides, keeping each end's pointer, stored index and position in step.
 */
#include "TestKinds.h"

#include "document/DrawContext.h"
#include "document/ObjectKinds.h"
#include "document/RecordIO.h"
#include "render/Canvas.h"
#include "render/HitCanvas.h"

namespace quillary::test {

namespace {

// Static registrations, made at start-up, that map kind numbers to factories.
const ObjectKindRegistrar boxKind(2, [] { return std::unique_ptr<TBaseObject>(new TTestBoxObject); });
const ObjectKindRegistrar lineKind(4, [] { return std::unique_ptr<TBaseObject>(new TTestLineObject); });
const ObjectKindRegistrar groupKind(8, [] { return std::unique_ptr<TBaseObject>(new TTestGroupObject); });

}  // namespace

TTestBoxObject::TTestBoxObject() { LinkPoints = {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}}; }

std::unique_ptr<TTestBoxObject> TTestBoxObject::Make(TRect r) {
    auto box = std::make_unique<TTestBoxObject>();
    box->P1 = r.TopLeft();
    box->P2 = r.BottomRight();
    return box;
}

std::uint32_t TTestBoxObject::PropertyMask() const {
    return TBaseObject::PropertyMask() | PropertyBit(piPosition) | PropertyBit(piLineColor) |
           PropertyBit(piFillColor) | PropertyBit(piLinkPoints);
}

TPropertyValue TTestBoxObject::GetProperty(int n) const {
    switch (n) {
    case piPosition: return GetPositionRect();
    case piLineColor: return LineColor;
    case piFillColor: return FillColor;
    case piLinkPoints: return LinkPoints;
    default: return TBaseObject::GetProperty(n);
    }
}

// Setting the position calls NotifyLinksMoved so that attached connector ends follow the new
// rectangle.
void TTestBoxObject::SetProperty(int n, const TPropertyValue& value) {
    switch (n) {
    case piPosition:
        P1 = value.AsRect().TopLeft();
        P2 = value.AsRect().BottomRight();
        NotifyLinksMoved();
        break;
    case piLineColor: LineColor = value.AsInt(); break;
    case piFillColor: FillColor = value.AsInt(); break;
    case piLinkPoints: LinkPoints = value.AsLinkPoints(); break;
    default: TBaseObject::SetProperty(n, value);
    }
}

// Base fields come first, then the line and fill colours, in the order LoadVersioned reads them.
void TTestBoxObject::SaveToStream(TBaseStream& stream) const {
    TBaseObject::SaveToStream(stream);
    WriteField<std::int32_t>(stream, LineColor);
    WriteField<std::int32_t>(stream, FillColor);
}

void TTestBoxObject::LoadVersioned(TBaseStream& stream, int version) {
    TBaseObject::LoadVersioned(stream, version);
    LineColor = ReadField<std::int32_t>(stream);
    FillColor = ReadField<std::int32_t>(stream);
}

// Also paints the rectangle on the hit canvas in HitColor(index), so a pixel there leads back to
// the object's list index.
void TTestBoxObject::Draw(TCanvas& canvas, const TDrawContext& context, int index) const {
    const TRect r = context.MapRect(GetPositionRect());
    canvas.Pen = TPen{TPenStyle::Solid, 1, LineColor};
    canvas.Brush = TBrush{TBrushStyle::Solid, FillColor};
    canvas.Rectangle(r);
    if (context.HitCanvas) {
        context.HitCanvas->Pen = TPen{TPenStyle::Solid, 1, HitColor(index)};
        context.HitCanvas->Brush = TBrush{TBrushStyle::Solid, HitColor(index)};
        context.HitCanvas->Rectangle(r);
    }
    TBaseObject::Draw(canvas, context, index);
}

void TTestBoxObject::DrawShadow(TCanvas& canvas, const TDrawContext& context) const {
    canvas.Brush = TBrush{TBrushStyle::Solid, clGray};
    canvas.FillRect(context.MapRect(GetPositionRect()));
}

TTestLineObject::TTestLineObject() { LinkPoints = {{0, 0}, {1, 1}}; }

// Detaches both ends so that no linked object keeps a pointer to this destroyed line.
TTestLineObject::~TTestLineObject() {
    Start.Detach(*this);
    End.Detach(*this);
}

std::unique_ptr<TTestLineObject> TTestLineObject::Make(TPoint a, TPoint b) {
    auto line = std::make_unique<TTestLineObject>();
    line->P1 = a;
    line->P2 = b;
    return line;
}

// Any end number other than 1 picks End. The old attachment is dropped first, and the stored index
// is set only when an owner exists. LinkedObjectChanged then moves the end onto the link point.
void TTestLineObject::AttachEnd(int end, TBaseObject& object, int linkPoint) {
    TLinkEnd& e = end == 1 ? Start : End;
    e.Detach(*this);
    e.Object = &object;
    e.LinkPoint = linkPoint;
    if (Owner) e.UpdateIndex(*Owner);
    object.AddLink(*this);
    LinkedObjectChanged(object);
}

std::uint32_t TTestLineObject::PropertyMask() const {
    return TBaseObject::PropertyMask() | PropertyBit(piLineColor);
}

TPropertyValue TTestLineObject::GetProperty(int n) const {
    return n == piLineColor ? TPropertyValue(LineColor) : TBaseObject::GetProperty(n);
}

void TTestLineObject::SetProperty(int n, const TPropertyValue& value) {
    if (n == piLineColor)
        LineColor = value.AsInt();
    else
        TBaseObject::SetProperty(n, value);
}

void TTestLineObject::SaveCommon(TBaseStream& stream) const {
    TBaseObject::SaveToStream(stream);
    WriteField<std::int32_t>(stream, LineColor);
}

void TTestLineObject::SaveToStream(TBaseStream& stream) const {
    SaveCommon(stream);
    Start.Save(stream);
    End.Save(stream);
}

// Saves the ends relative to the owning list's selection, so Owner must be set; per the clipboard
// tests, a link to an unselected object does not survive the paste.
void TTestLineObject::SaveSelectedToStream(TBaseStream& stream) const {
    SaveCommon(stream);
    Start.SaveAmongSelected(stream, *Owner);
    End.SaveAmongSelected(stream, *Owner);
}

void TTestLineObject::LoadVersioned(TBaseStream& stream, int version) {
    TBaseObject::LoadVersioned(stream, version);
    LineColor = ReadField<std::int32_t>(stream);
    Start.Load(stream);
    End.Load(stream);
}

// Both ends may sit on the same object, so each end is checked; returns true if either moved.
bool TTestLineObject::LinkedObjectChanged(TBaseObject& object) {
    bool linked = false;
    if (Start.Object == &object) {
        P1 = object.LinkPointPosition(Start.LinkPoint);
        linked = true;
    }
    if (End.Object == &object) {
        P2 = object.LinkPointPosition(End.LinkPoint);
        linked = true;
    }
    return linked;
}

// The reset end reads as a null object with index -1 in the tests.
void TTestLineObject::LinkedObjectDestroyed(TBaseObject& object) {
    for (TLinkEnd* e : {&Start, &End})
        if (e->Object == &object) *e = TLinkEnd{};
}

void TTestLineObject::LinkPointRemoved(TBaseObject& object, int pointIndex) {
    for (TLinkEnd* e : {&Start, &End})
        if (e->Object == &object && e->LinkPoint == pointIndex) e->Detach(*this);
}

void TTestLineObject::UpdateLinkIndices() {
    Start.UpdateIndex(*Owner);
    End.UpdateIndex(*Owner);
}

void TTestLineObject::ResolveLinks() {
    Start.Resolve(*this, Owner);
    End.Resolve(*this, Owner);
}

// For example, when a loaded list lands after two existing objects, stored indices 0 and 1 become
// 2 and 3.
void TTestLineObject::OffsetStoredLinks(std::int32_t count) {
    Start.Offset(count);
    End.Offset(count);
}

void TTestLineObject::Draw(TCanvas& canvas, const TDrawContext& context, int index) const {
    const TPoint a = context.MapPoint(P1), b = context.MapPoint(P2);
    canvas.Pen = TPen{TPenStyle::Solid, 1, LineColor};
    canvas.MoveTo(a.X, a.Y);
    canvas.LineTo(b.X, b.Y);
    if (context.HitCanvas) {
        context.HitCanvas->Pen = TPen{TPenStyle::Solid, 3, HitColor(index)};
        context.HitCanvas->MoveTo(a.X, a.Y);
        context.HitCanvas->LineTo(b.X, b.Y);
    }
    TBaseObject::Draw(canvas, context, index);
}

void TTestGroupObject::SaveToStream(TBaseStream& stream) const {
    TBaseObject::SaveToStream(stream);
    Items.SaveToStream(stream);
}

void TTestGroupObject::LoadVersioned(TBaseStream& stream, int version) {
    TBaseObject::LoadVersioned(stream, version);
    Items.LoadVersioned(stream, version);
    Items.SelectAll();  // a group keeps its members selected
}

}  // namespace quillary::test
