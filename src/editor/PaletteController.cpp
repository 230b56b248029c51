/*
 * Runs the template palette: it owns the TTemplateSheet in Palette, shows it through a
 * TPaletteBox, and turns mouse input on the box into selection, pop-up menus and drags onto the
 * drawing area. A left press on a template records it in PaletteDragObject along with the press
 * point. Moving far enough with the button held starts a QDrag whose data carries a random key,
 * and the drawing area accepts and drops only data with that key, copying PaletteDragObject into
 * the document. Every wholesale change of the palette goes through ReplacePalette, which drops the
 * selection and resizes and redraws the sheet even when loading fails.
 */
#include "editor/PaletteController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <QAction>
#include <QColor>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QRandomGenerator>
#include <QWidget>

#include "document/DiagramContainer.h"
#include "editor/CanvasView.h"
#include "editor/CommandRegistry.h"
#include "editor/CommandTable.h"
#include "editor/DrawingArea.h"
#include "editor/EditorDocument.h"
#include "editor/EditorOptions.h"
#include "editor/PaletteBox.h"
#include "editor/PropertyEditorForm.h"
#include "render/QImageCanvas.h"
#include "services/DataFolder.h"
#include "services/ErrorReport.h"
#include "services/FileDialogs.h"
#include "services/MessageBox.h"
#include "services/ProgramSetup.h"

namespace quillary {
namespace {

const QString PaletteFilter = QStringLiteral("Diagram template palette (*.qyt)|*.qyt");
const QString PaletteHint = QStringLiteral("Template palette - drag objects from here to diagram");
constexpr char PaletteDragType[] = "application/x-quillary-template";
// Pixels the pointer moves with the button held before a template is dragged.
constexpr int DragThreshold = 4;
// Pixels around the pointer within which a template counts as hit.
constexpr int HitTolerance = 2;
// Larger templates are dragged without a picture.
constexpr int MaxDragPicture = 512;

// The path in the file system's encoding, for the sheet's file functions.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Doubles each & so the text shows literally instead of marking a mnemonic.
QString MenuText(const QString& text) {
    QString escaped = text;
    return escaped.replace('&', "&&");
}

// A null path removes the stored name, so the next start reads the fallback file; without a
// program setup nothing is stored.
void WritePaletteName(const QString* path) {
    if (!HasProgramSetup()) return;
    if (path) ProgramSetup().WriteString(settings::PaletteName, path->toStdString());
    else ProgramSetup().DeleteValue(settings::PaletteName);
}

}  // namespace

TPaletteController::TPaletteController(TEditorDocument& document, TCanvasView& view, TCommandRegistry& commands,
                                       const TEditorOptions& options, QWidget* window, QWidget* boxParent)
    : doc_(document), view_(view), commands_(commands), options_(options), window_(window) {
    // Sixteen random bytes, filled as four 32-bit words, mark drags as coming from this palette.
    paletteDragKey_.resize(16);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(paletteDragKey_.data()), 4);
    paletteBox_ = new TPaletteBox(boxParent);
    paletteBox_->setObjectName("PaletteBox");
    paletteBox_->setToolTip(PaletteHint);
    paletteBox_->Render = [this](QImage& buffer, QPoint origin) { PaintPalette(buffer, origin); };
    paletteBox_->Mouse = [this](QMouseEvent* event, bool onSheet) { PaletteMouseEvent(event, onSheet); };
    paletteMenu_ = commands_.CreateMenu(PaletteMenuSpec(), window_);
    paletteMenu_->setDefaultAction(Action("TemplatePropertiesAction"));
    connect(paletteMenu_, &QMenu::aboutToShow, this, &TPaletteController::UpdatePaletteActions);

    // The files menu keeps two fixed items, Default and a separator; RebuildPaletteFilesMenu
    // replaces only what follows them.
    paletteFilesMenu_ = new QMenu("Load template palette", window_);
    QAction* defaultItem = paletteFilesMenu_->addAction("Default");
    defaultItem->setStatusTip("Built-in template palette");
    connect(defaultItem, &QAction::triggered, this,
            [this] { RunReportingExceptions(*window_, [this] { LoadDefaultPalette(); }); });
    paletteFilesMenu_->addSeparator();
    connect(paletteFilesMenu_, &QMenu::aboutToShow, this, &TPaletteController::RebuildPaletteFilesMenu);
    if (QMenu* templates = commands_.SubMenu("Template palette"))
        templates->insertMenu(Action("LoadTemplateAction"), paletteFilesMenu_);

