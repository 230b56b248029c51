// The template palette in the real main window: its box, dragging templates onto the
// page, and the palette commands.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "MainFormFixture.h"
#include "ModalDriver.h"
#include "document/DiagramContainer.h"
#include "editor/CommandSearch.h"
#include "editor/DrawingArea.h"
#include "editor/PaletteBox.h"
#include "editor/PaletteController.h"
#include "services/MessageBox.h"

namespace quillary {
namespace {

// Shorthand for the modifier state that every synthetic mouse and drag event here carries, so no
// key is ever held during these tests.
constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
// Index of the default palette's rectangle template; the first test asserts its name before
// relying on it, and most tests press this template.
constexpr int RectangleTemplate = 2;  // in the built-in palette

// Presses button `index` of the next message box and keeps its text.
void AnswerNextBox(int index, QString* text = nullptr) {
    // The handler must be registered before the action that opens the box, because that action
    // runs the box modally and does not return until a button closes it. `index` counts from 0 in
    // the order the dialog lists its buttons.
    test::WhenModal<TMessageDialog>([index, text](TMessageDialog* box) {
        if (text) *text = box->TextLabel()->text();
        QTest::mouseClick(box->ButtonWidgets()[size_t(index)], Qt::LeftButton);
    });
}

// Types the name into the dialog's file name field and accepts, as a user would; like
// AnswerNextBox it must be queued before the command that opens the dialog.
void AcceptFileDialog(const QString& name) {
    test::WhenModal<QFileDialog>([name](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(name);
        static_cast<QDialog*>(dialog)->accept();
    });
}

class PaletteTest : public MainFormTest {
protected:
    TMainForm& Open() {
        // Starts the real main window with 2520 as its first argument, the same step the drag test
        // checks link points against, and loads the built-in palette, which holds 16 templates.
        return StartEditing(2520, [](TMainForm& form) { form.PaletteController().LoadDefaultPalette(); });
    }
    TPaletteController& Palette() const { return form_->PaletteController(); }
    QWidget* Sheet() const { return Palette().PaletteBox()->Sheet(); }
    // The centre of a palette object on the sheet (logical pixels).
    QPoint OnSheet(int index) const {
        const TBaseObject& object = Palette().Palette->Object(index);
        const double ratio = Sheet()->devicePixelRatioF();
        // The midpoint of the object's box in palette units is mapped by the palette's context
        // into device pixels, then divided by the sheet's pixel ratio to get the logical point
        // that widget events use; for example, device point (300, 200) at ratio 2 becomes (150,
        // 100).
        const TPoint centre = Palette().PaletteContext.MapPoint(
            {(object.P1.X + object.P2.X) / 2, (object.P1.Y + object.P2.Y) / 2});
        return QPointF(centre.X / ratio, centre.Y / ratio).toPoint();
    }
    void SendToSheet(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // The global position matches the local one, so handlers that read either see the same
        // point; `button` is the one that changed, and `buttons` is the set still held after the
        // event.
        QMouseEvent event(type, QPointF(at), QPointF(Sheet()->mapToGlobal(at)), button, buttons, None);
        QApplication::sendEvent(Sheet(), &event);
    }
    // Presses the left button over a palette object and moves the pointer by `move`.
    void PressAndMove(int index, QPoint move) {
        const QPoint at = OnSheet(index);
        SendToSheet(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        // The move changes no button but keeps the left one held, which the sheet reads as a drag
        // in progress. With `move` empty, the tests use this only to make the template the pressed
        // one.
        SendToSheet(QEvent::MouseMove, at + move, Qt::NoButton, Qt::LeftButton);
    }
    // Delivers drag data to the drawing area as the platform does: enter, then drop.
    bool DragOnto(const QMimeData& data, QPoint at) {
        QWidget* area = form_->View().DrawingArea();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, None);
        QApplication::sendEvent(area, &enter);
        // The drop is sent even after a refused enter, so the tests also see that such a drop adds
        // nothing.
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, None);
        QApplication::sendEvent(area, &drop);
        // Only the enter event's acceptance is reported; whether an object was added is checked on
        // the layer.
        return enter.isAccepted();
    }
    QPoint AreaAt(TPoint p) const {
        // Uses the same two steps as OnSheet, through the view's context: document point to device
        // pixels, then to logical widget pixels.
        const TPoint q = form_->View().Context().MapPoint(p);
        const double ratio = form_->View().DevicePixelRatio();
        return QPointF(q.X / ratio, q.Y / ratio).toPoint();
    }
    void WriteBytes(const QString& name, const QByteArray& bytes) {
        QFile file(Path(name));
        // A failed ASSERT in a void helper returns only from this helper, so the test goes on
        // without the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(PaletteTest, DraggingTheRectangleDropsACopyWithALinkPointOnTheGrid) {
    TMainForm& form = Open();
    TPaletteController& palette = form.PaletteController();
    ASSERT_EQ(palette.Palette->Object(RectangleTemplate).Name, "Rectangle");
    // Neither coordinate is a multiple of 2520 (50777 leaves 377 and 40333 leaves 13), so a link
    // point can land on the grid only through snapping.
    const TPoint target{50000 + 777, 40000 + 333};
    int drags = 0;
    bool accepted = false;
    // Replaces the blocking platform drag loop: the hook hands the drag's own MIME data straight
    // to the drawing area at the target and reports a copy. The counter shows whether a drag
    // really started.
    palette.ExecuteDrag = [&](QDrag& drag) {
        ++drags;
        accepted = DragOnto(*drag.mimeData(), AreaAt(target));
        return Qt::CopyAction;
    };
    // Below the threshold nothing is dragged.
    PressAndMove(RectangleTemplate, {3, -3});
    EXPECT_EQ(drags, 0);
    // Measured from the press point, a move of 4 pixels straight down starts the drag, while the
    // earlier move of 3 pixels on each axis did not.
    SendToSheet(QEvent::MouseMove, OnSheet(RectangleTemplate) + QPoint(0, 4), Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(drags, 1);
    EXPECT_TRUE(accepted);

    TDiagramLayer& layer = form.EditorDocument().GetActiveLayer();
    ASSERT_EQ(layer.Count(), 1);
    const TBaseObject& dropped = layer.Object(0);
    EXPECT_EQ(dropped.Name, "Rectangle");
    // The dropped copy becomes the active object and is selected.
    EXPECT_EQ(form.EditorDocument().ActiveObject(), &dropped);
    EXPECT_TRUE(dropped.Selected);
    EXPECT_EQ(dropped.Width(), palette.Palette->Object(RectangleTemplate).Width());
    // Snapping needs to put only one link point on the grid, so the loop accepts the first that
    // fits.
    bool onGrid = false;
    for (std::size_t k = 0; k < dropped.LinkPoints.size(); ++k) {
        const TPoint p = dropped.LinkPointPosition(k);
        onGrid = onGrid || (p.X % 2520 == 0 && p.Y % 2520 == 0);
    }
    EXPECT_TRUE(onGrid);
    // Centred on the drop point within the pointer's pixel and half a grid step.
    const double slack = 1 / form.View().Context().ScaleX + 1260;
    EXPECT_NEAR((dropped.P1.X + dropped.P2.X) / 2.0, target.X, slack);
    EXPECT_NEAR((dropped.P1.Y + dropped.P2.Y) / 2.0, target.Y, slack);
    // The drop is a single undoable step, captioned with the template's name.
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCaption(), "Undo add Rectangle");
    // The pressed object is forgotten once the drag ends, and the palette still holds all 16
    // templates, so dragging copies a template rather than moving it.
    EXPECT_EQ(palette.PaletteDragObject, nullptr);
    EXPECT_EQ(palette.Palette->Count(), 16);

    // The drag that ends has nothing more to drop, and a new press over empty sheet
    // starts no drag.
    SendToSheet(QEvent::MouseButtonRelease, OnSheet(RectangleTemplate), Qt::LeftButton, Qt::NoButton);
    // Point (1, 1) at the sheet's corner hits no template, so the 30-pixel move that follows must
    // not call ExecuteDrag again.
    SendToSheet(QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton);
    SendToSheet(QEvent::MouseMove, {30, 30}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(drags, 1);
}

TEST_F(PaletteTest, DropsFromElsewhereAreRefused) {
    TMainForm& form = Open();
    TPaletteController& palette = form.PaletteController();
    // An empty move makes the rectangle the pressed template, so the refusals below cannot be
    // caused by nothing being pressed.
    PressAndMove(RectangleTemplate, {});
    ASSERT_NE(palette.PaletteDragObject, nullptr);
    const QPoint at = AreaAt({50000, 40000});

    QMimeData foreign;  // another copy's palette: same type, other bytes
    foreign.setData("application/x-quillary-template", QByteArray(16, '\0'));
    QMimeData text;
    text.setText("Rectangle");
    // Each kind of data is tried both through real drag events and through DropTemplate directly.
    for (const QMimeData* data : {&foreign, &text}) {
        EXPECT_FALSE(DragOnto(*data, at));
        EXPECT_FALSE(palette.DropTemplate(*data, at));
    }
    EXPECT_EQ(form.EditorDocument().GetActiveLayer().Count(), 0);
    // Refused drops leave the pressed template untouched.
    EXPECT_NE(palette.PaletteDragObject, nullptr);

    // This window's own data with nothing pressed in the palette drops nothing either.
    const std::unique_ptr<QMimeData> own = palette.PaletteDragData();
    palette.PaletteDragObject = nullptr;
    EXPECT_FALSE(palette.DropTemplate(*own, at));
    EXPECT_EQ(form.EditorDocument().GetActiveLayer().Count(), 0);
    // Nothing reaches the undo list either.
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), 0);
}

TEST_F(PaletteTest, SaveAndLoadThroughTheCommands) {
    TMainForm& form = Open();
    TPaletteController& palette = form.PaletteController();
    palette.Palette->SheetWidth = 100800;  // kept even when the objects disagree
    // The name is given without an extension, yet the file appears as mine.qyt, so the save
    // command adds the palette extension.
    AcceptFileDialog(Path("mine"));
    form.Action("SaveTemplateAction")->trigger();
    QFile saved(Path("mine.qyt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Only the six leading header bytes are compared, not the body.
    EXPECT_EQ(saved.read(6), QByteArray("\x03QYt\x13\x00", 6));
    // Saving also makes the file's folder the palette folder that the sub-menu lists.
    EXPECT_EQ(palette.PalettePath, QDir(Path("")).absolutePath());

    // Pressing template 0 and deleting it leaves 15 templates, so the reload has something to
    // restore.
    PressAndMove(0, {});
    form.Action("DeleteTemplateAction")->trigger();
    EXPECT_EQ(palette.Palette->Count(), 15);
    AcceptFileDialog(Path("mine.qyt"));
    form.Action("LoadTemplateAction")->trigger();
    EXPECT_EQ(palette.Palette->Count(), 16);
    EXPECT_EQ(palette.Palette->SheetWidth, 100800);
    // A successful load records the file's full path in the settings.
    EXPECT_EQ(ProgramSetup().ReadStringDef(settings::PaletteName, ""), Path("mine.qyt").toStdString());

    // The sub-menu lists the palettes of the palette folder, then loads one.
    WriteBytes("Bad.qyt", QByteArray("\x03QYd\x13\x00", 6));
    WriteBytes("notes.txt", "text");
    palette.RebuildPaletteFilesMenu();
    QStringList captions;
    for (QAction* item : palette.PaletteFilesMenu()->actions()) captions << item->text();
    // The menu shows Default, a separator with empty text, then each .qyt file by base name. Bad
    // is listed although its header is wrong, and notes.txt is left out.
    EXPECT_EQ(captions, QStringList({"Default", "", "Bad", "mine"}));
    palette.LoadDefaultPalette();
    // Returning to the built-in palette removes the setting entirely.
    EXPECT_FALSE(ProgramSetup().ValueExists(settings::PaletteName));
    // Entry 3 is "mine", which follows Default, the separator and Bad.
    palette.PaletteFilesMenu()->actions()[3]->trigger();
    EXPECT_EQ(palette.Palette->SheetWidth, 100800);

    // Damaged and later files: the message, and an empty sheet after a bad header.
    WriteBytes("later.qyt", QByteArray("\x03QYt\x14\x00", 6));
    struct Case {
        const char* File;
        const char* Message;
    };
    for (const Case& c : {Case{"Bad.qyt", "Invalid template palette"}, Case{"later.qyt", "File from later program version"}}) {
        SCOPED_TRACE(c.File);
        QString message;
        // Button 0 closes the error box; its text is kept, and the message is expected to end with
        // a full stop.
        AnswerNextBox(0, &message);
        AcceptFileDialog(Path(c.File));
        form.Action("LoadTemplateAction")->trigger();
        EXPECT_EQ(message, QString(c.Message) + ".");
        // A failed load leaves an empty palette but keeps the recorded path pointing at mine.qyt.
        EXPECT_EQ(palette.Palette->Count(), 0);
        EXPECT_EQ(ProgramSetup().ReadStringDef(settings::PaletteName, ""), Path("mine.qyt").toStdString());
    }

    // In an empty folder the sub-menu keeps Default and the separator and adds a disabled
    // placeholder entry.
    QTemporaryDir empty;
    palette.PalettePath = empty.path();
    palette.RebuildPaletteFilesMenu();
    captions.clear();
    for (QAction* item : palette.PaletteFilesMenu()->actions()) captions << item->text();
    EXPECT_EQ(captions, QStringList({"Default", "", "No files found"}));
    EXPECT_FALSE(palette.PaletteFilesMenu()->actions()[2]->isEnabled());
}

// Whatever replaces the palette's objects first forgets the pressed one, so the
// commands on it never reach a freed object.
TEST_F(PaletteTest, ReplacingThePaletteForgetsThePressedObject) {
    TMainForm& form = Open();
    TPaletteController& palette = form.PaletteController();
    // A saved copy of the default palette feeds the load cases, and the rectangle on the layer
    // gives the "from layer" case exactly one object.
    palette.Palette->SaveToFile(QFile::encodeName(Path("saved.qyt")).toStdString());
    form.EditorDocument().GetActiveLayer().Add(Rectangle({0, 0, 25200, 25200}));
    struct Case {
        const char* Name;
        std::function<void()> Replace;
    };
    const Case cases[] = {
        {"load", [&] { palette.LoadPaletteFile(Path("saved.qyt")); }},
        {"failed load", [&] { EXPECT_THROW(palette.LoadPaletteFile(Path("missing.qyt")), std::exception); }},
        {"dropped file", [&] { form.OpenDroppedFile(Path("saved.qyt")); }},
        {"default", [&] { palette.LoadDefaultPalette(); }},
        {"from layer",
         [&] {
             // Button 0 confirms the overwrite question.
             AnswerNextBox(0);
             form.Action("PageToTemplateAction")->trigger();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts from the default palette with the rectangle pressed, so each
        // replacement is tested against a live pressed pointer.
        palette.LoadDefaultPalette();
        PressAndMove(RectangleTemplate, {});
        ASSERT_NE(palette.PaletteDragObject, nullptr);
        c.Replace();
        ASSERT_EQ(palette.PaletteDragObject, nullptr);
        const std::int32_t count = palette.Palette->Count();
        // With nothing pressed, delete must remove nothing and properties must do nothing, so the
        // count stays the same.
        form.Action("DeleteTemplateAction")->trigger();
        form.Action("TemplatePropertiesAction")->trigger();  // would open the dialog
        EXPECT_EQ(palette.Palette->Count(), count);
    }
    // After the last case the palette holds only the layer's single rectangle.
    EXPECT_EQ(palette.Palette->Count(), 1);  // made from the layer
}

TEST_F(PaletteTest, PaletteCommands) {
    TMainForm& form = Open();
    TPaletteController& palette = form.PaletteController();
    // Add template: below everything at the left column.
    TBaseObject& drawn = form.EditorDocument().GetActiveLayer().Object(form.EditorDocument().GetActiveLayer().Add(Rectangle({5040, 5040, 30240, 17640})));
    form.EditorDocument().SetActiveObject(&drawn);
    const std::int32_t top = palette.Palette->NextTop;
    QApplication::processEvents();
    form.Action("AddTemplateAction")->trigger();
    ASSERT_EQ(palette.Palette->Count(), 17);
    const TBaseObject& added = palette.Palette->Object(16);
    // The new template's top-left corner sits at the left column and at the NextTop read before
    // adding.
    EXPECT_EQ(added.P1, (TPoint{PaletteLeftX, top}));
    EXPECT_EQ(palette.Palette->NextTop, palette.Palette->GetExtent().Bottom + PaletteGap);
    // Because NextTop is the extent's bottom plus the gap, it has to pass the old top by more than
    // the height of 12600 plus the gap.
    EXPECT_GT(palette.Palette->NextTop, top + 12600 + PaletteGap);

    // The pop-up names the pressed object and is for objects only.
    SendToSheet(QEvent::MouseButtonPress, OnSheet(RectangleTemplate), Qt::RightButton, Qt::RightButton);
    ASSERT_TRUE(palette.PaletteMenu()->isVisible());
    // The properties command takes the pressed template's name as its caption.
    EXPECT_EQ(form.Action("TemplatePropertiesAction")->text(), "Rectangle");
    EXPECT_TRUE(form.Action("DeleteTemplateAction")->isEnabled());
    palette.PaletteMenu()->close();
    // The point is 2 pixels in from the viewport's bottom-right corner, and shrinking the sheet to
    // 10 x 10 leaves it over bare scroll area.
    const QPoint outside(palette.PaletteBox()->viewport()->width() - 2, palette.PaletteBox()->viewport()->height() - 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(outside), QPointF(palette.PaletteBox()->viewport()->mapToGlobal(outside)),
                      Qt::RightButton, Qt::RightButton, None);
    palette.PaletteBox()->Sheet()->resize(10, 10);  // leaves empty scroll area under the point
    QApplication::sendEvent(palette.PaletteBox()->viewport(), &press);
    // A right press off the sheet clears the pressed template, disables delete and restores the
    // generic caption.
    EXPECT_EQ(palette.PaletteDragObject, nullptr);
    EXPECT_FALSE(form.Action("DeleteTemplateAction")->isEnabled());
    EXPECT_EQ(form.Action("TemplatePropertiesAction")->text(), "Properties");
    palette.PaletteMenu()->close();
    // InvalidatePalette recomputes the sheet's size from the palette, as the last test shows,
    // which undoes the 10 x 10 resize.
    palette.InvalidatePalette();

    // Make palette from active layer: refused for an empty layer, asked otherwise.
    form.EditorDocument().SetActivePage(0);
    // Layer 2 of page 0 holds no objects here, so the command is refused with a message.
    form.Action("EditLayer2Action")->trigger();
    QString message;
    AnswerNextBox(0, &message);
    form.Action("PageToTemplateAction")->trigger();
    EXPECT_EQ(message, "No objects in active layer");
    EXPECT_EQ(palette.Palette->Count(), 17);
    // Layer 1 holds the drawn rectangle, so the command asks first; button 1 declines.
    form.Action("EditLayer1Action")->trigger();
    AnswerNextBox(1, &message);  // No
    form.Action("PageToTemplateAction")->trigger();
    EXPECT_EQ(message, "Overwrite template palette contents with objects from active layer?");
    EXPECT_EQ(palette.Palette->Count(), 17);

    // Copy templates to page: a new document of the sheet's size holding the templates.
    palette.LoadDefaultPalette();
    // Marks the drawing as modified so the command first asks about saving: button 2 cancels it,
    // and button 1 discards the drawing.
    form.EditorDocument().SetModifiedCount(1);
    AnswerNextBox(2);  // Cancel: the drawing stays
    form.Action("TemplateToPageAction")->trigger();
    EXPECT_EQ(form.EditorDocument().GetActiveLayer().Count(), 1);
    EXPECT_EQ(form.EditorDocument().ModifiedCount(), 1);
    AnswerNextBox(1);  // do not save the drawing
    form.Action("TemplateToPageAction")->trigger();
    // The new document has one page, sized to the sheet width by NextTop, and holds a copy of each
    // of the 16 templates; it counts as modified once and has an empty undo list.
    EXPECT_EQ(form.EditorDocument().Document().Count(), 1);
    EXPECT_EQ(form.EditorDocument().GetActivePage().Width, DefaultPaletteWidth);
    EXPECT_EQ(form.EditorDocument().GetActivePage().Height, palette.Palette->NextTop);
    EXPECT_EQ(form.EditorDocument().GetActiveLayer().Count(), 16);
    EXPECT_EQ(form.EditorDocument().ModifiedCount(), 1);
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), 0);
    form.EditorDocument().SetModifiedCount(0);
}

// The palette's own commands act on the pressed template; the command search offers them
// only while there is one, under that template's name.
TEST_F(PaletteTest, ThePaletteCommandsAreOfferedOnlyForAPressedTemplate) {
    TMainForm& form = Open();
    TPaletteController& palette = form.PaletteController();
    // Opens the command search with one typed character, collects the captions of the top-level
    // results, then closes the search and lets pending events run before the next call.
    auto listed = [&](QChar typed) {
        EXPECT_TRUE(OpenCommandSearch(&form, form.Commands(), typed, None));
        QStringList captions;
        QTreeWidget* list = TCommandSearchForm::Current()->Results();
        for (int i = 0; i < list->topLevelItemCount(); ++i) captions << list->topLevelItem(i)->text(0);
        TCommandSearchForm::Current()->close();
        QApplication::processEvents();
        return captions;
    };
    QApplication::processEvents();
    // With nothing pressed, neither the delete command nor the properties command is offered.
    EXPECT_FALSE(listed(u'd').contains("Delete template object"));
    EXPECT_FALSE(listed(u'p').contains("Properties"));

    PressAndMove(RectangleTemplate, {});
    // The release ends the press without a drag, and the template stays pressed.
    SendToSheet(QEvent::MouseButtonRelease, OnSheet(RectangleTemplate), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_TRUE(listed(u'd').contains("Delete template object"));
    // Typing 'r' finds the properties command under the template's name.
    EXPECT_TRUE(listed(u'r').contains("Rectangle"));

    // A press beside the templates forgets it.
    SendToSheet(QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton);
    SendToSheet(QEvent::MouseButtonRelease, {1, 1}, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(palette.PaletteDragObject, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(listed(u'd').contains("Delete template object"));
    EXPECT_FALSE(listed(u'r').contains("Rectangle"));
}

TEST_F(PaletteTest, ThePaletteNamedOnTheCommandLineIsLoaded) {
    // A one-template sheet is saved with an upper-case extension, so the extension check must
    // ignore case.
    TTemplateSheet small;
    small.SheetWidth = 5040;
    small.NextTop = 7560;
    small.Add(Rectangle({2520, 2520, 5040, 5040}));
    small.SaveToFile(QFile::encodeName(Path("small.QYT")).toStdString());
    // The palette is passed either alone or after a document file.
    for (const QStringList& args : {QStringList{Path("small.QYT")}, QStringList{WriteDocument("plan.qyd"), Path("small.QYT")}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        TMainForm& form = Start(args);
        TPaletteController& palette = form.PaletteController();
        EXPECT_EQ(palette.Palette->Count(), 1);
        EXPECT_EQ(palette.Palette->NextTop, 7560);
        // Each form is destroyed before the next start.
        form_.reset();
    }
}

TEST_F(PaletteTest, TheBoxFollowsTheSheetAndRendersOnlyWhatIsInView) {
    TMainForm& form = Open();
    TPaletteController& palette = form.PaletteController();
    const QSize sheet = Sheet()->size();
    // The sheet size is the ceiling of width × PixelsPerUnit × 0.5; for example, 100800 units at
    // 0.01 pixels per unit gives 504 pixels.
    EXPECT_EQ(sheet.width(), int(std::ceil(DefaultPaletteWidth * form.View().PixelsPerUnit() * 0.5)));
    EXPECT_EQ(sheet.height(), int(std::ceil(palette.Palette->NextTop * form.View().PixelsPerUnit() * 0.5)));
    const QImage shown = Sheet()->grab().toImage();
    // The rectangle template is drawn: its centre is white, the sheet around it is not.
    const QPoint centre = OnSheet(RectangleTemplate) * Sheet()->devicePixelRatioF();
    EXPECT_EQ(shown.pixelColor(centre), QColor(Qt::white));
    EXPECT_NE(shown.pixelColor(2, 2), QColor(Qt::white));

    // A stored sheet of absurd size scrolls, but only the view is ever rendered.
    palette.Palette->SheetWidth = palette.Palette->NextTop = 2147483647;
    palette.InvalidatePalette();
    EXPECT_EQ(Sheet()->width(), int(std::ceil(2147483647 * form.View().PixelsPerUnit() * 0.5)));
    QApplication::processEvents();
    // Scrolls to the bottom so the view covers the sheet's last rows.
    palette.PaletteBox()->verticalScrollBar()->setValue(palette.PaletteBox()->verticalScrollBar()->maximum());
    QApplication::processEvents();
    palette.InvalidatePalette();
    Sheet()->repaint();
    // The back buffer is only as large as the viewport and ends at the sheet's last pixel row, so
    // no buffer ever covers the whole sheet.
    const QRect rendered = palette.PaletteBox()->BackBufferRect();
    EXPECT_EQ(rendered.size(), palette.PaletteBox()->viewport()->size());
    EXPECT_EQ(rendered.bottom(), Sheet()->height() - 1);
}

}  // namespace
}  // namespace quillary
