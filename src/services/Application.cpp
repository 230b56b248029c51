#include "services/Application.h"

#include "services/ErrorReport.h"

namespace quillary {

TQuillaryApplication::TQuillaryApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQuillaryApplication::notify(QObject* receiver, QEvent* event) {
    // Taken now: the receiver may be gone once the exception arrives here.
    const char* receiverClass = receiver->metaObject()->className();
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportException(std::current_exception(), receiverClass);
        return false;
    }
}

}  // namespace quillary
