// Page management in the real window: New page, Page properties and Rearrange pages,
// driven through their dialogs with scripted answers.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "MainFormFixture.h"
#include "ModalDriver.h"
#include "editor/PagePropertiesForm.h"
#include "editor/RearrangePagesForm.h"
#include "expr/ValueEdit.h"
#include "services/InputText.h"
#include "services/MessageBox.h"

namespace quillary {
namespace {

// Runs in the full main window of MainFormTest. Doc and Pages reach that window's editing document
// and its page container.
class PageManagementTest : public MainFormTest {
protected:
    TEditorDocument& Doc() { return form_->EditorDocument(); }
    TDiagramContainer& Pages() { return Doc().Document(); }

    // A document of `sizes.size()` pages of those sizes, each with a rectangle, page 0 shown.
    void MakePages(const std::vector<std::pair<std::int32_t, std::int32_t>>& sizes) {
        StartEditing(1);
        Doc().New();
        while (Pages().Count() < std::int32_t(sizes.size())) Doc().NewPage();
        // NewPage adds pages until the count matches; then each page is sized and gets one
        // rectangle on its first layer.
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            TDiagramPage& page = Pages().Page(std::int32_t(i));
            page.Width = sizes[i].first;
            page.Height = sizes[i].second;
            page.Layer(0).Add(Rectangle({0, 0, 2520, 2520}));
        }
        Doc().ShowPage(0);
        // Zeroing the modified count lets each test count only the changes its own commands make.
        Doc().SetModifiedCount(0);
    }

    void Trigger(const char* command) { form_->Action(command)->trigger(); }

    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        // GetTitle takes the page's index, so an untitled page is named by its place, as the
        // rearrange test relies on.
        for (std::int32_t i = 0; i < Pages().Count(); ++i) titles.push_back(Pages().Page(i).GetTitle(i));
        return titles;
    }
};

TEST_F(PageManagementTest, NewPageFollowsTheActivePageWithItsSizeAndIsShown) {
    MakePages({{372960, 529200}, {529200, 748440}});
    // The recorded step gives the undo list one entry, so the zero undo count afterwards shows
    // that a new page clears the history.
    Doc().RecordChange("move");
    Trigger("NewPageAction");
    ASSERT_EQ(Pages().Count(), 3);
    // Page 0 was active, so the new page goes in at index 1 and copies page 0's size, not page
    // 1's.
    EXPECT_EQ(Doc().ActivePage(), 1);
    EXPECT_EQ(Pages().Page(1).Width, 372960);
    EXPECT_EQ(Pages().Page(1).Height, 529200);
    EXPECT_EQ(Pages().Page(1).Count(), 1);
    EXPECT_EQ(Pages().Page(1).Layer(0).Count(), 0);
    EXPECT_EQ(Doc().ModifiedCount(), 1);
    EXPECT_EQ(Doc().UndoList().UndoCount(), 0);
    // The status panel numbers pages from one.
    EXPECT_EQ(form_->StatusPanel(2)->text(), "Page 2");
}

TEST_F(PageManagementTest, NewFromTheMenuAsksForThePageSizeWithoutCancel) {
    MakePages({{372960, 529200}, {529200, 748440}});
    // Typing 100 in millimetres stores 252000 below, which is 2520 units per millimetre.
    form_->Options().DisplayUnits = 0;  // millimetres
    bool cancelShown = true;
    test::WhenModal<TPagePropertiesForm>([&](TPagePropertiesForm* f) {
        // This is read inside the handler, while the dialog is still open.
        cancelShown = f->CancelButton()->isVisible();
        f->WidthEdit()->selectAll();
        QTest::keyClicks(f->WidthEdit(), "100");
        f->OkButton()->click();
    });
    Trigger("NewAction");
    EXPECT_FALSE(cancelShown);
    ASSERT_EQ(Pages().Count(), 1);
    // New replaces the two pages with a single page of the typed width.
    EXPECT_EQ(Pages().Page(0).Width, 252000);
}

