/*
 * Turns a QLabel into a clickable link. MakeLinkLabel restyles the label and installs an event
 * filter, parented to the label so the two are deleted together. On a left-button release the
 * filter checks the address in the label's tool tip with IsOpenableLinkAddress and opens it.
 */
#include "services/LinkLabel.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>

#include "foundation/Exception.h"

namespace quillary {

namespace {

class TLinkLabelOpener : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only a left-button release acts; presses and all other events pass on to the label.
        if (event->type() != QEvent::MouseButtonRelease ||
            static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        const QString address = static_cast<QLabel*>(watched)->toolTip();
        const QUrl url(address, QUrl::StrictMode);
        // A refused address, or one the desktop fails to open, throws an Exception out of the
        // filter carrying the address text.
        if (!IsOpenableLinkAddress(url) || !QDesktopServices::openUrl(url))
            throw Exception("The address could not be opened: " + address.toStdString());
        // True consumes the release so the label itself does not handle it.
        return true;
    }
};

}  // namespace

bool IsOpenableLinkAddress(const QUrl& address) {
    if (!address.isValid()) return false;
    const QString scheme = address.scheme().toLower();
    // The scheme is compared in lower case, so "MAILTO:" counts. mailto needs a recipient path,
    // http and https need a host, and any other scheme is refused.
    if (scheme == QLatin1String("mailto")) return !address.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !address.host().isEmpty();
}

void MakeLinkLabel(QLabel& label) {
    QFont font = label.font();
    font.setUnderline(true);
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label.setPalette(palette);
    label.setCursor(Qt::PointingHandCursor);
    label.installEventFilter(new TLinkLabelOpener(&label));
}

}  // namespace quillary
