/*
 * Tests the command search in two layers: the pure matchers WildcardMatch and WordsMatch, checked
 * over tables of typed text and captions, and the search window opened over the real main form by
 * key presses. The window tests type into the form, read the result tree through Listed, and reach
 * the open window only through the static TCommandSearchForm::Current rather than holding their
 * own pointer. TearDown closes any search still open before the main form fixture tears down.
 */
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "MainFormFixture.h"
#include "editor/CommandSearch.h"

namespace quillary {
namespace {

// The rows fix these rules: surrounding spaces and letter case are ignored (" Pa " matches "paste
// special"), and text without a wildcard matches any caption that begins with it. Once '*' or '?'
// appears, the pattern must cover the whole caption, so "s*t a" fails on "select all" because
// nothing takes up "ll", and "a*b*c" needs a caption that ends in 'c'. An empty pattern matches
// anything, and "**" matches the empty caption.
TEST(CommandSearchTest, WildcardsMatchWholeCaptions) {
    struct Case {
        const char* Typed;
        const char* Caption;
        bool Matches;
    };
    const Case cases[] = {
        {"p", "paste", true},
        {" Pa ", "paste special", true},
        {"p", "copy", false},
        {"*layer", "connect links", false},
        {"*layer", "make palette from active layer", true},
        {"*layer", "layer 1", false},
        {"?aste", "paste", true},  // a wildcard switches off the implied "*"
        {"?aste", "paste special", false},
        {"s*t a*", "select all", true},
        {"s*t a", "select all", false},
        {"a*b*c", "axbybz", false},
        {"a*b*c", "axbybzc", true},
        {"", "anything", true},
        {"**", "", true},
    };
    for (const Case& c : cases) {
        // One loop covers every row, so each failure is labelled with its typed text and caption.
        SCOPED_TRACE(std::string(c.Typed) + " / " + c.Caption);
        // The typed text goes through SearchPattern before matching, so the trimming and the
        // implied trailing '*' are part of what this row checks.
        EXPECT_EQ(WildcardMatch(SearchPattern(QString::fromLatin1(c.Typed)), QString::fromLatin1(c.Caption)), c.Matches);
    }
}

// Each typed word must begin a word of the caption ("age" fails on "new page"), and a single
// letter matches only at the caption's start. Text with a wildcard never matches here, and neither
// does empty text, which leaves both cases to WildcardMatch.
TEST(CommandSearchTest, WordsMatchBeginningsOfWordsFurtherIn) {
    struct Case {
        const char* Typed;
        const char* Caption;
        bool Matches;
    };
    const Case cases[] = {
        {"page", "new page", true},
        {" Page ", "rearrange pages...", true},
        {"age", "new page", false},          // not at a word's beginning
        {"p", "new page", false},            // one letter: caption beginnings only
        {"layer color", "set layer color...", true},
        {"layer new", "set layer color...", false},
        {"*page", "new page", false},        // wildcards: the pattern alone decides
        {"", "new page", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Typed) + " / " + c.Caption);
        EXPECT_EQ(WordsMatch(QString::fromLatin1(c.Typed), QString::fromLatin1(c.Caption)), c.Matches);
    }
}

class CommandSearchWindowTest : public MainFormTest {
protected:
    // Closes a search still open and lets the queued events run before the main form is torn down,
    // so the search window is gone first.
    void TearDown() override {
        if (TCommandSearchForm* search = TCommandSearchForm::Current()) search->close();
        QApplication::processEvents();
        MainFormTest::TearDown();
    }
    // Reads column 0 of the result tree from top to bottom, which is the order the window shows.
    // It goes through Current(), so a search must be open when this is called.
    QStringList Listed() const {
        QStringList captions;
        QTreeWidget* list = TCommandSearchForm::Current()->Results();
        for (int i = 0; i < list->topLevelItemCount(); ++i) captions << list->topLevelItem(i)->text(0);
        return captions;
    }
};

TEST_F(CommandSearchWindowTest, TypedLetterListsEnabledCommandsStartingWithIt) {
    // A plain letter typed on the main form opens the search with that letter already in its box.
    TMainForm& form = Start();
    QTest::keyClick(&form, Qt::Key_S);
    ASSERT_NE(TCommandSearchForm::Current(), nullptr);
    EXPECT_EQ(TCommandSearchForm::Current()->SearchBox()->text(), "s");
    const QStringList listed = Listed();
    EXPECT_TRUE(listed.contains("Save as...")) << listed.join(", ").toStdString();
    EXPECT_TRUE(listed.contains("Select all"));
    // A one-letter search matches caption beginnings only, so every entry starts with 's',
    // whatever its case.
    for (const QString& caption : listed) EXPECT_TRUE(caption.startsWith(u's', Qt::CaseInsensitive)) << caption.toStdString();
    // Sorted by caption, without accelerator markers.
    QStringList sorted = listed;
    // Compares in lower case, so the expected order ignores letter case just as the listed one
    // should.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    EXPECT_EQ(listed, sorted);

    // Disabled commands are not offered: Ungroup with nothing selected.
    QTest::keyClicks(TCommandSearchForm::Current()->SearchBox(), "\b\b*group");
    // The box held "s", so two backspaces clear it before "*group" is typed. That pattern needs
    // captions ending in "group", and the list stays empty because those commands are disabled
    // with nothing selected, as the next check confirms for Ungroup.
    EXPECT_TRUE(Listed().isEmpty()) << Listed().join(", ").toStdString();
    EXPECT_FALSE(form.Action("UngroupAction")->isEnabled());
}

TEST_F(CommandSearchWindowTest, BeginningsComeFirstAndTwinCaptionsShowTheirMenus) {
    TMainForm& form = Start();
    // One selected rectangle enables the align commands, so both "Center" entries can appear
    // further down.
    form.EditorDocument().GetActiveLayer().Add(Rectangle({0, 0, 25200, 25200}));
    form.EditorDocument().SetActiveObject(&form.EditorDocument().GetActiveLayer().Object(0));
    QApplication::processEvents();
    ASSERT_TRUE(form.Action("AlignCenterVAction")->isEnabled());

    // F10 opens the search with an empty box.
    QTest::keyClick(&form, Qt::Key_F10);
    TCommandSearchForm* search = TCommandSearchForm::Current();
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search->SearchBox(), "text");
    const QStringList listed = Listed();
    ASSERT_FALSE(listed.isEmpty());
    // "Insert text" sorts before "Text color" alphabetically, so this order shows that a caption
    // beginning with the typed text ranks above one where it begins a later word.
    EXPECT_EQ(listed.first(), "Text color") << listed.join(", ").toStdString();
    EXPECT_TRUE(listed.contains("Insert text")) << listed.join(", ").toStdString();
    // Column 1 holds the menu path and stays hidden while every listed caption is distinct.
    EXPECT_TRUE(search->Results()->isColumnHidden(1));
    search->SearchBox()->setText("page");
    EXPECT_TRUE(Listed().contains("Export page...")) << Listed().join(", ").toStdString();

