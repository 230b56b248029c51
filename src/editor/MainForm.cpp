/*
 * The program's main window. It builds the command registry and menus, the splitter holding the
 * object tree, canvas and palette, the toolbar and the status bar, then binds each command to this
 * window or to one of its command helpers. Signals from the document and the helpers drive title,
 * status and toolbar updates. Command enabling is deferred: MarkActionsDirty schedules one
 * UpdateActions for the next idle moment. FirstShow loads settings, starts autosave, reads the
 * command line and starts the instance server. Closing asks CloseQuery and then ShutDown saves the
 * settings.
 */
#include "editor/MainForm.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QUrl>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QPainter>
#include <utility>

#include "calculator/ExpressionEvalForm.h"
#include "document/DiagramContainer.h"
#include "document/PropertyObject.h"
#include "editor/CanvasView.h"
#include "editor/ClipboardCommands.h"
#include "editor/CommandRegistry.h"
#include "editor/CommandTable.h"
#include "services/DataFolder.h"
#include "editor/DrawingArea.h"
#include "editor/FileCommands.h"
#include "editor/FindTextForm.h"
#include "editor/HelpCommands.h"
#include "editor/InstanceServer.h"
#include "editor/ObjectCommands.h"
#include "editor/ObjectTree.h"
#include "editor/OutputCommands.h"
#include "editor/PageCommands.h"
#include "editor/PageMenu.h"
#include "editor/PaletteBox.h"
#include "editor/PaletteController.h"
#include "editor/SpellCheckForm.h"
#include "editor/ToolGlyphs.h"
#include "editor/ViewGeometry.h"
#include "editor/SlideShowForm.h"
#include "render/HitCanvas.h"
#include "services/ErrorReport.h"
#include "services/MessageBox.h"
#include "services/FormPlacement.h"
#include "services/ProgramSetup.h"
#include "services/ProgramSetupRegistry.h"
#include "services/StyleForm.h"

