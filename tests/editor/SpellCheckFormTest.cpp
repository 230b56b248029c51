// The spell check dialog on the offscreen platform with the word lists built from Debian's:
// clicks arrive while the dialog waits for an answer, as a user's would.
#include "editor/SpellCheckForm.h"

#include <filesystem>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "document/DiagramContainer.h"
#include "editor/EditorDocument.h"
#include "objects/GroupObject.h"
#include "objects/Shapes.h"
#include "objects/TextObject.h"
#include "services/DataFolder.h"
#include "services/MessageBox.h"
#include "services/ProgramSetup.h"

namespace quillary {
namespace {

namespace fs = std::filesystem;

using Answer = std::function<void(TSpellCheckForm&)>;

// The Start button doubles as the one-word Ignore while a check waits for an answer; Check uses
// this as its default answer, and the scan moves on to the next word.
void Ignore(TSpellCheckForm& form) { form.StartButton()->click(); }
void IgnoreAll(TSpellCheckForm& form) { form.IgnoreAllButton()->click(); }
void Add(TSpellCheckForm& form) { form.AddButton()->click(); }
void Stop(TSpellCheckForm& form) { form.StopButton()->click(); }
// Types text as key presses carrying characters (also those beyond ASCII).
void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // Only presses are sent, with key code 0 and the character as the event's text, so any
        // character reaches the edit as typed input, whatever the keyboard layout.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}
// Builds an answer that overwrites the shown word with the given text and then presses Replace, as
// a user typing a correction would.
Answer TypeAndReplace(const QString& replacement) {
    return [replacement](TSpellCheckForm& form) {
        // Selecting everything first makes the typed text take the shown word's place instead of
        // being added to it.
        form.WordEdit()->selectAll();
        Type(form.WordEdit(), replacement);
        form.ReplaceButton()->click();
    };
}

// Each test gets its own temporary folder, which holds the data folder, the settings file and a
// dictionary folder; all of it is removed when folder_ is destroyed.
class SpellCheckFormTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // The data folder is pointed into the temporary folder, so nothing the program stores
        // lands in the real home folder.
        qputenv("XDG_DATA_HOME", folder_.filePath("data").toUtf8());
        // Settings go to a file in the temporary folder; TearDown frees the program setup again so
        // the next test starts empty.
        UseRegistry(settings::ProgramKey, folder_.filePath("Quillary.reg"));
        // The built lists, linked into a folder of the test's own that takes personal lists.
        fs::create_directories(Dictionaries());
        // The dictionary folder is the test's own and writable, so a personal list such as
        // English.user.dic can be created beside the linked lists.
        for (const char* name : {"English.1-0-0.dic", "German.1-0-0.dic"})
            fs::create_symlink(fs::path(QUILLARY_WORD_LISTS) / name, fs::path(Dictionaries()) / name);
        // The document's options carry the dictionary folder; the command test later changes this
        // field to show that a new folder gives a new form.
        options_.DictionaryPath = Dictionaries();
        options_.UndoLevels = 10;
        doc_.New();
    }
    void TearDown() override { FreeProgramSetup(); }

    std::string Dictionaries() const { return folder_.filePath("dic").toStdString(); }

    // The reference is taken before ownership moves into the list. It stays valid while the list
    // keeps the object, which lets tests read Text after the check.
    TTextObject& AddText(TBaseObjectList& list, const std::string& text) {
        auto object = TTextObject::CreateText(text);
        TTextObject& added = *object;
        list.Add(std::move(object));
        return added;
    }

    // Processing events after show lets the form apply what it reads on showing before the test
    // touches its widgets.
    std::unique_ptr<TSpellCheckForm> MakeForm() {
        auto form = std::make_unique<TSpellCheckForm>(doc_, Dictionaries(), folder_.filePath("data/quillary").toStdString());
        form->show();
        QApplication::processEvents();
        return form;
    }

