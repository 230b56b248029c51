// Find text in the real window: the dialog's Find next, its end and restart, and the
// search dropped when the pages it walks change.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "MainFormFixture.h"
#include "ModalDriver.h"
#include "editor/FindTextForm.h"
#include "editor/TextSearch.h"
#include "objects/TextObject.h"
#include "services/MessageBox.h"

namespace quillary {
namespace {

class FindTextTest : public MainFormTest {
protected:
    // Four pages; page 3 holds "Find me" on layer 0 and page 1 a rectangle.
    TFindTextForm& OpenFind(const QString& text) {
        // Builds four pages and places the text on page index 2, layer 0. Showing page 0 first
        // makes the search walk forward to reach it.
        StartEditing(1);
        TEditorDocument& doc = form_->EditorDocument();
        while (doc.Document().Count() < 4) doc.NewPage();
        // release hands ownership to the layer's unique_ptr, and found_ keeps the raw pointer for
        // the later comparisons.
        found_ = TTextObject::CreateText("Find me").release();
        doc.Document().Page(2).Layer(0).Add(std::unique_ptr<TBaseObject>(found_));
        doc.ShowPage(0);
        form_->Action("FindTextAction")->trigger();
        TFindTextForm* find = form_->FindTextForm();
        find->TextEdit()->setText(text);
        return *find;
    }
    TBaseObject* found_ = nullptr;
};

TEST_F(FindTextTest, FindNextShowsTheHitThenSaysTextNotFoundAndStartsOverOnTheNextPress) {
    // "FIND" finds "Find me" because letter case is ignored by default. The dialog opens without
    // being modal, so the window stays usable.
    TFindTextForm& find = OpenFind("FIND");
    EXPECT_TRUE(find.isVisible());
    EXPECT_FALSE(find.isModal());
    TEditorDocument& doc = form_->EditorDocument();
    find.FindNextButton()->click();
    EXPECT_EQ(doc.ActivePage(), 2);
    EXPECT_EQ(doc.ActiveObject(), found_);

    QString message;
    // The handler is installed before the click that shows the message box, and it records the
    // text and presses the first button.
    test::WhenModal<TMessageDialog>([&message](TMessageDialog* box) {
        message = box->TextLabel()->toPlainText();
        box->ButtonWidgets()[0]->click();
    });
    find.FindNextButton()->click();
    EXPECT_EQ(message, "Text not found");
    // After the last hit a further press reports "Text not found" and drops the search, so the
    // next press starts over from the shown page.
    EXPECT_EQ(find.Search(), nullptr);

    doc.ShowPage(0);
    find.FindNextButton()->click();
    EXPECT_EQ(doc.ActivePage(), 2);
    EXPECT_EQ(doc.ActiveObject(), found_);

    // With the case kept the text is no hit.
    find.MatchCaseBox()->setChecked(true);
    // With Match case checked, "FIND" misses "Find me" and the search is dropped again.
    test::WhenModal<TMessageDialog>([](TMessageDialog* box) { box->ButtonWidgets()[0]->click(); });
    find.FindNextButton()->click();
    EXPECT_EQ(find.Search(), nullptr);
}

TEST_F(FindTextTest, TheSearchIsDroppedWhenPagesGoOrTheDocumentIsReplaced) {
    TFindTextForm& find = OpenFind("Find");
    TEditorDocument& doc = form_->EditorDocument();
    find.FindNextButton()->click();
    ASSERT_NE(find.Search(), nullptr);
    // Deleting a page drops a running search, since its page indices could be wrong.
    doc.DeletePage(3);
    EXPECT_EQ(find.Search(), nullptr);
    doc.ShowPage(0);

    find.FindNextButton()->click();
    ASSERT_NE(find.Search(), nullptr);
    EXPECT_EQ(find.Search()->PageIndex, 2);
    // Replacing the document drops the search too. A later press finds nothing and leaves page 0
    // shown.
    doc.New();
    EXPECT_EQ(find.Search(), nullptr);
    test::WhenModal<TMessageDialog>([](TMessageDialog* box) { box->ButtonWidgets()[0]->click(); });
    find.FindNextButton()->click();
    EXPECT_EQ(doc.ActivePage(), 0);
}

}  // namespace
}  // namespace quillary
