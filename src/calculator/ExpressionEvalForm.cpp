/*
 * Implements the calculator dialog and the table model behind its symbol list. The model keeps no
 * copy of the symbol table: it reads names and symbols from the table on every view request. Any
 * change to the table must therefore be followed by Refresh. The form evaluates the memo text
 * against the table on F5, shows the value or the error text in a read-only line, and lets the
 * list insert names, edit parameter values, delete entries or reset the table. Key presses on the
 * list are filtered to map Delete, Enter and letters onto those actions. OpenCalculator runs the
 * form modally and carries the memo text from one opening to the next.
 */
#include "calculator/ExpressionEvalForm.h"

#include "calculator/ValueFormat.h"
#include "expr/ExpressionEval.h"
#include "services/ErrorReport.h"
#include "services/InputText.h"
#include "services/MessageBox.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace quillary {

namespace {

// Shown as plain text in the help label; a tab separates each operator from its meaning.
const char* const HelpText =
    "Operators:\n"
    "&\tLogical AND\n"
    "|\tLogical OR\n"
    "=\tEqual\n"
    "#\tNot equal\n"
    ">\tGreater\n"
    "<\tLess\n"
    "+\tAdd\n"
    "-\tSubtract\n"
    "*\tMultiply\n"
    "/\tDivide\n"
    "%\tModulus\n"
    "^\tPower\n"
    "\n"
    "Defining symbols:\n"
    ":Name = Value;\n"
    ":Func(x) = Expression;";

// Latin-1 maps each byte to one character. This matches the toLatin1 conversions of memo and
// prompt text, so names round-trip byte for byte.
QString Text(const std::string& text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

// The class name of a symbol of a kind the list knows nothing more of, without namespace.
QString ClassName(const TSymbol& symbol) {
    // typeid on a reference to a polymorphic type yields the dynamic type, so this names the
    // actual subclass.
    const char* mangled = typeid(symbol).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so std::free releases it. When demangling
    // fails, status is nonzero and the mangled name is used as it is.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    // "a::b::TFoo" becomes "TFoo". With no colon, lastIndexOf returns -1 and mid(0) keeps the
    // whole name.
    return name.mid(name.lastIndexOf(u':') + 1);
}

void ShowError(const std::exception& e) {
    ShowMessageBox(QString::fromUtf8(e.what()), TMessageType::Error, Buttons({TMessageButton::OK}));
}

}  // namespace

TSymbolListModel::TSymbolListModel(TSymbolTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {}

// The model is flat: only the invisible root has rows.
int TSymbolListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : table_.Count(); }

int TSymbolListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TSymbolListModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the table's current size because the table can shrink before the
    // next Refresh reaches the view.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= table_.Count()) return {};
    const auto& symbol = table_.Objects(index.row());
    // An empty slot in the table shows as empty cells rather than failing.
    if (!symbol) return {};
    // Column 0 gets the caption; any other column gets the description.
    return index.column() == 0 ? Caption(table_.Get(index.row()), *symbol) : Description(*symbol);
}

QVariant TSymbolListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("Symbol") : QStringLiteral("Description");
}

// An empty reset is enough because the model holds no data of its own. It also clears the view's
// selection and current index.
void TSymbolListModel::Refresh() {
    beginResetModel();
    endResetModel();
}

// The first matching cast wins. Symbolic and expression functions show their own argument text,
// and any other TSymbolFunction shows "(x)".
QString TSymbolListModel::Caption(const std::string& name, const TSymbol& symbol) {
    const QString text = Text(name);
    if (const auto* f = dynamic_cast<const TSymbolicFunction*>(&symbol)) return text + "(" + Text(f->GetSyntax()) + ")";
    if (const auto* f = dynamic_cast<const TExpressionFunction*>(&symbol)) return text + "(" + Text(f->ArgumentName) + ")";
    if (dynamic_cast<const TSymbolFunction*>(&symbol)) return text + "(x)";
    return text;
}

