/*
 * Runs a slide show of a diagram document in a frameless, full-screen modal window, turning Qt
 * input into calls on a TSlideShow and painting the bitmap it returns. TDocumentSlides supplies
 * the slides. The nested TTimer lets the show start and stop the single-shot renderTimer_, whose
 * timeout comes back as TimerFired. The show talks back through TSlideShowEvents callbacks:
 * repaint, hide the pointer, close the dialog, ask for a page. Sizes and points cross in device
 * pixels, scaled by devicePixelRatioF, and RunSlideShow returns the page the show ended on for
 * StartSlideShow to activate.
 */
#include "editor/SlideShowForm.h"

#include "document/DiagramContainer.h"
#include "editor/EditorDocument.h"
#include "expr/InputValue.h"
#include "services/ErrorReport.h"
#include "services/ProgramSetup.h"
#include "services/SettingKeys.h"

#include <QAction>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QGuiApplication>
#include <QWheelEvent>

#include <cmath>

namespace quillary {

TSlideShowForm::TSlideShowForm(TDiagramContainer& document, std::int32_t page, const TFont* defaultFont,
                               bool antialias, std::unique_ptr<TScreenSaverInhibitor> inhibitor, QWidget* owner)
    : TStyleForm(owner), slides_(document, defaultFont, antialias), screenSaver_(std::move(inhibitor)) {
    setWindowTitle("Slide show");
    // No frame or title bar, so the full-screen window shows only the slide.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    SetThemedBackground(false);
    // paintEvent fills the whole rect black before drawing, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking makes mouseMoveEvent fire without a button held, so any movement brings back a
    // pointer blanked by HidePointer.
    setMouseTracking(true);
    // Single-shot: the show restarts it through TTimer::Start, and each start waits the full
    // RenderInterval again.
    renderTimer_.setSingleShot(true);
    renderTimer_.setInterval(RenderInterval);
    TSlideShowEvents events;
    events.Repaint = [this] { update(); };
    events.HidePointer = [this] { setCursor(Qt::BlankCursor); };
    // accept ends the exec in RunSlideShow, which then reads CurrentPage.
    events.Close = [this] { accept(); };
    // Offers the current page within 1 to count; cancelling gives nullopt.
    events.AskPage = [](std::int32_t current, std::int32_t count) -> std::optional<std::int32_t> {
        std::int32_t value = current;
        if (!InputInteger("Go to page", "Page number:", value, 1, count, 120, 1)) return std::nullopt;
        return value;
    };
    // slides_ and timer_ are declared before show_, so both exist when the show takes them here.
    show_ = std::make_unique<TSlideShow>(slides_, timer_, std::move(events), page);
    // Timer callbacks go through RunReportingExceptions, as the key, mouse, wheel and menu
    // handlers do.
    connect(&renderTimer_, &QTimer::timeout, this, [this] { RunReportingExceptions(*this, [this] { show_->TimerFired(); }); });
    CreatePopupMenu();
}

// Resetting here destroys the show first, while slides_, timer_ and screenSaver_, which is
// declared after show_, all still exist.
TSlideShowForm::~TSlideShowForm() {
    // The show waits for its pre-render before the renderer it uses goes.
    show_.reset();
}

void TSlideShowForm::CreatePopupMenu() {
    popupMenu_ = new QMenu(this);
    popupMenu_->installEventFilter(this);
    // One menu entry; a null Name marks a separator, and Handler is the TSlideShow member the
    // entry calls.
    struct TItem {
        const char* Name;
        const char* Caption;
        QKeySequence Key;
        void (TSlideShow::*Handler)();
    };
    const TItem items[] = {
        {"NextSlideItem", "Next", QKeySequence(Qt::Key_PageDown), &TSlideShow::Next},
        {"PreviousSlideItem", "Previous", QKeySequence(Qt::Key_PageUp), &TSlideShow::Previous},
        {"LastSlideItem", "Last", QKeySequence(Qt::Key_End), &TSlideShow::Last},
        {"FirstSlideItem", "First", QKeySequence(Qt::Key_Home), &TSlideShow::First},
        {"GoToPageItem", "Go to page", QKeySequence(Qt::Key_G), &TSlideShow::AskGoToPage},
        {nullptr, nullptr, {}, nullptr},
        {"CloseItem", "Close", QKeySequence(Qt::Key_Escape), &TSlideShow::Close},
    };
    for (const TItem& item : items) {
        if (!item.Name) {
            popupMenu_->addSeparator();
            continue;
        }
        QAction* action = popupMenu_->addAction(item.Caption);
        action->setObjectName(item.Name);
        action->setShortcut(item.Key);
        // Shown in the menu; the keys themselves go through eventFilter (menu open) and
        // keyPressEvent (menu closed).
        action->setShortcutContext(Qt::WidgetShortcut);
        // The handler is captured by value because item ends with the loop; the menu closes before
        // the call, which may open the page dialog or end the show.
        connect(action, &QAction::triggered, this, [this, handler = item.Handler] {
            popupMenu_->close();
            RunReportingExceptions(*this, [&] { ((*show_).*handler)(); });
        });
    }
}

// While the menu is open it has the keyboard, so a key matching an item's shortcut triggers that
// item here: PageDown calls Next, Escape calls Close.
bool TSlideShowForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == popupMenu_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (QAction* action : popupMenu_->actions()) {
            if (action->isSeparator() || action->shortcut() != pressed) continue;
            // A matching but disabled item still swallows the key, so PageDown on the last slide
            // does nothing instead of reaching the menu.
            if (action->isEnabled()) action->trigger();
            return true;
        }
    }
    return TStyleForm::eventFilter(watched, event);
}

