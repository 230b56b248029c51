#include "expr/WheelFocus.h"

#include "expr/ValueEdit.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QListView>
#include <QSlider>
#include <QWheelEvent>

namespace quillary {

namespace {

constexpr int WheelDelta = 120;

// The control a wheel event received by `widget` is meant for: a scroll area for its
// viewport, a value edit for its spin buttons, else the widget itself.
QWidget* ControlOf(QWidget* widget) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
        area && area->viewport() == widget)
        return area;
    if (auto* edit = qobject_cast<TValueEdit*>(widget->parentWidget())) return edit;
    return widget;
}

bool CanTakeFocus(const QWidget* widget) {
    return widget->isEnabled() && widget->isVisible() && widget->focusPolicy() != Qt::NoFocus;
}

}  // namespace

int TakeWheelSteps(const QWheelEvent& event, int& remainder) {
    const QPoint delta = event.angleDelta();
    remainder += delta.y() != 0 ? delta.y() : delta.x();
    const int steps = remainder / WheelDelta;
    remainder -= steps * WheelDelta;
    return steps;
}

void TFormWheelHandler::Install(QWidget* window) {
    if (!window->findChild<TFormWheelHandler*>(QString(), Qt::FindDirectChildrenOnly))
        new TFormWheelHandler(window);
}

TFormWheelHandler::TFormWheelHandler(QWidget* window) : QObject(window), window_(window) {
    // Wheel events go to the widget under the pointer, so only the application sees them
    // before that widget does.
    qApp->installEventFilter(this);
}

bool TFormWheelHandler::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != window_) return false;
    QWidget* control = ControlOf(widget);
    if (control->hasFocus() || control == window_->focusWidget() || !CanTakeFocus(control))
        return false;

    auto* list = qobject_cast<QListView*>(control);
    auto* slider = qobject_cast<QSlider*>(control);
    auto* edit = qobject_cast<TValueEdit*>(control);
    if (edit && !edit->HasSpinButtons()) edit = nullptr;
    if (!list && !slider && !edit) return false;

    control->setFocus(Qt::MouseFocusReason);
    const auto& wheel = static_cast<const QWheelEvent&>(*event);
    const int steps = TakeWheelSteps(wheel, remainder_);
    if (slider) {
        slider->setValue(slider->value() - steps * slider->singleStep());
    } else if (edit) {
        const bool fine = wheel.modifiers() & Qt::ShiftModifier;
        for (int i = 0; i < std::abs(steps); ++i) edit->Spin(steps > 0, fine);
    }
    return true;
}

}  // namespace quillary
