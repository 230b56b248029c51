/*
 * A pop-up that finds main-window commands by caption. OpenCommandSearch screens the key, creates
 * the form and records it in a guarded pointer, which empties when the form deletes itself on
 * close. The form takes a snapshot of the bound, visible and enabled actions, sorted by lower-case
 * caption. It refills the result list on every text change and steers the list from key presses on
 * the search box, which keeps focus. Running a result closes the form first and triggers the
 * action from the event loop.
 */
#include "editor/CommandSearch.h"

#include "editor/CommandRegistry.h"
#include "editor/CommandTable.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quillary {

namespace {

// The row height the paging keys count with.
constexpr int RowHeightForPaging = 17;

// Guarded pointer: it becomes null once the form is deleted, which lets the next search open.
QPointer<TCommandSearchForm> OpenForm;

}  // namespace

// Example: pattern "a*c", text "abc": "a" matches; "*" records star 1 and resume 1; "b" fails
// against "c", so p restarts after the star and t moves to 2; "c" matches and the pattern ends,
// giving true. Matching is case-sensitive, so callers lower-case both sides; an empty pattern
// matches only empty text.
bool WildcardMatch(QStringView pattern, QStringView text) {
    // Greedy with one backtrack point: the last "*" seen.
    qsizetype p = 0, t = 0, star = -1, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || (pattern[p] != u'*' && pattern[p] == text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

// Example: "  New " becomes "new*"; an empty search becomes "*", which lists every entry.
QString SearchPattern(const QString& searchText) {
    QString pattern = searchText.trimmed().toLower();
    if (!pattern.contains(u'*') && !pattern.contains(u'?')) pattern += u'*';
    return pattern;
}

bool WordsMatch(const QString& searchText, QStringView caption) {
    const QString text = searchText.trimmed().toLower();
    // Below two characters, or with wildcards, only the caption-beginning match applies.
    if (text.size() < 2 || text.contains(u'*') || text.contains(u'?')) return false;
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    return std::all_of(words.begin(), words.end(), [caption](const QString& word) {
        // Every occurrence is tried, not only the first: "in" against "print inherited" fails at 2
        // inside "print" and matches at 6 after the space.
        for (qsizetype at = caption.indexOf(word); at >= 0; at = caption.indexOf(word, at + 1))
            if (at == 0 || caption[at - 1] == u' ') return true;
        return false;
    });
}

namespace {

// "Object | Align (Left, Right)": the menus down to the command and its neighbours between
// separators, which tell apart captions that occur twice in one menu.
QString MenuPlaceText(std::string_view name) {
    // Commands outside the main menus and their sub-menus get no place text.
    const TMenuPlace place = FindMenuPlace(name);
    if (place.Path.empty()) return {};
    QStringList path, group;
    for (std::string_view title : place.Path) path << QString::fromUtf8(title.data(), qsizetype(title.size()));
    // Neighbours are shown by caption; the command itself and names missing from the table are
    // left out.
    for (std::string_view item : place.Group)
        if (const TCommandInfo* command = FindCommand(item); command && item != name)
            group << QString::fromStdString(StripAccelerator(command->Caption));
    if (group.isEmpty()) return path.join(QStringLiteral(" | "));
    return path.join(QStringLiteral(" | ")) + QStringLiteral(" (") + group.join(QStringLiteral(", ")) + u')';
}

}  // namespace

TCommandSearchForm::TCommandSearchForm(QWidget* window, const TCommandRegistry& commands, const QString& first)
    : QWidget(window, Qt::Popup), window_(window) {
    // Closing deletes the form, which also clears the open-form pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("CommandSearchForm"));
    setWindowTitle(tr("Menu search"));
    for (const TCommandInfo& info : CommandTable()) {
        QAction* action = commands.Action(info.Name);
        // The list is a snapshot: an action enabled later does not appear until the next search.
        if (!action || !action->isVisible() || !action->isEnabled() || !commands.IsBound(info.Name)) continue;
        const QString caption = QString::fromStdString(StripAccelerator(action->text().toStdString()));
        if (caption.isEmpty()) continue;
        entries_.push_back({caption.toLower(), MenuPlaceText(info.Name), action});
    }
    // Stable, so equal captions keep table order.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Key < b.Key; });
    // Only a caption that occurs more than once needs its place in the menus.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Example: the two "center" entries keep their places, "Object | Align (Left, Right)" and
        // "Object | Align (Top, Bottom)".
        const bool twice = (i > 0 && entries_[i - 1].Key == entries_[i].Key) ||
                           (i + 1 < entries_.size() && entries_[i + 1].Key == entries_[i].Key);
        if (!twice) entries_[i].Menu.clear();
    }

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("SearchBox"));
    search_->setClearButtonEnabled(true);
    results_ = new QTreeWidget(this);
    results_->setObjectName(QStringLiteral("Results"));
    results_->setColumnCount(2);
    results_->setHeaderLabels({tr("Title"), tr("Menu")});
    results_->setRootIsDecorated(false);
    results_->setUniformRowHeights(true);
    // The list never takes focus, so typing stays in the search box and the event filter moves the
    // selection.
    results_->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(search_);
    layout->addWidget(results_);

    search_->installEventFilter(this);
    connect(search_, &QLineEdit::textChanged, this, &TCommandSearchForm::Refilter);
    connect(results_, &QTreeWidget::currentItemChanged, this, &TCommandSearchForm::ShowHint);
    connect(results_, &QTreeWidget::itemDoubleClicked, this, &TCommandSearchForm::RunSelected);

    search_->setText(first);
    search_->setCursorPosition(int(first.size()));
    // setText refilters only when the text changes; with an empty start it does not, so this call
    // fills the list either way.
    Refilter();

    // Example: an average character width of 7 gives 308 by 246 pixels.
    const int width = search_->fontMetrics().averageCharWidth() * 44;
    resize(width, width * 4 / 5);
    // Near the top of the window, centred.
    const QRect area = window->geometry();
    // Its top sits one sixth of the window's height down.
    move(area.left() + (area.width() - this->width()) / 2, area.top() + area.height() / 6);
}