    // The drawing area accepts a drop only when IsPaletteDrag recognises the data.
    view_.DrawingArea()->AcceptsDrop = [this](const QMimeData& data) { return IsPaletteDrag(data); };
    view_.DrawingArea()->Drop = [this](const QMimeData& data, QPoint at) {
        RunReportingExceptions(*window_, [&] { DropTemplate(data, at); });
    };
    view_.DrawingArea()->setAcceptDrops(true);
}

TPaletteController::~TPaletteController() = default;

QAction* TPaletteController::Action(std::string_view name) const { return commands_.Action(name); }

void TPaletteController::BindCommands() {
    TCommandRegistry& c = commands_;
    c.Bind("LoadTemplateAction", [this] { LoadTemplatePalette(); });
    c.Bind("SaveTemplateAction", [this] { SaveTemplatePalette(); });
    c.Bind("TemplateToPageAction", [this] { CopyTemplatesToPage(); });
    c.Bind("PageToTemplateAction", [this] { MakePaletteFromLayer(); });
    c.Bind("DeleteTemplateAction", [this] { DeleteTemplateObject(); });
    c.Bind("TemplatePropertiesAction", [this] { EditTemplateProperties(); });
    c.Bind("AddTemplateAction", [this] { AddTemplate(); });
}

void TPaletteController::Start(const QColor& canvasColor) {
    // Half the view's zoom, in device pixels, matching the buffer the box renders into.
    PaletteContext.ScaleX = PaletteContext.ScaleY = view_.PixelsPerUnit() * view_.DevicePixelRatio() * 0.5;
    PaletteContext.Mode = dmFinal;
    // Halfway to white, rounded up: a red of 0 gives 128, and a red of 100 gives 178.
    const QColor paletteColor((canvasColor.red() + 255 + 1) / 2, (canvasColor.green() + 255 + 1) / 2,
                              (canvasColor.blue() + 255 + 1) / 2);
    paletteBox_->SetColor(paletteColor);
    LoadStartupPalette();
}

void TPaletteController::LoadStartupPalette() {
    PaletteContext.DefaultFont = &doc_.DrawingFont();
    const QString fallback = DataFolder() + '/' + DefaultPaletteFile;
    const QString name = HasProgramSetup()
                             ? QString::fromStdString(ProgramSetup().ReadStringDef(settings::PaletteName, fallback.toStdString()))
                             : fallback;
    try {
        LoadPaletteFile(name);
    } catch (const std::exception&) {
        // A missing or damaged palette is replaced by the built-in one without a word.
        ReplacePalette([](TTemplateSheet& sheet) { sheet.CreateDefault(); });
    }
}

void TPaletteController::InvalidatePalette() {
    // The sheet is sized here, never while it paints.
    const double scale = view_.PixelsPerUnit() * 0.5;
    auto pixels = [scale](std::int32_t units) {
        // Rounded up and kept between 1 and the widget limit: 1000 units at a scale of 0.05 give
        // 50 pixels.
        return int(std::clamp(std::ceil(units * scale), 1.0, double(QWIDGETSIZE_MAX)));
    };
    // Width from SheetWidth and height from NextTop, both in document units.
    paletteBox_->SetSheetSize({pixels(Palette->SheetWidth), pixels(Palette->NextTop)});
    paletteBox_->Invalidate();
}

void TPaletteController::PaintPalette(QImage& buffer, QPoint origin) {
    TDrawContext context = PaletteContext;
    // Shifting by the buffer's origin puts that device pixel of the sheet at the buffer's top-left
    // corner.
    context.OffsetX = -origin.x();
    context.OffsetY = -origin.y();
    context.HitCanvas = nullptr;
    TQImageCanvas canvas(buffer);
    Palette->DrawAll(canvas, context);
}

