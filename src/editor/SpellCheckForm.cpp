/*
 * Holds the spell check dialog, the command that keeps it between uses, and helpers that choose
 * its first language and the personal word list folder. Without a running check the dialog looks
 * up typed words and lists suggestions from a TSpellChecker. Start runs the check synchronously
 * inside the button handler: CheckDocument walks the stencil and each page's layers, CheckLayer
 * descends into group members, and CheckText hands each unknown word to AskAbout. AskAbout spins a
 * nested QEventLoop, and the buttons answer by setting pending_ through SetPending, which quits
 * that loop. TSpellCheckCommand resets the undo history when the dialog reports replacements.
 */
#include "editor/SpellCheckForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "document/DiagramContainer.h"
#include "editor/BusyCursor.h"
#include "editor/EditorDocument.h"
#include "objects/TextObject.h"
#include "render/TextCodecQt.h"
#include "services/ErrorReport.h"
#include "services/MessageBox.h"
#include "services/ProgramSetup.h"
#include "spell/TextScan.h"

namespace quillary {

// A non-empty Dictionary setting wins; a Language value without '_' is returned whole.
std::string InitialDictionary(const TProgramSetup& setup) {
    std::string name = setup.ReadStringDef(settings::Dictionary, "");
    if (!name.empty()) return name;
    name = setup.ReadSetting(settings::Language);
    // "0409_English": a locale code, '_', the language's name.
    const size_t underscore = name.find('_');
    return underscore == std::string::npos ? name : name.substr(underscore + 1);
}

std::string PersonalWordListFolder() {
    // toStdString encodes the path as UTF-8.
    return (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/quillary").toStdString();
}

TSpellCheckForm::TSpellCheckForm(TEditorDocument& document, const std::string& folder,
                                 const std::string& personalFolder, QWidget* owner)
    : TStyleForm(owner), document_(document),
      checker_(std::make_unique<TSpellChecker>(folder, personalFolder)) {
    setWindowTitle("Spell check");

    lookUpLabel_ = new QLabel("&Look up:", this);
    wordEdit_ = new QLineEdit(this);
    lookUpLabel_->setBuddy(wordEdit_);
    objectLabel_ = new QLabel(this);
    textLabel_ = new QLabel(this);
    textLabel_->setWordWrap(true);
    // Plain text, so document text and object names are not read as rich-text markup.
    textLabel_->setTextFormat(Qt::PlainText);
    objectLabel_->setTextFormat(Qt::PlainText);
    const int lineHeight = textLabel_->fontMetrics().lineSpacing();
    // Two lines high and fixed, so a long wrapped text is cut off instead of resizing the dialog.
    textLabel_->setFixedHeight(2 * lineHeight);
    textLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    listBox_ = new QListWidget(this);
    auto* suggestionsLabel = new QLabel("Suggestions:", this);
    suggestionsLabel->setBuddy(listBox_);
    languageBox_ = new QComboBox(this);
    auto* languageLabel = new QLabel("Language:", this);
    languageLabel->setBuddy(languageBox_);
    activeLayerOnlyBox_ = new QCheckBox("Check active layer &only", this);
    skipSymbolsBox_ = new QCheckBox("Skip symbols", this);
    skipSymbolsBox_->setToolTip("Skip words with numbers, single letters and upper case words");

    startButton_ = new QPushButton("&Start", this);
    startButton_->setDefault(true);
    ignoreAllButton_ = new QPushButton("Ignore all", this);
    addButton_ = new QPushButton("&Add", this);
    replaceButton_ = new QPushButton("&Replace", this);
    stopButton_ = new QPushButton("Stop", this);
    closeButton_ = new QPushButton("&Close", this);
    // These four act on a shown word and stay disabled until AskAbout enables them.
    for (QPushButton* button : {ignoreAllButton_, addButton_, replaceButton_, stopButton_}) button->setEnabled(false);

    auto* grid = new QGridLayout;
    grid->addWidget(lookUpLabel_, 0, 0);
    grid->addWidget(wordEdit_, 0, 1);
    grid->addWidget(new QLabel("Object:", this), 1, 0);
    grid->addWidget(objectLabel_, 1, 1);
    grid->addWidget(new QLabel("Text:", this), 2, 0, Qt::AlignTop);
    grid->addWidget(textLabel_, 2, 1);
    grid->addWidget(suggestionsLabel, 3, 0, Qt::AlignTop);
    grid->addWidget(listBox_, 3, 1);
    grid->addWidget(languageLabel, 4, 0);
    grid->addWidget(languageBox_, 4, 1);
    grid->addWidget(activeLayerOnlyBox_, 5, 1);
    grid->addWidget(skipSymbolsBox_, 6, 1);
    grid->setColumnMinimumWidth(1, 30 * fontMetrics().averageCharWidth());
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {startButton_, ignoreAllButton_, addButton_, replaceButton_, stopButton_, closeButton_})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);

