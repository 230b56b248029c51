#pragma once

#include <QObject>

class QWheelEvent;
class QWidget;

namespace quillary {

// Whole wheel notches (120 units each) in `event`, up positive. Partial turns of smooth
// wheels and touchpads are kept in `remainder` and add up across events.
int TakeWheelSteps(const QWheelEvent& event, int& remainder);

// The window-wide wheel rule: the wheel turned over a control of the window that does not
// have the focus but can take it gives it the focus and is used up: a list just takes the
// focus, a slider also moves by its single step (wheel up decreases), a value edit with
// spin buttons also spins. Over any other control the wheel acts as usual.
class TFormWheelHandler : public QObject {
    Q_OBJECT

public:
    // Gives `window` the handler unless it has one.
    static void Install(QWidget* window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TFormWheelHandler(QWidget* window);

    QWidget* window_;
    int remainder_ = 0;
};

}  // namespace quillary