    // Starts a check and answers each word shown with the next answer (Ignore when they
    // run out); the completion message is confirmed. Returns the words shown.
    std::vector<std::string> Check(TSpellCheckForm& form, std::vector<Answer> answers = {}) {
        std::vector<std::string> shown;
        completed_ = false;
        size_t next = 0;
        // While the Start click runs, the form waits for answers inside its own event loops. This
        // timer fires inside those loops, so it plays the user. It is local and stops when Check
        // returns.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // A modal message dialog means the check is done and the completion message is up;
            // closing it lets the check end.
            if (auto* box = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget())) {
                completed_ = true;
                box->done(1);
            } else if (form.WaitingForAnswer()) {
                shown.push_back(form.WordEdit()->text().toStdString());
                // Only the last shown word's suggestions are kept, so tests look at the list for
                // the final word.
                suggestions_ = {};
                for (int i = 0; i < form.ListBox()->count(); ++i) suggestions_ << form.ListBox()->item(i)->text();
                (next < answers.size() ? answers[next++] : Answer(Ignore))(form);
            }
        });
        poll.start();
        // The click returns only once the check has ended. The events still queued are then
        // handled, and the check must no longer be running.
        form.StartButton()->click();
        QApplication::processEvents();
        EXPECT_FALSE(form.Checking());
        return shown;
    }

    QTemporaryDir folder_;
    TEditorOptions options_;
    TEditorDocument doc_{options_};
    // Set only when the completion message appeared. A stopped or closed check leaves it false.
    bool completed_ = false;
    QStringList suggestions_;
};

using Words = std::vector<std::string>;

TEST_F(SpellCheckFormTest, StopsAtEachUnknownWordInTurn) {
    AddText(doc_.GetActiveLayer(), "Helo wrold");
    auto form = MakeForm();
    EXPECT_EQ(form->LanguageBox()->currentText(), "English");
    EXPECT_EQ(Check(*form), (Words{"Helo", "wrold"}));
    EXPECT_TRUE(completed_);
    // The suggestions come from the last shown word, "wrold".
    EXPECT_TRUE(suggestions_.contains("world"));
    // Back in look-up mode.
    EXPECT_EQ(form->StartButton()->text(), "&Start");
    EXPECT_EQ(form->LookUpLabel()->text(), "&Look up:");
    EXPECT_FALSE(form->StopButton()->isEnabled());
    EXPECT_TRUE(form->LanguageBox()->isEnabled());
    // Ignoring words makes no change to the document.
    EXPECT_FALSE(form->Changed());
}

TEST_F(SpellCheckFormTest, ReplacementLandsInTheTextAndTheScanGoesOn) {
    TTextObject& text = AddText(doc_.GetActiveLayer(), "Hello wrold! wrold and Helo");
    auto form = MakeForm();
    // This answer picks the suggestion with a double-click instead of typing it. A failed ASSERT
    // inside the lambda only leaves the lambda, and the test is still marked failed.
    const auto pickWorld = [](TSpellCheckForm& f) {
        const auto items = f.ListBox()->findItems("world", Qt::MatchExactly);
        ASSERT_FALSE(items.isEmpty());
        f.ListBox()->setCurrentItem(items.first());
        emit f.ListBox()->itemDoubleClicked(items.first());
    };
    // "Hello" is known and never shown. The two "wrold" come up one after the other and are
    // answered in two ways, and "Helo" is answered by typing.
    EXPECT_EQ(Check(*form, {TypeAndReplace("world"), pickWorld, TypeAndReplace("Hello")}),
              (Words{"wrold", "wrold", "Helo"}));
    // Each replacement reaches exactly the occurrence that was shown, and the punctuation around
    // it stays.
    EXPECT_EQ(text.Text, "Hello world! world and Hello");
    EXPECT_TRUE(form->Changed());
    EXPECT_TRUE(completed_);
}

// Replacements work on the text's Windows-1252 bytes, whatever characters stand before.
TEST_F(SpellCheckFormTest, ReplacementKeepsTheTextsCharacters) {
    // The literal is split after \xDF so that the following e is not read as another hex digit of
    // the escape.
    TTextObject& text = AddText(doc_.GetActiveLayer(), "\xC4rger \xFC\xDF wrold \x80 Stra\xDF" "e");
    auto form = MakeForm();
    // English knows neither 'Ärger' nor 'üß' nor 'Straße': they are passed over.
    const Words shown = Check(*form, {Ignore, Ignore, TypeAndReplace(QString::fromUtf8("w\xC3\xB6rld"))});
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[2], "wrold");
    // The typed character is stored as one byte in the text, and every other byte, \x80 included,
    // stays where it was.
    EXPECT_EQ(text.Text, "\xC4rger \xFC\xDF w\xF6rld \x80 Stra\xDF" "e");
}

