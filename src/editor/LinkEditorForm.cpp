/*
 * The link point editor and the arithmetic behind its sample. TLinkSampleMapping turns an object's
 * extent into the scale and offset used to draw the object in the small sample widget. It also
 * converts link points, which are fractions from 0 to 1, to marker pixels and back. The form edits
 * a working copy of the points, keeps the list widget in step through Refill and SetSelected, and
 * repaints the sample whenever the selection or a point changes. EditLinkPoints copies the points
 * back only when the dialog is accepted.
 */
#include "editor/LinkEditorForm.h"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/BaseObject.h"
#include "document/DrawContext.h"
#include "expr/InputValue.h"
#include "foundation/Rounding.h"
#include "render/QImageCanvas.h"

namespace quillary {
namespace {

constexpr int SampleWidth = 61;
constexpr int SampleHeight = 55;

// The locale's decimal mark and four decimals, two spaces apart; this is the width the list's
// minimum width is measured for.
QString PointLine(const TFloatPoint& point) {
    const QLocale locale;
    return locale.toString(point.X, 'f', 4) + "  " + locale.toString(point.Y, 'f', 4);
}

}  // namespace

// A null object gives the default mapping: scale 1, offset 0, not reversed.
TLinkSampleMapping TLinkSampleMapping::For(const TBaseObject* object, int width, int height) {
    TLinkSampleMapping m;
    if (!object) return m;
    const double spanX = std::abs(double(object->P2.X) - object->P1.X);
    const double spanY = std::abs(double(object->P2.Y) - object->P1.Y);
    // width - 1 units onto width - 3 pixels; no scale for a side of one unit or less.
    const double sx = spanX > 1 ? (width - 3) / (spanX - 1) : 0;
    const double sy = spanY > 1 ? (height - 3) / (spanY - 1) : 0;
    // A side with no scale of its own borrows the other side's scale; when both are 0 the scale is
    // 1.
    m.ScaleX = sx > 0 ? sx : sy > 0 ? sy : 1;
    m.ScaleY = sy > 0 ? sy : m.ScaleX;
    m.ReversedX = object->P2.X < object->P1.X;
    m.ReversedY = object->P2.Y < object->P1.Y;
    const double left = std::min(object->P1.X, object->P2.X), top = std::min(object->P1.Y, object->P2.Y);
    // With a scale, the left edge lands on pixel 1, inside the frame. Without one, the middle of
    // the extent lands on the sample's centre. In the example above, OffsetY is 27 minus about
    // 19.7 rounded, which puts the line near the centre row.
    m.OffsetX = sx > 0 ? 1 - Round(left * m.ScaleX) : width / 2 - Round((left + spanX / 2) * m.ScaleX);
    m.OffsetY = sy > 0 ? 1 - Round(top * m.ScaleY) : height / 2 - Round((top + spanY / 2) * m.ScaleY);
    return m;
}

// For point (0.5, 0.5) in a 61 by 55 sample this gives (29, 26). The 2-pixel marker starting there
// covers pixel (30, 27), which PointAt maps back to (0.5, 0.5).
QPoint TLinkSampleMapping::MarkerAt(const TFloatPoint& point, int width, int height) const {
    const double x = ReversedX ? 1 - point.X : point.X;
    const double y = ReversedY ? 1 - point.Y : point.Y;
    return {Round(x * (width - 3)), Round(y * (height - 3))};
}

TFloatPoint TLinkSampleMapping::PointAt(QPoint pixel, int width, int height) const {
    // Pixel 1 is fraction 0 and pixel width - 2 is fraction 1. Presses on the frame or outside it
    // are clamped into 0 to 1.
    const double x = std::clamp(double(pixel.x() - 1) / (width - 3), 0.0, 1.0);
    const double y = std::clamp(double(pixel.y() - 1) / (height - 3), 0.0, 1.0);
    // Applies the same reversal as MarkerAt, so a point placed by mouse sits under the cursor on
    // an object drawn from P2 back to P1.
    return {ReversedX ? 1 - x : x, ReversedY ? 1 - y : y};
}

TLinkEditorForm::TLinkEditorForm(TLinkPointArray points, const TBaseObject* object, QWidget* parent)
    : TStyleForm(parent), points_(std::move(points)), object_(object) {
    setObjectName("LinkEditorForm");
    setWindowTitle(tr("Link point editor"));
    auto* layout = new QHBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumWidth(list_->fontMetrics().horizontalAdvance("0.0000  0.0000") + 40);
    layout->addWidget(list_, 1);
    auto* side = new QVBoxLayout;
    layout->addLayout(side);
    sample_ = new QWidget(this);
    sample_->setObjectName("LinkSample");
    sample_->setFixedSize(SampleWidth, SampleHeight);
    sample_->setToolTip(tr("Press or drag to place the selected point"));
    side->addWidget(sample_, 0, Qt::AlignHCenter);
    // The three buttons are built from caption and member-function pairs, so they share one loop.
    const std::pair<QString, void (TLinkEditorForm::*)()> actions[] = {
        {tr("&Add"), &TLinkEditorForm::AddPoint}, {tr("&Edit"), &TLinkEditorForm::EditPoint},
        {tr("&Delete"), &TLinkEditorForm::DeletePoint}};
    for (const auto& [caption, action] : actions) {
        auto* button = new QPushButton(caption, this);
        connect(button, &QPushButton::clicked, this, action);
        side->addWidget(button);
    }
    auto* up = new QPushButton(tr("Move &up"), this);
    auto* down = new QPushButton(tr("Move d&own"), this);
    connect(up, &QPushButton::clicked, this, [this] { MovePoint(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MovePoint(+1); });
    side->addWidget(up);
    side->addWidget(down);
    side->addStretch();
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    ok->setDefault(true);
    ok->setAutoDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    side->addWidget(ok);
    side->addWidget(cancel);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { EditPoint(); });
    // A change of row moves the red marker, so the sample repaints.
    connect(list_, &QListWidget::currentRowChanged, sample_, qOverload<>(&QWidget::update));
    // The filters catch the Delete key on the list and paint and mouse events on the sample; see
    // eventFilter.
    list_->installEventFilter(this);
    sample_->installEventFilter(this);
    for (const TFloatPoint& point : points_) list_->addItem(PointLine(point));
    if (!points_.empty()) SetSelected(0);
}

// Reads the selected items rather than the current row, because SetSelected can clear the
// selection while a current row still exists.
int TLinkEditorForm::Selected() const {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->row(selected.first());
}

// Any index outside the list, including -1, clears both the selection and the current row.
void TLinkEditorForm::SetSelected(int index) {
    if (index < 0 || index >= list_->count()) {
        list_->clearSelection();
        list_->setCurrentRow(-1);
    } else {
        list_->setCurrentRow(index);
        list_->item(index)->setSelected(true);
    }
    sample_->update();
}

// Rebuilds every line after a change to points_ and keeps the same index, clamped to the new last
// row. With no earlier selection the last row is picked, so a newly added point ends up selected.
// Deleting row 2 of 3 selects row 1; an empty list selects nothing.
void TLinkEditorForm::Refill() {
    const int previous = Selected();
    list_->clear();
    for (const TFloatPoint& point : points_) list_->addItem(PointLine(point));
    const int last = list_->count() - 1;
    SetSelected(previous < 0 ? last : std::min(previous, last));
}

// Clearing the selection makes EditPoint append a new point instead of overwriting one.
void TLinkEditorForm::AddPoint() {
    SetSelected(-1);
    EditPoint();
}

void TLinkEditorForm::EditPoint() {
    const int index = Selected();
    // A new point starts at the centre of the object.
    const TFloatPoint start = index >= 0 ? points_[std::size_t(index)] : TFloatPoint{0.5, 0.5};
    long double x = start.X, y = start.Y;
    if (!InputFloat(tr("Edit link point"), tr("Horizontal") + " (0-1):", x, 0, 1, 180, 0)) return;
    if (!InputFloat(tr("Edit link point"), tr("Vertical") + " (0-1):", y, 0, 1, 180, 0)) return;
    const TFloatPoint point{double(x), double(y)};
    // points_ is changed only after both values have been accepted.
    if (index >= 0) points_[std::size_t(index)] = point;
    else points_.push_back(point);
    Refill();
}

void TLinkEditorForm::DeletePoint() {
    const int index = Selected();
    if (index < 0) return;
    points_.erase(points_.begin() + index);
    Refill();
}

// step is -1 for up and +1 for down. A move past either end does nothing.
void TLinkEditorForm::MovePoint(int step) {
    const int index = Selected();
    const int other = index + step;
    if (index < 0 || other < 0 || other >= int(points_.size())) return;
    std::swap(points_[std::size_t(index)], points_[std::size_t(other)]);
    Refill();
    // Refill keeps the old index selected, so the selection is moved to follow the point.
    SetSelected(other);
}

// Changes only the selected line's text instead of calling Refill, so the selection holds steady
// during a drag.
void TLinkEditorForm::PlaceSelectedAt(QPoint pixel) {
    const int index = Selected();
    if (index < 0) return;
    const TLinkSampleMapping mapping = TLinkSampleMapping::For(object_, sample_->width(), sample_->height());
    points_[std::size_t(index)] = mapping.PointAt(pixel, sample_->width(), sample_->height());
    list_->item(index)->setText(PointLine(points_[std::size_t(index)]));
    sample_->update();
}

// The mapping is built from the sample's current size on every paint, so it always matches what
// PlaceSelectedAt uses.
void TLinkEditorForm::PaintSample() {
    const int width = sample_->width(), height = sample_->height();
    // The object is drawn into an image and the image then onto the widget. Without an object only
    // the background, the frame and the marker show.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Button));
    const TLinkSampleMapping mapping = TLinkSampleMapping::For(object_, width, height);
    if (object_) {
        TQImageCanvas canvas(image);
        TFont font;
        font.Name = "Arial";
        font.SetSize(10);
        TDrawContext context;
        context.ScaleX = mapping.ScaleX;
        context.ScaleY = mapping.ScaleY;
        context.OffsetX = mapping.OffsetX;
        context.OffsetY = mapping.OffsetY;
        context.Mode = dmView;
        context.DefaultFont = &font;
        object_->Draw(canvas, context, 0);
    }
    QPainter painter(sample_);
    painter.drawImage(0, 0, image);
    painter.setPen(palette().color(QPalette::Dark));
    painter.setBrush(Qt::NoBrush);
    // The frame spans pixels 1 to width - 2, the area that link points 0 to 1 map onto.
    painter.drawRect(1, 1, width - 3, height - 3);
    if (const int index = Selected(); index >= 0) {
        const QPoint at = mapping.MarkerAt(points_[std::size_t(index)], width, height);
        painter.setPen(Qt::red);
        painter.drawRect(at.x(), at.y(), 2, 2);
    }
}

bool TLinkEditorForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sample_) {
        // Handled here and consumed, so the sample's own painting never runs.
        if (event->type() == QEvent::Paint) {
            PaintSample();
            return true;
        }
        // Presses and moves are always consumed, but a point is placed only while the left button
        // is held.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() & Qt::LeftButton) PlaceSelectedAt(mouse->position().toPoint());
            return true;
        }
    } else if (watched == list_ && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DeletePoint();
        return true;
    }
    return TStyleForm::eventFilter(watched, event);
}

// The dialog works on its own copy, so Cancel or closing the window leaves the caller's points
// untouched.
bool EditLinkPoints(QWidget* parent, TLinkPointArray& points, const TBaseObject* object) {
    TLinkEditorForm form(points, object, parent);
    if (form.exec() != QDialog::Accepted) return false;
    points = form.Points();
    return true;
}

}  // namespace quillary
