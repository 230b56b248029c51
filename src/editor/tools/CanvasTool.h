#pragma once

#include <QCursor>
#include <QPoint>

class QPainter;

namespace quillary {

// One mouse event over the drawing area, at a logical position of the area.
struct TToolEvent {
    Qt::MouseButton Button = Qt::NoButton;  // the button pressed or released; none for a move
    Qt::MouseButtons Buttons;               // the buttons held after the event
    Qt::KeyboardModifiers Modifiers;
    QPoint At;
};

// A canvas tool turns the mouse over the drawing area into calls on the editing document.
// The tool set forwards every event to the active tool; a tool's drag state lives in it.
class TCanvasTool {
public:
    virtual ~TCanvasTool() = default;

    virtual void Activate() {}
    virtual void Deactivate() {}
    virtual void MousePressed(const TToolEvent& event) = 0;
    virtual void MouseMoved(const TToolEvent&) {}
    virtual void MouseReleased(const TToolEvent&) {}
    // A key the tool acts on while active; false passes it on.
    virtual bool KeyPressed(int) { return false; }
    // The pointer over the drawing area while the tool is active.
    virtual QCursor Cursor(qreal devicePixelRatio) const = 0;
    // Drawn over the page on every exposure (logical pixels of the area).
    virtual void PaintOverlay(QPainter&) const {}
};

}  // namespace quillary