namespace quillary {
namespace {

constexpr double UnitsPerInch = 64008;
constexpr int TreeDesignWidth = 121;
constexpr int PaletteWidth = 184;
// Pages listed in the page pop-up itself; longer documents get sub-menus of this many.
constexpr std::string_view LayerActions[] = {"EditLayer1Action", "EditLayer2Action", "EditLayer3Action"};
// Kept parallel to StyleProperties. UpdateStyleButtons pairs the i-th entries of the two arrays,
// and CreateToolbar finds a button's property by its position in this one.
constexpr std::string_view StyleCommands[] = {"LineWidthAction", "CornerRadiusAction", "LineColorAction",
                                              "FillColorAction", "TextColorAction", "LineStartAction",
                                              "LineEndAction"};
constexpr int StyleProperties[] = {piLineWidth, piCornerRadius, piLineColor, piFillColor,
                                   piTextColor, piLineStart,    piLineEnd};

// Layer -1 is the stencil and 0 to 2 are the three layers. Any other value has no action, so
// nothing is checked or unchecked.
QAction* LayerAction(const TMainForm& form, std::int32_t layer) {
    if (layer == -1) return form.Action("EditStencilAction");
    if (layer >= 0 && layer < 3) return form.Action(LayerActions[layer]);
    return nullptr;
}

}  // namespace

TMainForm::TMainForm(QStringList arguments) : arguments_(std::move(arguments)) {
    appTitle_ = QStringLiteral("Quillary");
    setWindowTitle(appTitle_);
    setObjectName("MainForm");
    // files_ and output_ must exist before CreateWidgets, which uses the recent menu of files_ and
    // binds a handler that calls output_.
    doc_ = std::make_unique<TEditorDocument>(options_);
    SetMainForm(this);
    files_ = std::make_unique<TFileCommands>(*doc_, this);
    connect(files_.get(), &TFileCommands::DocumentOpened, this, &TMainForm::ResetView);
    connect(files_.get(), &TFileCommands::CommandsChanged, this, &TMainForm::MarkActionsDirty);
    connect(files_.get(), &TFileCommands::HintChanged, this, &TMainForm::ShowHint);
    output_ = std::make_unique<TOutputCommands>(*doc_, options_, this);
    CreateWidgets();
    TEditorDocument& doc = *doc_;
    connect(&doc, &TEditorDocument::CommandsChanged, this, &TMainForm::MarkActionsDirty);
    connect(&doc, &TEditorDocument::ActiveObjectChanged, this, &TMainForm::UpdateStyleButtons);
    connect(&doc, &TEditorDocument::ActivePageChanged, this, &TMainForm::ShowActivePage);
    connect(&doc, &TEditorDocument::ActiveLayerChanged, this, &TMainForm::ShowActiveLayer);
    connect(&doc, &TEditorDocument::FileNameChanged, this, &TMainForm::ShowFileName);
    connect(&doc, &TEditorDocument::UndoCaptionsChanged, this, &TMainForm::SetUndoCaptions);
    resize(790, 485);
    setAcceptDrops(true);
    // Before the window exists, so that the stored frame position places the frame: placed
    // at the first show, the inside would land there and the title bar above it.
    RestoreWindowPlacement();
}

TMainForm::~TMainForm() {
    wheelFilter_.reset();
    // Background printer answers are dropped from here on.
    output_.reset();
    clipboard_->RenderAllClipboardFormats();
    if (MainForm() == this) SetMainForm(nullptr);
    // The widgets go first; the document they show is freed last.
    delete centralWidget();
}

QAction* TMainForm::Action(std::string_view name) const { return commands_->Action(name); }

QLabel* TMainForm::StatusPanel(int index) const { return statusPanels_[index]; }

void TMainForm::CreateWidgets() {
    commands_ = std::make_unique<TCommandRegistry>(this);
    // A run of Ctrl+arrow moves is its own step, before what a Ctrl shortcut does.
    commands_->BeforeCommand = [this] { doc_->FinishNudge(); };
    commands_->FillMenuBar(*menuBar());
    for (const TCommandInfo& info : CommandTable()) {
        const QIcon icon = CommandIcon(info.Name);
        if (!icon.isNull()) Action(info.Name)->setIcon(icon);
    }
    objectMenu_ = commands_->CreateMenu(ObjectMenuSpec(), this);
    connect(objectMenu_, &QMenu::aboutToShow, this, [this] {
        if (actionsDirty_) UpdateActions();
    });
    layerMenu_ = new QMenu(this);
    for (std::string_view name : {"EditLayer1Action", "EditLayer2Action", "EditLayer3Action", "EditStencilAction"})
        layerMenu_->addAction(Action(name));
    // Ctrl+1 to Ctrl+9 pick pages 1 to 9, and Ctrl+0 picks page 10, because (9 + 1) % 10 is 0. A
    // shortcut for a page the document lacks does nothing.
    for (int i = 0; i < 10; ++i) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + (i + 1) % 10)));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this,
                [this, i] { RunReportingExceptions(*this, [&] { if (i < doc_->Document().Count()) doc_->SetActivePage(i); }); });
        addAction(action);
        pageActions_ << action;
    }
    pageMenu_ = new TPageMenu(*doc_, {Action("PagePropertiesAction"), Action("NewPageAction"), Action("ReorderPagesAction")},
                              pageActions_, this);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, central);
    splitter_->setOpaqueResize(true);
    splitter_->setChildrenCollapsible(false);
    layout->addWidget(splitter_);

    auto* tree = new TObjectTree(*doc_, splitter_);
    tree_ = tree;
    treePanel_ = tree;
    connect(tree, &TObjectTree::CommandsChanged, this, &TMainForm::MarkActionsDirty);
    connect(tree, &TObjectTree::CaptionEditingChanged, this, &TMainForm::UpdateActions);
    connect(tree, &TObjectTree::PropertiesRequested, this, [this] { Action("PropertiesAction")->trigger(); });
    connect(tree, &TObjectTree::WindowKey, this, [this](QKeyEvent* event) {
        if (event->key() == Qt::Key_Escape) setFocus();
        keyPressEvent(event);
    });

    view_ = new TCanvasView(*doc_, options_, splitter_);
    // Wheel and keyboard zoom steps are echoed in the zoom box, so the box always shows the zoom
    // in use.
    connect(view_, &TCanvasView::ZoomStepped, this, [this](double zoom) { zoomBox_->setEditText(ZoomPercentText(zoom)); });
    tools_ = std::make_unique<TCanvasTools>(*doc_, *view_, options_);
    connect(tools_.get(), &TCanvasTools::ModeChanged, this, &TMainForm::ShowMouseMode);
    connect(tools_.get(), &TCanvasTools::HintChanged, this, &TMainForm::ShowHint);
    // Slots, not the panels themselves: the status bar is built later.
    connect(tools_.get(), &TCanvasTools::PositionChanged, this,
            [this](const QString& text) { statusPanels_[3]->setText(text); });
    connect(tools_.get(), &TCanvasTools::TextDrawn, this, [this] { objects_->EditSelectedText(); });
    connect(tools_.get(), &TCanvasTools::OpenRequested, this, &TMainForm::OpenActiveObject);
    TDrawingArea* area = view_->DrawingArea();
    area->setContextMenuPolicy(Qt::CustomContextMenu);
    // The canvas tools decide whether this right-click opens the menu, for example not when it
    // belongs to a drawing gesture.
    connect(area, &QWidget::customContextMenuRequested, this, [this, area](const QPoint& at) {
        if (tools_->TakeMenuAllowed()) objectMenu_->popup(area->mapToGlobal(at));
    });
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this, tree](const QPoint& at) { objectMenu_->popup(tree->viewport()->mapToGlobal(at)); });
    RouteWheel();

    palette_ = std::make_unique<TPaletteController>(*doc_, *view_, *commands_, options_, this, splitter_);
    palette_->NewDocument = [this] { files_->NewDocument(true); };
    connect(palette_.get(), &TPaletteController::HintChanged, this, &TMainForm::ShowHint);
    clipboard_ = std::make_unique<TClipboardCommands>(*doc_, *view_, *commands_, options_, imageEditor_, appTitle_, this);
    objects_ = std::make_unique<TObjectCommands>(*doc_, *commands_, options_, imageEditor_, this);
    spellCheck_ = std::make_unique<TSpellCheckCommand>(*doc_, this);
    connect(objects_.get(), &TObjectCommands::HintChanged, this, &TMainForm::ShowHint);
    connect(objects_.get(), &TObjectCommands::StyleApplied, this, &TMainForm::UpdateStyleButtons);
    objects_->SetTree(tree_);
    pages_ = std::make_unique<TPageCommands>(*doc_, options_, this);
    connect(pages_.get(), &TPageCommands::PageSizeSet, this, [this] { output_->UpdatePrinterMargins(); });
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 0);
    // The three widths add up to 790, the window's initial width, so the canvas gets all the room
    // left over by the tree and palette.
    splitter_->setSizes({TreeDesignWidth, 790 - TreeDesignWidth - PaletteWidth, PaletteWidth});
    // A tree only 1 pixel wide counts as hidden. The position panel is kept as wide as the palette
    // above it.
    connect(splitter_, &QSplitter::splitterMoved, this, [this] {
        Action("ShowTreeAction")->setChecked(treePanel_->width() > 1);
        tree_->SetShown(treePanel_->width() > 1);
        statusPanels_[3]->setFixedWidth(palette_->PaletteBox()->width());
    });
    setCentralWidget(central);

    CreateToolbar();
    CreateStatusBar();
    BindCommands();
}

