/*
 * Shows a dialog that lists the document's pages, one line per page, and moves, deletes or renames
 * the selected page by calling the editor document at once, setting changed_ each time. The list
 * widget mirrors the page order. Each action changes the document first, then adjusts the list
 * items, rewrites the titles from the first affected line on with RefreshLines, and reselects.
 * Button and key actions run through RunReportingExceptions. UpdateButtons keeps the buttons'
 * enabled state in step with the current row.
 */
#include "editor/RearrangePagesForm.h"

#include <algorithm>
#include <functional>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/DiagramContainer.h"
#include "editor/EditorDocument.h"
#include "render/TextCodecQt.h"
#include "services/ErrorReport.h"
#include "services/InputText.h"
#include "services/MessageBox.h"

namespace quillary {

TRearrangePagesForm::TRearrangePagesForm(TEditorDocument& document, std::int32_t selected, QWidget* parent)
    : TStyleForm(parent), doc_(document) {
    setObjectName("RearrangePagesForm");
    setWindowTitle(tr("Rearrange pages"));
    auto* layout = new QHBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumSize(180, 200);
    layout->addWidget(list_, 1);
    auto* buttons = new QVBoxLayout;
    layout->addLayout(buttons);
    up_ = new QPushButton(tr("&Up"), this);
    down_ = new QPushButton(tr("&Down"), this);
    delete_ = new QPushButton(tr("De&lete"), this);
    rename_ = new QPushButton(tr("&Rename"), this);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    for (QPushButton* button : {up_, down_, delete_, rename_}) buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(ok);
    const std::int32_t count = doc_.Document().Count();
    // The list starts with one empty item per page, so list rows and page indices match one to
    // one; RefreshLines(0) fills in every title.
    for (std::int32_t i = 0; i < count; ++i) list_->addItem(QString());
    RefreshLines(0);
    // The requested page is clamped to a valid row, e.g. 7 with 5 pages selects row 4; with no
    // pages max keeps it at 0.
    Select(std::clamp(selected, 0, std::max(0, count - 1)));
    // Lets eventFilter see the list's key presses before the list handles them itself.
    list_->installEventFilter(this);
    // run turns a step into a slot lambda that calls the step inside RunReportingExceptions with
    // this form.
    auto run = [this](auto step) { return [this, step] { RunReportingExceptions(*this, [&] { step(); }); }; };
    connect(up_, &QPushButton::clicked, this, run([this] { MoveSelected(-1); }));
    connect(down_, &QPushButton::clicked, this, run([this] { MoveSelected(+1); }));
    connect(delete_, &QPushButton::clicked, this, run([this] { DeleteSelected(); }));
    connect(rename_, &QPushButton::clicked, this, run([this] { RenameSelected(); }));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Fires on every Select as well, so buttons follow moves and deletes without extra calls.
    connect(list_, &QListWidget::currentRowChanged, this, &TRearrangePagesForm::UpdateButtons);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    UpdateButtons();
}

// currentRow is -1 with no selection, which is reported as page 0.
std::int32_t TRearrangePagesForm::SelectedIndex() const { return std::max(0, list_->currentRow()); }

void TRearrangePagesForm::RefreshLines(std::int32_t first) {
    TDiagramContainer& document = doc_.Document();
    // The bound on both counts keeps the loop inside items that exist. GetTitle gets the index, so
    // a title can depend on where the page stands.
    for (std::int32_t i = std::max(first, 0); i < document.Count() && i < list_->count(); ++i)
        list_->item(i)->setText(Cp1252ToQString(document.Page(i).GetTitle(i)));
}

void TRearrangePagesForm::Select(std::int32_t index) {
    list_->setCurrentRow(index);
    if (QListWidgetItem* item = list_->item(index)) list_->scrollToItem(item);
}

void TRearrangePagesForm::UpdateButtons() {
    const int row = list_->currentRow();
    up_->setEnabled(row > 0);
    // Down needs a row after the current one, e.g. row 3 of 4 rows is disabled.
    down_->setEnabled(row >= 0 && row + 1 < list_->count());
    // Delete is off for the only page, so the document always keeps one.
    delete_->setEnabled(row >= 0 && list_->count() > 1);
    rename_->setEnabled(row >= 0);
}

void TRearrangePagesForm::MoveSelected(int step) {
    const int from = list_->currentRow();
    const int to = from + step;
    // Ignores no selection and steps past either end, e.g. Up on row 0 gives to = -1.
    if (from < 0 || to < 0 || to >= list_->count()) return;
    doc_.MovePage(from, to);
    changed_ = true;
    RefreshLines(std::min(from, to));
    // The selection follows the page, so repeated Up keeps moving the same page.
    Select(to);
}

void TRearrangePagesForm::DeleteSelected() {
    const int row = list_->currentRow();
    if (row < 0 || list_->count() <= 1) return;
    // Any answer but Yes leaves the document untouched.
    if (ShowMessageBox(tr("Delete diagram page?"), TMessageType::Confirm,
                       Buttons({TMessageButton::Yes, TMessageButton::No})) != mrYes)
        return;
    doc_.DeletePage(row);
    changed_ = true;
    // takeItem only detaches the item, so it is deleted here; later lines shift up and are
    // retitled from row.
    delete list_->takeItem(row);
    RefreshLines(row);
    // Selects the page before the deleted one, or the new first page when row 0 went.
    Select(std::max(row - 1, 0));
    // Needed because delete depends on the item count, which currentRowChanged does not report.
    UpdateButtons();
}

void TRearrangePagesForm::RenameSelected() {
    const int row = list_->currentRow();
    if (row < 0) return;
    // Edits the stored Title field, not the text GetTitle shows in the list.
    QString title = Cp1252ToQString(doc_.Document().Page(row).Title);
    // On Cancel nothing changes and changed_ stays as it was.
    if (!InputText(tr("Rename"), tr("Page title (empty for auto):"), title, 180)) return;
    doc_.SetPageTitle(row, QStringToCp1252(title));
    changed_ = true;
    // The line where the page now stands, whatever its place before the dialog.
    RefreshLines(row);
}

bool TRearrangePagesForm::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses on the list are handled here; everything else goes to the base filter.
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Up and Down need Ctrl; without it they keep moving the list's selection.
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        std::function<void()> step;
        if (ctrl && key->key() == Qt::Key_Up) step = [this] { MoveSelected(-1); };
        else if (ctrl && key->key() == Qt::Key_Down) step = [this] { MoveSelected(+1); };
        else if (key->key() == Qt::Key_Delete) step = [this] { DeleteSelected(); };
        else if (key->key() == Qt::Key_F2) step = [this] { RenameSelected(); };
        if (step) {
            RunReportingExceptions(*this, step);
            // Consuming the key keeps the list from also acting on it.
            return true;
        }
    }
    return TStyleForm::eventFilter(watched, event);
}

}  // namespace quillary
