/*
 * Saves a window's maximized state, position and size into the program setup and restores them.
 * Each coordinate pair is packed into one integer by the Placement helpers, and RestorePlacement
 * reads the first value given to PackPlacement back as the high half.
 */
#include "services/FormPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "services/Placement.h"
#include "services/ProgramSetup.h"

namespace quillary {

void SavePlacement(const QWidget& form, TProgramSetup& setup) {
    const bool maximized = form.isMaximized();
    setup.WriteBool(settings::IsMaximized.Name, maximized);
    // A maximized window writes no position or size, so the last values written for the normal
    // window stay in the setup.
    if (maximized) return;
    setup.WriteInteger(settings::TopLeft, PackPlacement(form.y(), form.x()));
    setup.WriteInteger(settings::WidthHeight, PackPlacement(form.height(), form.width()));
}

bool RestorePlacement(QWidget& form, const TProgramSetup& setup) {
    if (setup.ReadSetting(settings::IsMaximized)) {
        form.setWindowState(form.windowState() | Qt::WindowMaximized);
        return true;
    }
    bool placed = false;
    if (auto topLeft = setup.ReadInteger(settings::TopLeft)) {
        const int x = PlacementLowSigned(*topLeft);
        const int y = PlacementHighSigned(*topLeft);
        const QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
        // Without any screen the size is QSize(), which is -1 by -1, so no stored position is
        // applied.
        const QSize screenSize = screen ? screen->size() : QSize();
        if (x < screenSize.width() && y < screenSize.height()) {
            form.move(x, y);
            placed = true;
        }
    }
    if (auto widthHeight = setup.ReadInteger(settings::WidthHeight))
        form.resize(PlacementLowUnsigned(*widthHeight), PlacementHighUnsigned(*widthHeight));
    // Runs after the resize, since whether the window lies wholly off-screen depends on its
    // restored width and height.
    if (form.x() + form.width() < 0) form.move(0, form.y());
    if (form.y() + form.height() < 0) form.move(form.x(), 0);
    return placed;
}

}  // namespace quillary
