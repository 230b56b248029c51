#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include "editor/tools/CanvasTool.h"

class QMouseEvent;

namespace quillary {

class TCanvasView;
class TDrawTool;
class TEditTool;
class TEditorDocument;
class TPanTool;
class TZoomTool;
struct TEditorOptions;

enum TMouseMode { mmEdit, mmZoom, mmMoveCanvas, mmDraw };

// The canvas tools of the drawing area and which one is active. Presses, moves and
// releases go to the active tool; the middle button and Space pan for as long as they are
// held, then the tool before comes back.
class TCanvasTools : public QObject {
    Q_OBJECT
public:
    TCanvasTools(TEditorDocument& document, TCanvasView& view, const TEditorOptions& options);
    ~TCanvasTools() override;

    TMouseMode MouseMode() const { return mode_; }
    void SetMouseMode(TMouseMode mode);
    TEditTool& Edit() const { return *edit_; }
    TDrawTool& Draw() const { return *draw_; }

    // Events of the drawing area, positions in its logical pixels.
    void MouseEvent(QMouseEvent* event);
    void MousePressed(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint at);
    void MouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint at);
    void MouseReleased(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint at);
    // Escape and Space; false for other keys.
    bool KeyPressed(int key, bool autoRepeat);
    bool KeyReleased(int key, bool autoRepeat);

    // The buttons held over the drawing area at the last event.
    Qt::MouseButtons HeldButtons() const { return heldButtons_; }
    // Whether the pop-up may open for the right click just made (not in the zoom tool, in
    // the middle of a drag or after a chaining click); asks once per click.
    bool TakeMenuAllowed();
    // Status texts of the tools.
    void ShowHint(const QString& text) { emit HintChanged(text); }

signals:
    void ModeChanged(TMouseMode previous, TMouseMode mode);
    // The object name, measure or hint for the status bar.
    void HintChanged(const QString& text);
    // The pointer's page position as the status bar shows it.
    void PositionChanged(const QString& text);
    // A text object was just drawn: it gets its text at once.
    void TextDrawn();
    // A double click: the active object's text, properties or link.
    void OpenRequested();

private:
    TCanvasTool& Active() const;

    TEditorDocument& doc_;
    TCanvasView& view_;
    const TEditorOptions& options_;
    std::unique_ptr<TEditTool> edit_;
    std::unique_ptr<TDrawTool> draw_;
    std::unique_ptr<TZoomTool> zoom_;
    std::unique_ptr<TPanTool> pan_;
    TMouseMode mode_ = mmEdit;
    TMouseMode savedMode_ = mmEdit;  // the tool to come back to after panning
    Qt::MouseButtons heldButtons_;
    bool suppressMenu_ = false;
};

}  // namespace quillary
