#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QStringList>

#include "editor/CanvasView.h"
#include "editor/EditorDocument.h"
#include "editor/EditorOptions.h"
#include "editor/PictureFiles.h"
#include "editor/RecentFiles.h"
#include "output/PagePrint.h"
#include "render/Canvas.h"
#include "render/HitCanvas.h"

class QComboBox;
class QLabel;
class QMenu;
class QPrinter;
class QScrollArea;
class QScrollBar;
class QSplitter;
class QToolButton;
class QWidget;

namespace quillary {

class TBaseObject;
class TCommandRegistry;
class TDiagramContainer;
class TDiagramLayer;
class TDiagramPage;
class TDrawingArea;
class THitBitmap;
class TPropertyObject;
class TAutosave;
struct TPrinterQueryOwner;
class TPaletteController;
class TClipboardCommands;
class TObjectCommands;

enum TMouseMode { mmEdit, mmZoom, mmMoveCanvas, mmDraw };

// A position not set: the X of a point that holds no position.
inline constexpr std::int32_t NoPoint = -2147483647 - 1;
class TInstanceServer;

// The main window: owns the open document and every piece of editor state, and turns
// menus, keys and the drawing area's events into calls on the document model.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the command line without the program name, acted on at the first show.
    explicit TMainForm(QStringList arguments = {});
    ~TMainForm() override;

    // What the user edits; the window shows it and routes commands to it.
    TEditorDocument& EditorDocument() const { return *doc_; }
    TEditorOptions& Options() { return options_; }
    QString AppTitle;
    TRecentFiles RecentFiles;
    // Set once a job failed to set the orientation or the user chose another one.
    bool PrinterOrientationLocked = false;
    bool ActionsDirty = true;

    // Canvas interaction.
    TMouseMode MouseMode = mmEdit;
    TMouseMode SavedMouseMode = mmEdit;
    // Makes the object the drawing tool creates; empty until a drawing command was chosen.
    std::function<std::unique_ptr<TBaseObject>()> DrawClass;
    QAction* DrawAction = nullptr;
    int DragHandle = 0;
    TPoint DragPoint{NoPoint, 0};
    QPoint PressPoint{NoPoint, 0};
    QPoint BandCorner{};
    bool DragChanged = false;
    std::uint32_t LastRightClickTime = 0;
    // Milliseconds for the left+right click debounce; tests put a clock of their own.
    std::function<std::uint32_t()> Clock;

    // Window state operations.
    void AddRecentFile(const QString& path);
    void ResetView();
    void MarkActionsDirty();
    bool CloseQuery();
    void UpdateActions();
    void UpdateStyleButtons();