TEST_F(SpellCheckFormTest, SkipSymbolsAndMarkup) {
    AddText(doc_.GetActiveLayer(), "A R2D2 USA 2024");
    // The words behind backslashes must be read as markup. Neither they nor words run into them
    // are offered, while plain words between them are still checked.
    AddText(doc_.GetActiveLayer(), "\\b\\12\\\"Xyzzy Sans\"\\CFF0000Hello \\Sqwrtz\\s \\C00FF00world\\_\\n");
    auto form = MakeForm();
    form->SkipSymbolsBox()->setChecked(true);
    // With symbols skipped, the all-capital word, the mixed letter-and-digit word and the number
    // are all passed over.
    EXPECT_EQ(Check(*form), Words{});
    form->SkipSymbolsBox()->setChecked(false);
    const Words shown = Check(*form);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "R2D2"), shown.end());
    // A number on its own is never offered, even with the box unchecked, while a mix of letters
    // and digits is.
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "2024"), shown.end());
    for (const char* markup : {"FF0000Hello", "Hello", "Xyzzy", "qwrtz", "C00FF00world", "n"})
        EXPECT_EQ(std::find(shown.begin(), shown.end(), markup), shown.end()) << markup;
}

TEST_F(SpellCheckFormTest, IgnoreAllLastsWhileTheDialogLives) {
    AddText(doc_.GetActiveLayer(), "Helo wrold helo");
    auto form = MakeForm();
    // After Ignore All on "Helo", the later lower-case "helo" is not shown either. "wrold" only
    // got a single Ignore.
    EXPECT_EQ(Check(*form, {IgnoreAll}), (Words{"Helo", "wrold"}));
    // The same dialog still ignores "Helo" in a second check.
    EXPECT_EQ(Check(*form), (Words{"wrold"}));
    // A new dialog (as after a change of the dictionary folder) has forgotten it.
    form.reset();
    form = MakeForm();
    // A new dialog has forgotten Ignore All, so all three words are shown again.
    EXPECT_EQ(Check(*form), (Words{"Helo", "wrold", "helo"}));
}

TEST_F(SpellCheckFormTest, AddedWordsAreSavedAndKnownNextTime) {
    AddText(doc_.GetActiveLayer(), "Quillary diagrams");
    auto form = MakeForm();
    EXPECT_EQ(Check(*form, {Add}), (Words{"Quillary"}));
    // An added word is known at once in the same dialog.
    EXPECT_EQ(Check(*form), Words{});
    form.reset();
    const fs::path personal = fs::path(Dictionaries()) / "English.user.dic";
    // The added word is written to the personal list in the dictionary folder by the time the
    // dialog is gone.
    ASSERT_TRUE(fs::exists(personal));
    form = MakeForm();
    // A new dialog loads the personal list, so the word stays known.
    EXPECT_EQ(Check(*form), Words{});
}

// The stencil comes first, then the pages in order, then each page's layers from index 0 up. Group
// members come in the order they were added, and a shape's text counts like a text object.
TEST_F(SpellCheckFormTest, WalksStencilPagesLayersAndGroups) {
    AddText(doc_.Document().Stencil(), "Stencl");
    auto page = std::make_unique<TDiagramPage>();
    page->AddLayer(std::make_unique<TDiagramLayer>());
    page->AddLayer(std::make_unique<TDiagramLayer>());
    AddText(page->Layer(1), "Toplayr");
    auto group = std::make_unique<TGroupObject>();
    AddText(*group->Members(), "Grouped Membr");
    auto rectangle = TRectangleObject::CreateStyled(nullptr);
    rectangle->SetText("Shaep");
    group->Members()->Add(std::move(rectangle));
    page->Layer(0).Add(std::move(group));
    AddText(doc_.GetActiveLayer(), "Frst");
    doc_.Document().AddPage(std::move(page));
    auto form = MakeForm();
    // Each page is shown while its texts are checked.
    std::vector<std::int32_t> pages;
    const Answer notePage = [&](TSpellCheckForm& f) {
        pages.push_back(doc_.ActivePage());
        Ignore(f);
    };
    EXPECT_EQ(Check(*form, {notePage, notePage, notePage, notePage, notePage}),
              (Words{"Stencl", "Frst", "Membr", "Shaep", "Toplayr"}));
    // The stencil's word is checked while page 0 is shown. The second page's three words are shown
    // with page 1 active.
    EXPECT_EQ(pages, (std::vector<std::int32_t>{0, 0, 1, 1, 1}));
}

