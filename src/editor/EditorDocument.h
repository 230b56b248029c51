#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QString>

#include "document/DrawContext.h"
#include "editor/EditorOptions.h"
#include "editor/UndoHistory.h"
#include "render/Canvas.h"
#include "render/Geometry.h"

namespace quillary {

class TBaseObject;
class TDiagramContainer;
class TDiagramLayer;
class TDiagramPage;
class TPropertyObject;
class TTemplateSheet;

// What the user edits: the open document with its file name and unsaved-change count, the
// page, layer and object being edited, the drawing defaults, the undo history of the edited
// layer and the commands that change the model. No widget: the window, the view and the
// tools listen to its signals.
class TEditorDocument : public QObject {
    Q_OBJECT
public:
    // The options are the window's; the document reads the grid, undo depth and group rules.
    explicit TEditorDocument(const TEditorOptions& options);
    ~TEditorDocument() override;

    TDiagramContainer& Document() const { return *document_; }
    TPropertyObject& DefaultStyle() const { return *defaultStyle_; }
    const TEditorOptions& Options() const { return options_; }
    // The document's default text font as objects draw it.
    const TFont& DrawingFont() const { return drawingFont_; }

    const QString& FileName() const { return fileName_; }
    bool HasFile() const { return hasFile_; }
    void SetFileName(const QString& name);
    void SetHasFile(bool hasFile) { hasFile_ = hasFile; }
    int ModifiedCount() const { return modifiedCount_; }
    void SetModifiedCount(int count);

    std::int32_t ActivePage() const { return activePage_; }
    std::int32_t ActiveLayer() const { return activeLayer_; }
    TBaseObject* ActiveObject() const { return activeObject_; }
    TDiagramPage& GetActivePage() const;
    TDiagramLayer& GetActiveLayer() const;
    void SetActivePage(std::int32_t index);
    void SetActiveLayer(std::int32_t index);
    // repaint false: the caller asks for the repaint of the selection change itself.
    void SetActiveObject(TBaseObject* object, bool repaint = true);
    // The selected objects of the edited layer, bottom first.
    std::vector<TBaseObject*> SelectedObjects() const;
    void SelectAll();
    void ClearSelection();

    // The printable part of the page (empty while unknown), shown as margins and used by
    // Align to page.
    const TRect& PrinterMargins() const { return printerMargins_; }
    void SetPrinterMargins(const TRect& margins);

    // Undo of the edited layer.
    const TUndoHistory& UndoList() const { return undoList_; }
    void ClearUndo();
    void PushUndoSnapshot();
    // refreshTree false: the change leaves the objects' names and order as they were.
    void RecordChange(const std::string& description, bool refreshTree = true);
    // The object tree rebuilds from the edited layer (after changes made outside the
    // document's commands, such as spelling corrections).
    void RefreshTree() { emit TreeChanged(); }
    void Undo() { UndoStep(-1); }
    void Redo() { UndoStep(+1); }
    // Texts were changed outside the history (the spell check's replacements): the history
    // starts over from the edited layer as it is now, and the document counts as changed.
    void ResetHistoryAfterOutsideChange();
    // One more unsaved change; a count brought to 0 or below by undo steps cannot come
    // back to 0 by undoing again.
    void CountChange();

    // Files. A load replaces the document only when all of the file was read; the name
    // stays the previous one on failure.
    void New();
    // By value: Reload passes FileName(), which is cleared while loading.
    void LoadFromFile(QString path);
    // An autosave taken as the document it was saved from; counts as changed.
    void LoadRecovered(const QString& autosavePath, const QString& documentName);
    void SaveToFile();
    // Back to the first page with nothing changed, after New or a load.
    void ResetState();

    // Moves the selection by document units; a run of moves becomes one step at FinishNudge
    // (Ctrl released, a press, a command, another page or layer, undo, save or close).
    void Nudge(std::int32_t dx, std::int32_t dy);
    void FinishNudge();