void TMainForm::CreateToolbar() {
    auto* toolbar = addToolBar("Toolbar");
    toolbar->setObjectName("Toolbar");
    toolbar->setMovable(false);
    toolbar->setIconSize({16, 16});
    QMenu* recentMenu = files_->RecentMenu();
    // Recent files are also reached from the File menu, as desktop users expect.
    if (QMenu* fileMenu = menuBar()->actions().value(0) ? menuBar()->actions().value(0)->menu() : nullptr)
        fileMenu->insertMenu(Action("ReloadAction"), recentMenu);
    // ToolbarItems holds action names plus two tokens: "-" for a separator and "|zoom" for the
    // zoom box.
    for (std::string_view item : ToolbarItems()) {
        if (item == "-") {
            toolbar->addSeparator();
        } else if (item == "|zoom") {
            zoomBox_ = new QComboBox(toolbar);
            zoomBox_->setObjectName("ZoomBox");
            zoomBox_->setEditable(true);
            zoomBox_->setInsertPolicy(QComboBox::NoInsert);
            zoomBox_->addItems({"25%", "50%", "75%", "100%", "150%", "200%", "400%", "800%"});
            zoomBox_->setToolTip("Zoom");
            zoomBox_->setStatusTip("Zoom");
            // 63 pixels at the classic font; wider where the font needs it.
            zoomBox_->setFixedWidth(std::max(63, zoomBox_->fontMetrics().horizontalAdvance("1600%") + 36));
            // The box has the focus and hands keys to its line edit past any filter.
            zoomBox_->installEventFilter(this);
            zoomBox_->lineEdit()->installEventFilter(this);
            connect(zoomBox_, &QComboBox::activated, this,
                    [this] { RunReportingExceptions(*this, [this] { ApplyZoomBox(); }); });
            toolbar->addWidget(zoomBox_);
        } else if (item == "SaveAction") {
            // The button's state follows ModifiedCount, the command's does not.
            saveButtonAction_ = new QAction(Action(item)->icon(), Action(item)->text(), this);
            saveButtonAction_->setToolTip(Action(item)->toolTip());
            saveButtonAction_->setStatusTip(Action(item)->statusTip());
            connect(saveButtonAction_, &QAction::triggered, Action(item), &QAction::trigger);
            toolbar->addAction(saveButtonAction_);
        } else if (item == "OpenAction") {
            toolbar->addAction(Action(item));
            // Open gets a split button whose arrow drops down the recent files.
            if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(Action(item)))) {
                button->setMenu(recentMenu);
                button->setPopupMode(QToolButton::MenuButtonPopup);
            }
        } else {
            toolbar->addAction(Action(item));
            if (const auto style = std::find(std::begin(StyleCommands), std::end(StyleCommands), item);
                style != std::end(StyleCommands))
                if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(Action(item)))) {
                    button->setFixedSize(23, 22);
                    // Stores the property the button shows, taken from the command's position in
                    // StyleCommands.
                    button->setProperty("styleProperty", StyleProperties[style - std::begin(StyleCommands)]);
                    button->setAutoRaise(true);
                    styleButtons_ << button;
                }
        }
    }
}

