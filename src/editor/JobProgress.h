#pragma once

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace quillary {

// Progress of a long export or print: a window with Cancel appears once the work has run
// for DelayMs and is not nearly done; the caller asks Step whether to go on.
class TJobProgress {
public:
    static constexpr int DelayMs = 500;

    TJobProgress(QWidget* owner, const QString& label);
    ~TJobProgress();

    // done: the share finished, 0 to 1. False once the user cancelled.
    bool Step(double done);
    bool Cancelled() const { return cancelled_; }
    QProgressDialog* Window() const { return window_.get(); }

private:
    QWidget* owner_;
    QString label_;
    QElapsedTimer clock_;
    std::unique_ptr<QProgressDialog> window_;
    bool cancelled_ = false;
};

}  // namespace quillary
