/*
 * Keeps a back buffer of only the visible part of a sheet widget inside a scroll area, and hands
 * painting and mouse input to the Render and Mouse callbacks. The sheet repaints from that buffer.
 * It renders anew only when Invalidate has marked it dirty or the view has moved outside the
 * buffered rectangle. SetColor and SetSheetSize change what the sheet shows and how far it
 * scrolls.
 */
#include "editor/PaletteBox.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "services/ErrorReport.h"

namespace quillary {

class TPaletteBox::TSheet : public QWidget {
public:
    explicit TSheet(TPaletteBox& box) : box_(box) {
        // The sheet fills every pixel itself, so Qt need not clear it first; mouse tracking
        // delivers moves without a button, which the hover hints need.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }

    void Invalidate() {
        dirty_ = true;
        update();
    }

    QImage buffer;
    QRect bufferRect;

protected:
    void paintEvent(QPaintEvent* event) override {
        // The part of the sheet inside the viewport, whatever the paint asks for.
        const QWidget* view = parentWidget();
        // mapFrom gives the viewport's top-left in sheet coordinates, so the intersection with
        // rect() is the part on screen.
        const QRect visible = (view ? QRect(mapFrom(view, QPoint(0, 0)), view->size()) : event->rect()) & rect();
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().color(QPalette::Window));
        if (visible.isEmpty()) return;
        const double ratio = devicePixelRatioF();
        if (dirty_ || !bufferRect.contains(visible)) {
            dirty_ = false;
            bufferRect = visible;
            // Device-pixel edges are rounded outward: at ratio 1.5, left 3 and right 10 give
            // origin 4 and width ceil(16.5) − 4 = 13.
            const QPoint origin(int(std::floor(visible.left() * ratio)), int(std::floor(visible.top() * ratio)));
            const QSize size(int(std::ceil((visible.right() + 1) * ratio)) - origin.x(),
                             int(std::ceil((visible.bottom() + 1) * ratio)) - origin.y());
            buffer = QImage(size.expandedTo({1, 1}), QImage::Format_RGB32);
            buffer.fill(palette().color(QPalette::Window));
            // Render runs inside RunReportingExceptions; where it draws nothing, the buffer keeps
            // the window colour.
            if (box_.Render) RunReportingExceptions(*this, [&] { box_.Render(buffer, origin); });
        }
        QImage shown = buffer;
        // Marking the copy with the ratio draws the device-pixel buffer at its logical size.
        shown.setDevicePixelRatio(ratio);
        painter.drawImage(bufferRect.topLeft(), shown);
    }
    void mousePressEvent(QMouseEvent* event) override { Send(event); }
    void mouseMoveEvent(QMouseEvent* event) override { Send(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { Send(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { Send(event); }

private:
    void Send(QMouseEvent* event) {
        if (box_.Mouse) box_.Mouse(event, true);
    }

    TPaletteBox& box_;
    bool dirty_ = true;
};

TPaletteBox::TPaletteBox(QWidget* parent) : QScrollArea(parent), sheet_(new TSheet(*this)) {
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWidget(sheet_);
    sheet_->resize(1, 1);
}

void TPaletteBox::SetSheetSize(QSize size) {
    // Zero or negative sides become 1, huge ones are capped, and an unchanged size causes no
    // resize.
    size = size.expandedTo({1, 1}).boundedTo({QWIDGETSIZE_MAX, QWIDGETSIZE_MAX});
    if (sheet_->size() != size) sheet_->resize(size);
}

void TPaletteBox::SetColor(const QColor& color) {
    for (QWidget* widget : {static_cast<QWidget*>(sheet_), viewport()}) {
        QPalette colors = widget->palette();
        colors.setColor(QPalette::Window, color);
        widget->setPalette(colors);
        // The sheet paints opaquely itself; only the viewport around it needs Qt's background
        // fill.
        widget->setAutoFillBackground(widget != sheet_);
    }
    sheet_->Invalidate();
}

QWidget* TPaletteBox::Sheet() const { return sheet_; }

void TPaletteBox::Invalidate() { sheet_->Invalidate(); }

const QImage& TPaletteBox::BackBuffer() const { return sheet_->buffer; }

QRect TPaletteBox::BackBufferRect() const { return sheet_->bufferRect; }

void TPaletteBox::mousePressEvent(QMouseEvent* event) {
    if (Mouse) Mouse(event, false);
}

}  // namespace quillary
