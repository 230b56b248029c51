#include "editor/ToolPointers.h"

#include <cmath>
#include <map>
#include <utility>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quillary {
namespace {

constexpr int PointerSize = 32;  // logical pixels, the common pointer size

struct TPointerDrawing {
    QPainterPath Outline;  // stroked white under the ink, so the pointer shows on dark pages
    QPainterPath Fill;     // filled in ink
    QPoint HotSpot;
};

QPainterPath Line(QPointF a, QPointF b) {
    QPainterPath path(a);
    path.lineTo(b);
    return path;
}

// A four-way arrow around (c): the pointer of a curve point, which moves every way.
void AddMoveArrows(QPainterPath& path, QPointF c, double reach) {
    path.addPath(Line(c - QPointF(reach, 0), c + QPointF(reach, 0)));
    path.addPath(Line(c - QPointF(0, reach), c + QPointF(0, reach)));
    const double head = 3;
    for (const QPointF& d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)}) {
        const QPointF tip = c + d * reach;
        const QPointF side(d.y(), d.x());
        path.addPath(Line(tip, tip - d * head + side * head));
        path.addPath(Line(tip, tip - d * head - side * head));
    }
}

TPointerDrawing Drawing(TToolPointer shape) {
    TPointerDrawing d;
    switch (shape) {
        case TToolPointer::Zoom: {
            // A magnifier with a plus; the hot spot in the lens.
            const QPointF lens(10.5, 10.5);
            d.Outline.addEllipse(lens, 6.5, 6.5);
            d.Outline.addPath(Line(lens + QPointF(4.8, 4.8), QPointF(21, 21)));
            d.Outline.addPath(Line(lens - QPointF(3, 0), lens + QPointF(3, 0)));
            d.Outline.addPath(Line(lens - QPointF(0, 3), lens + QPointF(0, 3)));
            d.HotSpot = QPoint(10, 10);
            break;
        }
        case TToolPointer::Draw: {
            // Cross hairs with an open middle, so the point drawn at stays visible, and a
            // pen nib at the lower right.
            const QPointF c(11.5, 11.5);
            for (const QPointF& dir : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
                d.Outline.addPath(Line(c + dir * 3, c + dir * 10));
            QPainterPath nib;
            nib.moveTo(17, 23);
            nib.lineTo(23, 17);
            nib.lineTo(27, 21);
            nib.lineTo(21, 27);
            nib.lineTo(16, 28);
            nib.closeSubpath();
            d.Outline.addPath(nib);
            d.Fill.addRect(QRectF(c - QPointF(0.5, 0.5), QSizeF(1, 1)));
            d.HotSpot = QPoint(11, 11);
            break;
        }
        case TToolPointer::CurvePoint: {
            const QPointF c(11.5, 11.5);
            AddMoveArrows(d.Outline, c, 9);
            d.Fill.addRect(QRectF(c - QPointF(2.5, 2.5), QSizeF(5, 5)));
            d.HotSpot = QPoint(11, 11);
            break;
        }
        case TToolPointer::Rotate: {
            // Three quarters of a circle ending in an arrowhead, turning counter-clockwise.
            const QPointF c(11.5, 11.5);
            const double r = 7;
            QPainterPath arc;
            arc.arcMoveTo(QRectF(c - QPointF(r, r), QSizeF(2 * r, 2 * r)), 0);
            arc.arcTo(QRectF(c - QPointF(r, r), QSizeF(2 * r, 2 * r)), 0, 270);
            d.Outline.addPath(arc);
            const QPointF tip = c + QPointF(0, r);
            QPainterPath head;
            head.moveTo(tip + QPointF(-1, -4));
            head.lineTo(tip + QPointF(4, 0));
            head.lineTo(tip + QPointF(-1, 4));
            head.closeSubpath();
            d.Fill.addPath(head);
            d.Fill.addRect(QRectF(c - QPointF(1, 1), QSizeF(2, 2)));
            d.HotSpot = QPoint(11, 11);
            break;
        }
    }
    return d;
}

QCursor MakePointer(TToolPointer shape, qreal ratio) {
    const TPointerDrawing d = Drawing(shape);
    QPixmap pixmap(QSize(PointerSize, PointerSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(Qt::black), halo(Qt::white);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(halo, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(d.Outline);
    p.setPen(QPen(halo, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(halo);
    p.drawPath(d.Fill);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(d.Outline);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(d.Fill);
    p.end();
    return QCursor(pixmap, d.HotSpot.x(), d.HotSpot.y());
}

}  // namespace

QCursor ToolPointer(TToolPointer shape, qreal devicePixelRatio) {
    // Hovering asks on every move; the desktop gets each pointer once.
    static std::map<std::pair<int, qreal>, QCursor> made;
    const auto key = std::make_pair(int(shape), devicePixelRatio);
    auto at = made.find(key);
    if (at == made.end()) at = made.emplace(key, MakePointer(shape, devicePixelRatio)).first;
    return at->second;
}

}  // namespace quillary
