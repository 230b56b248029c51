#pragma once

#include <functional>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace quillary::test {

// Runs action on the next modal window to appear, from inside its event loop; for code
// that opens a modal dialog and waits for it.
inline void WhenModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

}  // namespace quillary::test
