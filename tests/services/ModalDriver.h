#pragma once

#include <functional>
#include <type_traits>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillary::test {

// Runs action on the next visible modal window of type Window, from inside its event
// loop; for code that opens a modal dialog and waits for it. Should none appear, the test
// fails and whatever modal window is open is rejected, so the test cannot hang.
template <class Window = QWidget>
void WhenModal(std::type_identity_t<std::function<void(Window*)>> action) {
    constexpr int IntervalMs = 5;
    constexpr int MaxTicks = 10000 / IntervalMs;
    auto* timer = new QTimer;
    timer->setInterval(IntervalMs);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks = 0, action = std::move(action)]() mutable {
        Window* modal = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<Window*>(window); candidate && candidate->isVisible() && candidate->isModal())
                modal = candidate;
        if (modal) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (++ticks == MaxTicks) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "The expected modal window did not appear";
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) dialog->reject();
        }
    });
    timer->start();
}

}  // namespace quillary::test
