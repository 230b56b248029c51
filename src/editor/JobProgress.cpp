/*
 * Shows a cancellable progress window for a long job, but only once the job has run for DelayMs
 * and is under 90% done, so short jobs never flash a window. The caller reports its progress
 * through Step, and its answer tells the caller whether to go on. Once the user cancels, every
 * later Step returns false without touching the window.
 */
#include "editor/JobProgress.h"

#include <QApplication>
#include <QProgressDialog>

#include <algorithm>
#include <cmath>

namespace quillary {

namespace {
// The bar's resolution: a share of 0.4567 becomes value 457 of 1000.
constexpr int Steps = 1000;
}

TJobProgress::TJobProgress(QWidget* owner, const QString& label) : owner_(owner), label_(label) { clock_.start(); }

TJobProgress::~TJobProgress() = default;

bool TJobProgress::Step(double done) {
    if (cancelled_) return false;
    if (!window_ && clock_.elapsed() >= DelayMs && done < 0.9) {
        window_ = std::make_unique<QProgressDialog>(label_, QStringLiteral("Cancel"), 0, Steps, owner_);
        window_->setWindowTitle(QApplication::applicationDisplayName());
        window_->setWindowModality(Qt::WindowModal);
        // Shows at once, because this class has already applied its own delay.
        window_->setMinimumDuration(0);
        // With auto reset and auto close off, reaching the maximum does not hide or reset the
        // window while the caller is still finishing.
        window_->setAutoReset(false);
        window_->setAutoClose(false);
        window_->show();
    }
    if (window_) {
        // The pointer is an arrow over the window, so that Cancel can be reached.
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        window_->setValue(int(std::lround(std::clamp(done, 0.0, 1.0) * Steps)));
        // Runs the event loop so that a click on Cancel is delivered before wasCanceled is read.
        QApplication::processEvents();
        QApplication::restoreOverrideCursor();
        cancelled_ = window_->wasCanceled();
    }
    return !cancelled_;
}

}  // namespace quillary