TCommandSearchForm* TCommandSearchForm::Current() { return OpenForm; }

// Entries whose action was deleted are skipped, and each group keeps the sorted key order.
// Selecting the first row fires currentItemChanged and so shows its hint; with no results an empty
// status tip clears the window's status line.
void TCommandSearchForm::Refilter() {
    const QString text = search_->text();
    const QString pattern = SearchPattern(text);
    results_->clear();
    // Caption beginnings first, then captions with the typed words further in.
    std::vector<const TEntry*> later;
    for (const TEntry& entry : entries_) {
        if (!entry.Command) continue;
        if (WildcardMatch(pattern, entry.Key)) AddResult(entry);
        else if (WordsMatch(text, entry.Key)) later.push_back(&entry);
    }
    for (const TEntry* entry : later) AddResult(*entry);
    bool anyMenu = false;
    // The menu column shows only when some listed result carries a place.
    for (int i = 0; i < results_->topLevelItemCount() && !anyMenu; ++i)
        anyMenu = !results_->topLevelItem(i)->text(1).isEmpty();
    results_->setColumnHidden(1, !anyMenu);
    if (anyMenu) results_->resizeColumnToContents(0);
    if (results_->topLevelItemCount() > 0) {
        results_->setCurrentItem(results_->topLevelItem(0));
    } else {
        QStatusTipEvent tip{QString()};
        QCoreApplication::sendEvent(window_, &tip);
    }
}

// The shown caption comes from the action's current text, so it keeps its case; a checked action
// without an icon gets the style's apply icon instead.
void TCommandSearchForm::AddResult(const TEntry& entry) {
    auto* item = new QTreeWidgetItem(results_);
    item->setText(0, QString::fromStdString(StripAccelerator(entry.Command->text().toStdString())));
    item->setText(1, entry.Menu);
    QIcon icon = entry.Command->icon();
    if (icon.isNull() && entry.Command->isChecked()) icon = style()->standardIcon(QStyle::SP_DialogApplyButton);
    item->setIcon(0, icon);
    // The action is stored in the item so ShowHint and RunSelected can find it again.
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<QObject*>(entry.Command.data())));
}