// Panel 0 takes hints and stretches. Panel 1 shows the edited layer, panel 2 the page and panel 3
// the cursor position. Panels 1 to 3 are filtered, but only clicks on 1 and 2 open menus.
void TMainForm::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    for (int i = 0; i < 4; ++i) {
        statusPanels_[i] = new QLabel(bar);
        statusPanels_[i]->setObjectName(QString("StatusPanel%1").arg(i));
        statusPanels_[i]->setContentsMargins(4, 0, 4, 0);
    }
    statusPanels_[1]->setFixedWidth(100);
    statusPanels_[2]->setFixedWidth(120);
    statusPanels_[3]->setFixedWidth(PaletteWidth);
    bar->addWidget(statusPanels_[0], 1);
    for (int i = 1; i < 4; ++i) {
        bar->addPermanentWidget(statusPanels_[i]);
        statusPanels_[i]->installEventFilter(this);
    }
    statusPanels_[1]->setToolTip("Edited layer");
    statusPanels_[2]->setToolTip("Page shown");
}

void TMainForm::BindCommands() {
    TCommandRegistry& c = *commands_;
    // A new document from the menu asks for its page size at once.
    c.Bind("NewAction", [this] {
        // The page-size dialog opens only when a new document was actually made.
        if (files_->NewDocument(true)) pages_->EditPageProperties(false);
    });
    c.Bind("OpenAction", [this] { files_->OpenDocument(); });
    c.Bind("OpenNewAction", [this] { files_->OpenInNewWindow(); });
    c.Bind("ReloadAction", [this] { files_->ReloadDocument(); });
    c.Bind("SaveAction", [this] { files_->SaveDocument(); });
    c.Bind("SaveAsAction", [this] { files_->SaveDocumentAs(); });
    c.Bind("ExitAction", [this] { close(); });
    c.Bind("UndoAction", [this] { doc_->Undo(); });
    c.Bind("RedoAction", [this] { doc_->Redo(); });
    c.Bind("SelectAllAction", [this] { doc_->SelectAll(); });
    c.Bind("DiagramFontAction", [this] { objects_->ChooseDocumentFont(); });
    c.Bind("ObjectShadowsAction", [this] { doc_->SetObjectShadows(Action("ObjectShadowsAction")->isChecked()); });
    for (std::string_view name : {"EditLayer1Action", "EditLayer2Action", "EditLayer3Action", "EditStencilAction"}) {
        c.Bind(name, [this, name] {
            // The action's data is the layer tag. Missing layers are added first: tag 2 on a page
            // with one layer adds two empty layers. A negative tag adds none.
            const int tag = Action(name)->data().toInt();
            TDiagramPage& page = doc_->GetActivePage();
            while (page.Count() < tag + 1) page.AddLayer(std::make_unique<TDiagramLayer>());
            doc_->SetActiveLayer(tag);
        });
    }
    c.Bind("ShowTreeAction", [this] {
        QList<int> sizes = splitter_->sizes();
        const int width = Action("ShowTreeAction")->isChecked() ? 130 : 1;
        // The canvas absorbs the tree's change. Hiding it from [121, 485, 184] gives [1, 605,
        // 184].
        sizes[1] += sizes[0] - width;
        sizes[0] = width;
        splitter_->setSizes(sizes);
        tree_->SetShown(width > 1);
    });
    pages_->BindCommands(c);
    c.Bind("FindTextAction", [this] {
        // Created once and then reused, so the dialog keeps its text and position between uses.
        if (!findForm_) findForm_ = new TFindTextForm(*doc_, this);
        findForm_->Start();
    });
    c.Bind("HelpFileAction", [] { ShowHelp(); });
    c.Bind("InternetHelpAction", [] {
        QDesktopServices::openUrl(QUrl("https://www.oxvane.com/Quillary/Help/"));
    });
    c.Bind("CheckForUpdatesAction", [] { CheckForUpdates(); });
    c.Bind("AboutAction", [this] { ShowAbout(this, appTitle_); });
    c.Bind("ExpressionEvaluator", [this] { OpenCalculator(); setFocus(); });
    c.Bind("SlideShowAction", [this] {
        if (!StartSlideShow(*doc_, this)) return;
        activateWindow();
        setFocus();
    });
    BindCanvasCommands();
    c.Bind("PrintAction", [this] { output_->PrintDocument(); });
    c.Bind("PrintPreviewAction", [this] { view_->SetPreview(Action("PrintPreviewAction")->isChecked()); });
    c.Bind("ExportAction", [this] { output_->ExportActivePage(); });
    c.Bind("SpellCheckAction", [this] { spellCheck_->Execute(); });
    palette_->BindCommands();
    clipboard_->BindCommands();
    objects_->BindCommands();
    // Must come after every Bind, including those in the helpers, or their commands would be
    // disabled.
    c.DisableUnbound();
    Action("MouseEditAction")->setChecked(true);
}

