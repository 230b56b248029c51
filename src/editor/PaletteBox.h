#pragma once

#include <functional>

#include <QImage>
#include <QScrollArea>

class QMouseEvent;

namespace quillary {

// The template palette box: a scroll area around a sheet of the palette's size. Only the
// part of the sheet in view is rendered, into a back buffer in device pixels, and only
// again after Invalidate or a scroll; so a sheet of any stored size costs the view's pixels.
class TPaletteBox : public QScrollArea {
public:
    explicit TPaletteBox(QWidget* parent);

    // Renders the buffer (device pixels, ratio 1) whose top-left corner lies at `origin`
    // device pixels of the sheet.
    std::function<void(QImage& buffer, QPoint origin)> Render;
    // Presses, moves, releases and double-clicks: over the sheet (sheet coordinates,
    // logical pixels) or over the empty area around it (onSheet false).
    std::function<void(QMouseEvent* event, bool onSheet)> Mouse;

    QWidget* Sheet() const;
    // The sheet's size in logical pixels, kept within what a widget may measure.
    void SetSheetSize(QSize size);
    void SetColor(const QColor& color);
    void Invalidate();
    // The last rendered part of the sheet and where it lies (logical pixels of the sheet).
    const QImage& BackBuffer() const;
    QRect BackBufferRect() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    class TSheet;
    TSheet* sheet_;
};

}  // namespace quillary