    // Commands on the selection and the edited layer, each one undo step.
    void DeleteSelection();
    void BringSelectedToFront();
    void SendSelectedToBack();
    // A group member to the top or bottom of its group.
    void RestackMember(TBaseObject& member, bool front);
    // Mirror, flip and the fixed rotations by command name; RotateAction by `degrees`.
    void RotateSelected(std::string_view command, double degrees = 0);
    void AlignSelected(std::string_view command);
    void ConnectLinks();
    void GroupSelected();
    void UngroupSelected();
    // Selected curves and groups of lines become polygons at their places.
    void MakePolygonOfSelected();
    // Replaces the selection by one metafile object that draws what it drew.
    void ConvertSelectionToMetafile();
    void SetLayerColor(TColor color);
    // A style value for the selection, or for the drawing defaults when nothing is active.
    void ApplyStyle(int property, std::int32_t value);
    void SetObjectShadows(bool shadows);
    // The document's default font: a page-level change that clears the history.
    void SetDocumentFont(const std::string& name, std::int32_t size);

    // Pages: not undoable; each clears the undo history and counts as one unsaved change.
    // A page of the active page's size after it, shown.
    void NewPage();
    // The active page's size in document units (at least 1), or every page's.
    void SetPageSize(std::int32_t width, std::int32_t height, bool allPages);
    // Before pages are moved or freed: no active page, object or undo snapshot refers to
    // a page any more, and views show none, until ShowPage.
    void LeavePage();
    // The page at `index` (clamped to the pages there are) shown afresh.
    void ShowPage(std::int32_t index);
    void MovePage(std::int32_t from, std::int32_t to);
    // The last page stays; the active page is left (ShowPage shows one again).
    void DeletePage(std::int32_t index);
    // Empty: the automatic title.
    void SetPageTitle(std::int32_t index, const std::string& title);

    // Pasting and placing. Diagram data arrives one grid step off its place, or centred at
    // `at` when that place is outside `visible` (document units).
    void PasteDiagramData(std::span<const std::uint8_t> data, const TRect& visible, TPoint at);
    // A new object with its corner at `at` (snapped down to the grid when snap), selected
    // and made the active object.
    void AddPastedObject(std::unique_ptr<TBaseObject> object, TSize size, bool snap, TPoint at);
    // A copy of a template centred on `at` on the grid; one step "add <name>".
    void DropTemplateCopy(const TBaseObject& source, TPoint at);
    // Views of another page's layer and pictures: the object added as the bottom one.
    void InsertInheritedLayer(std::int32_t offset, std::int32_t layer, const std::string& description);
    // The templates as the first page of the new document that was just made.
    void PlaceTemplates(const TTemplateSheet& sheet);

signals:
    // The model or what is shown of it changed: views repaint.
    void Changed();
    // Enabled states and captions of commands may have changed.
    void CommandsChanged();
    void ActiveObjectChanged();
    void ActivePageChanged(std::int32_t page);
    // The page shown has another size: scroll ranges change.
    void PageSizeChanged();
    void ActiveLayerChanged(std::int32_t previous, std::int32_t layer);
    void FileNameChanged(const QString& name);
    void UndoCaptionsChanged();
    // The edited layer's objects were added, removed, renamed or replaced: the tree rebuilds.
    void TreeChanged();
    // Pages were added, moved or removed, or the document was replaced: page and object
    // positions kept elsewhere are stale.
    void PagesChanged();
    // An undo or redo step replaced the edited layer's objects: a drag under way ends
    // without a step of its own.
    void LayerRestored();

private:
    void UndoStep(int step);
    void ApplyDocumentFont();

    const TEditorOptions& options_;
    std::unique_ptr<TDiagramContainer> document_;
    std::unique_ptr<TPropertyObject> defaultStyle_;
    TFont drawingFont_;
    QString fileName_;
    bool hasFile_ = false;
    int modifiedCount_ = 0;
    std::int32_t activePage_ = -1;
    std::int32_t activeLayer_ = 0;
    TBaseObject* activeObject_ = nullptr;
    TRect printerMargins_{};
    TUndoHistory undoList_;
    bool nudging_ = false;
};

// A command's caption as undo steps name it: without accelerator markers.
std::string CommandCaption(std::string_view command);

}  // namespace quillary