// Checked in order, with the first match giving the text. A standard function without a
// description reads "Standard function", remaining function kinds show their class name, and any
// other kind shows nothing.
QString TSymbolListModel::Description(const TSymbol& symbol) {
    if (const auto* v = dynamic_cast<const TSymbolValue*>(&symbol)) return FormatValue(v->Value);
    if (const auto* e = dynamic_cast<const TSymbolExpression*>(&symbol)) return Text(e->Expression);
    if (const auto* f = dynamic_cast<const TSymbolicFunction*>(&symbol)) return Text(f->GetDescription());
    if (const auto* f = dynamic_cast<const TStandardFunction*>(&symbol))
        return f->Description.empty() ? QStringLiteral("Standard function") : Text(f->Description);
    if (const auto* f = dynamic_cast<const TExpressionFunction*>(&symbol)) return Text(f->Expression);
    if (dynamic_cast<const TSymbolFunction*>(&symbol)) return ClassName(symbol);
    return {};
}

TExpressionEvalForm::TExpressionEvalForm(TSymbolTable& table, QWidget* owner) : TStyleForm(owner), table_(table) {
    setWindowTitle(QStringLiteral("Expression evaluator"));
    resize(589, 464);
    setMinimumSize(200, 200);

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("ExpressionMemo"));
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(15);
    memo_->setFont(mono);

    actionRun_ = new QAction(QStringLiteral("Evaluate"), this);
    actionRun_->setObjectName(QStringLiteral("ActionRun"));
    actionRun_->setToolTip(QStringLiteral("Evaluate"));
    // The window context makes F5 work whether the memo or the list has focus.
    actionRun_->setShortcut(Qt::Key_F5);
    actionRun_->setShortcutContext(Qt::WindowShortcut);
    addAction(actionRun_);
    // RunReportingExceptions catches whatever ActionRunExecute lets through, which is every
    // exception that is neither an EExpressionError nor an Exception.
    connect(actionRun_, &QAction::triggered, this, [this] { RunReportingExceptions(*this, [&] { ActionRunExecute(); }); });
    auto* actionClose = new QAction(QStringLiteral("Close"), this);
    actionClose->setObjectName(QStringLiteral("ActionClose"));
    actionClose->setToolTip(QStringLiteral("Close Expression evaluator"));
    connect(actionClose, &QAction::triggered, this, &QDialog::reject);
    auto* actionResetSymbols = new QAction(QStringLiteral("Reset symbol table"), this);
    actionResetSymbols->setObjectName(QStringLiteral("ActionResetSymbols"));
    connect(actionResetSymbols, &QAction::triggered, this, &TExpressionEvalForm::ActionResetSymbolsExecute);

    auto* runButton = new QPushButton(QStringLiteral("Evaluate (F5)"), this);
    runButton->setObjectName(QStringLiteral("RunButton"));
    // With auto-default off, neither button becomes the dialog's default, so pressing Enter does
    // not evaluate or close the dialog.
    runButton->setAutoDefault(false);
    runButton->setToolTip(actionRun_->toolTip());
    connect(runButton, &QPushButton::clicked, actionRun_, &QAction::trigger);
    resultLabel_ = new QLineEdit(this);
    resultLabel_->setObjectName(QStringLiteral("ResultLabel"));
    resultLabel_->setReadOnly(true);
    resultLabel_->setFrame(false);
    QPalette resultPalette = resultLabel_->palette();
    // The base colour is set to the window colour so the read-only line looks like a label while
    // its text can still be selected and copied. Click focus keeps it out of the Tab order.
    resultPalette.setColor(QPalette::Base, resultPalette.color(QPalette::Window));
    resultLabel_->setPalette(resultPalette);
    resultLabel_->setFocusPolicy(Qt::ClickFocus);

    model_ = new TSymbolListModel(table_, this);
    listView_ = new QTableView(this);
    listView_->setObjectName(QStringLiteral("ListView"));
    listView_->setModel(model_);
    listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    listView_->setSelectionMode(QAbstractItemView::SingleSelection);
    listView_->setShowGrid(false);
    listView_->setWordWrap(false);
    // Tab leaves the list instead of moving between cells.
    listView_->setTabKeyNavigation(false);
    listView_->verticalHeader()->hide();
    listView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    listView_->verticalHeader()->setDefaultSectionSize(listView_->fontMetrics().height() + 4);
    listView_->horizontalHeader()->setHighlightSections(false);
    listView_->horizontalHeader()->resizeSection(0, 150);
    listView_->horizontalHeader()->setStretchLastSection(true);
    listView_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter sees key presses before the view does; see eventFilter.
    listView_->installEventFilter(this);
    connect(listView_, &QTableView::doubleClicked, this, [this] { RunReportingExceptions(*this, [&] { ListViewDblClick(); }); });
    connect(listView_, &QWidget::customContextMenuRequested, this, &TExpressionEvalForm::PopupMenuPopup);

    popupMenu_ = new QMenu(this);
    deleteSymbolItem_ = popupMenu_->addAction(QStringLiteral("Delete symbol"));
    deleteSymbolItem_->setObjectName(QStringLiteral("DeleteSymbolItem"));
    connect(deleteSymbolItem_, &QAction::triggered, this, &TExpressionEvalForm::DeleteSymbolItemClick);
    popupMenu_->addSeparator();
    popupMenu_->addAction(actionResetSymbols);

    helpLabel_ = new QLabel(QString::fromLatin1(HelpText), this);
    helpLabel_->setObjectName(QStringLiteral("HelpLabel"));
    helpLabel_->setWordWrap(true);
    helpLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    helpLabel_->setTextFormat(Qt::PlainText);
    // MainForm can return null, in which case the help label keeps its default font and palette.
    if (QWidget* main = MainForm()) {
        helpLabel_->setFont(main->font());
        QPalette help = helpLabel_->palette();
        // setColor without a group sets every group, so the help text does not dim when the window
        // is inactive.
        help.setColor(QPalette::WindowText, help.color(QPalette::Active, QPalette::WindowText));
        helpLabel_->setPalette(help);
    }
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, actionClose, &QAction::trigger);

    auto* upper = new QWidget(this);
    upper->setMinimumHeight(60);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addWidget(memo_, 1);
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(runButton);
    runRow->addWidget(resultLabel_, 1);
    upperLayout->addLayout(runRow);

    auto* lower = new QWidget(this);
    lower->setMinimumHeight(60);
    auto* lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(listView_, 1);
    auto* helpColumn = new QVBoxLayout;
    helpColumn->addWidget(helpLabel_, 1);
    helpColumn->addWidget(closeButton, 0, Qt::AlignRight);
    lowerLayout->addLayout(helpColumn);
    // Must run after the font is set at the top of the constructor, because the width is measured
    // in the label's own font.
    helpLabel_->setFixedWidth(helpLabel_->fontMetrics().horizontalAdvance(QStringLiteral("Defining symbols: xxxxx")));

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setHandleWidth(5);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(upper);
    splitter->addWidget(lower);
    // The lower panel starts tall enough for the whole operator summary.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    // Initial heights of the upper and lower panels, adjusted afterwards by the stretch factors as
    // the window resizes.
    splitter->setSizes({140, 300});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(splitter);

    memo_->setFocus();
}

