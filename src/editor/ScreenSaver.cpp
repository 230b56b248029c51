/*
 * Inhibits the screen saver through the desktop's org.freedesktop.ScreenSaver service on the D-Bus
 * session bus, and wraps that in a holder of at most one token. TDesktopScreenSaver looks up the
 * service on first use and keeps the interface it creates. TScreenSaverBlock asks once for a token
 * and hands it back on Release or on destruction.
 */
#include "editor/ScreenSaver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFileInfo>

namespace quillary {

namespace {

const char* const Service = "org.freedesktop.ScreenSaver";
// A desktop that answers slowly must not hold up the show.
constexpr int CallTimeoutMs = 1000;

// Without an address or the standard socket the bus library would start a bus of its own.
bool SessionBusKnown() {
    // A set bus address is taken as a usable bus without further checks.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + "/bus");
}

class TDesktopScreenSaver : public TScreenSaverInhibitor {
public:
    std::optional<std::uint32_t> Inhibit(const QString& application, const QString& reason) override {
        QDBusInterface* saver = Interface();
        if (!saver) return std::nullopt;
        const QDBusReply<uint> reply = saver->call("Inhibit", application, reason);
        // A failed or timed-out call yields no token, so the block stays inactive.
        if (!reply.isValid()) return std::nullopt;
        return reply.value();
    }

    void Release(std::uint32_t token) override {
        if (QDBusInterface* saver = Interface()) saver->call("UnInhibit", token);
    }

private:
    QDBusInterface* Interface() {
        // Once created, the interface is never rebuilt; if it is invalid, every later call gets
        // null.
        if (interface_) return interface_->isValid() ? interface_.get() : nullptr;
        if (!SessionBusKnown()) return nullptr;
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Checks that the service is registered first, so no interface is made for a service that
        // is absent.
        if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(Service)) return nullptr;
        interface_ = std::make_unique<QDBusInterface>(Service, "/org/freedesktop/ScreenSaver", Service, bus);
        interface_->setTimeout(CallTimeoutMs);
        return interface_->isValid() ? interface_.get() : nullptr;
    }

    std::unique_ptr<QDBusInterface> interface_;
};

}  // namespace

std::unique_ptr<TScreenSaverInhibitor> DesktopScreenSaver() { return std::make_unique<TDesktopScreenSaver>(); }

TScreenSaverBlock::TScreenSaverBlock(std::unique_ptr<TScreenSaverInhibitor> inhibitor)
    : inhibitor_(std::move(inhibitor)) {}

TScreenSaverBlock::~TScreenSaverBlock() { Release(); }

void TScreenSaverBlock::Inhibit(const QString& reason) {
    // A second Inhibit while one is held, or a block without an inhibitor, does nothing.
    if (token_ || !inhibitor_) return;
    token_ = inhibitor_->Inhibit(QCoreApplication::applicationName(), reason);
}

void TScreenSaverBlock::Release() {
    if (!token_) return;
    const std::uint32_t token = *token_;
    // The token is cleared before the call, so the block is inactive even if Release throws, and
    // the destructor's later Release does nothing.
    token_.reset();
    inhibitor_->Release(token);
}

}  // namespace quillary