void TPaletteController::ReplacePalette(const std::function<void(TTemplateSheet&)>& change) {
    // The selection and any pending drag point go first, since they may refer to objects the
    // change removes.
    PaletteDragObject = nullptr;
    UpdatePaletteActions();
    palettePress_.reset();
    // Also after a failure: the sheet keeps what was read.
    struct TRedraw {
        TPaletteController& Palette;
        ~TRedraw() { Palette.InvalidatePalette(); }
    } redraw{*this};
    // If change throws, the destructor still redraws, and the exception then reaches the caller.
    change(*Palette);
}

void TPaletteController::LoadPaletteFile(const QString& path) {
    ReplacePalette([&](TTemplateSheet& sheet) { sheet.LoadFromFile(LocalPath(path)); });
}

void TPaletteController::OpenPaletteFile(const QString& path) {
    try {
        LoadPaletteFile(path);
    } catch (...) {
        ReportException(std::current_exception());
    }
}

void TPaletteController::LoadTemplatePalette() {
    // The dialog starts in the last palette folder, or in the data folder before any folder was
    // used.
    QString name = (PalettePath.isEmpty() ? DataFolder() : PalettePath) + '/';
    if (!ExecuteOpenDialog(name, PaletteFilter, TFileDialogOption::FileMustExist)) return;
    const QFileInfo file(name);
    PalettePath = file.absolutePath();
    LoadPaletteFile(file.absoluteFilePath());
    // The name is stored only after the load returned, so a file that fails to load is not read at
    // the next start.
    const QString path = file.absoluteFilePath();
    WritePaletteName(&path);
}

void TPaletteController::SaveTemplatePalette() {
    QString name = (PalettePath.isEmpty() ? DataFolder() : PalettePath) + '/';
    if (!ExecuteSaveDialog(name, PaletteFilter, TFileDialogOption::OverwritePrompt)) return;
    const QFileInfo file(name);
    PalettePath = file.absolutePath();
    // Saving remembers the folder but does not make the file the startup palette.
    Palette->SaveToFile(LocalPath(file.absoluteFilePath()));
}

void TPaletteController::LoadDefaultPalette() {
    ReplacePalette([](TTemplateSheet& sheet) { sheet.CreateDefault(); });
    WritePaletteName(nullptr);
}

void TPaletteController::RebuildPaletteFilesMenu() {
    const QList<QAction*> items = paletteFilesMenu_->actions();
    // From index 2 on: everything after Default and the separator is rebuilt on each show.
    for (qsizetype i = 2; i < items.size(); ++i) {
        paletteFilesMenu_->removeAction(items[i]);
        delete items[i];
    }
    const QDir folder(PalettePath.isEmpty() ? DataFolder() : PalettePath);
    // Only plain files, sorted by name without regard to case.
    const QFileInfoList files = folder.entryInfoList({"*.qyt"}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        QAction* item = paletteFilesMenu_->addAction(MenuText(file.completeBaseName()));
        const QString path = file.absoluteFilePath();
        item->setStatusTip(path);
        item->setToolTip(path);
        item->setData(path);
        // The path is captured by value; the setting is written only if the load succeeds.
        connect(item, &QAction::triggered, this, [this, path] {
            RunReportingExceptions(*window_, [&] {
                LoadPaletteFile(path);
                WritePaletteName(&path);
            });
        });
    }
    if (files.isEmpty()) paletteFilesMenu_->addAction("No files found")->setEnabled(false);
}

void TPaletteController::CopyTemplatesToPage() {
    // NewDocument may ask about unsaved changes and be declined; a modified count of zero is taken
    // to mean a fresh document.
    NewDocument();
    // The user kept the old document.
    if (doc_.ModifiedCount() != 0) return;
    doc_.PlaceTemplates(*Palette);
}