    // With no dictionaries the box stays empty; HasDictionaries then reports false and the command
    // discards this form.
    for (const std::string& language : checker_->ListDictionaries()) languageBox_->addItem(Cp1252ToQString(language));

    // Wraps a member handler so any exception it throws goes through RunReportingExceptions
    // instead of back into the signal.
    const auto guarded = [this](void (TSpellCheckForm::*handler)()) {
        return [this, handler] { RunReportingExceptions(*this, [&] { (this->*handler)(); }); };
    };
    connect(startButton_, &QPushButton::clicked, this, guarded(&TSpellCheckForm::StartButtonClick));
    connect(ignoreAllButton_, &QPushButton::clicked, this, guarded(&TSpellCheckForm::IgnoreAllButtonClick));
    connect(addButton_, &QPushButton::clicked, this, guarded(&TSpellCheckForm::AddButtonClick));
    connect(replaceButton_, &QPushButton::clicked, this, guarded(&TSpellCheckForm::ReplaceButtonClick));
    // Stop only records the answer and quits the wait, so it is not wrapped.
    connect(stopButton_, &QPushButton::clicked, this, [this] { SetPending(TPending::Stop); });
    connect(closeButton_, &QPushButton::clicked, this, &TSpellCheckForm::reject);
    connect(wordEdit_, &QLineEdit::textEdited, this, guarded(&TSpellCheckForm::WordEditChange));
    connect(listBox_, &QListWidget::itemClicked, this, guarded(&TSpellCheckForm::ListBoxClick));
    // Double-click picks a suggestion and replaces: ListBoxClick puts it in the edit and, during a
    // check, WordEditChange enables Replace so ReplaceButtonClick goes ahead; outside a check
    // Replace stays disabled and only the look-up runs.
    connect(listBox_, &QListWidget::itemDoubleClicked, this, [this] {
        RunReportingExceptions(*this, [&] {
            ListBoxClick();
            ReplaceButtonClick();
        });
    });
    // Connected after the box was filled, so adding the first item does not call
    // LanguageBoxChange.
    connect(languageBox_, &QComboBox::currentIndexChanged, this, guarded(&TSpellCheckForm::LanguageBoxChange));
}

TSpellCheckForm::~TSpellCheckForm() {
    // Only a modified user dictionary is saved; a failed save is reported, not thrown out of the
    // destructor.
    if (!checker_->Modified()) return;
    try {
        checker_->SaveUserDictionary();
    } catch (...) {
        ReportException(std::current_exception(), "TSpellCheckForm");
    }
}

bool TSpellCheckForm::HasDictionaries() const { return languageBox_->count() > 0; }

