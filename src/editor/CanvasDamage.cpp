/*
 * Computes the device rectangles to repaint after moves, selection changes and rubber-band drags.
 * TMoveDamage records the moving set and its reach when it is built, and Area later unions that
 * with the reach of the old and new sets. TSelectionDamage records the selection flags instead.
 * NeedsFullRepaint is the case where clipped repaints do not suffice, because a layer view mirrors
 * its own page.
 */
#include "editor/CanvasDamage.h"

#include <algorithm>
#include <utility>

#include "document/BaseObject.h"
#include "document/BaseObjectList.h"
#include "document/DiagramContainer.h"
#include "document/DiagramPage.h"
#include "editor/DrawingArea.h"
#include "objects/Pictures.h"

namespace quillary {
namespace {

// Recurses into group members, so a view of its own page nested inside a group also counts.
bool ShowsOwnPage(const TBaseObjectList& list) {
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const TBaseObject& object = list.Object(i);
        if (const auto* view = dynamic_cast<const TInheritedLayerObject*>(&object); view && view->PageOffset == 0)
            return true;
        if (const TBaseObjectList* members = object.Members(); members && ShowsOwnPage(*members)) return true;
    }
    return false;
}

}  // namespace

QRect PaintReach(const TBaseObject& object, const TDrawContext& context) {
    const TRect r = DeviceReach(object, context);
    // The two-point QRect constructor treats both corners as inclusive pixels.
    return QRect(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom));
}

TDrawContext ShadowContext(const TDrawContext& context) {
    TDrawContext shifted = context;
    // The device point of (ShadowOffset, ShadowOffset) becomes the new offset, so the whole
    // drawing shifts by that amount at the current scale.
    const TPoint origin = context.MapPoint({ShadowOffset, ShadowOffset});
    shifted.OffsetX = origin.X;
    shifted.OffsetY = origin.Y;
    return shifted;
}

bool NeedsFullRepaint(const TDiagramContainer& document, const TDiagramPage& page) {
    if (ShowsOwnPage(document.Stencil())) return true;
    for (std::int32_t i = 0; i < page.Count(); ++i)
        if (ShowsOwnPage(page.Layer(i))) return true;
    return false;
}

// Members are initialised in declaration order, so before_ is filled before reachBefore_ measures
// it. The context is kept by reference and must outlive this object.
TMoveDamage::TMoveDamage(const TBaseObjectList& list, const TDrawContext& context, bool shadows)
    : list_(list), context_(context), shadows_(shadows), before_(Moving()), reachBefore_(Reach(before_)) {}

std::vector<const TBaseObject*> TMoveDamage::Moving() const {
    std::vector<const TBaseObject*> found;
    for (std::int32_t i = 0; i < list_.Count(); ++i)
        if (list_.Object(i).Selected) found.push_back(&list_.Object(i));
    // Whatever is attached follows, also to group members and to connectors that follow.
    for (std::size_t k = 0; k < found.size(); ++k) {
        // The outer loop indexes found rather than iterating it, because it appends to found; the
        // find keeps a cycle of links from growing it forever.
        const TBaseObject& object = *found[k];
        auto follow = [&found](const TBaseObject& from) {
            for (const TBaseObject* link : from.Links())
                if (std::find(found.begin(), found.end(), link) == found.end()) found.push_back(link);
        };
        follow(object);
        if (const TBaseObjectList* members = object.Members())
            for (std::int32_t i = 0; i < members->Count(); ++i) found.push_back(&members->Object(i));
    }
    return found;
}

QRect TMoveDamage::Reach(const std::vector<const TBaseObject*>& objects) const {
    QRect area;
    const TDrawContext shadow = ShadowContext(context_);
    for (const TBaseObject* object : objects) {
        area |= PaintReach(*object, context_);
        if (shadows_) area |= PaintReach(*object, shadow);
    }
    return area;
}

// reachBefore_ is where the old set painted. Reach(Moving()) covers what follows now, and
// Reach(before_) covers the old set at its current place, for objects that stopped following.
QRect TMoveDamage::Area() const { return reachBefore_ | Reach(Moving()) | Reach(before_); }

TSelectionDamage::TSelectionDamage(const TBaseObjectList& list) : list_(list) {
    selected_.reserve(std::size_t(list.Count()));
    for (std::int32_t i = 0; i < list.Count(); ++i) selected_.push_back(list.Object(i).Selected);
}

QRect TSelectionDamage::Area(const TDrawContext& context) const {
    QRect area;
    for (std::int32_t i = 0; i < list_.Count(); ++i) {
        // Objects beyond the recorded flags count as formerly unselected, so a newly appended
        // selected object is repainted.
        const bool was = std::size_t(i) < selected_.size() && selected_[std::size_t(i)];
        if (list_.Object(i).Selected != was) area |= PaintReach(list_.Object(i), context);
    }
    return area;
}

void ExposeBand(TDrawingArea& area, QPoint press, QPoint corner) {
    const QRect band = QRect(press, corner).normalized();
    // The outline's four sides, a pixel wider for rounding to logical pixels.
    const QRect sides[] = {QRect(band.left(), band.top(), band.width(), 1), QRect(band.left(), band.bottom(), band.width(), 1),
                           QRect(band.left(), band.top(), 1, band.height()), QRect(band.right(), band.top(), 1, band.height())};
    // Only the outline is exposed; the inside of the band keeps its pixels.
    for (const QRect& side : sides) area.Expose(side.adjusted(-2, -2, 2, 2));
}

}  // namespace quillary
