// quillary [FILE [PALETTE]]: the editor.
#include <QFileInfo>
#include <QIcon>
#include <QTimer>
#include <QStringList>

#include "calculator/PlotForm.h"
#include "editor/DrawingArea.h"
#include "editor/InstanceServer.h"
#include "editor/MainForm.h"
#include "editor/StartupArguments.h"
#include "render/MetafileCodec.h"
#include "services/Application.h"
#include "services/CrashHandler.h"
#include "services/ErrorReport.h"
#include "services/FormatAssociateForm.h"
#include "services/ProgramSetup.h"


int main(int argc, char** argv) {
    using namespace quillary;
    TQuillaryApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillary"));
    QCoreApplication::setOrganizationName(QStringLiteral("Oxvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLARY_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("quillary"));
    InstallCrashHandler(BugReportFolder());
    RegisterMetafileCodec();
    RegisterPlotFunction();
    // Without a desktop theme the toolbar still finds its icons.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName("Adwaita");

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    try {
        ChooseProgramSetup(QCoreApplication::applicationDirPath());
    } catch (...) {
        ReportException(std::current_exception());
    }
    const TStartupPlan plan = PlanStartup(arguments, [](const QString& path) { return QFileInfo::exists(path); });
    // Only the association dialog, centred on the screen; the program ends with it.
    if (plan.Kind == TStartupPlan::Associate) {
        ShowFormatAssociation(TFormatAssociateClass::Register, StandardFormatFilter(), {0}, false, false);
        FreeProgramSetup();
        return 0;
    }
    // A document already open in another copy brings that window forward, unless a window
    // of its own was asked for.
    if (plan.Kind == TStartupPlan::Document && !plan.NewWindow && TInstanceServer::AskOthersToRaise(plan.DocumentPath))
        return 0;

    int result = 0;
    {
        TMainForm form(arguments);
        form.show();
        // After a crash the user learns where its report was kept, once the window is up.
        QTimer::singleShot(0, &form, [] { ShowPendingCrashReport(BugReportFolder()); });
        // Start-up benchmarks end the program once the first frame is on screen.
        if (qEnvironmentVariableIsSet("QUILLARY_QUIT_AFTER_FIRST_FRAME")) {
            auto* poll = new QTimer(&form);
            QObject::connect(poll, &QTimer::timeout, &form, [&form] {
                if (form.View().DrawingArea()->isVisible() && !form.View().DrawingArea()->IsDirty()) {
                    form.EditorDocument().SetModifiedCount(0);
                    form.close();
                }
            });
            poll->start(1);
        }
        result = app.exec();
    }
    FreeProgramSetup();
    return result;
}