void TSpellCheckForm::showEvent(QShowEvent* event) {
    TStyleForm::showEvent(event);
    if (HasProgramSetup()) {
        const TProgramSetup& setup = ProgramSetup();
        // Blocked so that selecting the stored language does not start a look-up through
        // LanguageBoxChange.
        const QSignalBlocker quiet(languageBox_);
        // MatchFixedString compares without case; a name not found gives -1, and the first
        // language is selected instead.
        const int index = languageBox_->findText(Cp1252ToQString(InitialDictionary(setup)), Qt::MatchFixedString);
        languageBox_->setCurrentIndex(std::max(index, 0));
        skipSymbolsBox_->setChecked(setup.ReadSetting(settings::SkipSymbols));
        activeLayerOnlyBox_->setChecked(setup.ReadSetting(settings::ActiveLayerOnly));
    } else {
        skipSymbolsBox_->setChecked(settings::SkipSymbols.Default);
        activeLayerOnlyBox_->setChecked(settings::ActiveLayerOnly.Default);
    }
    // Each showing starts in look-up mode with nothing replaced, so Changed and the dialog result
    // cover this showing only.
    wordEdit_->clear();
    listBox_->clear();
    startButton_->setText("&Start");
    changed_ = false;
    startButton_->setFocus();
}

void TSpellCheckForm::WriteSettings() const {
    if (!HasProgramSetup()) return;
    TProgramSetup& setup = ProgramSetup();
    setup.WriteString(settings::Dictionary, QStringToCp1252(languageBox_->currentText()));
    setup.WriteBool(settings::SkipSymbols.Name, skipSymbolsBox_->isChecked());
    setup.WriteBool(settings::ActiveLayerOnly.Name, activeLayerOnlyBox_->isChecked());
}

void TSpellCheckForm::reject() {
    // Stop comes first so that, when Close is pressed while AskAbout waits, the check returns
    // false once its loop ends; the result is Accepted when something was replaced, and the
    // command then resets the history.
    SetPending(TPending::Stop);
    RunReportingExceptions(*this, [&] { WriteSettings(); });
    done(changed_ ? Accepted : Rejected);
}

void TSpellCheckForm::SetPending(TPending action) {
    pending_ = action;
    // Outside a check waitLoop_ is null and only the answer is stored.
    if (waitLoop_) waitLoop_->quit();
}

void TSpellCheckForm::EnsureDictionary() {
    const std::string language = QStringToCp1252(languageBox_->currentText());
    // Loads only when the selected language differs from the loaded one, saving the old user
    // dictionary first so added words are kept; a failing save throws before the new language
    // loads.
    if (checker_->DictionaryName() == language) return;
    if (checker_->Modified()) checker_->SaveUserDictionary();
    checker_->LoadDictionary(language);
}

void TSpellCheckForm::FillSuggestions(const std::string& word) {
    listBox_->clear();
    for (const std::string& suggestion : checker_->Suggestions(word)) listBox_->addItem(Cp1252ToQString(suggestion));
}

void TSpellCheckForm::StartButtonClick() {
    if (checking_) {
        // During a check this answers the shown word with GoOn, skipping it this once.
        SetPending(TPending::GoOn);  // the button reads "&Ignore"
        return;
    }
    // Saved so TRestore can put the look-up caption back after AskAbout changed it.
    lookUpCaption_ = lookUpLabel_->text();
    bool completed = false;
    {
        // Whatever ends the check (the end, Stop, Close, an error), the dialog returns to
        // look-up mode.
        struct TRestore {
            TSpellCheckForm& form;
            // Runs on every exit from the block, an exception included, after busy is destroyed,
            // because busy was declared later.
            ~TRestore() {
                form.checking_ = false;
                form.waitLoop_ = nullptr;
                form.objectLabel_->clear();
                form.textLabel_->clear();
                form.lookUpLabel_->setText(form.lookUpCaption_);
                form.startButton_->setText("&Start");
                for (QPushButton* button : {form.replaceButton_, form.ignoreAllButton_, form.addButton_, form.stopButton_})
                    button->setEnabled(false);
                form.languageBox_->setEnabled(true);
                form.activeLayerOnlyBox_->setEnabled(true);
            }
        } restore{*this};
        TBusyCursor busy;
        // The language and the scope cannot change under a running check.
        languageBox_->setEnabled(false);
        activeLayerOnlyBox_->setEnabled(false);
        // Paints the disabled controls now, since the check does not return to the event loop
        // before the first unknown word.
        repaint();
        EnsureDictionary();
        // Set after EnsureDictionary, so a failed load leaves the dialog out of checking mode.
        checking_ = true;
        pending_ = TPending::Waiting;
        completed = CheckDocument();
    }
    // Only a check that reached the end reports completion; Stop or Close gives no message.
    if (completed) ShowMessageBox("Spell check complete.", TMessageType::Information, Buttons({TMessageButton::OK}));
}

