#pragma once

#include <memory>
#include <string>

#include "services/StyleForm.h"
#include "spell/SpellChecker.h"

class QCheckBox;
class QComboBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace quillary {

class TBaseObjectList;
class TEditorDocument;
class TProgramSetup;
class TTextObject;

// The language the dialog selects first: the "Dictionary" setting, else the language name
// of the "Language" setting without its code ("0409_English" gives "English").
std::string InitialDictionary(const TProgramSetup& setup);

// The spell check dialog: checks the texts of the document, or of the layer being edited,
// stopping at each unknown word; without a running check it looks words up. It is kept
// between checks, so the ignore list and the loaded language stay.
class TSpellCheckForm : public TStyleForm {
    Q_OBJECT
public:
    TSpellCheckForm(TEditorDocument& document, const std::string& folder, const std::string& personalFolder,
                    QWidget* owner = nullptr);
    ~TSpellCheckForm() override;

    TSpellChecker& Checker() const { return *checker_; }
    bool HasDictionaries() const;
    bool Checking() const { return checking_; }
    // A word is shown and the check waits for the user's answer.
    bool WaitingForAnswer() const { return waitLoop_ && pending_ == TPending::Waiting; }
    // Some text was replaced since the dialog was shown.
    bool Changed() const { return changed_; }

    QLabel* LookUpLabel() const { return lookUpLabel_; }
    QLineEdit* WordEdit() const { return wordEdit_; }
    QLabel* ObjectLabel() const { return objectLabel_; }
    QLabel* TextLabel() const { return textLabel_; }
    QListWidget* ListBox() const { return listBox_; }
    QPushButton* StartButton() const { return startButton_; }
    QPushButton* IgnoreAllButton() const { return ignoreAllButton_; }
    QPushButton* AddButton() const { return addButton_; }
    QPushButton* ReplaceButton() const { return replaceButton_; }
    QPushButton* StopButton() const { return stopButton_; }
    QPushButton* CloseButton() const { return closeButton_; }
    QCheckBox* ActiveLayerOnlyBox() const { return activeLayerOnlyBox_; }
    QComboBox* LanguageBox() const { return languageBox_; }
    QCheckBox* SkipSymbolsBox() const { return skipSymbolsBox_; }

    // Close, Escape and the window frame: a running check ends; the result is OK when
    // something was replaced.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class TPending { Waiting, Replace, GoOn, Stop };

    void StartButtonClick();
    void IgnoreAllButtonClick();
    void AddButtonClick();
    void ReplaceButtonClick();
    void WordEditChange();
    void ListBoxClick();
    void LanguageBoxChange();
    void SetPending(TPending action);

    void EnsureDictionary();
    void FillSuggestions(const std::string& word);
    void WriteSettings() const;
    // Checks the document or the active layer; false when stopped.
    bool CheckDocument();
    bool CheckLayer(TBaseObjectList& list);
    bool CheckText(TTextObject& object);
    // Shows an unknown word and waits for the user's choice.
    TPending AskAbout(TTextObject& object, const std::string& text, const std::string& word);

    TEditorDocument& document_;
    std::unique_ptr<TSpellChecker> checker_;
    bool checking_ = false;
    bool changed_ = false;
    TPending pending_ = TPending::Waiting;
    QEventLoop* waitLoop_ = nullptr;
    QString lookUpCaption_;

    QLabel* lookUpLabel_;
    QLineEdit* wordEdit_;
    QLabel* objectLabel_;
    QLabel* textLabel_;
    QListWidget* listBox_;
    QPushButton* startButton_;
    QPushButton* ignoreAllButton_;
    QPushButton* addButton_;
    QPushButton* replaceButton_;
    QPushButton* stopButton_;
    QPushButton* closeButton_;
    QCheckBox* activeLayerOnlyBox_;
    QComboBox* languageBox_;
    QCheckBox* skipSymbolsBox_;
};

// The "Spell checker..." command: makes the dialog on first use (again after the
// dictionary folder changed), shows it, and when texts were replaced starts the undo
// history over and counts the document as changed.
class TSpellCheckCommand {
public:
    TSpellCheckCommand(TEditorDocument& document, QWidget* parent);
    ~TSpellCheckCommand();

    void Execute();
    TSpellCheckForm* Form() const { return form_.get(); }

private:
    TEditorDocument& document_;
    QWidget* parent_;
    std::unique_ptr<TSpellCheckForm> form_;
};

// Where personal word lists go when the dictionary folder takes no files:
// $XDG_DATA_HOME/quillary.
std::string PersonalWordListFolder();

}  // namespace quillary
