/*
 * Carries out the Help menu's commands: opens the local help file, shows the About box, and opens
 * the maker's update page. ShowHelp raises an exception when the desktop cannot open the file.
 * CheckForUpdates passes the program's version to the page as a run of zero-padded numbers.
 */
#include "editor/HelpCommands.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

#include "foundation/Exception.h"
#include "services/DataFolder.h"

namespace quillary {
namespace {

const char* const MakerSite = "https://www.oxvane.com";

}  // namespace

// The help lives under the data folder, so its presence depends on where DataFolder points.
QString HelpFilePath() { return DataFolder() + "/help/index.html"; }

void ShowHelp() {
    const QString help = HelpFilePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(help)))
        throw Exception(QString("The help file \"%1\" could not be opened").arg(help).toStdString());
}

void ShowAbout(QWidget* parent, const QString& title) {
    QMessageBox::about(parent, "About " + title,
                       QString("<h3>%1</h3><p>Version %2</p><p>A diagram editor.</p>")
                           .arg(title, QCoreApplication::applicationVersion()));
}

void CheckForUpdates() {
    const QStringList parts = QCoreApplication::applicationVersion().split('.');
    auto part = [&](int i) { return QString("%1").arg(parts.value(i).toInt(), 3, 10, QChar('0')); };
    // Major, minor and the fourth part of the file version.
    const QString version = part(0) + part(1) + part(3);
    QDesktopServices::openUrl(QUrl(QString(MakerSite) + "/Quillary/CheckForUpdates.php?Version=" + version));
}

}  // namespace quillary