void TSlideShowForm::ShowPopup(QPoint globalPos) {
    show_->PopupOpened();
    // The names must match those set in CreatePopupMenu; Go to page and Close stay enabled.
    const bool forward = show_->CanGoForward(), back = show_->CanGoBack();
    for (QAction* action : popupMenu_->actions()) {
        const QString name = action->objectName();
        if (name == "NextSlideItem" || name == "LastSlideItem") action->setEnabled(forward);
        if (name == "PreviousSlideItem" || name == "FirstSlideItem") action->setEnabled(back);
    }
    // Without this a pointer blanked by HidePointer would stay invisible over the menu.
    unsetCursor();
    // popup returns at once; the choice arrives later through the action's triggered signal.
    popupMenu_->popup(globalPos);
}

void TSlideShowForm::UpdateScreen() {
    const double ratio = devicePixelRatioF();
    // The show gets the size in device pixels: 1280 by 720 logical at ratio 1.5 gives 1920 by
    // 1080.
    show_->SetScreen({std::int32_t(std::lround(width() * ratio)), std::int32_t(std::lround(height() * ratio))});
}

TPoint TSlideShowForm::DevicePoint(QPointF at) const {
    const double ratio = devicePixelRatioF();
    // Floor keeps the point in the device pixel it lies on: x 10.7 at ratio 1.5 gives 16.05, so
    // 16.
    return {std::int32_t(std::floor(at.x() * ratio)), std::int32_t(std::floor(at.y() * ratio))};
}

void TSlideShowForm::showEvent(QShowEvent* event) {
    TStyleForm::showEvent(event);
    // Inhibited only while shown; hideEvent releases it.
    screenSaver_.Inhibit("Slide show");
}

void TSlideShowForm::hideEvent(QHideEvent* event) {
    // Stopped first so no TimerFired arrives after the window is hidden.
    renderTimer_.stop();
    screenSaver_.Release();
    TStyleForm::hideEvent(event);
}

void TSlideShowForm::resizeEvent(QResizeEvent* event) {
    TStyleForm::resizeEvent(event);
    UpdateScreen();
}

void TSlideShowForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Refreshed on every paint, so the show has the current size even before any resizeEvent
    // reaches it.
    UpdateScreen();
    const TFastBitmap* slide = nullptr;
    try {
        slide = show_->CurrentSlide();
    } catch (...) {
        // Shown after painting; the show stays open on black.
        QTimer::singleShot(0, this, [this, error = std::current_exception()] {
            ReportException(error, metaObject()->className());
        });
    }
    if (!slide && show_->Awaiting()) {
        // The slide rendered ahead is nearly done: the page left stays until it is.
        QTimer::singleShot(AwaitPollMs, this, qOverload<>(&QWidget::update));
        slide = show_->SlideLeft();
    }
    if (!slide) return;
    const double ratio = devicePixelRatioF();
    // The QImage uses the slide's pixels in place without copying, so slide must stay valid until
    // drawImage returns.
    QImage image(slide->FirstRow(), slide->Width(), slide->Height(), slide->RowStride(), QImage::Format_RGB32);
    // With the ratio set, drawImage maps one slide pixel onto one device pixel.
    image.setDevicePixelRatio(ratio);
    const TRect at = TSlideShow::CentredRect(show_->Screen(), *slide);
    // CentredRect works in device pixels, so the corner is divided back into logical units: Left
    // 240 at ratio 1.5 draws at 160.
    painter.drawImage(QPointF(at.Left / ratio, at.Top / ratio), image);
}

void TSlideShowForm::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    RunReportingExceptions(*this, [&] { handled = show_->KeyDown(event->key(), event->modifiers()); });
    // Keys the show does not take fall through to the base form.
    if (!handled) TStyleForm::keyPressEvent(event);
}

void TSlideShowForm::mousePressEvent(QMouseEvent* event) {
    unsetCursor();
    // The right button only opens the menu; the show sees no click for it.
    if (event->button() == Qt::RightButton) {
        ShowPopup(event->globalPosition().toPoint());
        return;
    }
    RunReportingExceptions(*this, [&] { show_->Click(event->button(), DevicePoint(event->position())); });
}

void TSlideShowForm::mouseMoveEvent(QMouseEvent* event) {
    unsetCursor();
    TStyleForm::mouseMoveEvent(event);
}

void TSlideShowForm::wheelEvent(QWheelEvent* event) {
    RunReportingExceptions(*this, [&] { show_->Wheel(event->angleDelta().y()); });
    // Accepted even when the show ignores it, so the wheel event does not propagate further.
    event->accept();
}

std::int32_t RunSlideShow(TDiagramContainer& document, std::int32_t page, const TFont* defaultFont, bool antialias,
                          QWidget* owner) {
    // The form lives on this stack frame, and exec blocks until the dialog ends.
    TSlideShowForm form(document, page, defaultFont, antialias, DesktopScreenSaver(), owner);
    // The screen of the editor; covered by hand as well, for desktops without a window
    // manager that takes the full-screen state.
    if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) form.setGeometry(screen->geometry());
    form.setWindowState(form.windowState() | Qt::WindowFullScreen);
    form.exec();
    // Read after exec, while the form still exists.
    return form.CurrentPage();
}

bool StartSlideShow(TEditorDocument& doc, QWidget* owner) {
    // An empty document shows nothing and leaves the active page alone.
    if (doc.Document().Count() == 0) return false;
    const bool antialias =
        HasProgramSetup() ? ProgramSetup().ReadSetting(settings::Antialiasing) : settings::Antialiasing.Default;
    const std::int32_t page =
        RunSlideShow(doc.Document(), std::max(doc.ActivePage(), 0), &doc.DrawingFont(), antialias, owner);
    // The editor moves to the page where the show ended.
    doc.SetActivePage(page);
    return true;
}

}  // namespace quillary