TEST_F(SpellCheckFormTest, ActiveLayerOnlyOnTheStencilKeepsThePage) {
    AddText(doc_.Document().Stencil(), "Stencl");
    AddText(doc_.GetActiveLayer(), "Frst");
    auto page = std::make_unique<TDiagramPage>();
    page->AddLayer(std::make_unique<TDiagramLayer>());
    AddText(page->Layer(0), "Secnd");
    doc_.Document().AddPage(std::move(page));
    doc_.SetActivePage(1);
    // Layer -1 together with Active layer only limits the check to the stencil's texts.
    doc_.SetActiveLayer(-1);
    auto form = MakeForm();
    form->ActiveLayerOnlyBox()->setChecked(true);
    EXPECT_EQ(Check(*form), (Words{"Stencl"}));
    EXPECT_EQ(doc_.ActivePage(), 1);
    // The page and layer chosen before the check are left as they were.
    EXPECT_EQ(doc_.ActiveLayer(), -1);
}

TEST_F(SpellCheckFormTest, StopEndsTheCheckSilently) {
    AddText(doc_.GetActiveLayer(), "Helo wrold");
    auto form = MakeForm();
    // Stop ends the check after the first word, with no completion message, and the dialog stays
    // open.
    EXPECT_EQ(Check(*form, {Stop}), (Words{"Helo"}));
    EXPECT_FALSE(completed_);
    EXPECT_TRUE(form->isVisible());
}

// Escape and the window frame close the dialog like Close: the check ends with it.
TEST_F(SpellCheckFormTest, ClosingTheWindowEndsTheCheck) {
    const std::vector<std::pair<const char*, Answer>> closers = {
        {"Escape", [](TSpellCheckForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"frame", [](TSpellCheckForm& f) { f.close(); }},
        {"Close", [](TSpellCheckForm& f) { f.CloseButton()->click(); }},
    };
    for (const auto& [name, close] : closers) {
        SCOPED_TRACE(name);
        // Each pass starts from an empty document, so the earlier passes' replacements do not
        // carry over.
        doc_.New();
        TTextObject& text = AddText(doc_.GetActiveLayer(), "Helo wrold");
        auto form = MakeForm();
        // On timeout a check still running is stopped, so the loop can go on. If the guard is
        // still active afterwards, the close itself ended the check.
        QTimer guard;  // a check that went on would wait for ever
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] { if (form->Checking()) form->StopButton()->click(); });
        guard.start(5000);
        EXPECT_EQ(Check(*form, {TypeAndReplace("Hello"), close}), (Words{"Helo", "wrold"}));
        EXPECT_TRUE(guard.isActive());
        EXPECT_FALSE(completed_);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Accepted);  // a word was replaced
        // The replacement made before closing stays in the text; the second word stays as it was.
        EXPECT_EQ(text.Text, "Hello wrold");
    }
}

TEST_F(SpellCheckFormTest, LooksUpTypedWordsWithoutACheck) {
    auto form = MakeForm();
    // With no check running, typing fills the suggestion list for the typed word.
    Type(form->WordEdit(), "wrold");
    QStringList list;
    for (int i = 0; i < form->ListBox()->count(); ++i) list << form->ListBox()->item(i)->text();
    EXPECT_TRUE(list.contains("world"));
    form->WordEdit()->clear();
    Type(form->WordEdit(), "world");
    // A known word is selected in the list as it is typed.
    ASSERT_TRUE(form->ListBox()->currentItem());
    EXPECT_EQ(form->ListBox()->currentItem()->text(), "world");
    // The German list on a language change.
    form->WordEdit()->setText("Strase");
    // Changing the language looks up the word in the edit again, now in the German list.
    form->LanguageBox()->setCurrentText("German");
    list.clear();
    for (int i = 0; i < form->ListBox()->count(); ++i) list << form->ListBox()->item(i)->text();
    EXPECT_TRUE(list.contains(QString::fromUtf8("Stra\xC3\x9F" "e")));
}

TEST_F(SpellCheckFormTest, SettingsAreReadOnShowAndWrittenOnClose) {
    TProgramSetup& setup = ProgramSetup();
    // No "Dictionary" yet: the interface language's name.
    setup.WriteString(settings::Language.Name, "0407_German");
    EXPECT_EQ(InitialDictionary(setup), "German");
    setup.DeleteValue(settings::Language.Name);
    EXPECT_EQ(InitialDictionary(setup), "English");
    setup.WriteBool(settings::SkipSymbols.Name, false);
    setup.WriteBool(settings::ActiveLayerOnly.Name, true);
    auto form = MakeForm();
    EXPECT_EQ(form->LanguageBox()->currentText(), "English");  // not the first entry
    EXPECT_FALSE(form->SkipSymbolsBox()->isChecked());
    EXPECT_TRUE(form->ActiveLayerOnlyBox()->isChecked());
    form->LanguageBox()->setCurrentText("German");
    form->SkipSymbolsBox()->setChecked(true);
    // Close writes the chosen language and the check boxes to the settings.
    form->CloseButton()->click();
    EXPECT_EQ(setup.ReadStringDef(settings::Dictionary, ""), "German");
    EXPECT_TRUE(setup.ReadSetting(settings::SkipSymbols));
    form->show();
    // Showing the form again reads the settings back.
    EXPECT_EQ(form->LanguageBox()->currentText(), "German");
}

