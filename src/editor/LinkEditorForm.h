#pragma once

#include <QPoint>
#include <QWidget>

#include "document/PropertyValue.h"
#include "services/StyleForm.h"

class QListWidget;
class QPushButton;

namespace quillary {

class TBaseObject;

// How the link editor's sample maps an object: the object's extent onto the sample's inner
// pixels, each axis by itself. A side of one unit or less (a straight vertical or horizontal
// line) takes the other side's scale and is centred; a side whose P2 lies before P1 counts
// its link points from the far edge, so that the marker sits where the point is.
struct TLinkSampleMapping {
    double ScaleX = 1, ScaleY = 1;
    std::int32_t OffsetX = 0, OffsetY = 0;
    bool ReversedX = false, ReversedY = false;

    static TLinkSampleMapping For(const TBaseObject* object, int width, int height);
    // The marker's top-left pixel for a link point; the point for a sample pixel, clamped.
    QPoint MarkerAt(const TFloatPoint& point, int width, int height) const;
    TFloatPoint PointAt(QPoint pixel, int width, int height) const;
};

// The Link point editor: a working copy of an object's link points in a list, with Add,
// Edit, Delete, Move up and Move down, and a sample of the object on which a press or drag
// places the selected point.
class TLinkEditorForm : public TStyleForm {
    Q_OBJECT
public:
    // object: drawn in the sample; none when several objects are edited.
    TLinkEditorForm(TLinkPointArray points, const TBaseObject* object, QWidget* parent = nullptr);

    const TLinkPointArray& Points() const { return points_; }
    const TBaseObject* Object() const { return object_; }
    // The selected line, or -1.
    int Selected() const;
    void SetSelected(int index);

    void AddPoint();
    // Asks for X, then Y; a cancel on either leaves the points as they were.
    void EditPoint();
    void DeletePoint();
    void MovePoint(int step);
    // A press or drag on the sample at a pixel.
    void PlaceSelectedAt(QPoint pixel);

    QListWidget* PointList() const { return list_; }
    QWidget* Sample() const { return sample_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refill();
    void PaintSample();

    TLinkPointArray points_;
    const TBaseObject* object_;
    QListWidget* list_;
    QWidget* sample_;
};

// Edits the points in the dialog; true and the new list after OK.
bool EditLinkPoints(QWidget* parent, TLinkPointArray& points, const TBaseObject* object);

}  // namespace quillary
