/*
 * Runs TSpellChecker against word lists written into a fresh temporary folder for each test, so
 * every test starts from the same two English lists and an empty personal folder. A checker is
 * built through Checker, and LoadDictionary picks a language before any lookup, suggestion or
 * save. The tests fix which files count as languages, which version of a list wins, how ignored
 * and added words behave across reloads and saves, where the personal list is written, how
 * suggestions take the word's case, and how system Hunspell dictionaries join the small lists.
 */
#include "spell/SpellChecker.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "OrdinaryUser.h"
#include "SpellTestSupport.h"

namespace quillary {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// A dictionary folder with small lists; no Hunspell dictionaries unless asked for.
class SpellCheckerTest : public ::testing::Test {
protected:
    // Two versions of one language: 1-0-1 must win, so finding "old" would mean the older list was
    // read.
    SpellCheckerTest() {
        test::WriteFile(folder / "English.1-0-0.dic", "old\n");
        test::WriteFile(folder / "English.1-0-1.dic", "halo\nhell\nhello\nhelp\nhole\nworld\n");
    }
    // Personal lists go to a quillary subfolder that does not exist yet, so the checker must
    // create it when it saves there; an empty hunspell list keeps tests away from system
    // dictionaries.
    TSpellChecker Checker(std::vector<std::string> hunspell = {}) {
        return TSpellChecker(folder.Path(), personal.Path() + "/quillary", std::move(hunspell));
    }
    test::TempFolder folder;
    test::TempFolder personal;
};

TEST_F(SpellCheckerTest, ListsEachLanguageOnceByThePattern) {
    for (const char* name : {"german.2-0-0.dic", "German.2-0-1.dic", "English.user.dic", "Notes.dic",
                             "Wide.12-0-0.dic", ".1-0-0.dic", "Dutch.1-0-0.dic.bak", "Greek.a-b-c.dic"})
        test::WriteFile(folder / name, "word\n");
    // Casings of one name merge into one entry and a version may hold letters, while user lists,
    // names without a version, a two-digit version part, a nameless file and a .bak copy are not
    // languages; the result comes back sorted.
    EXPECT_EQ(Checker().ListDictionaries(), (Words{"English", "German", "Greek"}));
}

TEST_F(SpellCheckerTest, LoadsTheNewestListAndLooksUpInAnyCase) {
    TSpellChecker checker = Checker();
    // No language is loaded until LoadDictionary runs.
    EXPECT_EQ(checker.DictionaryName(), "");
    checker.LoadDictionary("English");
    EXPECT_EQ(checker.DictionaryName(), "English");
    EXPECT_TRUE(checker.IsInDictionary("hello"));
    EXPECT_TRUE(checker.IsInDictionary("Hello"));
    EXPECT_TRUE(checker.IsInDictionary("WORLD"));
    EXPECT_FALSE(checker.IsInDictionary("old"));  // only in the older list
    EXPECT_FALSE(checker.IsInDictionary("helo"));
}

TEST_F(SpellCheckerTest, IgnoreListOutlivesALanguageChange) {
    TSpellChecker checker = Checker();
    checker.LoadDictionary("English");
    EXPECT_FALSE(checker.IsIgnored("Helo"));
    // Surrounding spaces are trimmed and case does not matter; ignoring neither adds the word to
    // the dictionary nor counts as a change to save.
    checker.IgnoreWord("  Helo ");
    EXPECT_TRUE(checker.IsIgnored("helo"));
    EXPECT_TRUE(checker.IsIgnored("HELO"));
    EXPECT_FALSE(checker.IsInDictionary("helo"));
    checker.LoadDictionary("English");
    EXPECT_TRUE(checker.IsIgnored("helo"));
    EXPECT_FALSE(checker.Modified());
}

TEST_F(SpellCheckerTest, PersonalListIsSavedBesideTheListsAndReloaded) {
    {
        TSpellChecker checker = Checker();
        checker.LoadDictionary("English");
        // The added word is trimmed and stored in lower case, as the saved file below shows.
        checker.AddWord(" Quillary ");
        EXPECT_TRUE(checker.Modified());
        EXPECT_TRUE(checker.IsInDictionary("QUILLARY"));
        checker.SaveUserDictionary();
        EXPECT_FALSE(checker.Modified());
        // The list folder is writable here, so the personal list sits beside the language's lists.
        EXPECT_EQ(checker.UserDictionaryFile(), folder / "English.user.dic");
    }
    EXPECT_EQ(test::ReadFile(folder / "English.user.dic"), "quillary\n");
    TSpellChecker checker = Checker();
    checker.LoadDictionary("English");
    EXPECT_TRUE(checker.IsInDictionary("Quillary"));
    // A word already in the personal list leaves Modified false.
    checker.AddWord("quillary");
    EXPECT_FALSE(checker.Modified());
}

// An installed folder the user cannot write: the personal list goes to the user's data
// folder and is read from there.
TEST_F(SpellCheckerTest, PersonalListOfAReadOnlyFolderGoesToTheUsersFolder) {
    // Only the owner can write the list folder, while anyone may create the quillary subfolder
    // inside the personal folder.
    fs::permissions(folder.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(personal.Path(), fs::perms::all);
    {
        test::OrdinaryUserScope user;
        TSpellChecker checker = Checker();
        checker.LoadDictionary("English");
        checker.AddWord("Quillary");
        checker.SaveUserDictionary();
        EXPECT_EQ(checker.UserDictionaryFile(), personal / "quillary/English.user.dic");
    }
    // The save left no file in the read-only folder.
    EXPECT_FALSE(fs::exists(folder / "English.user.dic"));
    EXPECT_EQ(test::ReadFile(personal / "quillary/English.user.dic"), "quillary\n");
    // A new checker finds the personal list in the user's folder when it loads the language.
    test::OrdinaryUserScope user;
    TSpellChecker checker = Checker();
    checker.LoadDictionary("English");
    EXPECT_TRUE(checker.IsInDictionary("quillary"));
}

TEST_F(SpellCheckerTest, SuggestionsShareTheSoundCodeAndTheWordsCase) {
    TSpellChecker checker = Checker();
    checker.LoadDictionary("English");
    // The added word joins the candidates, as "heel" shows below; the expected suggestions are
    // sorted.
    checker.AddWord("heel");
    struct Case { const char* word; Words suggestions; };
    const Case cases[] = {
        {"helo", {"halo", "heel", "hell", "hello", "hole"}},
        {"Helo", {"Halo", "Heel", "Hell", "Hello", "Hole"}},
        {"HELO", {"HALO", "HEEL", "HELL", "HELLO", "HOLE"}},
        {"wrold", {"world"}},
        {"hellooo", {}},  // the same code, but two letters longer than any
        {"1234", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(checker.Suggestions(c.word), c.suggestions);
    }
}

TEST_F(SpellCheckerTest, BadListsAreErrorsOrLoadWhatTheyCan) {
    // The explicit length of 15 keeps the embedded zero byte, which a plain C string would cut
    // off; the non-text bytes must not stop the one plain line from loading.
    test::WriteFile(folder / "Binary.1-0-0.dic", std::string("\0\x01\x02\xFF\xFE\nword\n\xFF\xFF\xFF\xFF", 15));
    TSpellChecker checker = Checker();
    checker.LoadDictionary("Binary");
    EXPECT_TRUE(checker.IsInDictionary("word"));
    const std::string huge = folder / "Huge.1-0-0.dic";
    test::WriteFile(huge, "");
    // resize_file makes the file one byte over MaxWordListBytes without writing anything, and
    // loading it must throw rather than read it.
    fs::resize_file(huge, MaxWordListBytes + 1);
    EXPECT_THROW(checker.LoadDictionary("Huge"), EWordListError);
}

// The system's Hunspell dictionaries, as scripts/deps.sh installs them.
TEST_F(SpellCheckerTest, HunspellDictionariesAreFurtherLanguagesOncePerLanguage) {
    test::TempFolder system;
    for (const char* ext : {".aff", ".dic"}) {
        // Links to the installed en_US and de_DE files make a private dictionary folder; de_AT
        // links to de_DE, so German is present under two regions.
        fs::create_symlink("/usr/share/hunspell/en_US" + std::string(ext), system / ("en_US" + std::string(ext)));
        fs::create_symlink("/usr/share/hunspell/de_DE" + std::string(ext), system / ("de_DE" + std::string(ext)));
        fs::create_symlink(system / ("de_DE" + std::string(ext)), system / ("de_AT" + std::string(ext)));
    }
    test::WriteFile(system / "xx_YY.dic", "1\nword\n");  // no .aff: not a dictionary
    TSpellChecker checker = Checker({system.Path()});
    // en_US becomes English, both German regions merge into one entry, and xx_YY is left out.
    EXPECT_EQ(checker.ListDictionaries(), (Words{"English", "German"}));

    // Loading English uses Hunspell as well as the small list.
    checker.LoadDictionary("English");
    // The small list knows none of these; Hunspell knows the inflected forms.
    for (const char* word : {"walked", "Walked", "children", "countries", "quickly"}) {
        SCOPED_TRACE(word);
        EXPECT_TRUE(checker.IsInDictionary(word));
    }
    EXPECT_FALSE(checker.IsInDictionary("wrold"));
    const Words suggestions = checker.Suggestions("wrold");
    ASSERT_FALSE(suggestions.empty());
    // Only the first suggestion is fixed by the test.
    EXPECT_EQ(suggestions.front(), "world");

    // German has no list of ours: Hunspell's stems serve the sound-code suggestions.
    checker.LoadDictionary("German");
    EXPECT_TRUE(checker.IsInDictionary("H\xE4user"));
    EXPECT_TRUE(checker.IsInDictionary("Stra\xDF" "en"));
    EXPECT_FALSE(checker.IsInDictionary("Strase"));
    const Words german = checker.Suggestions("Strase");
    // Only membership is checked, since other suggestions may come with it.
    EXPECT_NE(std::find(german.begin(), german.end(), "Stra\xDF" "e"), german.end());
}

}  // namespace
}  // namespace quillary