void TMainForm::ShowFileName(const QString& name) {
    if (name.isEmpty()) {
        setWindowTitle(appTitle_);
        return;
    }
    QString shown = QFileInfo(name).fileName();
    // Only the last extension is dropped, and a name that starts with a dot keeps it.
    // "/x/plan.v2.qyd" gives "plan.v2 - Quillary".
    if (const qsizetype dot = shown.lastIndexOf('.'); dot > 0) shown.truncate(dot);
    setWindowTitle(shown + " - " + appTitle_);
}

void TMainForm::MarkActionsDirty() {
    // Many signals in one burst cost a single UpdateActions.
    if (actionsDirty_) return;
    actionsDirty_ = true;
    // The next idle moment: after the events now queued.
    QTimer::singleShot(0, this, [this] {
        if (actionsDirty_) UpdateActions();
    });
}

void TMainForm::ShowActivePage(std::int32_t index) {
    statusPanels_[2]->setText(QString::fromStdString(doc_->GetActivePage().GetTitle(index)));
    // Only the first ten pages have shortcut actions. Beyond them, none is checked.
    for (int i = 0; i < pageActions_.size(); ++i) pageActions_[i]->setChecked(i == index);
}

void TMainForm::ShowHint(const QString& text) { statusPanels_[0]->setText(text); }

void TMainForm::SetUndoCaptions() {
    for (auto [name, caption] : {std::pair{"UndoAction", doc_->UndoList().UndoCaption()},
                                 std::pair{"RedoAction", doc_->UndoList().RedoCaption()}}) {
        QAction* action = Action(name);
        const QString text = QString::fromStdString(caption);
        // The menu keeps its accelerator on the first letter.
        action->setText('&' + text);
        action->setStatusTip(text);
        action->setToolTip(text);
    }
}

void TMainForm::ShowActiveLayer(std::int32_t previous, std::int32_t index) {
    if (QAction* old = LayerAction(*this, previous)) old->setChecked(false);
    setFocus();
    if (QAction* current = LayerAction(*this, index)) current->setChecked(true);
    // Layer index 0 appears as "Layer 1".
    statusPanels_[1]->setText(index == -1 ? QString("Global stencil") : QString("Layer %1").arg(index + 1));
}