void TPaletteController::MakePaletteFromLayer() {
    const TDiagramLayer& layer = doc_.GetActiveLayer();
    if (layer.Count() == 0) {
        ShowMessageBox("No objects in active layer", TMessageType::Error, Buttons({TMessageButton::OK}));
        return;
    }
    if (ShowMessageBox("Overwrite template palette contents with objects from active layer?", TMessageType::Confirm,
                       Buttons({TMessageButton::Yes, TMessageButton::No})) != mrYes)
        return;
    // Copies the layer's objects into the emptied sheet, unselected, then recomputes its height.
    ReplacePalette([&layer](TTemplateSheet& sheet) {
        sheet.Clear();
        sheet.AppendCopy(layer, false);
        sheet.ClearSelection();
        sheet.UpdateHeight();
    });
}

void TPaletteController::AddTemplate() {
    // Without an active object there is nothing to add.
    if (!doc_.ActiveObject()) return;
    Palette->AddTemplate(doc_.GetActiveLayer(), *doc_.ActiveObject());
    InvalidatePalette();
    view_.Invalidate();
}

void TPaletteController::DeleteTemplateObject() {
    // The pointer and the press point are cleared before the template leaves the sheet, so nothing
    // refers to it afterwards.
    if (!PaletteDragObject) return;
    const std::int32_t index = Palette->IndexOf(PaletteDragObject);
    PaletteDragObject = nullptr;
    UpdatePaletteActions();
    palettePress_.reset();
    // An object the sheet no longer lists is skipped, but the height and the sheet are still
    // refreshed.
    if (index >= 0) Palette->Delete(index);
    Palette->UpdateHeight();
    InvalidatePalette();
}

void TPaletteController::EditTemplateProperties() {
    palettePress_.reset();
    if (!PaletteDragObject) return;
    std::vector<TBaseObject*> objects{PaletteDragObject};
    TPropertyEditorOptions options;
    options.DisplayUnits = options_.DisplayUnits;
    // PaletteDragObject is checked again after the dialog returns, in case it was cleared
    // meanwhile; links are notified only when EditProperties returns true.
    if (EditProperties(window_, objects, options) && PaletteDragObject) PaletteDragObject->NotifyLinksMoved();
    // Height and drawing are refreshed whether or not anything changed.
    Palette->UpdateHeight();
    InvalidatePalette();
}

void TPaletteController::UpdatePaletteActions() {
    Action("DeleteTemplateAction")->setEnabled(PaletteDragObject != nullptr);
    QAction* properties = Action("TemplatePropertiesAction");
    properties->setEnabled(PaletteDragObject != nullptr);
    // The item bears the template's name, escaped; with no selection or an unnamed template it
    // shows the command's own hint.
    properties->setText(PaletteDragObject && !PaletteDragObject->Name.empty()
                            ? MenuText(QString::fromStdString(PaletteDragObject->Name))
                            : QString::fromStdString(CommandHint(*FindCommand("TemplatePropertiesAction"))));
}

void TPaletteController::ShowPaletteMenu(QPoint globalAt) { paletteMenu_->popup(globalAt); }