TEST_F(PageManagementTest, PagePropertiesShowsTheDisplayUnitFlipsAndAppliesWhatChanged) {
    struct Case {
        const char* Name;
        int DisplayUnits;
        std::vector<std::pair<std::int32_t, std::int32_t>> Pages;
        std::function<void(TPagePropertiesForm*)> Answer;
        std::vector<std::pair<std::int32_t, std::int32_t>> After;
        bool Changed;
    };
    // In the first case, 529200 shows as 210.0 in the locale's format, and 100+48, which is 148
    // mm, stores 372960. With AllPagesBox unchecked, a flip swaps the width and height of the
    // active page only. Applying unchanged values to all pages copies the active page's size to
    // every page and counts as a change. A single page with nothing changed keeps its history.
    // Cancel discards the flip.
    const Case cases[] = {
        {"millimetres shown, one changed", 0, {{529200, 748440}},
         [](TPagePropertiesForm* f) {
             EXPECT_EQ(f->WidthEdit()->text(), QLocale().toString(210.0, 'f', 1));
             // With only one page there is no other page to apply to, so the box is disabled.
             EXPECT_FALSE(f->AllPagesBox()->isEnabled());
             EXPECT_TRUE(f->CancelButton()->isVisible());
             f->WidthEdit()->selectAll();
             QTest::keyClicks(f->WidthEdit(), "100+48");
             f->OkButton()->click();
         },
         {{372960, 748440}}, true},
        {"inches, flipped, this page only", 2, {{529200, 748440}, {100, 200}},
         [](TPagePropertiesForm* f) {
             f->AllPagesBox()->setChecked(false);
             f->FlipButton()->click();
             f->OkButton()->click();
         },
         {{748440, 529200}, {100, 200}}, true},
        {"nothing changed, all pages", 0, {{529200, 748440}, {100, 200}, {300, 400}},
         [](TPagePropertiesForm* f) { f->OkButton()->click(); },
         {{529200, 748440}, {529200, 748440}, {529200, 748440}}, true},
        {"nothing changed, one page", 0, {{529200, 748440}},
         [](TPagePropertiesForm* f) { f->OkButton()->click(); }, {{529200, 748440}}, false},
        {"cancelled", 0, {{529200, 748440}, {100, 200}},
         [](TPagePropertiesForm* f) {
             f->FlipButton()->click();
             f->CancelButton()->click();
         },
         {{529200, 748440}, {100, 200}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MakePages(c.Pages);
        form_->Options().DisplayUnits = c.DisplayUnits;
        // This recorded step is the one undo entry, and it survives only when nothing changed.
        Doc().RecordChange("move");
        test::WhenModal<TPagePropertiesForm>(c.Answer);
        Trigger("PagePropertiesAction");
        for (std::size_t i = 0; i < c.After.size(); ++i) {
            EXPECT_EQ(Pages().Page(std::int32_t(i)).Width, c.After[i].first) << i;
            EXPECT_EQ(Pages().Page(std::int32_t(i)).Height, c.After[i].second) << i;
        }
        // A page change starts a new history; no change leaves the old one.
        EXPECT_EQ(Doc().UndoList().UndoCount(), c.Changed ? 0 : 1);
        // The window is destroyed after each case; the next case's MakePages calls StartEditing
        // again.
        form_.reset();
    }
}

TEST_F(PageManagementTest, PageSizesThatAreNoSizesAreRefusedWithTheEditsMessagesAndChangeNothing) {
    MakePages({{529200, 748440}});
    // The texts are zero, a negative, a value too large, a division by zero, an incomplete
    // expression and an unknown name. Each must disable OK and fill the problem label.
    const char* texts[] = {"0", "-5", "1e30", "1/0", "3+", "width"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        test::WhenModal<TPagePropertiesForm>([text](TPagePropertiesForm* f) {
            f->HeightEdit()->selectAll();
            QTest::keyClicks(f->HeightEdit(), text);
            EXPECT_FALSE(f->OkButton()->isEnabled());
            EXPECT_FALSE(f->ProblemLabel()->text().isEmpty());
            // Enter in the dialog presses nothing while OK is off; Cancel leaves.
            f->CancelButton()->click();
        });
        Trigger("PagePropertiesAction");
        // Cancel leaves the height at 748440.
        EXPECT_EQ(Pages().Page(0).Height, 748440);
    }
}

TEST_F(PageManagementTest, RearrangeMovesRenamesAndDeletesAtOnceWithNothingLeftPointingAtAFreedPage) {
    // Page 2 is shown so the dialog starts with row 2 current. Page 1's title is the only explicit
    // one.
    MakePages({{1000, 1000}, {2000, 2000}, {3000, 3000}, {4000, 4000}});
    Pages().Page(1).Title = "Second";
    Doc().ShowPage(2);
    Doc().RecordChange("move");
    TDiagramPage* third = &Pages().Page(2);
    test::WhenModal<TRearrangePagesForm>([&](TRearrangePagesForm* f) {
        // Nothing refers to a page while the dialog is open, and the window may repaint.
        EXPECT_EQ(Doc().ActivePage(), -1);
        EXPECT_EQ(Doc().ActiveObject(), nullptr);
        EXPECT_EQ(Doc().UndoList().UndoCount(), 0);
        // A resize and a forced paint while no page is active check that the view copes with
        // nothing to draw.
        form_->resize(820, 640);
        form_->View().Invalidate();
        form_->View().Flush();
        EXPECT_EQ(f->PageList()->currentRow(), 2);

        // Page 3 moves up: it is page 2 now, and the untitled pages are named by place.
        f->UpButton()->click();
        // The page object itself moved: the pointer taken before the dialog now sits at index 1.
        EXPECT_EQ(&Pages().Page(1), third);
        EXPECT_EQ(f->PageList()->item(1)->text(), "Page 2");
        EXPECT_EQ(f->PageList()->item(2)->text(), "Second");

        // Renamed after the move: its own line shows the name; empty gives the automatic one.
        test::WhenModal<TInputTextDialog>([](TInputTextDialog* d) {
            d->Edit()->setText("Moved");
            d->OkButton()->click();
        });
        // RenameSelected acts on the current row, which followed the page to row 1.
        f->RenameSelected();
        EXPECT_EQ(f->PageList()->item(1)->text(), "Moved");
        EXPECT_EQ(f->PageList()->item(0)->text(), "Page 1");
        test::WhenModal<TInputTextDialog>([](TInputTextDialog* d) {
            d->Edit()->clear();
            d->OkButton()->click();
        });
        f->RenameSelected();
        EXPECT_EQ(f->PageList()->item(1)->text(), "Page 2");

        // Delete asks; No keeps the page, Yes frees it and selects the one before.
        test::WhenModal<TMessageDialog>([](TMessageDialog* box) {
            EXPECT_EQ(box->TextLabel()->toPlainText(), "Delete diagram page?");
            // Button 1 answers No here and button 0 answers Yes below. The Delete key on the list
            // asks the same question as DeleteSelected.
            box->ButtonWidgets()[1]->click();
        });
        f->DeleteSelected();
        EXPECT_EQ(Pages().Count(), 4);
        test::WhenModal<TMessageDialog>([](TMessageDialog* box) { box->ButtonWidgets()[0]->click(); });
        QTest::keyClick(f->PageList(), Qt::Key_Delete);
        EXPECT_EQ(Pages().Count(), 3);
        EXPECT_EQ(f->PageList()->count(), 3);
        // Deleting row 1 makes row 0, the page before, current, and the former fourth page becomes
        // row 2.
        EXPECT_EQ(f->PageList()->currentRow(), 0);
        EXPECT_EQ(f->PageList()->item(1)->text(), "Second");
        form_->View().Invalidate();
        form_->View().Flush();
        f->accept();
    });
    Trigger("ReorderPagesAction");
    // After accept, the moved page is gone and the former last page is titled Page 3 by its new
    // place.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Page 1", "Second", "Page 3"}));
    EXPECT_EQ(Doc().ActivePage(), 0);
    EXPECT_EQ(Doc().ModifiedCount(), 1);
    // The rearrangement counts as one modification and leaves no undo history.
    EXPECT_EQ(Doc().UndoList().UndoCount(), 0);
    EXPECT_EQ(form_->StatusPanel(2)->text(), "Page 1");
}

TEST_F(PageManagementTest, TheLastPageCannotBeDeletedAndThePageMenuListsCommandsThenPages) {
    MakePages({{1000, 1000}});
    test::WhenModal<TRearrangePagesForm>([&](TRearrangePagesForm* f) {
        // With one page, Delete is disabled, and neither the call nor the key removes the page.
        EXPECT_FALSE(f->DeleteButton()->isEnabled());
        f->DeleteSelected();
        QTest::keyClick(f->PageList(), Qt::Key_Delete);
        EXPECT_EQ(Pages().Count(), 1);
        f->accept();
    });
    Trigger("ReorderPagesAction");
    // Accepting without a change is not counted as a modification.
    EXPECT_EQ(Doc().ModifiedCount(), 0);

    // NewPage puts a second page after page 0 and shows it, so the menu lists two pages with the
    // second checked.
    Doc().NewPage();
    QMenu* menu = form_->PageMenu();
    emit menu->aboutToShow();
    const QList<QAction*> items = menu->actions();
    // There are six items: the commands, with properties first and rearrange third, then a
    // separator, then one entry per page.
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0], form_->Action("PagePropertiesAction"));
    EXPECT_EQ(items[2], form_->Action("ReorderPagesAction"));
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4]->text(), "Page 1");
    EXPECT_FALSE(items[4]->isChecked());
    EXPECT_TRUE(items[5]->isChecked());
    items[4]->trigger();
    EXPECT_EQ(Doc().ActivePage(), 0);
    // The checks are set afresh each time the menu is about to show.
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->actions()[4]->isChecked());
    EXPECT_FALSE(menu->actions()[5]->isChecked());

    // A long document lists its pages in blocks that fill when they open.
    while (Pages().Count() < 250) Doc().NewPage();
    emit menu->aboutToShow();
    // Four fixed items and three block submenus replace the 250 page entries.
    ASSERT_EQ(menu->actions().size(), 4 + 3);
    QMenu* last = menu->actions()[6]->menu();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(menu->actions()[6]->text(), "Pages 201 to 250");
    // The last block fills only when its own aboutToShow fires. Its 50 entries cover pages 201 to
    // 250, so entry 48 is index 248 and entry 0 is index 200.
    emit last->aboutToShow();
    ASSERT_EQ(last->actions().size(), 50);
    // Page 0 was shown, then each of the 248 new pages went in after the active one and was shown.
    // That leaves index 248 active, with the old second page last at 249.
    ASSERT_EQ(Doc().ActivePage(), 248);
    EXPECT_TRUE(last->actions()[48]->isChecked());
    last->actions()[0]->trigger();
    EXPECT_EQ(Doc().ActivePage(), 200);
}

}  // namespace
}  // namespace quillary