void TMainForm::UpdateActions() {
    TBaseObject* active = doc_->ActiveObject();
    // The active object is always shown as selected, even if something cleared its flag.
    if (active && !active->Selected) {
        active->Selected = true;
        view_->Invalidate();
    }
    actionsDirty_ = false;
    Action("ReloadAction")->setEnabled(doc_->HasFile());
    saveButtonAction_->setEnabled(doc_->ModifiedCount() != 0);
    // Several of these are only enabled or disabled when a helper has bound them, hence the
    // IsBound checks.
    for (std::string_view name : {"DeleteAction", "CutAction", "CopyAction"})
        Action(name)->setEnabled(active != nullptr);
    Action("UndoAction")->setEnabled(doc_->UndoList().UndoCount() > 0);
    Action("RedoAction")->setEnabled(doc_->UndoList().RedoCount() > 0);
    Action("ObjectShadowsAction")->setChecked(doc_->Document().ObjectShadows);
    for (std::string_view name :
         {"BringToFrontAction", "SendToBackAction", "GroupAction", "FlipLRAction", "FlipUDAction", "Rotate90Action",
          "Rotate180Action", "Rotate270Action", "RotateAction", "AlignLeftAction", "AlignCenterHAction",
          "AlignRightAction", "AlignTopAction", "AlignCenterVAction", "AlignBottomAction", "AlignPageAction",
          "MakeMetafileAction"})
        if (commands_->IsBound(name)) Action(name)->setEnabled(active != nullptr);
    const bool group = active && active->ObjectKind() == 8;
    if (commands_->IsBound("UngroupAction")) Action("UngroupAction")->setEnabled(group);
    if (commands_->IsBound("MakePolygonAction"))
        Action("MakePolygonAction")->setEnabled(group || (active && active->ObjectKind() == 11));
    // A group member picked in the tree stands for the active object of these commands.
    const TBaseObject* member = tree_->SelectedMember();
    for (std::string_view name : {"PropertiesAction", "BringToFrontAction", "SendToBackAction"})
        Action(name)->setEnabled(active != nullptr || member != nullptr);
    Action("AddTemplateAction")->setEnabled(active != nullptr);
    palette_->UpdatePaletteActions();
    const TBaseObject* textTarget = active ? active : member;
    Action("EditTextAction")->setEnabled(textTarget && (textTarget->PropertyMask() & PropertyBit(piText)));
    // Delete and Paste keys belong to the caption being edited.
    if (tree_->CaptionEditing())
        for (std::string_view name : {"DeleteAction", "PasteAction"}) Action(name)->setEnabled(false);
}

// Each style button shows the active object's value if the object has that property, otherwise the
// document's default style. Values that are not integers draw as 0. The pixel ratio keeps the
// glyphs sharp on high-density screens.
void TMainForm::UpdateStyleButtons() {
    const double ratio = devicePixelRatioF();
    const TBaseObject* active = doc_->ActiveObject();
    for (int i = 0; i < styleButtons_.size(); ++i) {
        const int property = StyleProperties[i];
        const bool fromObject = active && (active->PropertyMask() & PropertyBit(property));
        const TPropertyValue value =
            fromObject ? active->GetProperty(property) : doc_->DefaultStyle().GetProperty(property);
        const std::int32_t number = value.Visit([](const auto& v) -> std::int32_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::int32_t>) return v;
            else return 0;
        });
        Action(StyleCommands[i])->setIcon(StyleGlyph(property, number, ratio));
    }
}

QMenu* TMainForm::PageMenu() const { return pageMenu_; }

void TMainForm::ResetView() {
    Action("ObjectShadowsAction")->setChecked(doc_->Document().ObjectShadows);
    pageMenu_->Rebuild();
    // Without program settings the setting's default zoom is used.
    const int zoom = HasProgramSetup() ? ProgramSetup().ReadSetting(settings::Zoom) : settings::Zoom.Default;
    zoomBox_->setEditText(QString::number(zoom));
    try {
        ApplyZoomBox();
    } catch (const std::exception&) {
        // A stored zoom out of range leaves 100 %.
        zoomBox_->setEditText("100");
        ApplyZoomBox();
    }
    // Both scroll bars are set to -8, before the page's origin.
    view_->HorzScrollBar()->setValue(-8);
    view_->VertScrollBar()->setValue(-8);
    MarkActionsDirty();
}

void TMainForm::ApplyZoomBox() {
    // ParseZoomText may throw on text it refuses. The box is then not normalized, so the text
    // stays there to be corrected.
    const QString text = zoomBox_->currentText();
    view_->SetZoom(ParseZoomText(text));
    zoomBox_->setEditText(NormalizedZoomText(text));
    zoomBox_->lineEdit()->deselect();
}