bool TSpellCheckForm::CheckDocument() {
    // Only the edited layer is checked, without the stencil or the other pages.
    if (activeLayerOnlyBox_->isChecked()) return CheckLayer(document_.GetActiveLayer());
    TDiagramContainer& container = document_.Document();
    // The stencil first, then each page with all its layers in order; the first Stop ends the
    // walk.
    if (!CheckLayer(container.Stencil())) return false;
    for (std::int32_t page = 0; page < container.Count(); ++page) {
        // The editor shows each page as it is checked; processEvents lets it paint but holds back
        // user input.
        document_.SetActivePage(page);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        TDiagramPage& shown = container.Page(page);
        for (std::int32_t layer = 0; layer < shown.Count(); ++layer)
            if (!CheckLayer(shown.Layer(layer))) return false;
    }
    return true;
}

bool TSpellCheckForm::CheckLayer(TBaseObjectList& list) {
    // Repainted for each layer, since outside AskAbout the walk keeps the event loop from running.
    repaint();
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        TBaseObject& object = list.Object(i);
        // An object with members is checked only through its members, not as text itself.
        if (TBaseObjectList* members = object.Members()) {
            if (!CheckLayer(*members)) return false;
        } else if (auto* text = dynamic_cast<TTextObject*>(&object)) {
            if (!CheckText(*text)) return false;
        }
    }
    return true;
}

bool TSpellCheckForm::CheckText(TTextObject& object) {
    TTextScanner scanner(object.Text);
    const bool skipSymbols = skipSymbolsBox_->isChecked();
    while (const auto span = scanner.NextWord()) {
        // Each span indexes scanner.Text(), the text as it stands after earlier replacements in
        // this object.
        const std::string word = scanner.Text().substr(span->Start, span->Length);
        // Words that IsWordToCheck rejects under the Skip symbols setting, and words known or
        // ignored, pass without stopping.
        if (!IsWordToCheck(word, skipSymbols)) continue;
        if (checker_->IsInDictionary(word) || checker_->IsIgnored(word)) continue;
        switch (AskAbout(object, scanner.Text(), word)) {
            case TPending::Replace:
                // The edit's text replaces the word in the scanner, the object takes the new text,
                // and Changed tells the document's listeners.
                scanner.Replace(*span, QStringToCp1252(wordEdit_->text()));
                object.SetText(scanner.Text());
                changed_ = true;
                emit document_.Changed();
                break;
            case TPending::Stop:
                return false;
            // GoOn, or any other answer, moves on to the next word.
            default:
                break;
        }
    }
    return true;
}

