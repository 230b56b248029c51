/*
 * Holds the open diagram and its editing state: the active page, the active layer (-1 for the
 * document's stencil), the active object, an undo history for the active layer and a count of
 * unsaved changes. Commands work on the active layer's selection and end in RecordChange, which
 * snapshots the layer, counts the change and emits the signals the views refresh from. Switching
 * page or layer first records any pending nudge, then clears the history and pushes the new layer
 * as its baseline. New, LoadFromFile and LoadRecovered all end in ResetState, which shows page 0.
 * A modified count of zero means the document matches its file.
 */
#include "editor/EditorDocument.h"

#include <algorithm>
#include <numbers>
#include <stdexcept>

#include <QFile>
#include <QImage>

#include "document/ClipboardData.h"
#include "document/DiagramContainer.h"
#include "document/PropertyObject.h"
#include "document/TemplateSheet.h"
#include "editor/CommandTable.h"
#include "foundation/MemStream.h"
#include "foundation/Rounding.h"
#include "objects/Connectors.h"
#include "objects/CurveLineObject.h"
#include "objects/GroupObject.h"
#include "objects/Pictures.h"
#include "objects/PolygonFromLines.h"
#include "render/MetafileRecorder.h"
#include "render/QImageCanvas.h"

namespace quillary {
namespace {

// The selection becomes a metafile at this resolution, with a border of one pixel,
// which is MetafileBorder units.
constexpr double MetafileDpi = 1200;
constexpr std::int32_t MetafileBorder = 53;

// Turns the path into the local file-name encoding the document's std::string file API takes.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

// Dereferences the table entry, so the name must be a command of CommandTable.
std::string CommandCaption(std::string_view command) { return StripAccelerator(FindCommand(command)->Caption); }

// Sets up the style that ApplyStyle edits while no object is active.
TEditorDocument::TEditorDocument(const TEditorOptions& options)
    : options_(options),
      document_(std::make_unique<TDiagramContainer>()),
      defaultStyle_(std::make_unique<TPropertyObject>()) {
    defaultStyle_->SetProperty(piLineWidth, std::int32_t(666));
    defaultStyle_->SetProperty(piLineColor, std::int32_t(clBlack));
    defaultStyle_->SetProperty(piFillColor, std::int32_t(0xFFFFFF));
    defaultStyle_->SetProperty(piTextColor, std::int32_t(clBlack));
    defaultStyle_->SetProperty(piCornerRadius, std::int32_t(0));
    defaultStyle_->SetProperty(piLineStart, std::int32_t(0x200));
    defaultStyle_->SetProperty(piLineEnd, std::int32_t(0x233));
}

TEditorDocument::~TEditorDocument() = default;

void TEditorDocument::SetFileName(const QString& name) {
    fileName_ = name;
    emit FileNameChanged(name);
}

void TEditorDocument::SetModifiedCount(int count) {
    modifiedCount_ = count;
    emit CommandsChanged();
}

TDiagramPage& TEditorDocument::GetActivePage() const {
    // No page while pages are rearranged: nothing may reach a page that is going.
    if (activePage_ < 0 || activePage_ >= document_->Count()) throw std::logic_error("No page is being edited");
    return document_->Page(activePage_);
}

TDiagramLayer& TEditorDocument::GetActiveLayer() const {
    // -1 selects the document's stencil instead of a layer of the page.
    if (activeLayer_ == -1) return document_->Stencil();
    return GetActivePage().Layer(activeLayer_);
}

void TEditorDocument::SetActivePage(std::int32_t index) {
    // Callers that must re-run this for the same index (ResetState, ShowPage) set activePage_ to
    // -1 first.
    if (index == activePage_) return;
    FinishNudge();
    activePage_ = index;
    TDiagramPage& page = GetActivePage();
    // Every page is shown with a layer to edit.
    if (page.Count() == 0) page.AddLayer(std::make_unique<TDiagramLayer>());
    // Starts on the topmost layer holding objects: with layers 0 to 2, 2 empty and 1 not, layer 1;
    // with all empty, layer 0.
    std::int32_t layer = 0;
    for (std::int32_t i = page.Count() - 1; i >= 0; --i)
        if (page.Layer(i).Count() > 0) {
            layer = i;
            break;
        }
    SetActiveLayer(layer);
    emit ActivePageChanged(index);
}

void TEditorDocument::SetActiveLayer(std::int32_t index) {
    // The moves belong to the history of the layer they were made on.
    FinishNudge();
    // The order matters: the pending nudge is recorded on the old layer, the history is cleared,
    // and only then is the new layer snapshotted as its baseline.
    const std::int32_t previous = activeLayer_;
    ClearUndo();
    SetActiveObject(nullptr);
    activeLayer_ = index;
    PushUndoSnapshot();
    GetActiveLayer().ClearSelection();
    emit ActiveLayerChanged(previous, index);
    emit TreeChanged();
    emit Changed();
}

void TEditorDocument::SetActiveObject(TBaseObject* object, bool repaint) {
    // Marks the object selected even when it is already active; repaint false skips the Changed
    // signal.
    if (object) object->Selected = true;
    if (object == activeObject_) return;
    activeObject_ = object;
    emit CommandsChanged();
    if (repaint) emit Changed();
    emit ActiveObjectChanged();
}

std::vector<TBaseObject*> TEditorDocument::SelectedObjects() const {
    TDiagramLayer& layer = GetActiveLayer();
    std::vector<TBaseObject*> selected;
    for (std::int32_t i = 0; i < layer.Count(); ++i)
        if (layer.Object(i).Selected) selected.push_back(&layer.Object(i));
    return selected;
}

void TEditorDocument::SelectAll() {
    TDiagramLayer& layer = GetActiveLayer();
    if (layer.Count() == 0) return;
    layer.SelectAll();
    // The topmost object becomes active when none is.
    if (!activeObject_) SetActiveObject(&layer.Object(layer.Count() - 1));
    emit Changed();
}

void TEditorDocument::ClearSelection() {
    GetActiveLayer().ClearSelection();
    SetActiveObject(nullptr);
    emit Changed();
}

void TEditorDocument::SetPrinterMargins(const TRect& margins) {
    printerMargins_ = margins;
    emit Changed();
}

void TEditorDocument::ClearUndo() {
    undoList_.Clear();
    emit UndoCaptionsChanged();
    emit CommandsChanged();
}

void TEditorDocument::PushUndoSnapshot() {
    // UndoLevels is copied from the options on each use, so a changed option takes effect at the
    // next snapshot.
    undoList_.UndoLevels = options_.UndoLevels;
    undoList_.PushSnapshot(GetActiveLayer());
}

void TEditorDocument::ResetHistoryAfterOutsideChange() {
    ClearUndo();
    PushUndoSnapshot();
    CountChange();
    emit CommandsChanged();
    emit Changed();
}

void TEditorDocument::CountChange() {
    ++modifiedCount_;
    // Zero means the state of the file. After one undo past a save the count is -1 and a new
    // change would bring it to 0, wrongly reading as unmodified; the saved state is then out of
    // reach, so the count becomes UndoCount()+1 instead.
    if (modifiedCount_ <= 0) modifiedCount_ = undoList_.UndoCount() + 1;
}

void TEditorDocument::RecordChange(const std::string& description, bool refreshTree) {
    undoList_.UndoLevels = options_.UndoLevels;
    // With no history kept, the undo captions cannot change, so their signal is skipped.
    const bool historyOn = undoList_.UndoLevels > 0;
    undoList_.RecordChange(description, GetActiveLayer());
    if (historyOn) emit UndoCaptionsChanged();
    CountChange();
    emit CommandsChanged();
    emit Changed();
    if (refreshTree) emit TreeChanged();
}

void TEditorDocument::UndoStep(int step) {
    FinishNudge();
    // Nothing may point into the objects the snapshot replaces.
    SetActiveObject(nullptr);
    emit LayerRestored();
    undoList_.UndoLevels = options_.UndoLevels;
    // The count moves by the step only when the history really moved, keeping it equal to the
    // distance from the saved state.
    if (undoList_.Step(step, GetActiveLayer())) modifiedCount_ += step;
    emit TreeChanged();
    emit UndoCaptionsChanged();
    emit Changed();
    emit CommandsChanged();
}

void TEditorDocument::ApplyDocumentFont() {
    drawingFont_ = TFont{};
    // Without a document font name the drawing font is Arial at 10; a name with a size of zero or
    // less also gets 10.
    drawingFont_.Name = document_->FontName.empty() ? "Arial" : document_->FontName;
    drawingFont_.SetSize(document_->FontName.empty() || document_->FontSize <= 0 ? 10 : document_->FontSize);
}

void TEditorDocument::New() {
    SetActiveObject(nullptr);
    undoList_.Clear();
    document_->New();
    ApplyDocumentFont();
    hasFile_ = false;
    SetFileName({});
    ResetState();
}

// The path is taken by value, so clearing fileName_ below cannot alter it.
void TEditorDocument::LoadFromFile(QString path) {
    const QString previousName = fileName_;
    const bool previousHasFile = hasFile_;
    emit CommandsChanged();
    // The name is dropped and the view repainted before loading, while the outcome is unknown.
    SetFileName({});
    SetActiveObject(nullptr);
    emit Changed();
    try {
        document_->LoadFromFile(LocalPath(path));
    } catch (...) {
        // The document is the one shown before, so it keeps its name.
        SetFileName(previousName);
        hasFile_ = previousHasFile;
        throw;
    }
    ApplyDocumentFont();
    SetFileName(path);
    hasFile_ = true;
    ResetState();
}

void TEditorDocument::LoadRecovered(const QString& autosavePath, const QString& documentName) {
    document_->LoadFromFile(LocalPath(autosavePath));
    ApplyDocumentFont();
    SetFileName(documentName);
    // A recovered document without a name is treated as never saved.
    hasFile_ = !documentName.isEmpty();
    ResetState();
    // Set after ResetState zeroes it, so the recovered document counts as modified.
    modifiedCount_ = 1;
}

void TEditorDocument::SaveToFile() {
    FinishNudge();
    // The pending nudge is recorded first so it is not left outside the history of the saved
    // state.
    document_->SaveToFile(LocalPath(fileName_));
    SetModifiedCount(0);
}

void TEditorDocument::ResetState() {
    // The nudged objects went with the document replaced.
    nudging_ = false;
    modifiedCount_ = 0;
    // -1 forces SetActivePage(0) to switch even if page 0 was the active one.
    activePage_ = -1;
    emit PagesChanged();
    SetActivePage(0);
    emit CommandsChanged();
}

void TEditorDocument::Nudge(std::int32_t dx, std::int32_t dy) {
    if (!activeObject_) return;
    TPoint delta{};
    // Moves without recording: a run of nudges becomes one "move" entry when FinishNudge runs
    // before the next operation.
    GetActiveLayer().MoveSelected(dx, dy, delta, 0, {1, 1}, 0);
    emit Changed();
    nudging_ = true;
}

void TEditorDocument::FinishNudge() {
    if (!nudging_) return;
    nudging_ = false;
    RecordChange("move", false);
}

void TEditorDocument::DeleteSelection() {
    SetActiveObject(nullptr);
    GetActiveLayer().DeleteSelected();
    RecordChange(CommandCaption("DeleteAction"));
}

void TEditorDocument::BringSelectedToFront() {
    if (!activeObject_) return;
    GetActiveLayer().BringSelectedToFront();
    RecordChange(CommandCaption("BringToFrontAction"));
}

void TEditorDocument::SendSelectedToBack() {
    if (!activeObject_) return;
    GetActiveLayer().SendSelectedToBack();
    RecordChange(CommandCaption("SendToBackAction"));
}

void TEditorDocument::RestackMember(TBaseObject& member, bool front) {
    // An object with no owner cannot be restacked, and nothing is recorded.
    if (!member.Owner) return;
    if (front) member.Owner->BringToFront(member);
    else member.Owner->SendToBack(member);
    RecordChange(CommandCaption(front ? "BringToFrontAction" : "SendToBackAction"));
}

void TEditorDocument::RotateSelected(std::string_view command, double degrees) {
    if (!activeObject_) return;
    TDiagramLayer& layer = GetActiveLayer();
    const TRect extent = layer.GetSelectionExtent();
    // The sums are taken in 64 bits so two large coordinates cannot overflow before halving.
    const TPoint centre{std::int32_t((std::int64_t(extent.Left) + extent.Right) / 2),
                        std::int32_t((std::int64_t(extent.Top) + extent.Bottom) / 2)};
    constexpr double pi = std::numbers::pi;
    bool mirrorX = false, mirrorY = false;
    double angle = 0;
    // Flips turn by angle 0; turns are negative radians, so 45 degrees gives -π/4.
    if (command == "FlipLRAction") mirrorX = true;
    else if (command == "FlipUDAction") mirrorY = true;
    else if (command == "Rotate90Action") angle = -pi / 2;
    else if (command == "Rotate180Action") angle = -pi;
    else if (command == "Rotate270Action") angle = -3 * pi / 2;
    else angle = -degrees / 180 * pi;
    layer.RotateSelected(mirrorX, mirrorY, centre, angle);
    RecordChange(CommandCaption(command), false);
}

void TEditorDocument::AlignSelected(std::string_view command) {
    if (!activeObject_) return;
    TDiagramLayer& layer = GetActiveLayer();
    TRect r;
    // One object aligns to the printer margins when they are shown and non-empty, else to the
    // whole page; several align to their common extent.
    const bool single = layer.SelectedCount() <= 1;
    const TRect& margins = printerMargins_;
    if (!single) r = layer.GetSelectionExtent();
    else if (options_.ShowMargins && margins.Left < margins.Right && margins.Top < margins.Bottom) r = margins;
    else r = {0, 0, GetActivePage().Width, GetActivePage().Height};
    auto align = [&](TBaseObject& object) {
        const TRect b = object.GetBounds();
        TPoint delta{};
        std::int32_t dx = 0, dy = 0;
        // AlignCenterH with r from 0 to 1000 and b from 100 to 300: (1000+0+100-300)/2-100 = 300,
        // so b becomes 400 to 600, centred on 500.
        if (command == "AlignLeftAction") dx = r.Left - b.Left;
        else if (command == "AlignCenterHAction") dx = (r.Right + r.Left + b.Left - b.Right) / 2 - b.Left;
        else if (command == "AlignRightAction") dx = r.Right - b.Right;
        else if (command == "AlignTopAction") dy = r.Top - b.Top;
        else if (command == "AlignCenterVAction") dy = (r.Top + r.Bottom + b.Top - b.Bottom) / 2 - b.Top;
        else if (command == "AlignBottomAction") dy = r.Bottom - b.Bottom;
        else {
            // Any other command moves the object to r's top-left corner, then moves handle 4 by
            // the difference in width and height between r and the object.
            object.MoveHandle(r.Left - b.Left, r.Top - b.Top, delta, 0, {1, 1}, -1);
            object.MoveHandle(r.Right + b.Left - r.Left - b.Right, r.Bottom + b.Top - r.Top - b.Bottom, delta, 0,
                              {1, 1}, 4);
            return;
        }
        object.MoveHandle(dx, dy, delta, 0, {1, 1}, -1);
    };
    if (single) {
        align(*activeObject_);
    } else {
        for (std::int32_t i = 0; i < layer.Count(); ++i)
            if (layer.Object(i).Selected) align(layer.Object(i));
    }
    RecordChange(CommandCaption(command), false);
}

void TEditorDocument::ConnectLinks() {
    TDiagramLayer& layer = GetActiveLayer();
    bool attached = false;
    // Pass 1 visits only objects that are not connectors, so their link points claim free line
    // ends before connectors' link points do in pass 2.
    for (int pass = 1; pass <= 2; ++pass)
        for (std::int32_t i = 0; i < layer.Count(); ++i) {
            TBaseObject& object = layer.Object(i);
            if (pass == 1 && object.IsConnector()) continue;
            for (std::size_t j = 0; j < object.LinkPoints.size(); ++j) {
                const TPoint p = object.LinkPointPosition(j);
                for (std::int32_t k = 0; k < layer.Count(); ++k) {
                    // An object is never linked to itself.
                    auto* line = k == i ? nullptr : dynamic_cast<TBaseConnectorObject*>(&layer.Object(k));
                    if (!line) continue;
                    // A line end attaches only where it lies exactly on the link point; P1 is
                    // tried before P2, so one link point takes at most one end of each line.
                    if (!line->EndLink(1).Attached() && line->P1 == p) {
                        line->AttachEnd(1, object, int(j));
                        attached = true;
                    } else if (!line->EndLink(2).Attached() && line->P2 == p) {
                        line->AttachEnd(2, object, int(j));
                        attached = true;
                    }
                }
            }
        }
    // Recorded only when something attached, yet the view is repainted either way.
    if (attached) RecordChange(CommandCaption("ConnectLinksAction"), false);
    emit Changed();
}

void TEditorDocument::GroupSelected() {
    TDiagramLayer& layer = GetActiveLayer();
    // Grouping needs at least two selected objects.
    if (layer.SelectedCount() < 2) return;
    // Members are copies: links among them stay, links to the rest of the layer come off
    // with the originals.
    std::unique_ptr<TGroupObject> group =
        TGroupObject::CreateGroup(layer, options_.DefaultGroupAnchors, options_.DefaultGroupLinks);
    // The active pointer is dropped before the selected originals are deleted.
    SetActiveObject(nullptr);
    layer.DeleteSelected();
    group->Selected = true;
    TBaseObject* added = group.get();
    layer.Add(std::move(group));
    SetActiveObject(added);
    RecordChange(CommandCaption("GroupAction"));
}

void TEditorDocument::UngroupSelected() {
    TDiagramLayer& layer = GetActiveLayer();
    // Only selected groups are ungrouped; other selected objects are ignored.
    std::vector<TGroupObject*> groups;
    for (TBaseObject* object : SelectedObjects())
        if (auto* group = dynamic_cast<TGroupObject*>(object)) groups.push_back(group);
    if (groups.empty()) return;
    SetActiveObject(nullptr);
    // All groups first, so that groups among the members handed back stay groups.
    for (TGroupObject* group : groups) group->Ungroup(layer);
    // Deletes from the top down so the indices not yet visited stay valid.
    for (std::int32_t i = layer.Count(); i-- > 0;)
        if (std::find(groups.begin(), groups.end(), &layer.Object(i)) != groups.end()) layer.Delete(i);
    // Ungrouping and deleting shift objects, and links are stored by index.
    layer.UpdateAllLinkIndices();
    // The topmost object of the layer becomes active, or none if the layer is empty.
    SetActiveObject(layer.Count() > 0 ? &layer.Object(layer.Count() - 1) : nullptr);
    RecordChange(CommandCaption("UngroupAction"));
}

void TEditorDocument::MakePolygonOfSelected() {
    TDiagramLayer& layer = GetActiveLayer();
    SetActiveObject(nullptr);
    TBaseObject* first = nullptr;
    // What was converted before a failure stays, so it is recorded like a full run.
    auto record = [&] {
        // Nothing converted means nothing to record.
        if (!first) return;
        layer.UpdateAllLinkIndices();
        SetActiveObject(first);
        RecordChange(CommandCaption("MakePolygonAction"));
    };
    try {
        for (std::int32_t i = 0; i < layer.Count(); ++i) {
            TBaseObject& object = layer.Object(i);
            if (!object.Selected) continue;
            // Only curves and groups are converted; other selected objects stay as they are.
            std::unique_ptr<TBaseObject> polygon;
            if (auto* curve = dynamic_cast<TCurveLineObject*>(&object)) polygon = curve->ConvertCurveToPolygon();
            else if (auto* group = dynamic_cast<TGroupObject*>(&object)) polygon = CreatePolygonFromLines(group->MemberList());
            else continue;
            polygon->Selected = true;
            polygon->Owner = &layer;
            layer.Delete(i);
            // Deleting and inserting at i keeps the polygon at the stacking position of the object
            // it replaces.
            layer.Insert(i, polygon.get());
            if (!first) first = polygon.get();
            // Ownership passes to the layer only after Insert returns; if it throws, polygon still
            // owns the object.
            polygon.release();
        }
    } catch (...) {
        record();
        throw;
    }
    record();
}

void TEditorDocument::ConvertSelectionToMetafile() {
    TDiagramLayer& layer = GetActiveLayer();
    // Needs both an active object and a selection.
    if (!activeObject_ || layer.SelectedCount() == 0) return;
    const bool single = layer.SelectedCount() == 1;
    // A single object that is already a metafile is left alone.
    if (single && dynamic_cast<TMetafileObject*>(activeObject_)) return;
    // A single object's name carries over to the picture; a set of objects gives the picture none
    // of theirs.
    const std::string name = single ? activeObject_->Name : std::string();
    SetActiveObject(nullptr);
    TBaseObjectList copy;
    {
        TMemStream stream;
        layer.SaveSelectedObjects(stream);
        stream.SetPosition(0);
        // A copy is made through the stream in file format, so drawing it cannot touch the layer's
        // objects.
        copy.LoadVersioned(stream, FileVersion);
    }
    const TRect extent = copy.GetExtent();
    // Pixels per unit: an extent 6400 units wide gives Round(6400×1200/64008)+2 = Round(119.98)+2
    // = 122 pixels.
    const double scale = MetafileDpi / 64008;
    TDrawContext context;
    context.ScaleX = context.ScaleY = scale;
    context.Mode = dmFinal;
    context.DefaultFont = &drawingFont_;
    // The +1 offset and the +2 in size leave one blank pixel on every side.
    context.OffsetX = Round(-extent.Left * scale) + 1;
    context.OffsetY = Round(-extent.Top * scale) + 1;
    // A 1×1 image is enough for the recorder to measure text against.
    QImage measureImage(1, 1, QImage::Format_RGB32);
    TQImageCanvas measure(measureImage);
    TMetafileRecorder recorder(Round((double(extent.Right) - extent.Left) * scale) + 2,
                               Round((double(extent.Bottom) - extent.Top) * scale) + 2, MetafileDpi, &measure);
    copy.DrawAll(recorder, context);
    // The originals go only once the recording is done.
    layer.DeleteSelected();
    std::unique_ptr<TMetafileObject> picture =
        TMetafileObject::CreateMetafile(std::make_shared<const TMetafileBytes>(recorder.Finish()));
    if (!name.empty()) picture->Name = name;
    // The picture is placed MetafileBorder units out from the extent on each side, matching its
    // one-pixel margin.
    picture->P1 = {extent.Left - MetafileBorder, extent.Top - MetafileBorder};
    picture->P2 = {extent.Right + MetafileBorder, extent.Bottom + MetafileBorder};
    TBaseObject* added = picture.get();
    layer.Add(std::move(picture));
    SetActiveObject(added);
    RecordChange(CommandCaption("MakeMetafileAction"));
}

void TEditorDocument::SetLayerColor(TColor color) {
    TDiagramLayer& layer = GetActiveLayer();
    // Every object of the layer takes the colour as line, fill and text colour.
    layer.SelectAll();
    for (int property : {piLineColor, piFillColor, piTextColor})
        layer.SetPropertyOfSelected(property, TPropertyValue(std::int32_t(color)), true);
    RecordChange(CommandCaption("SetLayerColorAction"), false);
}

void TEditorDocument::ApplyStyle(int property, std::int32_t value) {
    // Recorded only when some selected object's property actually changed.
    if (activeObject_) {
        if (GetActiveLayer().SetPropertyOfSelected(property, TPropertyValue(value), false))
            RecordChange("edit properties", false);
    } else {
        // With no active object the value becomes the default style, and the selection is cleared.
        ClearSelection();
        defaultStyle_->SetProperty(property, TPropertyValue(value));
    }
}

void TEditorDocument::SetObjectShadows(bool shadows) {
    document_->ObjectShadows = shadows;
    emit Changed();
    // Counted as a change but kept out of the undo history.
    CountChange();
    emit CommandsChanged();
}

void TEditorDocument::SetDocumentFont(const std::string& name, std::int32_t size) {
    document_->FontName = name;
    document_->FontSize = size;
    ApplyDocumentFont();
    // The history is restarted from the current layer and the document is marked modified.
    ClearUndo();
    modifiedCount_ = 1;
    PushUndoSnapshot();
    emit Changed();
}

void TEditorDocument::PasteDiagramData(std::span<const std::uint8_t> data, const TRect& visible, TPoint at) {
    TDiagramLayer& layer = GetActiveLayer();
    SetActiveObject(nullptr);
    layer.ClearSelection();
    PasteClipboardData(layer, data);
    TPoint delta;
    // With a grid coarser than one unit the paste is shifted one grid step, so it does not sit
    // exactly on its source.
    if (options_.GridX > 1 || options_.GridY > 1)
        layer.MoveSelected(options_.GridX, options_.GridY, delta, 0, {1, 1}, -1);
    const TRect extent = layer.GetSelectionExtent();
    const TPoint centre{SaturateToInt32((std::int64_t(extent.Left) + extent.Right) / 2),
                        SaturateToInt32((std::int64_t(extent.Top) + extent.Bottom) / 2)};
    // Only a paste whose centre falls outside the visible area is moved, centring it on at.
    if (centre.X < visible.Left || centre.X >= visible.Right || centre.Y < visible.Top || centre.Y >= visible.Bottom)
        layer.MoveSelected(SaturateToInt32(std::int64_t(at.X) - centre.X),
                           SaturateToInt32(std::int64_t(at.Y) - centre.Y), delta, 0,
                           {options_.GridX, options_.GridY}, 0);
    if (layer.Count() > 0) SetActiveObject(&layer.Object(layer.Count() - 1));
}

void TEditorDocument::AddPastedObject(std::unique_ptr<TBaseObject> object, TSize size, bool snap, TPoint at) {
    TPoint corner = at;
    if (snap) {
        // Snaps toward zero: X 1234 with grid 50 gives 1200; X -30 gives 0, as % keeps the sign of
        // the left operand. max guards against a zero grid.
        corner.X -= corner.X % std::max(1, options_.GridX);
        corner.Y -= corner.Y % std::max(1, options_.GridY);
    }
    TDiagramLayer& layer = GetActiveLayer();
    CheckStoredCount(std::int64_t(layer.Count()) + 1, "objects in one list");
    object->P1 = corner;
    // The far corner saturates instead of overflowing.
    object->P2 = {AddSaturated(corner.X, size.cx), AddSaturated(corner.Y, size.cy)};
    layer.ClearSelection();
    TBaseObject& added = *object;
    layer.Add(std::move(object));
    // Not recorded here; the caller records the paste.
    added.Selected = true;
    SetActiveObject(&added);
}

void TEditorDocument::DropTemplateCopy(const TBaseObject& source, TPoint at) {
    FinishNudge();
    TDiagramLayer& layer = GetActiveLayer();
    CheckStoredCount(std::int64_t(layer.Count()) + 1, "objects in one list");
    std::unique_ptr<TBaseObject> clone = source.Clone();
    layer.ClearSelection();
    TBaseObject& added = *clone;
    layer.Add(std::move(clone));
    SetActiveObject(&added);
    TPoint delta;
    // Moves the clone so its centre lands on at, snapped to the grid.
    added.MoveHandle(SaturateToInt32(std::int64_t(at.X) - added.P1.X - added.Width() / 2),
                     SaturateToInt32(std::int64_t(at.Y) - added.P1.Y - added.Height() / 2), delta, 0,
                     {options_.GridX, options_.GridY}, 0);
    RecordChange("add " + added.Name);
}

void TEditorDocument::InsertInheritedLayer(std::int32_t offset, std::int32_t layerIndex,
                                           const std::string& description) {
    // offset is relative to the active page, and the view keeps it along with the page.
    const TDiagramPage& page = document_->Page(activePage_ + offset);
    auto view = TInheritedLayerObject::CreateInheritedLayer(offset, &page, layerIndex);
    TDiagramLayer& layer = GetActiveLayer();
    SetActiveObject(view.get());
    layer.ClearSelection();
    view->Owner = &layer;
    // The view goes to the bottom of the stack, index 0.
    layer.Insert(0, view.get());
    view.release();
    // Links are stored by index: every index above the new bottom object moved up.
    layer.UpdateAllLinkIndices();
    RecordChange(description);
}

void TEditorDocument::PlaceTemplates(const TTemplateSheet& sheet) {
    // Templates always go onto layer 0 of the active page.
    SetActiveLayer(0);
    modifiedCount_ = 1;
    // The history restarts after the copy, so placing templates cannot be undone.
    sheet.CopyToPage(GetActivePage());
    ClearUndo();
    PushUndoSnapshot();
    emit Changed();
    emit PageSizeChanged();
    emit CommandsChanged();
}

void TEditorDocument::NewPage() {
    auto page = std::make_unique<TDiagramPage>();
    // The new page is reset from the active page and inserted right after it.
    page->Reset(&GetActivePage());
    document_->Insert(activePage_ + 1, page.get());
    page.release();
    emit PagesChanged();
    SetActivePage(activePage_ + 1);
    // A new page marks the document modified without an undo entry.
    SetModifiedCount(1);
}

void TEditorDocument::SetPageSize(std::int32_t width, std::int32_t height, bool allPages) {
    // Each side is kept at one unit or more.
    width = std::max(width, 1);
    height = std::max(height, 1);
    for (std::int32_t i = 0; i < document_->Count(); ++i)
        if (allPages || i == activePage_) {
            document_->Page(i).Width = width;
            document_->Page(i).Height = height;
        }
    // Page size is not part of the layer history, so the history restarts.
    ClearUndo();
    modifiedCount_ = 1;
    PushUndoSnapshot();
    emit PageSizeChanged();
    emit CommandsChanged();
    emit Changed();
}

void TEditorDocument::LeavePage() {
    FinishNudge();
    SetActiveObject(nullptr);
    // The snapshots would go back into whatever page then sits at the old index.
    undoList_.Clear();
    // Leaves no active page: GetActivePage throws until a page is shown again.
    activePage_ = -1;
    emit TreeChanged();
    emit UndoCaptionsChanged();
    emit Changed();
}

void TEditorDocument::ShowPage(std::int32_t index) {
    // -1 forces the switch even for the index already active; the index is clamped into the page
    // range.
    activePage_ = -1;
    SetActivePage(std::clamp(index, 0, document_->Count() - 1));
}

void TEditorDocument::MovePage(std::int32_t from, std::int32_t to) {
    document_->Move(from, to);
    emit PagesChanged();
}

void TEditorDocument::DeletePage(std::int32_t index) {
    // The last page is never deleted, and out-of-range indices are ignored.
    if (document_->Count() <= 1 || index < 0 || index >= document_->Count()) return;
    // The active page is left first, since its history and index would point at the wrong page; no
    // page is shown afterwards.
    if (activePage_ >= 0) LeavePage();
    document_->Delete(index);
    emit PagesChanged();
}

void TEditorDocument::SetPageTitle(std::int32_t index, const std::string& title) {
    document_->Page(index).Title = title;
    emit PagesChanged();
}

}  // namespace quillary