void TMainForm::ShowPanelMenu(int panel) {
    QMenu* menu = panel == 1 ? layerMenu_ : pageMenu_;
    const QPoint at = statusPanels_[panel]->mapTo(statusBar(), QPoint(2, 0));
    // The menu opens at the panel's left edge plus 2 pixels, level with the top of the status bar.
    menu->popup(statusBar()->mapToGlobal(QPoint(at.x(), 0)));
}

bool TMainForm::event(QEvent* event) {
    // Status tips of menus and buttons go into panel 0 instead of the status bar's own message
    // area.
    if (event->type() == QEvent::StatusTip) {
        statusPanels_[0]->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == statusPanels_[1] || watched == statusPanels_[2]) &&
               event->type() == QEvent::MouseButtonPress) {
        ShowPanelMenu(watched == statusPanels_[1] ? 1 : 2);
        return true;
    } else if (zoomBox_ && (watched == zoomBox_ || watched == zoomBox_->lineEdit())) {
        // Entering the zoom box clears the drawing's selection, but only when a page is active.
        if (event->type() == QEvent::FocusIn && doc_->ActivePage() >= 0) {
            doc_->ClearSelection();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Back to the drawing, so that Ctrl+Z and Ctrl+A act on it; a refused text stays to be mended.
                RunReportingExceptions(*this, [this] {
                    ApplyZoomBox();
                    setFocus();
                });
                return true;
            }
            if (key == Qt::Key_Escape) {
                setFocus();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come again after minimizing. The startup work runs only the first time.
    if (shown_) return;
    shown_ = true;
    RunReportingExceptions(*this, [this] { FirstShow(); });
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Keeps the position panel as wide as the palette when the window is resized.
    statusPanels_[3]->setFixedWidth(std::max(0, palette_->PaletteBox()->width()));
}

void TMainForm::FindImageEditor() {
    // The program's folder, with a trailing slash, is the default location of the image editor.
    const QString programFolder = QCoreApplication::applicationDirPath() + '/';
    imageEditor_.RastermoorPath = programFolder;
    try {
        // The external editor's settings live in the per-user store whatever store this
        // program uses.
        TProgramSetupRegistry key(settings::RastermoorKey, false);
        const QString path = QString::fromStdString(key.ReadStringDef(settings::RastermoorPath, ""));
        // The stored path is a folder prefix: the editor's name is appended to it directly. A
        // missing or non-executable entry is replaced by the program folder.
        if (!path.isEmpty() && QFileInfo(path + "Rastermoor").isExecutable()) {
            imageEditor_.RastermoorPath = path;
            imageEditor_.ImagePath = QString::fromStdString(key.ReadStringDef(settings::ImagePath, ""));
        } else {
            key.WriteString(settings::RastermoorPath, programFolder.toStdString());
        }
    } catch (const std::exception& e) {
        // On failure the program folder stays as the editor's location.
        qWarning("Image editor settings not available: %s", e.what());
    }
}

void TMainForm::FirstShow() {
    FindImageEditor();
    if (HasProgramSetup()) {
        TProgramSetup& setup = ProgramSetup();
        options_.Load(setup);
        // A stored width of 0 or less becomes 1, which means the tree is hidden.
        const int treeWidth = std::max(1, setup.ReadSetting(settings::TreeWidth));
        QList<int> sizes = splitter_->sizes();
        sizes[1] += sizes[0] - treeWidth;
        sizes[0] = treeWidth;
        splitter_->setSizes(sizes);
        Action("ShowTreeAction")->setChecked(treeWidth > 1);
        tree_->SetShown(treeWidth > 1);
        files_->RecentFiles().Load(QString::fromStdString(setup.ReadSetting(settings::RecentFileList)));
        palette_->PalettePath =
            QString::fromStdString(setup.ReadStringDef(settings::PalettePath, DataFolder().toStdString()));
    } else {
        Action("ShowTreeAction")->setChecked(true);
        tree_->SetShown(true);
    }
    files_->RebuildRecentMenu();
    const bool hasHelp = QFileInfo::exists(HelpFilePath());
    Action("HelpFileAction")->setVisible(hasHelp);
    if (hasHelp) {
        // When help exists it takes over About's shortcut, and About gives it up so the key is not
        // shared.
        Action("HelpFileAction")->setShortcut(Action("AboutAction")->shortcut());
        Action("AboutAction")->setShortcut({});
    }
    // The drawing panel takes the selection colour of the menus.
    const QColor canvasColor = menuBar()->palette().color(QPalette::Highlight);
    palette_->Start(canvasColor);
    view_->Start(canvasColor);
    UpdateStyleButtons();
    // Before the command line, so that opening a document can offer its autosave.
    files_->StartAutosave();
    // The command line is read only while the document has no pages.
    if (doc_->Document().Count() == 0) ProcessCommandLine();
    // Printers are asked in the background, so that a slow print system does not hold
    // back the first frame.
    output_->UpdatePrinterMargins();
    // Created only here, so other copies get answers only once this window has shown and read its
    // command line.
    instanceServer_ = std::make_unique<TInstanceServer>([this](const QString& path) { return RaiseIfShowing(path); });
    UpdateActions();
}

// Applied before the first show, as the constructor explains. A maximized window is left as
// restored.
void TMainForm::RestoreWindowPlacement() {
    if (!HasProgramSetup()) return;
    RestorePlacement(*this, ProgramSetup());
    if (isMaximized()) return;
    // Whatever the settings say, the window fits the screen and shows its title bar.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QSize size = this->size().boundedTo(available.size()).expandedTo(minimumSizeHint().boundedTo(available.size()));
    if (size != this->size()) resize(size);
    // At least a strip of the window, and all of its title bar's height, on the screen.
    QPoint at = pos();
    const int visible = std::min(100, width());
    // For a 1920-pixel-wide area starting at 0 and an 800-pixel window, x is kept between -700 and
    // 1819, so at least 100 pixels stay on screen.
    at.setX(std::clamp(at.x(), available.left() - width() + visible, std::max(available.left(), available.right() - visible)));
    at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() - 50)));
    if (at != pos()) move(at);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    bool allowed = false;
    // An exception in CloseQuery is reported and leaves allowed false, so the window stays open.
    RunReportingExceptions(*this, [&] { allowed = files_->CloseQuery(); });
    if (!allowed) {
        event->ignore();
        return;
    }
    ShutDown();
    event->accept();
}

