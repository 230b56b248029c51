/*
 * Drives the main window and its file, undo, zoom, paint, autosave and command parts through
 * end-to-end cases on the offscreen platform. Most tests build a fresh window through the
 * fixture's Start; some use TFileCommands or TCommandRegistry with a bare document and widget.
 * Message boxes and file or font dialogs are answered from inside their modal loops. This happens
 * either through test::WhenModal callbacks registered before the call that opens them, or through
 * a TBoxLog that polls for visible modal TMessageDialog windows. Case tables run in one test body;
 * a case that builds its own window resets form_ afterwards so the next Start begins clean, and
 * tests that leave a document modified set its modified count back to 0 before the window goes.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "MainFormFixture.h"
#include "ModalDriver.h"
#include "document/ClipboardData.h"
#include "document/DiagramContainer.h"
#include "editor/Autosave.h"
#include "editor/CommandRegistry.h"
#include "editor/DrawingArea.h"
#include "editor/FileCommands.h"
#include "editor/MainForm.h"
#include "editor/CommandTable.h"
#include "editor/ToolGlyphs.h"
#include "foundation/Exception.h"
#include "foundation/Rounding.h"
#include "objects/Shapes.h"
#include "render/HitCanvas.h"
#include "services/MessageBox.h"
#include "services/Placement.h"
#include "services/ProgramSetup.h"

namespace quillary {
namespace {

// Button indexes into a message box's ButtonWidgets, named for the save question in
// CloseQueryAnswers; other tests pass them wherever a button position is wanted, as in
// TBoxLog({No, Yes}).
enum TAnswer { Yes = 0, No = 1, Cancel = 2 };

// Presses button `index` of the next message box and keeps its text.
void AnswerNextBox(int index, QString* text = nullptr) {
    // The callback runs while the box is modal, so its text is read before the click closes it.
    test::WhenModal<TMessageDialog>([index, text](TMessageDialog* box) {
        if (text) *text = box->TextLabel()->text();
        // The index is not checked against the number of buttons; callers pass one the box is
        // known to have.
        QTest::mouseClick(box->ButtonWidgets()[size_t(index)], Qt::LeftButton);
    });
}

// The texts of the message boxes shown while it lives, the n-th answered with button
// answers[n], or the first button when the list is shorter.
class TBoxLog {
public:
    // Polling starts on construction, so the log must exist before the call that shows the boxes.
    explicit TBoxLog(std::vector<int> answers = {}) : answers_(std::move(answers)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Each tick looks at every top-level widget; only a box that is both visible and modal
            // is answered, so a box already clicked and hidden is not logged again.
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<TMessageDialog*>(window); box && box->isVisible() && box->isModal()) {
                    // n is the number of boxes seen so far: the third box gets answers_[2], or
                    // button 0 once the list has run out.
                    const size_t n = size_t(Texts.size());
                    Texts << box->TextLabel()->text();
                    QTest::mouseClick(box->ButtonWidgets()[n < answers_.size() ? size_t(answers_[n]) : 0], Qt::LeftButton);
                }
        });
        // The 5 ms timer also fires from the nested event loop of whatever modal box is open,
        // which is how boxes shown deep inside a call get answered.
        timer_.start(5);
    }
    QStringList Texts;

private:
    std::vector<int> answers_;
    // Destroyed with the log, which ends the polling; a log answers boxes only within the scope
    // that declares it.
    QTimer timer_;
};


TEST_F(MainFormTest, CommandLineForms) {
    // Two pages, so a window that opened the file is told apart from a new one-page document.
    const QString plan = WriteDocument("two pages.qyd", 2);
    QFile damaged(Path("damaged.qyd"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The loader cannot read these twelve bytes as a document; the case below expects a report and
    // an empty one-page document.
    damaged.write("\x03QYd\x13\x00garbage", 12);
    damaged.close();
    const struct Case {
        QStringList args;
        int pages;
        QString fileName;
        // True when one box is expected; it is answered with button 0 and its text kept.
        bool message;
    } cases[] = {
        {{}, 1, "", false},
        {{plan}, 2, plan, false},
        {{Path("two"), "pages.qyd"}, 2, plan, false},
        {{Path("Flow.QYT")}, 1, "", true},  // a palette that cannot be read is reported
        {{Path("absent.qyd")}, 1, "", true},
        {{Path("damaged.qyd")}, 1, "", true},
    };
    // Each case starts its own window. The third passes the path split at its space into two
    // arguments, and the window still opens the two-page file, so the arguments are joined back
    // with a space.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QString message;
        // Registered before Start because the box appears while the window is being built.
        if (c.message) AnswerNextBox(0, &message);
        TMainForm& form = Start(c.args);
        EXPECT_EQ(form.EditorDocument().Document().Count(), c.pages);
        EXPECT_EQ(form.EditorDocument().FileName(), c.fileName);
        EXPECT_EQ(form.EditorDocument().HasFile(), !c.fileName.isEmpty());
        EXPECT_EQ(form.EditorDocument().ActivePage(), 0);
        EXPECT_EQ(form.EditorDocument().ModifiedCount(), 0);
        EXPECT_EQ(!message.isEmpty(), c.message);
        // The title uses the file's name without folder or extension: "two pages.qyd" gives "two
        // pages - Quillary".
        EXPECT_EQ(form.windowTitle(), c.fileName.isEmpty() ? "Quillary" : "two pages - Quillary");
        // Dropped before the next case so two windows never share the settings at once.
        form_.reset();
    }
}

TEST_F(MainFormTest, RecentFilesMenuAndSettings) {
    TMainForm& form = Start();
    // Six loads, one more than the list keeps.
    for (const char* name : {"a.qyd", "b.qyd", "c.qyd", "d.qyd", "e.qyd", "R&D.qyd"}) {
        const QString path = WriteDocument(name);
        ASSERT_TRUE(form.Files().LoadDocument(path));
    }
    QStringList captions;
    for (QAction* item : form.Files().RecentMenu()->actions()) captions << item->text();
    // Newest first, numbered from 5 down, with a.qyd dropped; the & in R&D is doubled so the menu
    // shows it instead of taking it as a mnemonic marker.
    EXPECT_EQ(captions, QStringList({"5 R&&D", "4 e", "3 d", "2 c", "1 b"}));
    // Opening a listed file moves it to the front.
    ASSERT_TRUE(form.Files().LoadDocument(Path("c.qyd")));
    // Loading a listed file again moves it to the front without growing the list past 5.
    EXPECT_EQ(form.Files().RecentFiles().Paths().first(), Path("c.qyd"));
    EXPECT_EQ(form.Files().RecentFiles().Paths().size(), 5);
    // Closing the window writes the list to settings in the form Joined() gives.
    form.close();
    EXPECT_EQ(QString::fromStdString(ProgramSetup().ReadSetting(settings::RecentFileList)),
              form.Files().RecentFiles().Joined());
}

TEST_F(MainFormTest, PlacementIsRestoredAndKeptOnScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct Case {
        int left, top, width, height;
        // Off-screen cases can only be checked for overlap and fit, since the window moves them.
        bool onScreen;  // else the exact values come back
    } cases[] = {
        {40, 30, 600, 400, false},
        {-5000, -3000, 600, 400, true},
        {20, 20, 65000, 65000, true},
        {30000, 30000, 500, 300, true},
    };
    // The first case is restored exactly; the others put the frame far off, make it larger than
    // any screen, or put it far away, and the window must then overlap the available area and fit
    // inside it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        // Written before Start, which reads the placement while the window is built; IsMaximized
        // false so the stored geometry is used.
        ProgramSetup().WriteBool(settings::IsMaximized.Name, false);
        // PackPlacement takes the vertical value first: top then left, height then width.
        ProgramSetup().WriteInteger(settings::TopLeft, PackPlacement(c.top, c.left));
        ProgramSetup().WriteInteger(settings::WidthHeight, PackPlacement(c.height, c.width));
        TMainForm& form = Start();
        if (c.onScreen) {
            EXPECT_TRUE(form.frameGeometry().intersects(screen));
            EXPECT_LE(form.width(), screen.width());
            EXPECT_LE(form.height(), screen.height());
        } else {
            EXPECT_EQ(form.geometry().size(), QSize(c.width, c.height));
            EXPECT_EQ(form.pos(), QPoint(c.left, c.top));
        }
        form.close();
        form_.reset();
    }
}

TEST_F(MainFormTest, EachStartPutsTheFrameWhereTheLastOneLeftIt) {
    ProgramSetup().WriteBool(settings::IsMaximized.Name, false);
    // Top 120, left 140, so the frame's top-left is expected at (140, 120) and its size at 600 by
    // 400.
    ProgramSetup().WriteInteger(settings::TopLeft, PackPlacement(120, 140));
    ProgramSetup().WriteInteger(settings::WidthHeight, PackPlacement(400, 600));
    // Three starts in a row: what each close writes must read back as the same frame, so the
    // position must not move from one start to the next.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        TMainForm& form = Start();
        EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(140, 120));
        EXPECT_EQ(form.size(), QSize(600, 400));
        form.close();
        form_.reset();
        // After the window is gone the stored value still equals the one written before the first
        // start.
        EXPECT_EQ(ProgramSetup().ReadInteger(settings::TopLeft), PackPlacement(120, 140));
    }
}

// A checked command without a picture shows the menu's tick: no command gets a blank icon,
// which would take the tick's place.
TEST_F(MainFormTest, CheckedCommandsWithoutPicturesShowATick) {
    // Every command in the table that has an icon must paint at least one pixel that is not fully
    // transparent at 16 by 16; commands with no icon are skipped.
    for (const TCommandInfo& info : CommandTable()) {
        const QIcon icon = CommandIcon(info.Name);
        if (icon.isNull()) continue;
        const QImage picture = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        bool painted = false;
        for (int y = 0; y < picture.height() && !painted; ++y)
            for (int x = 0; x < picture.width() && !painted; ++x) painted = qAlpha(picture.pixel(x, y)) != 0;
        EXPECT_TRUE(painted) << info.Name;
    }

    TMainForm& form = Start();
    QMenu* layers = form.Commands().SubMenu("Edit layer");
    ASSERT_NE(layers, nullptr);
    ASSERT_TRUE(form.Action("EditLayer1Action")->isChecked());
    ASSERT_FALSE(form.Action("EditLayer2Action")->isChecked());
    // adjustSize lays the menu out so grab and actionGeometry have sizes without the menu being
    // popped up.
    layers->adjustSize();
    const QImage menu = layers->grab().toImage();
    const qreal ratio = menu.devicePixelRatio();
    // Dark pixels left of the caption: the tick.
    const auto darkBeforeCaption = [&](QAction* item) {
        const QRect row = layers->actionGeometry(item);
        // Captions start after a column of font height plus 4 logical pixels. Both geometries are
        // logical, so they are scaled by the image's device pixel ratio; a ratio of 2 turns a
        // 20-pixel row into 40 image rows.
        const int captionLeft = layers->fontMetrics().height() + 4;
        int dark = 0;
        for (int y = int(row.top() * ratio); y < int(row.bottom() * ratio); ++y)
            for (int x = 0; x < int(captionLeft * ratio); ++x) dark += qGray(menu.pixel(x, y)) < 96;
        return dark;
    };
    // Layer 1 is the edited layer and is checked, so its row has dark pixels in that column; layer
    // 2's row has none, so neither a tick nor an icon sits there.
    EXPECT_GT(darkBeforeCaption(form.Action("EditLayer1Action")), 0);
    EXPECT_EQ(darkBeforeCaption(form.Action("EditLayer2Action")), 0);
}

TEST_F(MainFormTest, CloseQueryAnswers) {
    const struct Case {
        const char* name;
        bool modified, hasFile, saveFails;
        // A number is the button index to press in the next message box; -1 rejects the file
        // dialog that asks for a name.
        std::vector<int> answers;  // message boxes in order; -1: cancel the save dialog
        bool allowed;
    } cases[] = {
        {"unmodified", false, true, false, {}, true},
        {"No", true, true, false, {No}, true},
        {"Cancel", true, true, false, {Cancel}, false},
        {"Yes saves", true, true, false, {Yes}, true},
        {"Yes, save dialog cancelled", true, false, false, {Yes, -1}, false},
        {"Yes, save fails, save as cancelled", true, true, true, {Yes, 0, -1}, false},
    };
    // In the last case Yes tries to save into a folder that does not exist. The failure box is
    // closed with its button 0, Save as then opens and is rejected, so closing is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMainForm& form = Start({WriteDocument("plan.qyd")});
        if (c.modified) Change();
        // Without a file, saving goes through Save as, which opens the file dialog.
        if (!c.hasFile) form.EditorDocument().SetHasFile(false);
        // A file name inside a missing folder makes the save fail.
        if (c.saveFails) form.EditorDocument().SetFileName(Path("no such folder/plan.qyd"));
        // Answers chain: each one schedules the next dialog's answer.
        std::function<void(size_t)> answer = [&](size_t i) {
            if (i >= c.answers.size()) return;
            if (c.answers[i] < 0) {
                test::WhenModal<QFileDialog>([](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->reject(); });
                return;
            }
            test::WhenModal<TMessageDialog>([&, i](TMessageDialog* box) {
                answer(i + 1);
                QTest::mouseClick(box->ButtonWidgets()[size_t(c.answers[i])], Qt::LeftButton);
            });
        };
        answer(0);
        EXPECT_EQ(form.Files().CloseQuery(), c.allowed);
        // Only an unmodified document and a completed Yes leave the count at zero; No closes
        // without saving and keeps the document modified.
        EXPECT_EQ(form.EditorDocument().ModifiedCount() == 0, !c.modified || std::string(c.name) == "Yes saves");
        // Cleared so that destroying the window asks nothing.
        form.EditorDocument().SetModifiedCount(0);
        form_.reset();
    }
}

TEST_F(MainFormTest, UndoScripts) {
    // Steps: c = change, u = undo, r = redo, s = save.
    const struct Case {
        const char* script;
        int levels;
        int undoCount, redoCount;
        bool modified;
        int objects;
    } cases[] = {
        {"ccccccc", 5, 5, 0, true, 8},
        {"cccccccuuuuuu", 5, 0, 5, true, 3},  // the sixth undo does nothing
        {"cccuur", 5, 2, 1, true, 3},
        {"cccuuc", 5, 2, 0, true, 3},  // the redo branch is gone
        {"cscu", 5, 1, 1, false, 2},   // save, change, undo: as saved
        {"csuc", 5, 1, 0, true, 2},    // save, undo, change: modified for good
        {"csucu", 5, 0, 1, true, 1},
        {"ccu", 0, 0, 0, true, 3},  // no history, still counted as modified
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Written before Start so the window begins with this undo depth.
        ProgramSetup().WriteInteger(settings::UndoHistory.Name, c.levels);
        TMainForm& form = Start({WriteDocument("plan.qyd")});
        for (const char* step = c.script; *step; ++step) {
            switch (*step) {
            case 'c': Change(); break;
            case 'u': form.EditorDocument().Undo(); break;
            case 'r': form.EditorDocument().Redo(); break;
            // s saves to the plan.qyd the window opened, which sets the state that later undos are
            // compared with.
            case 's': form.Files().SaveDocument(); break;
            }
        }
        // UpdateActions refreshes the enabled states that the checks below read.
        form.UpdateActions();
        EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), c.undoCount);
        EXPECT_EQ(form.EditorDocument().UndoList().RedoCount(), c.redoCount);
        EXPECT_EQ(form.Action("UndoAction")->isEnabled(), c.undoCount > 0);
        EXPECT_EQ(form.Action("RedoAction")->isEnabled(), c.redoCount > 0);
        EXPECT_EQ(form.EditorDocument().ModifiedCount() != 0, c.modified);
        EXPECT_EQ(form.EditorDocument().GetActiveLayer().Count(), c.objects);
        form.EditorDocument().SetModifiedCount(0);
        form_.reset();
    }
}

TEST_F(MainFormTest, UndoCaptionsAndHistoryReset) {
    TMainForm& form = Start({WriteDocument("plan.qyd", 2)});
    // The trailing dots of a caption are dropped from the Undo text, as the check after the undo
    // shows.
    Change("Insert picture...");
    Change("move");
    EXPECT_EQ(form.Action("UndoAction")->text(), "&Undo move");
    form.EditorDocument().Undo();
    EXPECT_EQ(form.Action("UndoAction")->text(), "&Undo Insert picture");
    EXPECT_EQ(form.Action("RedoAction")->text(), "&Redo move");
    // Another page starts a new history.
    form.EditorDocument().SetActivePage(1);
    form.UpdateActions();
    EXPECT_FALSE(form.Action("UndoAction")->isEnabled());
    EXPECT_EQ(form.Action("UndoAction")->text(), "&Undo");
    EXPECT_EQ(form.Action("RedoAction")->text(), "&Redo");
    EXPECT_EQ(form.EditorDocument().UndoList().SnapshotCount(), 1);
    // Switching history off drops what was kept.
    Change();
    // With 0 levels the next Undo clears the snapshots and changes nothing. Page 1 keeps its
    // rectangle from the file plus the added one, 2 objects.
    form.Options().UndoLevels = 0;
    form.EditorDocument().Undo();
    EXPECT_EQ(form.EditorDocument().UndoList().SnapshotCount(), 0);
    EXPECT_EQ(form.EditorDocument().GetActiveLayer().Count(), 2);
    form.EditorDocument().SetModifiedCount(0);
}

TEST_F(MainFormTest, ShadowToggleAfterSaveAndUndoStaysModified) {
    TMainForm& form = Start({WriteDocument("plan.qyd")});
    Change();
    form.Files().SaveDocument();
    // Change, save, undo leaves the count at -1, one step behind the saved state.
    form.EditorDocument().Undo();
    EXPECT_EQ(form.EditorDocument().ModifiedCount(), -1);
    // The toggle must leave the count nonzero: a change that only counted up from -1 would reach 0
    // and read as saved.
    form.Action("ObjectShadowsAction")->trigger();
    EXPECT_NE(form.EditorDocument().ModifiedCount(), 0);
    EXPECT_TRUE(form.EditorDocument().Document().ObjectShadows);
    form.EditorDocument().SetModifiedCount(0);
}

TEST_F(MainFormTest, ZoomBoxAndScrollRanges) {
    TMainForm& form = Start({WriteDocument("plan.qyd")});
    form.resize(900, 700);
    QApplication::processEvents();
    // Device pixels per document unit at 100%; at zoom z a unit spans z*ppu device pixels.
    const double ppu = form.View().PixelsPerUnit() * form.View().DevicePixelRatio();
    // Typed into the box and confirmed with Enter, as a user does.
    form.ZoomBox()->setFocus();
    ASSERT_EQ(form.focusWidget(), form.ZoomBox());
    form.ZoomBox()->lineEdit()->selectAll();
    // An expression with spaces around it. The box shows it with the spaces gone and a percent
    // sign added, and 4*50 gives 200%, a scale of 2*ppu.
    QTest::keyClicks(form.ZoomBox(), " 4*50 ");
    QTest::keyClick(form.ZoomBox(), Qt::Key_Return);
    EXPECT_EQ(form.ZoomBox()->currentText(), "4*50%");
    // Keys such as Ctrl+Z act on the drawing again.
    EXPECT_EQ(form.focusWidget(), &form);
    EXPECT_DOUBLE_EQ(form.View().Context().ScaleX, 2 * ppu);
    const QSize area = form.View().AreaDeviceSize();
    // The ranges reach 128016 units before the origin and 128016 beyond 529200 horizontally or
    // 748440 vertically, all scaled by 2*ppu. The maximum has the visible size taken off and never
    // goes below 0.
    EXPECT_EQ(form.View().HorzScrollBar()->minimum(), Round(-128016 * 2 * ppu));
    EXPECT_EQ(form.View().HorzScrollBar()->maximum(), std::max(0, Round((529200 + 128016) * 2 * ppu) - area.width()));
    EXPECT_EQ(form.View().VertScrollBar()->maximum(), std::max(0, Round((748440 + 128016) * 2 * ppu) - area.height()));
    // A zoom the box does not accept throws, and the zoom stays 2.
    form.ZoomBox()->setEditText("20000%");
    EXPECT_THROW(form.ApplyZoomBox(), Exception);
    EXPECT_EQ(form.View().Zoom(), 2);
    // A zoom step centres the point it zooms at.
    form.View().ZoomAt({264600, 374220}, true);
    EXPECT_EQ(form.ZoomBox()->currentText(), "400%");
    const TPoint centre = TDrawContext{0, 0, 4 * ppu, 4 * ppu}.MapPoint({264600, 374220});
    EXPECT_EQ(form.View().HorzScrollBar()->value(), centre.X - area.width() / 2);
    form.ResetView();
    EXPECT_EQ(form.ZoomBox()->currentText(), "100%");
    EXPECT_EQ(form.View().HorzScrollBar()->value(), -8);
}

TEST_F(MainFormTest, HitBitmapAfterARealPaint) {
    const QString path = WriteDocument("plan.qyd");
    TDiagramContainer document;
    document.LoadFromFile(QFile::encodeName(path).toStdString());
    // A second layer and a stencil object are saved to the file before Start, so the window opens
    // them from disk.
    document.Page(0).AddLayer(std::make_unique<TDiagramLayer>());
    document.Page(0).Layer(1).Add(Rectangle({127000, 25400, 190500, 76200}));
    document.Stencil().Add(Rectangle({0, 127000, 50800, 177800}));
    document.SaveToFile(QFile::encodeName(path).toStdString());

    TMainForm& form = Start({path});
    form.resize(900, 700);
    QApplication::processEvents();
    EXPECT_EQ(form.EditorDocument().ActiveLayer(), 1);  // the topmost layer that holds objects
    // Selecting the object makes its handles part of the paint, so a handle can be hit.
    form.EditorDocument().GetActiveLayer().Object(0).Selected = true;
    form.View().Invalidate();
    // Flush paints now, so the hit bitmap and back buffer are filled before they are read.
    form.View().Flush();
    // The hit bitmap covers the drawing area in device pixels, the same coordinates MapPoint
    // gives.
    ASSERT_EQ(form.View().HitBitmap()->Width(), form.View().AreaDeviceSize().width());
    const TDrawContext& context = form.View().Context();
    auto hitAt = [&](TPoint documentPoint) {
        const TPoint p = context.MapPoint(documentPoint);
        return form.View().HitBitmap()->HitAt(p.X, p.Y);
    };
    EXPECT_EQ(hitAt({158750, 50800}), (THit{0, 0}));         // the edited layer's object
    EXPECT_EQ(hitAt({127000, 25400}), (THit{0, 1}));         // its top-left handle
    EXPECT_TRUE(hitAt({76200, 50800}).Empty());              // layer 0 is drawn but not hit
    EXPECT_TRUE(hitAt({25400, 152400}).Empty());             // so is the stencil
    // Layer 0 shows in the back buffer: its border is black.
    const TPoint edge = context.MapPoint({25400, 50800});
    // Alpha is masked off so only the colour is compared with black.
    EXPECT_EQ(form.View().DrawingArea()->BackBuffer().pixel(edge.X, edge.Y) & 0xFFFFFF, 0u);

    // Editing the stencil changes what is hit: its object becomes hittable as {0, 0} and the
    // layer's object no longer is.
    form.Action("EditStencilAction")->trigger();
    form.View().Flush();
    EXPECT_EQ(hitAt({25400, 152400}), (THit{0, 0}));
    EXPECT_TRUE(hitAt({158750, 50800}).Empty());
    // Layers are not drawn while the stencil is edited.
    const TPoint inside = context.MapPoint({158750, 50800});
    // A point on the page with nothing on it gives the page's background for comparison.
    const TPoint page = context.MapPoint({300000, 300000});
    EXPECT_EQ(form.View().DrawingArea()->BackBuffer().pixel(inside.X, inside.Y),
              form.View().DrawingArea()->BackBuffer().pixel(page.X, page.Y));
}

TEST_F(MainFormTest, GridDotsShowFromSixPixelsApart) {
    TMainForm& form = Start();
    form.Options().ShowGrid = true;
    // Device pixels between two points 2520 units apart at 100%. At zoom z the spacing is z times
    // this, so a zoom of 6/dotsPerMm puts them exactly six pixels apart.
    const double dotsPerMm = 2520 * form.View().PixelsPerUnit() * form.View().DevicePixelRatio();
    const struct Case {
        double zoom;
        bool dots;
    } cases[] = {{6 / dotsPerMm - 0.01, false}, {6 / dotsPerMm + 0.01, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        // The zoom goes in as a percentage with four decimals, so a zoom of 0.25 is typed as
        // "25.0000".
        form.ZoomBox()->setEditText(QString::number(c.zoom * 100, 'f', 4));
        form.ApplyZoomBox();
        // Both scroll bars go to 0 before the paint, so each case shows the same corner.
        form.View().HorzScrollBar()->setValue(0);
        form.View().VertScrollBar()->setValue(0);
        form.View().Flush();
        // The empty page's first grid line past its corner, in the back buffer only.
        const TPoint dot = form.View().Context().MapPoint({2520 * 3, 2520 * 3});
        // An opaque black pixel there means a dot was drawn; the hit bitmap stays empty at that
        // point either way.
        EXPECT_EQ(form.View().DrawingArea()->BackBuffer().pixel(dot.X, dot.Y) == 0xFF000000, c.dots);
        EXPECT_TRUE(form.View().HitBitmap()->HitAt(dot.X, dot.Y).Empty());
    }
}

TEST_F(MainFormTest, DefaultFontIsADocumentChangeWithoutUndo) {
    TMainForm& form = Start({WriteDocument("plan.qyd")});
    Change();
    // A 300-point font is picked; the document stores 255.
    test::WhenModal<QFontDialog>([](QFontDialog* dialog) {
        QFont font("Liberation Serif");
        font.setPointSize(300);
        dialog->setCurrentFont(font);
        dialog->accept();
    });
    form.Action("DiagramFontAction")->trigger();
    EXPECT_EQ(form.EditorDocument().Document().FontName, "Liberation Serif");
    EXPECT_EQ(form.EditorDocument().Document().FontSize, 255);
    // After one change and the font change the count reads 1, no undo step is left and one
    // snapshot is kept: the font change counts as a change but cannot be undone.
    EXPECT_EQ(form.EditorDocument().ModifiedCount(), 1);
    EXPECT_EQ(form.EditorDocument().UndoList().UndoCount(), 0);
    EXPECT_EQ(form.EditorDocument().UndoList().SnapshotCount(), 1);
    form.EditorDocument().SetModifiedCount(0);
}

TEST_F(MainFormTest, DefaultFontKeepsANameTheDialogCannotShowUnlessAnotherIsPicked) {
    const struct Case {
        const char* name;
        std::function<void(QFontDialog*)> choose;
        std::string fontName;
        std::int32_t fontSize;
    } cases[] = {
        {"OK", [](QFontDialog*) {}, "Arial", 10},
        {"another size",
         [](QFontDialog* dialog) {
             QFont font = dialog->currentFont();
             font.setPointSize(14);
             dialog->setCurrentFont(font);
         },
         "Arial", 14},
        {"another font", [](QFontDialog* dialog) { dialog->setCurrentFont(QFont("Liberation Serif", 10)); },
         "Liberation Serif", 10},
    };
    // Each case opens a fresh window on the same file, whose font name is Arial. OK alone keeps
    // Arial 10, a new size keeps the name, and only a new family replaces it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMainForm& form = Start({WriteDocument("plan.qyd")});
        ASSERT_EQ(form.EditorDocument().DrawingFont().Name, "Arial");
        // Runs the case's choice inside the dialog, then accepts it.
        test::WhenModal<QFontDialog>([&](QFontDialog* dialog) {
            c.choose(dialog);
            dialog->accept();
        });
        form.Action("DiagramFontAction")->trigger();
        EXPECT_EQ(form.EditorDocument().Document().FontName, c.fontName);
        EXPECT_EQ(form.EditorDocument().Document().FontSize, c.fontSize);
        form.EditorDocument().SetModifiedCount(0);
        form_.reset();
    }
}

// Types a name into the file dialog on screen and accepts it.
void AcceptFileDialog(const QString& name) {
    // Looks up the dialog's line edit by its object name, sets the text, then accepts.
    test::WhenModal<QFileDialog>([name](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(name);
        static_cast<QDialog*>(dialog)->accept();
    });
}

TEST_F(MainFormTest, SaveAsThenOpenThroughTheDialogs) {
    TMainForm& form = Start();
    Change();
    // A name without extension gets .qyd added, as the check on FileName shows.
    AcceptFileDialog(Path("drawn"));
    form.Action("SaveAction")->trigger();  // no file yet: Save as
    EXPECT_EQ(form.EditorDocument().FileName(), Path("drawn.qyd"));
    EXPECT_TRUE(form.EditorDocument().HasFile());
    EXPECT_EQ(form.EditorDocument().ModifiedCount(), 0);
    EXPECT_EQ(form.windowTitle(), "drawn - Quillary");
    EXPECT_EQ(form.Files().RecentFiles().Paths(), QStringList({Path("drawn.qyd")}));

    form.Files().NewDocument(true);
    EXPECT_EQ(form.EditorDocument().GetActiveLayer().Count(), 0);
    AcceptFileDialog(Path("drawn.qyd"));
    form.Action("OpenAction")->trigger();
    // The saved drawing held one rectangle, so the reopened layer has 1.
    EXPECT_EQ(form.EditorDocument().GetActiveLayer().Count(), 1);
    EXPECT_EQ(form.EditorDocument().FileName(), Path("drawn.qyd"));
    form.UpdateActions();
    // Reload is available once the document has a file.
    EXPECT_TRUE(form.Action("ReloadAction")->isEnabled());

    // Dropped files: the extension decides, in any letter case.
    const QString other = WriteDocument("Other.QyD", 3);
    // The file name's extension is Other.QyD in mixed case and is still opened.
    form.OpenDroppedFile(other);
    EXPECT_EQ(form.EditorDocument().Document().Count(), 3);
    // A file with another extension throws and leaves the three-page document in place.
    EXPECT_THROW(form.OpenDroppedFile(Path("photo.png")), Exception);
    EXPECT_EQ(form.EditorDocument().Document().Count(), 3);
}

TEST_F(MainFormTest, PageShortcutsAndLayerCommands) {
    TMainForm& form = Start({WriteDocument("plan.qyd", 3)});
    // Ctrl+2 selects the second page, index 1; the status panel counts from 1.
    QTest::keyClick(&form, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(form.EditorDocument().ActivePage(), 1);
    EXPECT_EQ(form.StatusPanel(2)->text(), "Page 2");
    // Asking for layer 3 on a one-layer page adds layers until it has 3 and makes the third
    // active.
    form.Action("EditLayer3Action")->trigger();
    EXPECT_EQ(form.EditorDocument().GetActivePage().Count(), 3);
    EXPECT_EQ(form.EditorDocument().ActiveLayer(), 2);
    EXPECT_EQ(form.StatusPanel(1)->text(), "Layer 3");
    EXPECT_TRUE(form.Action("EditLayer3Action")->isChecked());
    EXPECT_FALSE(form.Action("EditLayer1Action")->isChecked());
    // The menu is shown before its entries are counted, then closed.
    form.PageMenu()->popup({0, 0});
    // The page commands, a separator, then the pages.
    EXPECT_EQ(form.PageMenu()->actions().size(), 4 + 3);
    // Index 5 is the second page entry after the four leading entries, which is the active page.
    EXPECT_TRUE(form.PageMenu()->actions()[4 + 1]->isChecked());
    form.PageMenu()->close();
}

TEST_F(MainFormTest, UnbuiltCommandsAreVisibleButDisabled) {
    TMainForm& form = Start();
    // Each listed command stays in the menus, disabled, with a status tip saying so.
    for (const char* name : {"OptionsAction"}) {
        SCOPED_TRACE(name);
        QAction* action = form.Action(name);
        EXPECT_TRUE(action->isVisible());
        EXPECT_FALSE(action->isEnabled());
        EXPECT_TRUE(action->statusTip().contains("not available yet"));
    }
    EXPECT_TRUE(form.Action("SpellCheckAction")->isEnabled());
    EXPECT_EQ(form.Action("SpellCheckAction")->shortcut(), QKeySequence("Ctrl+F7"));
    EXPECT_TRUE(form.Action("OpenAction")->isEnabled());
    EXPECT_FALSE(form.Action("ReloadAction")->isEnabled());
    // A new unmodified document: the toolbar save button is off while the menu Save stays on.
    EXPECT_FALSE(form.SaveButtonAction()->isEnabled());
    EXPECT_TRUE(form.Action("SaveAction")->isEnabled());
    EXPECT_FALSE(form.Action("UndoAction")->isEnabled());
    EXPECT_FALSE(form.Action("RedoAction")->isEnabled());
}

TEST_F(MainFormTest, OpenFailureKeepsTheDocument) {
    TMainForm& form = Start({WriteDocument("plan.qyd", 2)});
    QFile future(Path("future.qyd"));
    ASSERT_TRUE(future.open(QIODevice::WriteOnly));
    // The loader refuses these six bytes with the message checked below; the open window keeps its
    // two-page plan and its file name.
    future.write("\x03QYd\x14\x00", 6);
    future.close();
    QString message;
    AnswerNextBox(0, &message);
    EXPECT_FALSE(form.Files().LoadDocument(Path("future.qyd")));
    EXPECT_EQ(message, "File from later program version.");
    EXPECT_EQ(form.EditorDocument().Document().Count(), 2);
    EXPECT_EQ(form.EditorDocument().FileName(), Path("plan.qyd"));
}

TEST_F(MainFormTest, FileCommandsStartTheViewOverOnlyWhenAnotherDocumentIsShown) {
    TEditorOptions options;
    TEditorDocument doc(options);
    QWidget window;
    // File commands tested with a bare document and parent widget, without a main window.
    TFileCommands files(doc, &window);
    int opened = 0;
    QObject::connect(&files, &TFileCommands::DocumentOpened, [&] { ++opened; });
    const QString plan = WriteDocument("plan.qyd", 2);
    const struct Case {
        const char* name;
        std::function<void()> step;
        bool opens;
        int pages;
        QStringList recent;
    } cases[] = {
        {"new", [&] { files.NewDocument(false); }, true, 1, {}},
        {"load", [&] { EXPECT_TRUE(files.LoadDocument(plan)); }, true, 2, {plan}},
        {"load fails",
         [&] {
             AnswerNextBox(0);
             EXPECT_FALSE(files.LoadDocument(Path("absent.qyd")));
         },
         false, 2, {plan}},
        {"unchanged document closes without a question", [&] { EXPECT_TRUE(files.CloseQuery()); }, false, 2, {plan}},
    };
    // Cases run in order on the same document. New gives 1 page, load gives 2 pages and one recent
    // entry, and a failing load keeps both and emits nothing. CloseQuery on the unchanged result
    // answers true with no box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = opened;
        c.step();
        EXPECT_EQ(opened - before, c.opens ? 1 : 0);
        EXPECT_EQ(doc.Document().Count(), c.pages);
        EXPECT_EQ(files.RecentFiles().Paths(), c.recent);
        // The recent menu holds one entry per recent path.
        EXPECT_EQ(files.RecentMenu()->actions().size(), c.recent.size());
    }
}

TEST_F(MainFormTest, ReloadAndTheOpenRecentFileLoadTheFileAgain) {
    TEditorOptions options;
    options.UndoLevels = 10;
    TEditorDocument doc(options);
    QWidget window;
    TFileCommands files(doc, &window);
    const QString plan = WriteDocument("plan.qyd");
    ASSERT_TRUE(files.LoadDocument(plan));
    const struct Case {
        const char* name;
        std::function<void()> step;
    } cases[] = {
        {"reload", [&] { files.ReloadDocument(); }},
        {"recent file", [&] { files.RecentMenu()->actions().first()->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first records a change, so the reload must ask. TBoxLog answers with button 0,
        // which goes ahead: the layer is back to the file's single object and the count is 0.
        doc.GetActiveLayer().Add(Rectangle({0, 0, 2520, 2520}));
        doc.RecordChange("add");
        TBoxLog boxes;
        c.step();
        EXPECT_EQ(boxes.Texts.join(" | ").toStdString(), "Reload and lose changes?");
        EXPECT_EQ(doc.FileName(), plan);
        EXPECT_TRUE(doc.HasFile());
        EXPECT_EQ(doc.GetActiveLayer().Count(), 1);
        EXPECT_EQ(doc.ModifiedCount(), 0);
        // Loading the same file again leaves one recent entry, not two.
        EXPECT_EQ(files.RecentFiles().Paths(), QStringList({plan}));
    }
}

TEST(CommandRegistry, ClipboardCommandsShowCtrlKeysAndKeepTheOlderOnes) {
    QWidget window;
    // The registry alone, with a plain widget as parent.
    TCommandRegistry commands(&window);
    const struct Case {
        const char* command;
        const char* shown;  // in menus: the first shortcut
        const char* also;
    } cases[] = {
        {"CutAction", "Ctrl+X", "Shift+Del"},
        {"CopyAction", "Ctrl+C", "Ctrl+Ins"},
        {"PasteAction", "Ctrl+V", "Shift+Ins"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Both key sequences belong to one action, in this order.
        EXPECT_EQ(commands.Action(c.command)->shortcuts(),
                  QList<QKeySequence>({QKeySequence(c.shown), QKeySequence(c.also)}));
    }
}

TEST_F(MainFormTest, AutosaveIsOfferedAfterACrash) {
    // A copy that ended without cleaning up left its autosave and a lock nobody holds.
    const QString state = Path("state/quillary");
    QDir().mkpath(state);
    TDiagramContainer document;
    document.New();
    document.Page(0).Layer(0).Add(Rectangle({0, 0, 2520, 2520}));
    document.SaveToFile(QFile::encodeName(state + "/autosave-999999.qyd").toStdString());
    // Orphans lists autosaves whose lock is not held; exactly one here.
    ASSERT_EQ(TAutosave::Orphans(state).size(), 1u);
    QString question;
    // Answered before Start because the question is asked while the window is built.
    AnswerNextBox(Yes, &question);
    TMainForm& form = Start();
    EXPECT_TRUE(question.contains("Recover"));
    EXPECT_EQ(form.EditorDocument().GetActiveLayer().Count(), 1);
    // The recovered drawing counts as modified, and the autosave leaves the orphan list.
    EXPECT_NE(form.EditorDocument().ModifiedCount(), 0);
    EXPECT_TRUE(TAutosave::Orphans(state).empty());
    // This copy's own autosave is no orphan while it runs.
    form.Files().Autosave()->Save(form.EditorDocument().Document(), {});
    EXPECT_TRUE(TAutosave::Orphans(state).empty());
    form.EditorDocument().SetModifiedCount(0);
}

// The autosave a copy leaves when it ends without cleaning up: `objects` rectangles, the
// name of the document it copies, and a process ID that may be anyone's (here this one's,
// as when containers give every run the same ID).
QString LeaveAutosave(const QString& folder, int objects, const QString& documentName, int ageSeconds) {
    TDiagramContainer document;
    document.New();
    for (int i = 0; i < objects; ++i) document.Page(0).Layer(0).Add(Rectangle({0, 0, 2520, 2520}));
    // Saved under this process's ID, as a running copy would save it.
    TAutosave crashed(folder, QCoreApplication::applicationPid());
    crashed.Save(document, documentName);
    QFile file(crashed.FilePath());
    // setFileTime works on an open file; the modification time is set ageSeconds back so tests can
    // order several copies by age.
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
    return crashed.FilePath();
}

TEST_F(MainFormTest, EveryOrphanedAutosaveIsOfferedAndNoneUnseenIsLost) {
    const QString state = Path("state/quillary");
    // Ages 60, 120 and 180 seconds with 1, 2 and 3 rectangles, so the layer count shows which one
    // was recovered.
    const QString newest = LeaveAutosave(state, 1, {}, 60);
    const QString middle = LeaveAutosave(state, 2, {}, 120);
    const QString oldest = LeaveAutosave(state, 3, {}, 180);
    // No to the first question, Yes to the second.
    TBoxLog boxes({No, Yes});
    TMainForm& form = Start();
    ASSERT_EQ(boxes.Texts.size(), 2);
    for (const QString& text : boxes.Texts) EXPECT_TRUE(text.contains("Recover")) << text.toStdString();
    TEditorDocument& doc = form.EditorDocument();
    // Two objects: the newest was offered first and declined, then the middle one was recovered;
    // the declined file is deleted.
    EXPECT_EQ(doc.GetActiveLayer().Count(), 2);
    EXPECT_FALSE(QFile::exists(newest));
    // The one not asked about waits for another time.
    const auto orphans = TAutosave::Orphans(state);
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0].FilePath, oldest);
    // What is left of copies that ended before their first autosave goes; the running
    // copy's own lock stays.
    QFile(state + "/autosave-1-gone.lock").open(QIODevice::WriteOnly);
    TAutosave::Orphans(state);
    EXPECT_FALSE(QFile::exists(state + "/autosave-1-gone.lock"));
    // The middle name with .qyd cut off plus .lock is the recovered copy's lock, held by this
    // window.
    EXPECT_TRUE(QFile::exists(middle.chopped(4) + ".lock"));
    // The recovered copy stays, owned by this window, until the document is saved anew.
    EXPECT_EQ(form.Files().Autosave()->FilePath(), middle);
    // Autosaving now writes to the recovered file instead of a new one.
    form.Files().AutosaveNow();
    EXPECT_TRUE(QFile::exists(middle));
    doc.SetFileName(Path("saved.qyd"));
    doc.SetHasFile(true);
    // Saving to a real file deletes the recovered copy; the oldest is still an orphan.
    form.Files().SaveDocument();
    EXPECT_FALSE(QFile::exists(middle));
    EXPECT_EQ(TAutosave::Orphans(state).size(), 1u);
}

TEST_F(MainFormTest, RecoveryIsOfferedWhenItsDocumentIsOpened) {
    const QString state = Path("state/quillary");
    const QString plan = WriteDocument("plan.qyd");
    TMainForm& form = Start();
    TEditorDocument& doc = form.EditorDocument();
    const struct Case {
        int answer;
        int objects;
        bool kept;
    } cases[] = {{No, 1, false}, {Yes, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A fresh autosave naming plan.qyd, 60 seconds old, for each case.
        const QString autosave = LeaveAutosave(state, 3, plan, 60);
        TBoxLog boxes({c.answer});
        // Loading plan.qyd finds the autosave that names it and asks before the document is shown.
        ASSERT_TRUE(form.Files().LoadDocument(plan));
        ASSERT_EQ(boxes.Texts.size(), 1);
        // The question names the document and both dates.
        EXPECT_TRUE(boxes.Texts[0].contains("\"plan.qyd\"")) << boxes.Texts[0].toStdString();
        EXPECT_TRUE(boxes.Texts[0].contains("autosaved on")) << boxes.Texts[0].toStdString();
        EXPECT_TRUE(boxes.Texts[0].contains("the file was saved on")) << boxes.Texts[0].toStdString();
        EXPECT_EQ(doc.GetActiveLayer().Count(), c.objects);
        EXPECT_EQ(doc.FileName(), plan);
        EXPECT_EQ(doc.ModifiedCount() != 0, c.kept);
        EXPECT_EQ(QFile::exists(autosave), c.kept);
        // Either way nothing is left as an orphan.
        EXPECT_TRUE(TAutosave::Orphans(state).empty());
    }
    doc.SetModifiedCount(0);
}

TEST_F(MainFormTest, AutosaveFollowsAPauseInEditingAndReportsAFailureOnce) {
    TMainForm& form = Start();
    std::int64_t now = 0;
    TFileCommands& files = form.Files();
    // The autosave clock is a function, here a variable the test moves by hand; 120000 stands for
    // two minutes.
    files.StartAutosave([&] { return now; });
    const QString autosave = files.Autosave()->FilePath();
    Change();
    now = 9000;
    // 9000 after the change is too short a pause to save; 10000 is enough.
    files.AutosaveTick();
    EXPECT_FALSE(QFile::exists(autosave));
    now = 10000;
    files.AutosaveTick();
    EXPECT_TRUE(QFile::exists(autosave));
    // Edits that never pause are saved at least every two minutes.
    QFile::remove(autosave);
    // A change every 5000 never leaves a 10000 pause, yet the loop stops at 130000, exactly 120000
    // after the save at 10000.
    while (now < 10000 + 120000 && !QFile::exists(autosave)) {
        now += 5000;
        Change();
        files.AutosaveTick();
    }
    EXPECT_TRUE(QFile::exists(autosave));
    EXPECT_EQ(now, 10000 + 120000);

    // A layer the file cannot hold: the autosave fails, and says so once.
    QStringList hints;
    QObject::connect(&files, &TFileCommands::HintChanged, [&](const QString& text) { hints << text; });
    TDiagramLayer& layer = Layer();
    while (layer.Count() <= MaxStoredCount) layer.Add(Rectangle({0, 0, 2520, 2520}));
    TEditorDocument& doc = form.EditorDocument();
    // Two ticks, each after a new modification and a 10000 pause; both fail but the hint is sent
    // once.
    for (int i = 0; i < 2; ++i) {
        doc.SetModifiedCount(doc.ModifiedCount() + 1);
        now += 10000;
        files.AutosaveTick();
    }
    EXPECT_EQ(hints, QStringList({"Autosave failed: Cannot save more than 65535 objects in one list (65536)"}));
    doc.SetModifiedCount(0);
}

TEST_F(MainFormTest, PastesThatAFileCouldNotHoldAreRefused) {
    TMainForm& form = Start();
    TEditorDocument& doc = form.EditorDocument();
    TDiagramLayer copied;
    copied.Add(Rectangle({0, 0, 2520, 2520}));
    copied.Add(Rectangle({0, 0, 2520, 2520}));
    copied.SelectAll();
    // Clipboard data for the two selected rectangles.
    const std::vector<std::uint8_t> data = MakeClipboardData(copied);
    TDiagramLayer& layer = Layer();
    while (layer.Count() < MaxStoredCount - 1) layer.Add(Rectangle({0, 0, 2520, 2520}));
    const TRect visible{0, 0, 100000, 100000};
    try {
        doc.PasteDiagramData(data, visible, {0, 0});
        ADD_FAILURE() << "pasted";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot save more than 65535 objects in one list (65536)");
    }
    EXPECT_EQ(layer.Count(), MaxStoredCount - 1);
    // A single object reaches the limit exactly; after that a dropped template copy and another
    // paste both throw.
    doc.AddPastedObject(Rectangle({0, 0, 2520, 2520}), {2520, 2520}, false, {0, 0});
    EXPECT_EQ(layer.Count(), MaxStoredCount);
    EXPECT_THROW(doc.DropTemplateCopy(layer.Object(0), {0, 0}), Exception);
    EXPECT_THROW(doc.AddPastedObject(Rectangle({0, 0, 2520, 2520}), {2520, 2520}, false, {0, 0}), Exception);
    EXPECT_EQ(layer.Count(), MaxStoredCount);
}

TEST_F(MainFormTest, SettingsThatCannotBeWrittenAreReportedOnceAsTheWindowGoes) {
    TMainForm& form = Start();
    // Something that is no file where the settings go.
    QFile::remove(Path("Quillary.reg"));
    ASSERT_TRUE(QDir().mkpath(Path("Quillary.reg")));
    TBoxLog boxes;
    // Closing writes the settings; the failure is shown in one box, answered by TBoxLog.
    form.close();
    QApplication::processEvents();
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].startsWith("The settings could not be saved: ")) << boxes.Texts[0].toStdString();
}

}  // namespace
}  // namespace quillary
