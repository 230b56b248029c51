// The command line and dropped files, routed to the file commands; the document font and
// the help commands.
#include <algorithm>

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QUrl>

#include "editor/FileCommands.h"
#include "editor/MainForm.h"
#include "editor/StartupArguments.h"
#include "foundation/Exception.h"
#include "render/TextCodecQt.h"
#include "services/DataFolder.h"
#include "services/ErrorReport.h"

namespace quillary {
namespace {

const char* const MakerSite = "https://www.oxvane.com";

}  // namespace

void TMainForm::ProcessCommandLine() {
    const TStartupPlan plan = PlanStartup(arguments_, [](const QString& path) { return QFileInfo::exists(path); });
    switch (plan.Kind) {
    case TStartupPlan::NewDocument:
    case TStartupPlan::FirstRun:
    case TStartupPlan::Associate:
        files_->NewDocument(false);
        files_->OfferRecovery();
        break;
    case TStartupPlan::Palette:
        files_->NewDocument(false);
        PalettePath = QFileInfo(plan.PalettePath).absolutePath();
        OpenPaletteFile(plan.PalettePath);
        break;
    case TStartupPlan::Document:
        doc_->SetFileName(plan.DocumentPath);
        try {
            files_->LoadDocumentOrFail(plan.DocumentPath);
        } catch (...) {
            // The window shows a new document before the failure is reported.
            files_->NewDocument(false);
            ReportException(std::current_exception());
            break;
        }
        if (!plan.PalettePath.isEmpty()) OpenPaletteFile(plan.PalettePath);
        break;
    }
}

void TMainForm::OpenDroppedFile(const QString& path) {
    if (HasExtension(path, "qyd")) {
        if (files_->CloseQuery()) files_->LoadDocument(path);
    } else if (HasExtension(path, "qyt")) {
        OpenPaletteFile(path);
    } else {
        InsertPicture(false, path);
    }
}

void TMainForm::ChooseDocumentFont() {
    constexpr int MinSize = 5, MaxSize = 255;
    const TFont& font = doc_->DrawingFont();
    QFont current(QString::fromStdString(font.Name));
    current.setPointSize(std::clamp(font.Size(), MinSize, MaxSize));
    bool accepted = false;
    const QFont chosen = QFontDialog::getFont(&accepted, current, this, "Default font");
    if (!accepted) return;
    doc_->SetDocumentFont(QStringToCp1252(chosen.family()),
                          std::clamp(chosen.pointSize() > 0 ? chosen.pointSize() : 10, MinSize, MaxSize));
}

void TMainForm::ShowHelp() {
    const QString help = DataFolder() + "/help/index.html";
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(help)))
        throw Exception(QString("The help file \"%1\" could not be opened").arg(help).toStdString());
}

void TMainForm::ShowAbout() {
    QMessageBox::about(this, "About " + AppTitle,
                       QString("<h3>%1</h3><p>Version %2</p><p>A diagram editor.</p>")
                           .arg(AppTitle, QCoreApplication::applicationVersion()));
}

void TMainForm::CheckForUpdates() {
    const QStringList parts = QCoreApplication::applicationVersion().split('.');
    auto part = [&](int i) { return QString("%1").arg(parts.value(i).toInt(), 3, 10, QChar('0')); };
    // Major, minor and the fourth part of the file version.
    const QString version = part(0) + part(1) + part(3);
    QDesktopServices::openUrl(QUrl(QString(MakerSite) + "/Quillary/CheckForUpdates.php?Version=" + version));
}

}  // namespace quillary