    search->SearchBox()->setText("cent");
    // Two commands share the caption "Center", so column 1 becomes visible and tells them apart by
    // their menus.
    ASSERT_EQ(Listed(), QStringList({"Center", "Center"}));
    QTreeWidget* list = search->Results();
    EXPECT_FALSE(list->isColumnHidden(1));
    EXPECT_EQ(QStringList({list->topLevelItem(0)->text(1), list->topLevelItem(1)->text(1)}),
              QStringList({"Object | Align (Left, Right)", "Object | Align (Top, Bottom)"}));
    // Captions that occur once go without.
    search->SearchBox()->setText("mirr");
    ASSERT_EQ(Listed(), QStringList({"Mirror"}));
    EXPECT_EQ(list->topLevelItem(0)->text(1), "");
}

TEST_F(CommandSearchWindowTest, KeysThatDoNotOpenTheSearch) {
    TMainForm& form = Start();
    struct Case {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
    };
    const Case cases[] = {{Qt::Key_Comma, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier},
                          {Qt::Key_Q, Qt::ControlModifier}, {Qt::Key_Q, Qt::AltModifier}};
    for (const Case& c : cases) {
        // Covers punctuation, space, and a letter with Ctrl or Alt; none of them may open a
        // window.
        SCOPED_TRACE(int(c.Key));
        QTest::keyClick(&form, c.Key, c.Modifiers);
        EXPECT_EQ(TCommandSearchForm::Current(), nullptr);
    }
    // At most one search at a time.
    QTest::keyClick(&form, Qt::Key_F10);
    TCommandSearchForm* first = TCommandSearchForm::Current();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->SearchBox()->text(), "");
    // Returns false while a search is open and leaves that window in place, so a second key cannot
    // start another one.
    EXPECT_FALSE(OpenCommandSearch(&form, form.Commands(), u'x', Qt::NoModifier));
    EXPECT_EQ(TCommandSearchForm::Current(), first);
}

TEST_F(CommandSearchWindowTest, EnterRunsTheChosenCommandAfterClosing) {
    // Each pass starts its own main form, so both openers are checked from the same fresh state.
    for (const Qt::Key opener : {Qt::Key_F10, Qt::Key_Menu}) {
        SCOPED_TRACE(int(opener));
        TMainForm& form = Start();
        form.EditorDocument().GetActiveLayer().Add(Rectangle({0, 0, 25200, 25200}));
        form.EditorDocument().GetActiveLayer().Add(Rectangle({50400, 0, 75600, 25200}));
        QTest::keyClick(&form, opener);
        TCommandSearchForm* search = TCommandSearchForm::Current();
        ASSERT_NE(search, nullptr);
        QTest::keyClicks(search->SearchBox(), "select a");
        // "select a" makes "Select all" the current item, and the current item's status tip shows
        // in status panel 0.
        ASSERT_EQ(search->Results()->currentItem()->text(0), "Select all");
        EXPECT_EQ(form.StatusPanel(0)->text(), form.Action("SelectAllAction")->statusTip());
        QTest::keyClick(search->SearchBox(), Qt::Key_Return);
        // QTRY_VERIFY polls while events run, because the window closes first and the command runs
        // only afterwards.
        QTRY_VERIFY(TCommandSearchForm::Current() == nullptr);
        QTRY_VERIFY(form.EditorDocument().GetActiveLayer().Object(0).Selected && form.EditorDocument().GetActiveLayer().Object(1).Selected);
        // Sets the unsaved-change count to zero before the form is destroyed, so the next pass
        // starts from a fresh main form.
        form.EditorDocument().SetModifiedCount(0);
        form_.reset();
    }
}

}  // namespace
}  // namespace quillary
