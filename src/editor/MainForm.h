#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include <QMainWindow>
#include <QStringList>

#include "editor/CanvasView.h"
#include "editor/EditorDocument.h"
#include "editor/EditorOptions.h"
#include "editor/PictureFiles.h"
#include "editor/tools/CanvasTools.h"

class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;
class QWidget;

namespace quillary {

class TClipboardCommands;
class TFindTextForm;
class TObjectTree;
class TPageCommands;
class TPageMenu;
class TCommandRegistry;
class TFileCommands;
class TInstanceServer;
class TObjectCommands;
class TOutputCommands;
class TPaletteController;
class TSpellCheckCommand;

// The main window: builds menus, toolbar, status bar and panels from the command table and
// routes each command, key and wheel turn to the unit that does the work (the editing
// document, the view, the canvas tools, the file, output, clipboard, object and palette
// commands).
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the command line without the program name, acted on at the first show.
    explicit TMainForm(QStringList arguments = {});
    ~TMainForm() override;

    // What the user edits; the window shows it and routes commands to it.
    TEditorDocument& EditorDocument() const { return *doc_; }
    TEditorOptions& Options() { return options_; }
    // New, Open, Save, the recent files and the autosave of the document.
    TFileCommands& Files() const { return *files_; }
    // Print, Export page and the printer margins.
    TOutputCommands& Output() const { return *output_; }
    const QString& AppTitle() const { return appTitle_; }

    // The view starts over at the first page with the stored zoom.
    void ResetView();
    // Enables the commands as the selection and the document now stand.
    void UpdateActions();
    // The zoom typed into the zoom box.
    void ApplyZoomBox();
    // Opens the first dropped file by its kind.
    void OpenDroppedFile(const QString& path);

    // Widgets, for tests and the commands.
    TCommandRegistry& Commands() const { return *commands_; }
    QAction* Action(std::string_view name) const;
    QComboBox* ZoomBox() const { return zoomBox_; }
    TCanvasView& View() const { return *view_; }
    TCanvasTools& Tools() const { return *tools_; }
    QLabel* StatusPanel(int index) const;
    QMenu* PageMenu() const;
    QAction* SaveButtonAction() const { return saveButtonAction_; }
    QWidget* TreePanel() const { return treePanel_; }
    TObjectTree& ObjectTree() const { return *tree_; }
    // The Find text dialog; none before the first Find text.
    TFindTextForm* FindTextForm() const { return findForm_; }

    // The template palette beside the drawing.
    TPaletteController& PaletteController() const { return *palette_; }
    // Copy, cut, paste, insert picture and inherit layer.
    TClipboardCommands& ClipboardCommands() const { return *clipboard_; }
    // Style buttons, properties, text, arrange, rotate, align and layer colour.
    TObjectCommands& ObjectCommands() const { return *objects_; }
    // The spell check dialog, kept between checks.
    TSpellCheckCommand& SpellCheck() const { return *spellCheck_; }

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
    // Another copy asks whether this window shows a document; raises it when it does.
    bool RaiseIfShowing(const QString& path);
    void MarkActionsDirty();
    void UpdateStyleButtons();
    // The drawing commands choose the draw tool with their kind of object.
    void DrawObjectCommand(std::string_view name);
    // A double click: a text's link is followed, else its text or properties are edited.
    void OpenActiveObject();
    // Opens the target of a text's link: a page number, a document or an address.
    void FollowLink(const QString& target);
    // Wheel turned over the window at a position of the window; false when not handled.
    bool MouseWheel(Qt::KeyboardModifiers shift, int delta, QPoint windowPoint);
    // Whole notches in the wheel deltas given so far (fine deltas are summed).
    int WheelNotches(int delta);
    void ZoomStep(bool in);
    // Ctrl+arrow: the selection one grid step (a screen pixel with Alt) that way.
    void Nudge(int dx, int dy, bool fine);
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
    void ShowPanelMenu(int panel);
    void SetUndoCaptions();
    // The first status panel: object names, measures and hints of the tools and commands.
    void ShowHint(const QString& text);
    void ShowFileName(const QString& name);
    void ShowActivePage(std::int32_t page);
    void ShowActiveLayer(std::int32_t previous, std::int32_t layer);
    void BindCanvasCommands();
    // Sends the wheel turned anywhere over the window to MouseWheel first.
    void RouteWheel();
    QAction* ToolAction(TMouseMode mode) const;
    void ShowMouseMode(TMouseMode previous, TMouseMode mode);

    QString appTitle_;
    QStringList arguments_;
    TEditorOptions options_;
    std::unique_ptr<TEditorDocument> doc_;
    std::unique_ptr<TFileCommands> files_;
    std::unique_ptr<TOutputCommands> output_;
    bool shown_ = false;
    std::unique_ptr<TCommandRegistry> commands_;
    QSplitter* splitter_ = nullptr;
    QWidget* treePanel_ = nullptr;
    TObjectTree* tree_ = nullptr;
    TFindTextForm* findForm_ = nullptr;
    std::unique_ptr<TPageCommands> pages_;
    TCanvasView* view_ = nullptr;
    std::unique_ptr<TCanvasTools> tools_;
    std::unique_ptr<TPaletteController> palette_;
    std::unique_ptr<TClipboardCommands> clipboard_;
    std::unique_ptr<TObjectCommands> objects_;
    std::unique_ptr<TSpellCheckCommand> spellCheck_;
    // Read at the first show; Insert picture and the property editor use them.
    TImageEditorPaths imageEditor_;
    QComboBox* zoomBox_ = nullptr;
    QLabel* statusPanels_[4] = {};
    TPageMenu* pageMenu_ = nullptr;
    QMenu* layerMenu_ = nullptr;
    QMenu* objectMenu_ = nullptr;
    QAction* saveButtonAction_ = nullptr;
    QList<QAction*> pageActions_;
    QList<QToolButton*> styleButtons_;
    std::unique_ptr<TInstanceServer> instanceServer_;
    int wheelRest_ = 0;
    bool actionsDirty_ = true;
    // The drawing command whose tool is chosen; F5 chooses it again.
    QAction* drawAction_ = nullptr;
    std::unique_ptr<QObject> wheelFilter_;  // on the application, for the wheel over this window
};

}  // namespace quillary
