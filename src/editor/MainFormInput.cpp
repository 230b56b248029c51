// Keys and the wheel over the window, the drawing commands and what a double click opens.
#include <algorithm>
#include <cmath>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QToolBar>
#include <QUrl>
#include <QWheelEvent>

#include "document/DiagramContainer.h"
#include "editor/CanvasView.h"
#include "editor/CommandRegistry.h"
#include "editor/CommandSearch.h"
#include "editor/DrawingArea.h"
#include "editor/InstanceServer.h"
#include "editor/LinkTargets.h"
#include "editor/MainForm.h"
#include "editor/ObjectCommands.h"
#include "editor/PaletteBox.h"
#include "editor/PaletteController.h"
#include "editor/tools/DrawTool.h"
#include "objects/TextMarkup.h"
#include "objects/TextObject.h"
#include "foundation/Rounding.h"
#include "services/ErrorReport.h"
#include "services/MessageBox.h"

namespace quillary {

// Each mouse-mode command switches the tool and checks its own action. The draw commands share
// DrawObjectCommand, which gets the name to tell them apart; the names are string literals, so the
// captured views stay valid.
void TMainForm::BindCanvasCommands() {
    TCommandRegistry& c = Commands();
    c.Bind("MouseEditAction", [this] { tools_->SetMouseMode(mmEdit); Action("MouseEditAction")->setChecked(true); });
    c.Bind("ZoomAction", [this] { tools_->SetMouseMode(mmZoom); Action("ZoomAction")->setChecked(true); });
    c.Bind("MoveCanvasAction", [this] { tools_->SetMouseMode(mmMoveCanvas); Action("MoveCanvasAction")->setChecked(true); });
    for (std::string_view name : {"DrawLineAction", "DrawArrowAction", "DrawConnectorAction", "DrawCurveAction",
                                  "DrawTextAction", "DrawRectangleAction", "DrawEllipseAction"})
        c.Bind(name, [this, name] { DrawObjectCommand(name); });
}

// Draw mode has no fixed action: it maps to the draw command chosen last, which is null until one
// has been used.
QAction* TMainForm::ToolAction(TMouseMode mode) const {
    switch (mode) {
        case mmEdit: return Action("MouseEditAction");
        case mmZoom: return Action("ZoomAction");
        case mmMoveCanvas: return Action("MoveCanvasAction");
        case mmDraw: return drawAction_;
    }
    return nullptr;
}

void TMainForm::ShowMouseMode(TMouseMode previous, TMouseMode mode) {
    // The previous action may be null in draw mode. The draw action's check is set by
    // DrawObjectCommand, so it is skipped here.
    if (QAction* old = ToolAction(previous)) old->setChecked(false);
    if (mode != mmDraw) ToolAction(mode)->setChecked(true);
}

void TMainForm::DrawObjectCommand(std::string_view name) {
    QAction* command = Action(name);
    // The draw tool learns which kind of object to draw from the command name.
    tools_->Draw().ChooseKind(name);
    // F5 moves to the latest draw command, so it repeats the last kind drawn; the previous command
    // loses both its shortcut and its check.
    if (drawAction_ && drawAction_ != command) {
        drawAction_->setShortcut({});
        drawAction_->setChecked(false);
    }
    drawAction_ = command;
    command->setShortcut(QKeySequence(Qt::Key_F5));
    tools_->SetMouseMode(mmDraw);
    command->setChecked(true);
    // Connectors attach to link points, so those are shown while one is being drawn.
    if (name == "DrawConnectorAction") {
        view_->SetShowLinkPoints(true);
        view_->Invalidate();
    }
}

void TMainForm::OpenActiveObject() {
    // Pending action updates run first so that isEnabled below matches the current state.
    if (actionsDirty_) UpdateActions();
    auto* text = dynamic_cast<TTextObject*>(doc_->ActiveObject());
    // dynamic_cast gives null both for a null and for a non-text object, so the test after it
    // covers the null case.
    if (!doc_->ActiveObject()) return;
    // Only a text object's text can name a link. Without one, a text object opens its text editor
    // and any other object its properties, if that command is enabled.
    const std::optional<std::string> target = text ? ActionLinkTarget(text->Text) : std::nullopt;
    if (!target) {
        QAction* command = Action(text ? "EditTextAction" : "PropertiesAction");
        if (command->isEnabled()) command->trigger();
        return;
    }
    FollowLink(QString::fromStdString(*target).trimmed());
}

void TMainForm::FollowLink(const QString& target) {
    // Relative targets resolve against the document's folder; an unsaved document passes an empty
    // folder. PlanLink also gets the page count.
    if (target.isEmpty()) return;
    const QString folder = doc_->HasFile() ? QFileInfo(doc_->FileName()).absolutePath() : QString();
    const TLinkPlan plan = PlanLink(target, folder, doc_->Document().Count());
    QUrl url;
    switch (plan.Kind) {
    case TLinkPlan::Page: doc_->SetActivePage(plan.PageIndex); return;
    case TLinkPlan::Diagram:
        // A diagram already shown in this window or in another instance is raised instead of
        // opened again; otherwise it goes to the desktop handler below.
        if (RaiseIfShowing(plan.Path) || TInstanceServer::AskOthersToRaise(plan.Path)) return;
        url = QUrl::fromLocalFile(plan.Path);
        break;
    case TLinkPlan::Ask:
        // Other links open only after the user agrees; plan.Shown is the text shown, plan.Url what
        // is opened.
        if (ShowMessageBox(QString("This link leaves Quillary. Open %1?").arg(plan.Shown), TMessageType::Confirm,
                           Buttons({TMessageButton::Yes, TMessageButton::No})) != mrYes)
            return;
        url = plan.Url;
        break;
    case TLinkPlan::Refuse:
        ShowMessageBox(QString("Links of this kind are not followed: %1").arg(plan.Shown), TMessageType::Error,
                       Buttons({TMessageButton::OK}));
        return;
    case TLinkPlan::Missing:
        ShowMessageBox(QString("Cannot open %1").arg(plan.Shown), TMessageType::Error, Buttons({TMessageButton::OK}));
        return;
    }
    // The system's handler opens it; nothing is run through a shell.
    if (!QDesktopServices::openUrl(url))
        ShowMessageBox(QString("Cannot open %1").arg(target), TMessageType::Error, Buttons({TMessageButton::OK}));
}

void TMainForm::ZoomStep(bool in) {
    // Ignored while any mouse button is down and when no page is active; the zoom centres on the
    // view's current point.
    if (tools_->HeldButtons() != Qt::NoButton || doc_->ActivePage() < 0) return;
    view_->ZoomAt(view_->CurrentPoint(), in);
}

void TMainForm::Nudge(int dx, int dy, bool fine) {
    // The step is the grid in each axis. Alt or Shift, or a grid of 1 or less, uses 1 / scale
    // instead, e.g. 4 units at a scale of 0.25.
    std::int32_t stepX = options_.GridX, stepY = options_.GridY;
    if (fine || stepX <= 1) stepX = Round(1 / view_->Context().ScaleX);
    if (fine || stepY <= 1) stepY = Round(1 / view_->Context().ScaleY);
    doc_->Nudge(dx * stepX, dy * stepY);
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    TEditorDocument& doc = *doc_;
    // Without an active page every key goes to QMainWindow.
    if (doc.ActivePage() < 0) return QMainWindow::keyPressEvent(event);
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool fine = event->modifiers() & (Qt::AltModifier | Qt::ShiftModifier);
    // handled decides at the end whether QMainWindow also sees the key.
    bool handled = true;
    RunReportingExceptions(*this, [&] {
        switch (event->key()) {
            case Qt::Key_Escape:
            // Escape and Space go to the mouse tools together with the repeat flag.
            case Qt::Key_Space: tools_->KeyPressed(event->key(), event->isAutoRepeat()); break;
            case Qt::Key_PageUp:
                // The page keys stop at the first and last page instead of wrapping.
                if (doc.ActivePage() > 0) doc.SetActivePage(doc.ActivePage() - 1);
                break;
            case Qt::Key_PageDown:
                if (doc.ActivePage() + 1 < doc.Document().Count()) doc.SetActivePage(doc.ActivePage() + 1);
                break;
            case Qt::Key_Home:
                // Home and End switch page only with Ctrl; without it they are passed on.
                if (ctrl) doc.SetActivePage(0);
                else handled = false;
                break;
            case Qt::Key_End:
                if (ctrl) doc.SetActivePage(doc.Document().Count() - 1);
                else handled = false;
                break;
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down: {
                const int dx = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
                const int dy = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1 : 0;
                // Ctrl with an arrow nudges the selection; a plain arrow scrolls by one single
                // step of the matching scroll bar.
                if (ctrl) {
                    Nudge(dx, dy, fine);
                } else {
                    view_->ScrollBy(dx * view_->HorzScrollBar()->singleStep(), dy * view_->VertScrollBar()->singleStep());
                }
                break;
            }
            case Qt::Key_Plus:
            // Both Plus and Equal zoom in, so the key works with or without Shift on layouts where
            // Plus shares the Equal key.
            case Qt::Key_Equal: ZoomStep(true); break;
            case Qt::Key_Minus: ZoomStep(false); break;
            case Qt::Key_F10:
            case Qt::Key_Menu:
                // F10 and the menu key open the command search with no first character, after the
                // actions are brought up to date.
                if (actionsDirty_) UpdateActions();
                OpenCommandSearch(this, Commands(), QChar(), event->modifiers());
                break;
            default:
                // A typed letter or digit starts the command search with it.
                handled = false;
                // Only text of one character counts, and the search itself reports whether it took
                // the key.
                if (event->text().size() == 1) {
                    if (actionsDirty_) UpdateActions();
                    handled = OpenCommandSearch(this, Commands(), event->text().front(), event->modifiers());
                }
        }
    });
    if (!handled) QMainWindow::keyPressEvent(event);
}

void TMainForm::keyReleaseEvent(QKeyEvent* event) {
    // The tools see the release first and may consume it.
    if (tools_->KeyReleased(event->key(), event->isAutoRepeat())) return;
    // Releasing Ctrl ends the nudge that Ctrl with the arrows began.
    if (event->key() == Qt::Key_Control) RunReportingExceptions(*this, [this] { doc_->FinishNudge(); });
    QMainWindow::keyReleaseEvent(event);
}

void TMainForm::RouteWheel() {
    // On the application, as the widget under the pointer would take the wheel for itself.
    class TWheelFilter : public QObject {
    public:
        // Holds the form by reference; the filter lives in the form's wheelFilter_.
        explicit TWheelFilter(TMainForm& form) : form_(form) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            // Only wheel events over widgets of this window are taken; all others pass on
            // untouched.
            if (event->type() != QEvent::Wheel) return false;
            auto* widget = qobject_cast<QWidget*>(watched);
            if (!widget || widget->window() != &form_) return false;
            auto* wheel = static_cast<QWheelEvent*>(event);
            bool handled = false;
            RunReportingExceptions(form_, [&] {
                handled = form_.MouseWheel(wheel->modifiers(), wheel->angleDelta().y(),
                                           form_.mapFromGlobal(wheel->globalPosition().toPoint()));
            });
            // Returning true stops the event, so the widget under the pointer never scrolls by
            // itself; an exception leaves it false.
            return handled;
        }

    private:
        TMainForm& form_;
    };
    wheelFilter_ = std::make_unique<TWheelFilter>(*this);
    qApp->installEventFilter(wheelFilter_.get());
}