// Returns -1 when nothing is selected. Single selection mode means at most one row.
int TExpressionEvalForm::SelectedRow() const {
    const QModelIndexList rows = listView_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TExpressionEvalForm::ActionRunExecute() {
    // toLatin1 turns characters outside Latin-1 into '?', so such text fails or evaluates with
    // question marks.
    const std::string text = memo_->toPlainText().toLatin1().toStdString();
    try {
        TConfirmedEvaluation confirmed;
        // lastValue_ changes only when evaluation succeeds; an error leaves the previous result in
        // place.
        lastValue_ = EvaluateExpression(text, &table_);
        resultLabel_->setText(ResultText(lastValue_));
    } catch (const EExpressionError& e) {
        // Position counts from 1, and 0 means no position. Position 5 puts the caret before the
        // fifth character. The clamp stops at characterCount() - 1 because the document counts one
        // trailing separator.
        if (e.Position != 0) {
            QTextCursor cursor = memo_->textCursor();
            cursor.setPosition(std::clamp(e.Position - 1, 0, int(memo_->document()->characterCount() - 1)));
            memo_->setTextCursor(cursor);
        }
        resultLabel_->setText(QString::fromUtf8(e.what()));
        memo_->setFocus();
    } catch (const Exception& e) {
        ShowError(e);
    }
    // Definitions made by the text show at once, also after an error.
    model_->Refresh();
}

void TExpressionEvalForm::ActionResetSymbolsExecute() {
    table_.ResetSymbols();
    model_->Refresh();
}

// Removes by name, taken from the selected row.
void TExpressionEvalForm::DeleteSymbolItemClick() {
    const int row = SelectedRow();
    if (row < 0 || row >= table_.Count()) return;
    table_.RemoveSymbol(table_.Get(row));
    model_->Refresh();
}

void TExpressionEvalForm::ListViewDblClick() {
    // Uses the focused row rather than the selection, so Enter acts on the row the keyboard is on.
    // The row is -1 when no row is focused.
    const int row = listView_->currentIndex().row();
    if (row < 0 || row >= table_.Count()) return;
    const std::string name = table_.Get(row);
    // Held while the prompt is open and its text evaluates: a definition in that text may
    // replace the entry.
    const std::shared_ptr<TSymbol> symbol = table_.Objects(row);
    if (auto* parameter = dynamic_cast<TParameterValue*>(symbol.get())) {
        QString text = FormatValue(parameter->Value);
        // Cancelling the prompt leaves the value untouched and skips the refresh.
        if (!InputText(QStringLiteral("Change value"), Text(name) + " =", text, 180)) return;
        try {
            // The new text may be any expression. The value is assigned only after it evaluates,
            // so an error keeps the old value.
            parameter->Value = EvaluateExpression(text.toLatin1().toStdString(), &table_);
        } catch (const Exception& e) {
            ShowError(e);
        }
        // Refreshes even after an error, because definitions in the evaluated text may already
        // have changed the table.
        model_->Refresh();
        return;
    }
    QString inserted = Text(name);
    if (symbol->Kind == TSymbol::KindFunction || symbol->Kind == TSymbol::KindSymbolicFunction) inserted += "(";
    // insertText replaces any selected memo text with the name.
    memo_->textCursor().insertText(inserted);
    memo_->setFocus();
}

void TExpressionEvalForm::JumpToLetter(char letter) {
    int index = 0;
    // The result is ignored. Only the index matters: it is the first entry at or after the
    // one-character key, and it reaches Count() when every name sorts before it.
    table_.Find(std::string_view(&letter, 1), index);
    if (index >= table_.Count()) return;
    const QModelIndex found = model_->index(index, 0);
    listView_->selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    listView_->scrollTo(found);
}

bool TExpressionEvalForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != listView_ || event->type() != QEvent::KeyPress) return TStyleForm::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is dropped so the keypad's Enter and Delete keys count as unmodified.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
        RunReportingExceptions(*this, [&] { DeleteSymbolItemClick(); });
        return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        RunReportingExceptions(*this, [&] { ListViewDblClick(); });
        return true;
    }
    // Letters by their key, not their text: Shift picks the capital, and the view's own
    // keyboard search (which ignores case) never runs.
    if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier) {
        const char offset = char(key->key() - Qt::Key_A);
        // Shift+Q searches "Q" and a plain Q searches "q", which in byte order sort in different
        // places.
        JumpToLetter(char((modifiers & Qt::ShiftModifier) ? 'A' + offset : 'a' + offset));
        return true;
    }
    return TStyleForm::eventFilter(watched, event);
}

void TExpressionEvalForm::PopupMenuPopup(const QPoint& position) {
    // "Delete symbol" is enabled only when a row is selected. The request position is in viewport
    // coordinates, hence the mapping through the viewport.
    deleteSymbolItem_->setEnabled(SelectedRow() >= 0);
    popupMenu_->exec(listView_->viewport()->mapToGlobal(position));
}

QString& LastExpressionText() {
    // A function-local static, created on first use and kept until the program ends.
    static QString text;
    return text;
}

long double OpenCalculator(TSymbolTable* table, const QString& caption) {
    // With no table given, the form works on the program-wide SymbolTable().
    TExpressionEvalForm form(table ? *table : SymbolTable());
    if (!caption.isEmpty()) form.setWindowTitle(caption);
    form.ExpressionMemo()->setPlainText(LastExpressionText());
    // Everything is selected so that typing replaces the previous text.
    form.ExpressionMemo()->selectAll();
    form.exec();
    // Saved however the dialog was closed, by the Close button, Escape or the window frame.
    LastExpressionText() = form.ExpressionMemo()->toPlainText();
    // Stays 0 unless an evaluation succeeded while the form was open.
    return form.LastValue();
}

}  // namespace quillary