void TMainForm::ShutDown() {
    if (HasProgramSetup()) {
        TProgramSetup& setup = ProgramSetup();
        // The writes below are grouped and take effect only through Commit.
        TSetupUpdate update(setup);
        setup.WriteInteger(settings::TreeWidth.Name, treePanel_->width());
        setup.WriteString(settings::RecentFileList.Name, files_->RecentFiles().Joined().toStdString());
        setup.WriteString(settings::PalettePath, palette_->PalettePath.toStdString());
        SavePlacement(*this, setup);
        options_.Save(setup);
        try {
            update.Commit();
        } catch (const std::exception& e) {
            // Said once, as the window goes: the next start would silently forget them.
            qWarning("Settings not saved: %s", e.what());
            ShowMessageBox(QString("The settings could not be saved: %1").arg(QString::fromUtf8(e.what())),
                           TMessageType::Error, Buttons({TMessageButton::OK}));
        }
    }
    // A regular close leaves no autosave behind to be offered at the next start.
    files_->DiscardAutosave();
    // Stops answering other copies before the window goes.
    instanceServer_.reset();
}

bool TMainForm::RaiseIfShowing(const QString& path) {
    // Paths are compared as files, not as strings. A document without a file never matches.
    if (!doc_->HasFile() || doc_->FileName().isEmpty() || QFileInfo(path) != QFileInfo(doc_->FileName())) return false;
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    return true;
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    // Any list of URLs is accepted here. dropEvent then picks the first local file, and remote
    // URLs are skipped.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        event->acceptProposedAction();
        const QString path = url.toLocalFile();
        // A picture dropped on the drawing area lands where it was dropped.
        if (const QPoint at = view_->DrawingArea()->mapFrom(this, event->position().toPoint());
            view_->DrawingArea()->rect().contains(at)) {
            view_->SetCurrentPoint(view_->DocumentPoint(at));
        }
        // The drop ends before the document opens, so no modal question runs inside it.
        QTimer::singleShot(0, this, [this, path] { RunReportingExceptions(*this, [&] { OpenDroppedFile(path); }); });
        // Only the first local file is opened; the rest of the drop is ignored.
        return;
    }
}

}  // namespace quillary
