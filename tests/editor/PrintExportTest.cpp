/*
 * Drives the main form's print, print preview and export commands end to end and checks the files
 * they write and the options kept between jobs. Each modal dialog is answered by a handler queued
 * before the command is triggered. The fixture opens a generated document and points the form's
 * printer at a PDF file in the test folder, so the existence and page count of that file show
 * whether a job ran. Export is checked both through its dialogs and directly through ExportPage
 * for every filter entry. The last cases hold a pool thread to order a background printer query,
 * and time the delayed progress window.
 */
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdio>

#include "CommandOutput.h"
#include "MainFormFixture.h"
#include "ModalDriver.h"
#include "QtPrinting.h"
#include "document/DiagramContainer.h"
#include "editor/DrawingArea.h"
#include "editor/EditorDocument.h"
#include "editor/JobProgress.h"
#include "editor/MainForm.h"
#include "editor/OutputCommands.h"
#include "expr/InputValue.h"
#include "output/PageExport.h"
#include "render/MetafileCodec.h"
#include "services/FileDialogs.h"
#include "services/MessageBox.h"

namespace quillary {
namespace {

using test::CommandOutput;

// Presses button `index` of the next message box and keeps its text.
void AnswerNextBox(int index, QString* text = nullptr) {
    // Queue this before the action that raises the box; `text` is filled inside the handler, so
    // read it only after that action has returned.
    test::WhenModal<TMessageDialog>([index, text](TMessageDialog* box) {
        if (text) *text = box->TextLabel()->text();
        QTest::mouseClick(box->ButtonWidgets()[size_t(index)], Qt::LeftButton);
    });
}

class PrintExportTest : public MainFormTest {
protected:
    // Writes a document of `pages` pages and opens it. Switching the printer to PDF output with a
    // file name makes printing write out.pdf instead of reaching a device.
    TMainForm& OpenPlan(int pages) {
        TMainForm& form = Start({WriteDocument("Site plan.qyd", pages)});
        QPrinter& printer = form.Output().Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Path("out.pdf"));
        return form;
    }
    // Queued events run first, then the print action; it returns only after any dialog it opens
    // has been answered by a queued handler, which is why flags set in handlers are checked right
    // after.
    void Print(TMainForm& form) {
        QApplication::processEvents();
        form.Action("PrintAction")->trigger();
    }
};

TEST_F(PrintExportTest, PrintsThroughTheDialogAfterTheScalingWarning) {
    TMainForm& form = OpenPlan(3);
    // A scaling other than 1 makes the command warn before printing; button 1 (Cancel) ends it
    // before the print dialog, so no PDF appears.
    form.Options().PrintScaling = 1.5;
    QString warning;
    AnswerNextBox(1, &warning);  // Cancel
    Print(form);
    EXPECT_EQ(warning, "Print scaling set to 150%");
    EXPECT_FALSE(QFile::exists(Path("out.pdf")));

    // With scaling back at 1 no warning is raised and the print dialog opens at once, offering the
    // document's three pages as the range 1 to 3.
    form.Options().PrintScaling = 1;
    bool asked = false;
    test::WhenModal<QPrintDialog>([&](QPrintDialog* dialog) {
        asked = true;
        EXPECT_EQ(dialog->minPage(), 1);
        EXPECT_EQ(dialog->maxPage(), 3);
        dialog->accept();
    });
    Print(form);
    EXPECT_TRUE(asked);
    ASSERT_TRUE(QFile::exists(Path("out.pdf")));
    // The job takes its document name from the file name without the extension.
    EXPECT_EQ(form.Output().Printer().docName(), "Site plan");
    // Accepting without touching the orientation leaves it unlocked, so later jobs may still turn
    // the paper to fit the page.
    EXPECT_FALSE(form.Output().PrinterOrientationLocked);
    // The margins of the drawing area now come from the printer the job used.
    EXPECT_LT(form.EditorDocument().PrinterMargins().Left, form.EditorDocument().PrinterMargins().Right);
    // The bound 529200 is 21 cm at 25200 units per cm.
    EXPECT_LE(form.EditorDocument().PrinterMargins().Right, 529200);
    // pdfinfo is optional: without it on the path the page count is not checked; with it, its
    // report must show three pages.
    if (std::system("command -v pdfinfo >/dev/null") == 0) {
        EXPECT_NE(CommandOutput("pdfinfo '" + Path("out.pdf").toStdString() + "'").find("Pages:           3"), std::string::npos);
    }
}

TEST_F(PrintExportTest, OrientationFollowsThePageUntilTheUserChoosesAnother) {
    TMainForm& form = OpenPlan(1);
    // Swapping width and height turns the only page landscape, and the printer is expected to
    // follow it before its dialog opens.
    std::swap(form.EditorDocument().GetActivePage().Width, form.EditorDocument().GetActivePage().Height);
    test::WhenModal<QPrintDialog>([&](QPrintDialog* dialog) {
        EXPECT_EQ(dialog->printer()->pageLayout().orientation(), QPageLayout::Landscape);
        dialog->reject();
    });
    Print(form);
    // A rejected dialog prints nothing and does not lock the orientation.
    EXPECT_FALSE(form.Output().PrinterOrientationLocked);

    // The user turns the paper in the dialog: later jobs leave the orientation alone.
    test::WhenModal<QPrintDialog>([&](QPrintDialog* dialog) {
        dialog->printer()->setPageOrientation(QPageLayout::Portrait);
        dialog->accept();
    });
    Print(form);
    // After an accepted job whose orientation the user changed, the printer keeps portrait and the
    // lock is set.
    ASSERT_EQ(form.Output().Printer().pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_TRUE(form.Output().PrinterOrientationLocked);
    // The page is still landscape, yet the locked printer opens the next dialog in portrait.
    test::WhenModal<QPrintDialog>([&](QPrintDialog* dialog) {
        EXPECT_EQ(dialog->printer()->pageLayout().orientation(), QPageLayout::Portrait);
        dialog->reject();
    });
    Print(form);
}

TEST_F(PrintExportTest, ExportAsksNameAndResolution) {
    // With the metafile codec registered, the EMF entry is what the file dialog selects first, as
    // checked below.
    RegisterMetafileCodec();  // as the program does at start-up
    TMainForm& form = Start({WriteDocument("plan.qyd")});
    test::WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        // The file dialog opens in the folder of the open document.
        EXPECT_EQ(dialog->directory().absolutePath(), QFileInfo(Path("plan.qyd")).absolutePath());
        EXPECT_TRUE(dialog->selectedNameFilter().contains("*.emf")) << dialog->selectedNameFilter();
        EXPECT_TRUE(dialog->nameFilters().join(' ').contains("*.pdf"));
        // A full path typed into Qt's own name field picks both the folder and the file.
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(Path("page.png"));
        static_cast<QDialog*>(dialog)->accept();
    });
    // 50 dpi is refused and the prompt stays; 96 dpi gives A4 as 794 x 1123 pixels.
    QString refusal;
    bool asked = false;
    // Inside the resolution prompt: 50 is typed and refused, the refusal box is answered with its
    // first button and its text kept, and the prompt must still be visible before 96 is typed and
    // accepted.
    test::WhenModal<TInputValueDialog>([&](TInputValueDialog* dialog) {
        asked = true;
        EXPECT_EQ(dialog->windowTitle(), "Export page");
        dialog->Edit()->selectAll();
        QTest::keyClicks(dialog->Edit(), "50");
        // Queued before the OK click, because that click raises the refusal box.
        AnswerNextBox(0, &refusal);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        dialog->Edit()->selectAll();
        QTest::keyClicks(dialog->Edit(), "96");
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    QApplication::processEvents();
    form.Action("ExportAction")->trigger();
    EXPECT_TRUE(asked);
    // The refusal is expected to name the allowed bounds 64 and 2400.
    EXPECT_TRUE(refusal.contains("64") && refusal.contains("2400")) << refusal;
    const QImage image(Path("page.png"));
    // 210 mm / 25.4 × 96 ≈ 793.7 rounds to 794, and 297 mm gives ≈ 1122.5, rounded to 1123.
    EXPECT_EQ(image.size(), QSize(794, 1123));
}

TEST_F(PrintExportTest, ExportProposesTheLastFormatAndResolution) {
    RegisterMetafileCodec();
    TMainForm& form = Start({WriteDocument("plan.qyd")});
    // Queues the two handlers for one export: the file dialog's selected filter is recorded and
    // `fileName` typed, then the resolution prompt's proposed text is recorded before `dpi`
    // replaces it; the export action then runs both dialogs.
    const auto exportAs = [&](const QString& fileName, const char* dpi, QString* filter, QString* proposedDpi) {
        test::WhenModal<QFileDialog>([&, fileName](QFileDialog* dialog) {
            *filter = dialog->selectedNameFilter();
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            edit->setText(fileName);
            static_cast<QDialog*>(dialog)->accept();
        });
        test::WhenModal<TInputValueDialog>([&, dpi](TInputValueDialog* dialog) {
            *proposedDpi = dialog->Edit()->text();
            dialog->Edit()->selectAll();
            QTest::keyClicks(dialog->Edit(), dpi);
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        QApplication::processEvents();
        form.Action("ExportAction")->trigger();
    };
    QString filter, proposedDpi;
    // First export: EMF is offered; at 150 dpi the page is 210/25.4 × 150 ≈ 1240.2 → 1240 by
    // 297/25.4 × 150 ≈ 1753.9 → 1754 pixels.
    exportAs(Path("first.png"), "150", &filter, &proposedDpi);
    EXPECT_TRUE(filter.contains("*.emf")) << filter.toStdString();
    EXPECT_EQ(QImage(Path("first.png")).size(), QSize(1240, 1754));
    // The second export proposes PNG, the type of the last file, and 150, the last resolution;
    // "second", typed without an extension, is written as second.png. At 72 dpi: ≈ 595.3 → 595 by
    // ≈ 841.9 → 842.
    exportAs(Path("second"), "72", &filter, &proposedDpi);
    EXPECT_TRUE(filter.contains("*.png")) << filter.toStdString();
    EXPECT_EQ(proposedDpi.toStdString(), "150");
    EXPECT_EQ(QImage(Path("second.png")).size(), QSize(595, 842));
    exportAs(Path("third.png"), "96", &filter, &proposedDpi);
    // The resolution proposed is always the one used last, here 72.
    EXPECT_EQ(proposedDpi.toStdString(), "72");
}

TEST_F(PrintExportTest, EveryExportFileTypeWritesItsFormat) {
    RegisterMetafileCodec();
    // The page is built in memory and exported without the main form, one file per filter entry.
    TDiagramContainer document;
    auto page = std::make_unique<TDiagramPage>();
    page->Width = page->Height = 40 * 889;  // 40 pixels at 72 dpi
    page->AddLayer(std::make_unique<TDiagramLayer>());
    page->Layer(0).Add(Rectangle({889, 889, 30 * 889, 20 * 889}));
    document.AddPage(std::move(page));
    // What the user sees in the dialog, and the first bytes of the file a name typed
    // without extension gets with that entry selected.
    const struct {
        const char* name;
        QByteArray magic;
        // Offset of the expected bytes in the file; 0 for every entry except the EMF one.
        int at = 0;
    } cases[] = {
        {"Graphics Interchange Format (*.gif)", "GIF8"},
        {"Joint Picture Expert Group (*.jpg)", "\xFF\xD8\xFF"},
        {"Multiple-image Network Graphics (*.mng)", "\x8AMNG"},
        {"Portable Network Graphics (*.png)", "\x89PNG"},
        {"Windows bitmap (*.bmp)", "BM"},
        {"Windows cursor (*.cur)", QByteArray("\0\0\2\0", 4)},
        {"Windows Enhanced metafile (*.emf)", " EMF", 40},
        {"Windows icon (*.ico)", QByteArray("\0\0\1\0", 4)},
        {"Windows metafile (*.wmf)", "\xD7\xCD\xC6\x9A"},
        {"Zsoft Paintbrush (*.pcx)", "\x0A"},
        {"Portable Document Format (*.pdf)", "%PDF"},
        {"Scalable Vector Graphics (*.svg)", "<?xml"},
    };
    const std::vector<TFileFilter> entries = ParseFileFilter(ExportPageFilter());
    // The table must list the filter's entries one for one and in the same order, since entry i is
    // checked against case i.
    ASSERT_EQ(entries.size(), std::size(cases)) << ExportPageFilter().toStdString();
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(QtNameFilter(entries[i]).toStdString(), cases[i].name);
        // The name has no extension of its own, so the format written is chosen by the entry
        // alone.
        const QString name = AppendFilterExtension(Path(QString("page%1").arg(i)), entries[i], "emf");
        TExportOptions options;
        options.Dpi = 72;
        ExportPage(document, QFile::encodeName(name).toStdString(), options);
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        // Reads at + magic length bytes and compares what follows the offset; a file too short
        // gives a shorter array and fails.
        EXPECT_EQ(file.read(cases[i].at + cases[i].magic.size()).mid(cases[i].at), cases[i].magic) << name.toStdString();
    }
}

TEST_F(PrintExportTest, PreviewShowsTheLayersAboveTheEditedOne) {
    TMainForm& form = Start({WriteDocument("plan.qyd")});
    TDiagramPage& page = form.EditorDocument().GetActivePage();
    // The new layer 1 lies above layer 0, which stays the edited layer, and gets a large
    // rectangle.
    page.AddLayer(std::make_unique<TDiagramLayer>());
    page.Layer(1).Add(Rectangle({-300000, -300000, 900000, 1100000}));
    form.EditorDocument().SetActiveLayer(0);
    // Forces a repaint into the back buffer and samples its middle pixel, so the colour is what
    // the view draws at that moment.
    const auto centre = [&] {
        form.View().Invalidate();
        form.View().Flush();
        const QImage& buffer = form.View().DrawingArea()->BackBuffer();
        return buffer.pixel(buffer.width() / 2, buffer.height() / 2);
    };
    const QRgb editing = centre();
    form.Action("PrintPreviewAction")->trigger();
    EXPECT_TRUE(form.Action("PrintPreviewAction")->isChecked());
    // In preview the layer above the edited one is drawn, changing the centre colour; toggling
    // preview off brings the editing colour back.
    EXPECT_NE(centre(), editing);
    form.Action("PrintPreviewAction")->trigger();
    EXPECT_EQ(centre(), editing);
}

TEST_F(PrintExportTest, APrinterAnswerAfterTheCommandsWentIsDropped) {
    TEditorOptions options;
    TEditorDocument doc(options);
    QWidget window;
    auto output = std::make_unique<TOutputCommands>(doc, options, &window);
    // The pool's one thread is held, so that the query answers only after the commands went.
    QThreadPool& pool = *QThreadPool::globalInstance();
    // The pool must be idle before it shrinks to one thread, or an earlier task could hold that
    // thread instead of `hold`.
    pool.waitForDone();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    QSemaphore hold;
    // Blocks the pool's single thread until `hold` is released, so the query started next cannot
    // run yet.
    pool.start([&hold] { hold.acquire(); });
    output->UpdatePrinterMargins();
    // The commands are destroyed while their query is still queued.
    output.reset();
    hold.release();
    pool.waitForDone();
    // Puts the pool back to its former size for later tests.
    pool.setMaxThreadCount(threads);
    // Delivers any answer posted back to the GUI thread; the margins must stay empty because their
    // requester is gone.
    QApplication::processEvents();
    EXPECT_EQ(doc.PrinterMargins(), TRect{});
}

TEST(JobProgressTest, AppearsAfterTheDelayAndCancels) {
    QWidget owner;
    TJobProgress progress(&owner, "Working");
    // Before DelayMs has passed, Step reports that the job goes on without creating a window.
    EXPECT_TRUE(progress.Step(0.1));
    EXPECT_EQ(progress.Window(), nullptr);
    // Waits past the delay with 100 ms to spare; the next Step then creates and shows the window.
    QTest::qWait(TJobProgress::DelayMs + 100);
    EXPECT_TRUE(progress.Step(0.2));
    ASSERT_NE(progress.Window(), nullptr);
    EXPECT_TRUE(progress.Window()->isVisible());
    // Cancelling the window makes the next Step return false and Cancelled report true.
    progress.Window()->cancel();
    EXPECT_FALSE(progress.Step(0.3));
    EXPECT_TRUE(progress.Cancelled());
}

}  // namespace
}  // namespace quillary
