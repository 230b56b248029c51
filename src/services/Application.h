#pragma once

#include <QApplication>

namespace quillary {

// The program's application object: an exception that escapes the handling of any event
// is shown by ReportException, and the program goes on.
class TQuillaryApplication : public QApplication {
    Q_OBJECT
public:
    TQuillaryApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quillary