    // Mouse and keys on the drawing area (positions in logical pixels of the area).
    void SetMouseMode(TMouseMode mode);
    void DrawObjectCommand(std::string_view name);
    void CanvasMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint at);
    void CanvasMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint at);
    void CanvasMouseUp(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint at);
    void CanvasDoubleClick();
    bool SnapToLinkPoint(QPoint at, TPoint& delta);
    // Wheel turned over the window at a position of the window; false when not handled.
    bool MouseWheel(Qt::KeyboardModifiers shift, int delta, QPoint windowPoint);
    // Whole notches in the wheel deltas given so far (fine deltas are summed).
    int WheelNotches(int delta);
    void ZoomStep(bool in);
    // Ctrl+arrow: the selection one grid step (a screen pixel with Alt) that way.
    void Nudge(int dx, int dy, bool fine);
    // Opens the target of a text's link: a page number, a document or an address.
    void FollowLink(const QString& target);

    // The zoom typed into the zoom box.
    void ApplyZoomBox();
    void UpdatePrinterMargins();

    // Printing and export.
    void PrintDocument();
    void ExportActivePage();
    // The printer of the print command, kept for the run with the user's choices.
    QPrinter& Printer();

    // File commands.
    void NewDocument(bool fromMenu = true);
    void OpenDocument();
    void OpenInNewWindow();
    // Loads a file as the document; false after showing the failure.
    bool LoadDocument(const QString& path);
    void LoadDocumentOrFail(const QString& path);
    void ReloadDocument();
    void SaveDocument();
    void SaveDocumentAs();
    void OpenRecentFile(const QString& path);
    // Opens the first dropped file by its kind.
    void OpenDroppedFile(const QString& path);
    // The document's default text font, chosen in the font dialog.
    void ChooseDocumentFont();

    // Widgets, for tests and the commands.
    TCommandRegistry& Commands() const { return *commands_; }
    QAction* Action(std::string_view name) const;
    QComboBox* ZoomBox() const { return zoomBox_; }
    TCanvasView& View() const { return *view_; }
    QLabel* StatusPanel(int index) const;
    QMenu* RecentMenu() const { return recentMenu_; }
    QMenu* PageMenu() const { return pageMenu_; }
    QAction* SaveButtonAction() const { return saveButtonAction_; }
    QWidget* TreePanel() const { return treePanel_; }
    TAutosave* Autosave() const { return autosave_.get(); }

    // The template palette beside the drawing.
    TPaletteController& PaletteController() const { return *palette_; }
    // Copy, cut, paste, insert picture and inherit layer.
    TClipboardCommands& ClipboardCommands() const { return *clipboard_; }
    // Style buttons, properties, text, arrange, rotate, align and layer colour.
    TObjectCommands& ObjectCommands() const { return *objects_; }

    // Another copy asks whether this window shows a document; raises it when it does.
    bool RaiseIfShowing(const QString& path);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void CreateWidgets();
    void CreateToolbar();
    void CreateStatusBar();
    void BindCommands();
    void FirstShow();
    // Finds the external image editor through its settings, or names this program's folder.
    void FindImageEditor();
    void ProcessCommandLine();
    void ShutDown();
    void RestoreWindowPlacement();
    void RebuildRecentMenu();
    void RebuildPageMenu();
    void ShowPanelMenu(int panel);
    void SetUndoCaptions();
    void ShowFileName(const QString& name);
    void ShowActivePage(std::int32_t page);
    void ShowActiveLayer(std::int32_t previous, std::int32_t layer);
    void SaveToFile();
    void ShowHelp();
    void ShowAbout();
    void CheckForUpdates();
    void OfferRecovery();
    void AutosaveNow();
    void BindCanvasCommands();
    void BindOutputCommands();
    void ForgetPrinterQueries();
    void CanvasMouseEvent(QMouseEvent* event);
    void PaintBand(QPainter& painter);
    void UpdateHoverTexts(QPoint at);
    // Sends the wheel turned anywhere over the window to MouseWheel first.
    void RouteWheel();
    void SetStatusPosition();
    QString FormatLength(double units) const;

    QStringList arguments_;
    TEditorOptions options_;
    std::unique_ptr<TEditorDocument> doc_;
    bool shown_ = false;
    std::unique_ptr<TCommandRegistry> commands_;
    QSplitter* splitter_ = nullptr;
    QWidget* treePanel_ = nullptr;
    TCanvasView* view_ = nullptr;
    std::unique_ptr<TPaletteController> palette_;
    std::unique_ptr<TClipboardCommands> clipboard_;
    std::unique_ptr<TObjectCommands> objects_;
    // Read at the first show; Insert picture and the property editor use them.
    TImageEditorPaths imageEditor_;
    QComboBox* zoomBox_ = nullptr;
    QLabel* statusPanels_[4] = {};
    QMenu* recentMenu_ = nullptr;
    QMenu* pageMenu_ = nullptr;
    QMenu* layerMenu_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
    std::optional<TPrinterGeometry> printerGeometry_;
    std::shared_ptr<TPrinterQueryOwner> printerQueryOwner_;
    bool printerQueryRunning_ = false;
    QMenu* objectMenu_ = nullptr;
    QAction* saveButtonAction_ = nullptr;
    QList<QAction*> pageActions_;
    QList<QToolButton*> styleButtons_;
    std::unique_ptr<TAutosave> autosave_;
    std::unique_ptr<TInstanceServer> instanceServer_;
    QMenu* areaMenu_ = nullptr;  // none for this press (zoom tool, chaining click)
    bool suppressMenu_ = false;
    Qt::MouseButtons heldButtons_;  // over the drawing area
    int wheelRest_ = 0;
    std::unique_ptr<QObject> wheelFilter_;  // on the application, for the wheel over this window
};

}  // namespace quillary
