/*
 * Keeps the main window in a guarded pointer, picks owners for new windows, and paints the themed
 * background: a texture made once from the palette, stretched over the client area, with shaded
 * triangles in the corner. TStyleForm decides at construction whether to theme itself. It renders
 * the background into a pixmap on the first paint and reuses that pixmap until a resize or
 * SetThemedBackground drops it.
 */
#include "services/StyleForm.h"

#include <algorithm>

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPolygon>

namespace quillary {

namespace {

QPointer<QWidget>& MainFormPointer() {
    // A QPointer clears itself when its widget is destroyed, so MainForm returns null rather than
    // a dangling pointer once the main window is gone.
    static QPointer<QWidget> form;
    return form;
}

}  // namespace

QWidget* MainForm() { return MainFormPointer().data(); }
void SetMainForm(QWidget* form) { MainFormPointer() = form; }

QWidget* DefaultOwnerWindow() {
    QWidget* active = QApplication::activeWindow();
    if (active && active == MainForm()) return active;
    // Null when no modal widget is active, which leaves the new dialog without a parent.
    return QApplication::activeModalWidget();
}

QColor BlendColors(const QColor& a, const QColor& b, int percentA) {
    // Adding 50 before dividing by 100 rounds to the nearest value: 70 % of 255 with 30 % of 192
    // gives (17850 + 5760 + 50) / 100 = 236. Alpha is not mixed, so the result is opaque.
    auto mix = [percentA](int x, int y) { return (x * percentA + y * (100 - percentA) + 50) / 100; };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

const QImage& ThemedBackgroundTexture() {
    // Built on the first call only; a later palette change does not alter the texture.
    static const QImage texture = [] {
        const QPalette palette = QApplication::palette();
        const QColor face = palette.color(QPalette::Button);
        QImage tile(3, 3, QImage::Format_RGB888);
        tile.fill(face);
        tile.setPixelColor(0, 0, BlendColors(Qt::white, face, 70));
        tile.setPixelColor(2, 2, BlendColors(palette.color(QPalette::Dark), face, 40));
        return tile.scaled(256, 256, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }();
    return texture;
}

void PaintThemedBackground(QPainter& painter, QSize size, const QPalette& palette) {
    const int width = size.width();
    const int height = size.height();
    painter.drawImage(QRect(QPoint(0, 0), size), ThemedBackgroundTexture());

    const QColor face = palette.color(QPalette::Button);
    const QColor shadow = palette.color(QPalette::Dark);
    // The triangle side is a ninth of the height, at most 16, so a client area under 9 pixels high
    // gets no triangles. Rows 1 to 4 hold 4, 3, 2 and 1 triangles. Each has its right angle at the
    // bottom-right of its square, so the staircase climbs toward the corner.
    const int side = std::min(height / 9, 16);
    if (side <= 0) return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(BlendColors(shadow, face, 50));
    painter.setPen(BlendColors(shadow, face, 40));
    for (int row = 1; row <= 4; ++row) {
        for (int column = 1; column <= 5 - row; ++column) {
            const int x = width - column * side;
            const int y = height - row * side;
            painter.drawPolygon(QPolygon({QPoint(x + side, y), QPoint(x + side, y + side), QPoint(x, y + side)}));
        }
    }
}

TStyleForm::TStyleForm(QWidget* owner) : QDialog(owner ? owner : DefaultOwnerWindow()) {
    // The background is themed where the window keeps the button-face colour; screens of
    // 8 bits or less cannot show the texture.
    const QPalette& own = palette();
    themedBackground_ = own.color(QPalette::Window) == own.color(QPalette::Button) && depth() > 8;
    // Opaque painting skips Qt's background erase, which is only correct while the themed paint
    // covers every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent, themedBackground_);
}

void TStyleForm::SetThemedBackground(bool on) {
    themedBackground_ = on;
    setAttribute(Qt::WA_OpaquePaintEvent, on);
    backgroundCache_ = QPixmap();
    update();
}

void TStyleForm::paintEvent(QPaintEvent* event) {
    if (!themedBackground_) {
        QDialog::paintEvent(event);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    if (backgroundCache_.isNull()) {
        // Sized in device pixels and tagged with the ratio, so the pixmap is drawn at logical size
        // on high-density screens.
        backgroundCache_ = QPixmap(size() * ratio);
        backgroundCache_.setDevicePixelRatio(ratio);
        QPainter cachePainter(&backgroundCache_);
        PaintThemedBackground(cachePainter, size(), palette());
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, backgroundCache_);
}

void TStyleForm::resizeEvent(QResizeEvent* event) {
    // Dropped before the base handler, so the next paint rebuilds the cache at the new size.
    backgroundCache_ = QPixmap();
    QDialog::resizeEvent(event);
}

}  // namespace quillary