int TMainForm::WheelNotches(int delta) {
    // Fine-grained wheels add up to whole notches; turning back starts a new sum.
    if ((wheelRest_ > 0 && delta < 0) || (wheelRest_ < 0 && delta > 0)) wheelRest_ = 0;
    wheelRest_ += delta;
    // 120 is one notch. Integer division truncates toward zero and the remainder keeps its sign:
    // two deltas of 60 give 0 and then 1 notch; a rest of 60 followed by -30 leaves -30 and 0
    // notches.
    const int notches = wheelRest_ / 120;
    wheelRest_ -= notches * 120;
    return notches;
}

bool TMainForm::MouseWheel(Qt::KeyboardModifiers shift, int delta, QPoint windowPoint) {
    // With the tree panel focused, or no page active, the event is left to the widget under the
    // pointer.
    if (treePanel_->hasFocus() || doc_->ActivePage() < 0) return false;
    if (delta == 0) return true;  // horizontal wheels do nothing here
    const QToolBar* toolbar = findChild<QToolBar*>("Toolbar");
    // Below the toolbar, or when there is none, the wheel zooms one step per whole notch with
    // Ctrl, and otherwise scrolls.
    if (!toolbar || windowPoint.y() > toolbar->geometry().bottom()) {
        if (shift & Qt::ControlModifier) {
            const int notches = WheelNotches(delta);
            for (int s = 0; s < std::abs(notches); ++s) ZoomStep(notches > 0);
            return true;
        }
        // The palette box scrolls when the pointer is at or right of its left edge, else the
        // canvas does; a delta of 120 moves the bar back by 60.
        QScrollBar* bar = windowPoint.x() >= palette_->PaletteBox()->mapTo(this, QPoint(0, 0)).x()
                              ? palette_->PaletteBox()->verticalScrollBar()
                              : view_->VertScrollBar();
        bar->setValue(bar->value() - delta / 2);
        return true;
    }
    // Over the toolbar the control under the pointer decides.
    QWidget* under = childAt(windowPoint);
    // A hidden or disabled control swallows the wheel so nothing behind it reacts.
    if (!under || !under->isVisible() || !under->isEnabled()) return true;
    const int notches = WheelNotches(delta);
    // The zoom box, its children and the zoom tool button all step the zoom box.
    if (under == zoomBox_ || zoomBox_->isAncestorOf(under) || under == toolbar->widgetForAction(Action("ZoomAction"))) {
        // The zoom box steps through its items from the item its text names.
        if (zoomBox_->itemText(zoomBox_->currentIndex()) != zoomBox_->currentText())
            if (const int named = zoomBox_->findText(zoomBox_->currentText()); named >= 0) zoomBox_->setCurrentIndex(named);
        zoomBox_->setFocus();
        // Turning up gives positive notches and a lower index, held inside the list: from index 3
        // one notch up gives 2, while at index 0 nothing changes and nothing is applied.
        const int index = std::clamp(zoomBox_->currentIndex() - notches, 0, zoomBox_->count() - 1);
        if (notches != 0 && index != zoomBox_->currentIndex()) {
            zoomBox_->setCurrentIndex(index);
            ApplyZoomBox();
        }
        return true;
    }
    const QVariant style = under->property("styleProperty");
    // Only controls with a styleProperty react. Text colour is left out because ExecuteStyle opens
    // its colour dialog even for a wheel step.
    if (!style.isValid() || style.toInt() == piTextColor) return true;
    // Each notch is one call with a delta of ±120, which ExecuteStyle treats as a wheel step.
    for (int s = 0; s < std::abs(notches); ++s) objects_->ExecuteStyle(style.toInt(), notches > 0 ? 120 : -120);
    return true;
}

}  // namespace quillary
