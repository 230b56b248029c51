#pragma once

// What a change on the drawing area repaints. Every object paints only inside its reach
// (below), so a repaint clipped to a rectangle that holds the reach of everything that
// changed, before and after, gives the same pixels as a full one.

#include <cstdint>
#include <vector>

#include <QPoint>
#include <QRect>

#include "document/DrawContext.h"
#include "render/Geometry.h"

namespace quillary {

class TBaseObject;
class TBaseObjectList;
class TDiagramContainer;
class TDiagramPage;
class TDrawingArea;

// DeviceReach (document/BaseObjectList.h) as a Qt rectangle.
QRect PaintReach(const TBaseObject& object, const TDrawContext& context);
// The context the shadows are drawn with: shifted right and down by the shadow offset.
TDrawContext ShadowContext(const TDrawContext& context);

// Whether a repaint must be full: a layer view showing its own page repeats every other
// object in small.
bool NeedsFullRepaint(const TDiagramContainer& document, const TDiagramPage& page);

// Taken before the selected objects of a list move; Area() is where they and everything
// that follows them (attached connectors, also through groups and other connectors) may
// have painted before and may paint now, shadows included.
class TMoveDamage {
public:
    TMoveDamage(const TBaseObjectList& list, const TDrawContext& context, bool shadows);
    QRect Area() const;

private:
    QRect Reach(const std::vector<const TBaseObject*>& objects) const;
    std::vector<const TBaseObject*> Moving() const;

    const TBaseObjectList& list_;
    const TDrawContext& context_;
    bool shadows_;
    std::vector<const TBaseObject*> before_;
    QRect reachBefore_;
};

// Taken before the selection of a list changes; Area() is the reach of the objects whose
// selection changed since (their handles).
class TSelectionDamage {
public:
    explicit TSelectionDamage(const TBaseObjectList& list);
    QRect Area(const TDrawContext& context) const;

private:
    const TBaseObjectList& list_;
    std::vector<bool> selected_;
};

// Shows the drawing area again where the rubber band's outline from `press` to `corner`
// (device pixels) lies, without rebuilding the page under it.
void ExposeBand(TDrawingArea& area, QPoint press, QPoint corner);

}  // namespace quillary
