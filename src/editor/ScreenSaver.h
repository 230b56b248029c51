#pragma once

// Keeping the screen saver away while a slide show runs, through the desktop's
// screen-saver service on the session bus where there is one.

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillary {

class TScreenSaverInhibitor {
public:
    virtual ~TScreenSaverInhibitor() = default;
    // A token to release, none when nothing was inhibited.
    virtual std::optional<std::uint32_t> Inhibit(const QString& application, const QString& reason) = 0;
    virtual void Release(std::uint32_t token) = 0;
};

// org.freedesktop.ScreenSaver over the session bus; does nothing without a bus or service.
// The service drops an inhibition when its caller leaves the bus, so a crash releases it
// as well.
std::unique_ptr<TScreenSaverInhibitor> DesktopScreenSaver();

// Holds one inhibition for its life.
class TScreenSaverBlock {
public:
    explicit TScreenSaverBlock(std::unique_ptr<TScreenSaverInhibitor> inhibitor);
    ~TScreenSaverBlock();
    TScreenSaverBlock(const TScreenSaverBlock&) = delete;
    TScreenSaverBlock& operator=(const TScreenSaverBlock&) = delete;

    void Inhibit(const QString& reason);
    void Release();
    bool Active() const { return token_.has_value(); }

private:
    std::unique_ptr<TScreenSaverInhibitor> inhibitor_;
    std::optional<std::uint32_t> token_;
};

}  // namespace quillary