void TCommandSearchForm::ShowHint() {
    QTreeWidgetItem* item = results_->currentItem();
    auto* command = item ? qobject_cast<QAction*>(item->data(0, Qt::UserRole).value<QObject*>()) : nullptr;
    if (!command) return;
    // A hint "short|long" shows its long part.
    QString hint = command->statusTip();
    // A tip "A|B" shows "B", one without a bar shows whole; the event reaches the window as if an
    // action were hovered.
    if (const qsizetype bar = hint.indexOf(u'|'); bar >= 0) hint = hint.mid(bar + 1);
    QStatusTipEvent tip(hint);
    QCoreApplication::sendEvent(window_, &tip);
}

void TCommandSearchForm::MoveSelection(int row) {
    const int count = results_->topLevelItemCount();
    if (count == 0) return;
    // Clamping keeps Up on the first row and Page Down on the last.
    QTreeWidgetItem* item = results_->topLevelItem(std::clamp(row, 0, count - 1));
    results_->setCurrentItem(item);
    results_->scrollToItem(item);
}

void TCommandSearchForm::RunSelected() {
    QTreeWidgetItem* item = results_->currentItem();
    // The action is read before close schedules the form's deletion; the guarded pointer also
    // covers the action being deleted before the timer fires.
    QPointer<QAction> command = item ? qobject_cast<QAction*>(item->data(0, Qt::UserRole).value<QObject*>()) : nullptr;
    close();
    if (!command) return;
    // Run once the search window is gone, so the command's own windows open over the main one.
    QTimer::singleShot(0, window_, [command] {
        // Enabled is checked again at run time, and tying the timer to the window drops the call
        // if the window is gone.
        if (command && command->isEnabled()) command->trigger();
    });
}

bool TCommandSearchForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != search_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // -1 when nothing is selected, so Down goes to row 0 and Up clamps to it.
    const int row = results_->currentItem() ? results_->indexOfTopLevelItem(results_->currentItem()) : -1;
    // Rows per page less one, at least one: a 200-pixel viewport gives 200 / 17 - 1 = 10.
    const int page = std::max(1, results_->viewport()->height() / RowHeightForPaging - 1);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: RunSelected(); return true;
        case Qt::Key_Escape: close(); return true;
        case Qt::Key_Up: MoveSelection(row - 1); return true;
        case Qt::Key_Down: MoveSelection(row + 1); return true;
        case Qt::Key_PageUp: MoveSelection(row - page); return true;
        case Qt::Key_PageDown: MoveSelection(row + page); return true;
        case Qt::Key_Home:
            // Home and End without Ctrl fall through to the line edit to move its cursor.
            if (!ctrl) break;
            MoveSelection(0);
            return true;
        case Qt::Key_End:
            if (!ctrl) break;
            MoveSelection(results_->topLevelItemCount() - 1);
            return true;
        case Qt::Key_F4:
            if (!(key->modifiers() & Qt::AltModifier)) break;
            close();
            window_->close();
            return true;
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

bool OpenCommandSearch(QWidget* window, const TCommandRegistry& commands, QChar typed,
                       Qt::KeyboardModifiers modifiers) {
    if (OpenForm || (modifiers & (Qt::AltModifier | Qt::ControlModifier))) return false;
    if (!typed.isNull()) {
        // Control characters and space are refused; after them, any character whose lower and
        // upper case are equal, such as punctuation, unless it is a digit.
        if (typed.unicode() <= 32) return false;
        if (!typed.isDigit() && typed.toLower() == typed.toUpper()) return false;
    }
    auto* form = new TCommandSearchForm(window, commands, typed.isNull() ? QString() : QString(typed));
    // Recorded so Current returns the form and further keys are refused.
    OpenForm = form;
    form->show();
    form->activateWindow();
    // The typed character is already in the box with the cursor after it, so typing continues from
    // there.
    form->SearchBox()->setFocus();
    return true;
}

}  // namespace quillary