void TPaletteController::PaletteMouseEvent(QMouseEvent* event, bool onSheet) {
    RunReportingExceptions(*window_, [&] {
        const QPoint at = event->position().toPoint();
        // A double-click counts as a press, so its second click also selects.
        const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        if (!onSheet) {
            // Outside the sheet only presses matter: they clear the selection, and a right press
            // opens the menu.
            if (!press) return;
            PaletteDragObject = nullptr;
            UpdatePaletteActions();
            palettePress_.reset();
            if (event->button() == Qt::RightButton) ShowPaletteMenu(event->globalPosition().toPoint());
            return;
        }
        // Hits are searched in device pixels, the scale of PaletteContext: at ratio 2, pointer
        // (10, 7) tests (20, 14).
        const double ratio = paletteBox_->Sheet()->devicePixelRatioF();
        TBaseObject* under = Palette->FindObjectAt(int(std::lround(at.x() * ratio)), int(std::lround(at.y() * ratio)),
                                                   HitTolerance, PaletteContext);
        if (press) {
            // A press on empty sheet selects nothing.
            PaletteDragObject = under;
            UpdatePaletteActions();
            palettePress_.reset();
            if (event->type() == QEvent::MouseButtonDblClick && event->button() == Qt::LeftButton) {
                EditTemplateProperties();
            } else if (event->button() == Qt::RightButton) {
                ShowPaletteMenu(event->globalPosition().toPoint());
            } else if (event->button() == Qt::LeftButton && under) {
                emit HintChanged(QString::fromStdString(under->Name));
                // Only a left press on a template arms a drag.
                palettePress_ = at;
            }
            return;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            palettePress_.reset();
            return;
        }
        if (event->type() != QEvent::MouseMove) return;
        // Hovering shows the template's name, or the general hint over empty sheet.
        if (event->buttons() == Qt::NoButton) {
            emit HintChanged(under ? QString::fromStdString(under->Name) : PaletteHint);
            return;
        }
        // A drag needs the left button held, an armed press and a selected template.
        if (!(event->buttons() & Qt::LeftButton) || !palettePress_ || !PaletteDragObject) return;
        // Within 4 pixels on both axes the drag waits: after a press at (10, 10), a move to (13,
        // 12) waits and a move to (14, 10) starts it.
        if (std::abs(at.x() - palettePress_->x()) < DragThreshold && std::abs(at.y() - palettePress_->y()) < DragThreshold)
            return;
        // Disarmed so that one press starts only one drag.
        palettePress_.reset();
        auto* drag = new QDrag(paletteBox_->Sheet());
        drag->setMimeData(PaletteDragData().release());
        // A picture of the template under the pointer, as it lies in the palette.
        const TRect box = PaletteContext.MapRect(PaletteDragObject->GetBounds());
        // The corners are put in order, since the mapped rectangle may come flipped, and a margin
        // of 2 device pixels is added.
        const QRect bounds = QRect(QPoint(std::min(box.Left, box.Right), std::min(box.Top, box.Bottom)),
                                   QPoint(std::max(box.Left, box.Right), std::max(box.Top, box.Bottom)))
                                 .adjusted(-2, -2, 2, 2);
        // A template more than MaxDragPicture device pixels wide or high is dragged without a
        // picture.
        if (bounds.width() <= MaxDragPicture && bounds.height() <= MaxDragPicture) {
            QImage picture(bounds.size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            TDrawContext context = PaletteContext;
            context.OffsetX = -bounds.left();
            context.OffsetY = -bounds.top();
            TQImageCanvas canvas(picture);
            PaletteDragObject->Draw(canvas, context, 0);
            // The picture is in device pixels; the ratio makes it show at logical size.
            picture.setDevicePixelRatio(ratio);
            drag->setPixmap(QPixmap::fromImage(picture));
            // The hot spot is the pointer's offset within the picture, computed in device pixels
            // and turned back into logical ones.
            drag->setHotSpot(QPointF(at * ratio - bounds.topLeft()).toPoint() / ratio);
        }
        // Tests supply ExecuteDrag; otherwise the platform's drag loop runs with the copy action.
        if (ExecuteDrag) ExecuteDrag(*drag);
        else drag->exec(Qt::CopyAction);
        drag->deleteLater();
    });
}

std::unique_ptr<QMimeData> TPaletteController::PaletteDragData() const {
    auto data = std::make_unique<QMimeData>();
    data->setData(PaletteDragType, paletteDragKey_);
    return data;
}

bool TPaletteController::IsPaletteDrag(const QMimeData& data) const {
    // Both the type and the exact key bytes must match, so a drag from another instance, with its
    // own random key, is refused.
    return data.hasFormat(PaletteDragType) && data.data(PaletteDragType) == paletteDragKey_;
}

bool TPaletteController::DropTemplate(const QMimeData& data, QPoint at) {
    // A drop is also refused when nothing is selected or no page is active.
    if (!IsPaletteDrag(data) || !PaletteDragObject || doc_.ActivePage() < 0) return false;
    // Pending nudges and view updates are finished before the document gets the copy.
    doc_.FinishNudge();
    if (view_.IsDirty()) view_.Flush();
    // Clearing the selection here lets the same drag data drop only once.
    const TBaseObject* source = std::exchange(PaletteDragObject, nullptr);
    // The drop point is mapped from drawing-area pixels to document coordinates.
    doc_.DropTemplateCopy(*source, view_.DocumentPoint(at));
    // The focus moves from the palette back to the window.
    window_->setFocus();
    return true;
}

}  // namespace quillary
