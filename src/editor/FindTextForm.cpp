/*
 * A modeless dialog that searches the editor's document for text, one hit per press of Find next.
 * The search object is kept between presses so that each press continues from the last hit. It is
 * dropped when the text or the case setting changes, when the dialog is started again, when the
 * document's pages change and after a search finds nothing, so the next press begins from the
 * start.
 */
#include "editor/FindTextForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "editor/EditorDocument.h"
#include "editor/TextSearch.h"
#include "services/ErrorReport.h"
#include "services/MessageBox.h"

namespace quillary {

TFindTextForm::TFindTextForm(TEditorDocument& document, QWidget* parent) : TStyleForm(parent), doc_(document) {
    setObjectName("FindTextForm");
    setWindowTitle(tr("Find text"));
    setModal(false);
    auto* grid = new QGridLayout(this);
    auto* label = new QLabel(tr("Fi&nd what:"), this);
    textEdit_ = new QLineEdit(this);
    label->setBuddy(textEdit_);
    matchCase_ = new QCheckBox(tr("Match &case"), this);
    findNext_ = new QPushButton(tr("&Find next"), this);
    findNext_->setDefault(true);
    auto* close = new QPushButton(tr("Cancel"), this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(textEdit_, 0, 1);
    grid->addWidget(findNext_, 0, 2);
    grid->addWidget(matchCase_, 1, 0, 1, 2);
    grid->addWidget(close, 1, 2);
    textEdit_->setMinimumWidth(200);
    findNext_->setEnabled(false);
    // Find next stays disabled until there is text, which is also why FindNext returns at once on
    // empty text.
    connect(textEdit_, &QLineEdit::textChanged, this, [this](const QString& text) { findNext_->setEnabled(!text.isEmpty()); });
    // An exception thrown by the search is reported against this dialog instead of escaping the
    // slot.
    connect(findNext_, &QPushButton::clicked, this, [this] { RunReportingExceptions(*this, [this] { FindNext(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Positions in a document that changed its pages, or was replaced, mean nothing.
    connect(&doc_, &TEditorDocument::PagesChanged, this, [this] { search_.reset(); });
}

TFindTextForm::~TFindTextForm() = default;

// Dropping the search here means a new Find text command always searches from the start, even if
// the text is unchanged.
void TFindTextForm::Start() {
    search_.reset();
    show();
    raise();
    activateWindow();
    textEdit_->setFocus();
    textEdit_->selectAll();
}

void TFindTextForm::FindNext() {
    const QString text = textEdit_->text();
    if (text.isEmpty()) return;
    const bool matchCase = matchCase_->isChecked();
    // A change of text or of Match case makes the old position meaningless, so the search
    // restarts.
    if (search_ && (search_->Text() != text || search_->MatchCase() != matchCase)) search_.reset();
    if (!search_) search_ = std::make_unique<TDiagramTextSearch>(text, matchCase);
    if (const auto hit = search_->FindNext(doc_.Document())) {
        ShowFoundObject(doc_, *hit);
        return;
    }
    // Dropped after the last hit, so the next press searches from the start again.
    search_.reset();
    ShowMessageBox(tr("Text not found"), TMessageType::Information, Buttons({TMessageButton::OK}));
}

}  // namespace quillary