// The command: no lists, an error; replacements start the undo history over and count as
// a change.
TEST_F(SpellCheckFormTest, CommandResetsTheHistoryAfterReplacements) {
    TTextObject& text = AddText(doc_.GetActiveLayer(), "Helo");
    // One recorded change, so the history has something to clear.
    doc_.RecordChange("add");
    ASSERT_EQ(doc_.UndoList().UndoCount(), 1);
    const int modified = doc_.ModifiedCount();
    TSpellCheckCommand command(doc_, nullptr);
    QTimer poll;
    poll.setInterval(5);
    int step = 0;
    // Closes any message, answers every shown word with "Hello", and otherwise clicks Start on the
    // first idle turn and Close on later ones. Execute runs until the form is closed.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TSpellCheckForm* form = command.Form();
        if (auto* box = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget())) {
            box->done(1);
        } else if (form && form->WaitingForAnswer()) {
            TypeAndReplace("Hello")(*form);
        } else if (form && form->isVisible() && !form->Checking()) {
            // Queued: the check runs its own loops, in which this timer must fire again.
            QPushButton* button = step++ == 0 ? form->StartButton() : form->CloseButton();
            QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
        }
    });
    poll.start();
    command.Execute();
    EXPECT_EQ(text.Text, "Hello");
    // Replacements clear the undo history instead of adding to it.
    EXPECT_EQ(doc_.UndoList().UndoCount(), 0);
    EXPECT_GT(doc_.ModifiedCount(), modified);
    // Kept for the next check, with its ignore list, until the dictionary folder changes.
    ASSERT_NE(command.Form(), nullptr);
    // This ignore entry shows whether the next Execute reuses the same form and checker.
    command.Form()->Checker().IgnoreWord("wrold");
    const auto closeWhenShown = [&] {
        // Execute shows the form before this fires. The click is queued so it runs in the form's
        // own loop, and the form is checked again in case it is already gone.
        QTimer::singleShot(100, [&] {
            if (command.Form() && command.Form()->isVisible())
                QMetaObject::invokeMethod(command.Form()->CloseButton(), &QPushButton::click, Qt::QueuedConnection);
        });
    };
    // With the poll stopped, nothing clicks Start, so the next Execute only shows the form and
    // closes it.
    poll.stop();
    closeWhenShown();
    command.Execute();
    EXPECT_TRUE(command.Form()->Checker().IsIgnored("wrold"));
    const std::string other = folder_.filePath("other").toStdString();
    fs::create_directories(other);
    // The new folder holds only the English list.
    fs::create_symlink(fs::path(QUILLARY_WORD_LISTS) / "English.1-0-0.dic", fs::path(other) / "English.1-0-0.dic");
    options_.DictionaryPath = other;
    closeWhenShown();
    command.Execute();
    EXPECT_EQ(command.Form()->Checker().Folder(), other);
    // A changed dictionary folder gives a fresh checker, and the ignore list starts empty.
    EXPECT_FALSE(command.Form()->Checker().IsIgnored("wrold"));
}

// The dictionary folder defaults to the data folder, which moves with the program and so
// is never stored.
TEST_F(SpellCheckFormTest, DictionaryPathDefaultsToTheDataFolder) {
    TProgramSetup& setup = ProgramSetup();
    TEditorOptions options;
    options.Load(setup);
    // An empty path stands for the default; DictionaryFolder resolves it to the data folder.
    EXPECT_EQ(options.DictionaryPath, "");
    EXPECT_EQ(options.DictionaryFolder(), DataFolder().toStdString());
    options.Save(setup);
    // Saving the default writes no value at all.
    EXPECT_FALSE(setup.ValueExists(settings::DictionaryPath));
    options.DictionaryPath = Dictionaries();
    options.Save(setup);
    TEditorOptions read;
    read.Load(setup);
    // A path set on purpose is saved and read back unchanged.
    EXPECT_EQ(read.DictionaryFolder(), Dictionaries());
}

}  // namespace
}  // namespace quillary