TSpellCheckForm::TPending TSpellCheckForm::AskAbout(TTextObject& object, const std::string& text, const std::string& word) {
    // Switches to ask mode; Replace stays off until the word is edited, which WordEditChange turns
    // it on for.
    lookUpLabel_->setText("Not in dictionary:");
    startButton_->setText("&Ignore");
    wordEdit_->setText(Cp1252ToQString(word));
    for (QPushButton* button : {ignoreAllButton_, stopButton_, addButton_}) button->setEnabled(true);
    replaceButton_->setEnabled(false);
    objectLabel_->setText(Cp1252ToQString(object.Name));
    textLabel_->setText(Cp1252ToQString(text));
    FillSuggestions(word);
    pending_ = TPending::Waiting;
    {
        // The user's answer arrives through the buttons while the dialog stays alive.
        QApplication::restoreOverrideCursor();
        // waitLoop_ lets SetPending quit this loop; clearing it afterwards keeps a later answer
        // away from a loop that no longer exists.
        QEventLoop loop;
        waitLoop_ = &loop;
        if (pending_ == TPending::Waiting) loop.exec();
        waitLoop_ = nullptr;
        // Back to the wait cursor for the rest of the walk.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // The answer SetPending stored while the loop ran.
    return pending_;
}

void TSpellCheckForm::IgnoreAllButtonClick() {
    // An edit of the word disables Ignore all, so the word ignored is the one shown.
    checker_->IgnoreWord(QStringToCp1252(wordEdit_->text()));
    SetPending(TPending::GoOn);
}

void TSpellCheckForm::AddButtonClick() {
    // An edit also disables Add, so the shown word is the one added to the user dictionary.
    checker_->AddWord(QStringToCp1252(wordEdit_->text()));
    SetPending(TPending::GoOn);
}

void TSpellCheckForm::ReplaceButtonClick() {
    // Checked because a double-click calls this directly, including outside a check, where Replace
    // stays disabled.
    if (replaceButton_->isEnabled()) SetPending(TPending::Replace);
}

void TSpellCheckForm::WordEditChange() {
    // textEdited fires only when the user types, so ListBoxClick calls this itself after setting
    // the text.
    ignoreAllButton_->setEnabled(false);
    // During a check an edited word can only replace: Replace on, Add and Ignore all off.
    if (checking_) {
        replaceButton_->setEnabled(true);
        addButton_->setEnabled(false);
        return;
    }
    // Look-up mode: suggestions for the typed word in the selected language, with an exact match
    // selected.
    TBusyCursor busy;
    EnsureDictionary();
    const QString typed = wordEdit_->text();
    FillSuggestions(QStringToCp1252(typed));
    const QList<QListWidgetItem*> same = listBox_->findItems(typed, Qt::MatchExactly);
    if (!same.isEmpty()) listBox_->setCurrentItem(same.first());
}

void TSpellCheckForm::ListBoxClick() {
    QListWidgetItem* item = listBox_->currentItem();
    if (!item) return;
    wordEdit_->setText(item->text());
    WordEditChange();
}

void TSpellCheckForm::LanguageBoxChange() {
    // A language change refreshes the suggestions only when there is a word to look up; during a
    // check the box is disabled.
    if (!wordEdit_->text().isEmpty()) WordEditChange();
}

TSpellCheckCommand::TSpellCheckCommand(TEditorDocument& document, QWidget* parent)
    : document_(document), parent_(parent) {}

TSpellCheckCommand::~TSpellCheckCommand() = default;

void TSpellCheckCommand::Execute() {
    // Read on every run, so a folder changed in the Options dialog takes effect at the next
    // Execute.
    const std::string folder = document_.Options().DictionaryFolder();
    // A new folder: the dialog, its lists and its ignore list start over.
    if (form_ && form_->Checker().Folder() != folder) form_.reset();
    if (!form_) {
        form_ = std::make_unique<TSpellCheckForm>(document_, folder, PersonalWordListFolder(), parent_);
        // A form without dictionaries is not kept, so the next Execute tries again.
        if (!form_->HasDictionaries()) {
            form_.reset();
            ShowMessageBox("No dictionaries installed or dictionary path not set in the Options dialog.",
                           TMessageType::Error, Buttons({TMessageButton::OK}));
            return;
        }
    }
    // The result comes from reject: Accepted when some text was replaced.
    if (form_->exec() == QDialog::Accepted) {
        // The corrections cannot be undone one by one: the history starts over here.
        document_.ResetHistoryAfterOutsideChange();
    }
    // Focus returns to the parent after the dialog closes.
    if (parent_) parent_->setFocus();
}

}  // namespace quillary
