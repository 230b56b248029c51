/*
 * Lets running copies of the program find each other through local sockets in a per-user folder.
 * Each copy's server listens on "<pid>.sock" and answers a one-line request holding a path with
 * "1" or "0", depending on what its raiseIfShowing callback returns. AskOthersToRaise tries every
 * other socket in the folder in turn and stops at the first copy that answers "1". Socket files
 * left by copies that are no longer running are removed when a connection to them is refused.
 */
#include "editor/InstanceServer.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

namespace quillary {
namespace {

// A request is one full path; longer ones are not paths the program opened.
constexpr qint64 MaxRequest = 64 * 1024;
// Used for the connect timeout and for each wait for the reply.
constexpr int WaitMs = 1000;

}  // namespace

QString InstanceSocketFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) return runtime + "/quillary";
    // The user id keeps each user's fallback folder apart inside the shared temporary folder.
    return QDir::tempPath() + "/quillary-" + QString::number(getuid());
}

TInstanceServer::TInstanceServer(std::function<bool(const QString&)> raiseIfShowing, QString folder)
    : raiseIfShowing_(std::move(raiseIfShowing)), server_(new QLocalServer(this)) {
    QDir().mkpath(folder);
    // Owner-only permissions, so other users cannot reach the sockets through the folder.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString name = folder + '/' + QString::number(QCoreApplication::applicationPid()) + ".sock";
    // A stale socket file with the same pid name would otherwise make listen fail.
    QLocalServer::removeServer(name);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(name);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // Waits until a full line has arrived. A sender that passes MaxRequest bytes
                // without a newline is cut off instead of being buffered without limit.
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > MaxRequest) socket->abort();
                    return;
                }
                const QString path = QString::fromUtf8(socket->readLine(MaxRequest)).trimmed();
                // The reply is a single "1" or "0" line; the client reads only its first
                // character.
                socket->write(raiseIfShowing_(path) ? "1\n" : "0\n");
                socket->flush();
                // The disconnected signal then frees the socket through deleteLater.
                socket->disconnectFromServer();
            });
        }
    });
}

TInstanceServer::~TInstanceServer() { server_->close(); }

bool TInstanceServer::AskOthersToRaise(const QString& path, const QString& folder) {
    const QString own = QString::number(QCoreApplication::applicationPid()) + ".sock";
    // QDir::System is needed because on Unix sockets are not listed as ordinary files.
    for (const QString& entry : QDir(folder).entryList({"*.sock"}, QDir::System | QDir::Files)) {
        if (entry == own) continue;
        QLocalSocket socket;
        socket.connectToServer(folder + '/' + entry);
        if (!socket.waitForConnected(WaitMs)) {
            // A copy that ended without closing its socket.
            if (socket.error() == QLocalSocket::ConnectionRefusedError) QFile::remove(folder + '/' + entry);
            continue;
        }
        socket.write(path.toUtf8() + '\n');
        socket.flush();
        // Keeps waiting until a whole line is there or a wait of WaitMs passes with nothing new.
        while (!socket.canReadLine() && socket.waitForReadyRead(WaitMs)) {}
        if (socket.readLine(8).startsWith('1')) return true;
    }
    return false;
}

}  // namespace quillary
