#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

class QLocalServer;

namespace quillary {

// The per-user folder of the copies' sockets: $XDG_RUNTIME_DIR/quillary, else a private
// folder in the temporary folder.
QString InstanceSocketFolder();

// Every running copy listens on a local socket of its own; another copy about to open a
// document first asks each of them to raise the window that already shows it.
class TInstanceServer : public QObject {
    Q_OBJECT
public:
    // raiseIfShowing answers a request for a full path.
    explicit TInstanceServer(std::function<bool(const QString&)> raiseIfShowing,
                             QString folder = InstanceSocketFolder());
    ~TInstanceServer() override;

    // True when a running copy shows the document and raised its window.
    static bool AskOthersToRaise(const QString& path, const QString& folder = InstanceSocketFolder());

private:
    std::function<bool(const QString&)> raiseIfShowing_;
    QLocalServer* server_;
};

}  // namespace quillary
