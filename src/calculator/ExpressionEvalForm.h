#pragma once

// The calculator: a modal window in which the user evaluates expressions and definitions
// with F5 and browses, edits and deletes the symbols of a symbol table.

#include "services/StyleForm.h"

#include <QAbstractTableModel>

#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTableView;

namespace quillary {

class TSymbol;
class TSymbolTable;

// The symbol list: one row per entry of the table, in its byte-wise order, made when the
// view asks for it. Reset after every change of the table.
class TSymbolListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TSymbolListModel(TSymbolTable& table, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Refresh();

    // The "Symbol" and "Description" texts of a symbol listed under name.
    static QString Caption(const std::string& name, const TSymbol& symbol);
    static QString Description(const TSymbol& symbol);

private:
    TSymbolTable& table_;
};

class TExpressionEvalForm : public TStyleForm {
    Q_OBJECT
public:
    explicit TExpressionEvalForm(TSymbolTable& table, QWidget* owner = nullptr);

    QPlainTextEdit* ExpressionMemo() const { return memo_; }
    QLineEdit* ResultLabel() const { return resultLabel_; }
    QTableView* ListView() const { return listView_; }
    QLabel* HelpLabel() const { return helpLabel_; }
    QAction* ActionRun() const { return actionRun_; }
    TSymbolListModel* SymbolList() const { return model_; }
    long double LastValue() const { return lastValue_; }

    // F5: evaluates the memo, shows the result or the error (caret placed on it).
    void ActionRunExecute();
    void ActionResetSymbolsExecute();
    void DeleteSymbolItemClick();
    // Double-click or Enter on the focused row: change a parameter in place, else insert
    // the name (functions with "(") into the memo.
    void ListViewDblClick();
    // A letter key: focuses the first name at or after the letter in the table's order.
    void JumpToLetter(char letter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PopupMenuPopup(const QPoint& position);
    int SelectedRow() const;

    TSymbolTable& table_;
    long double lastValue_ = 0;
    QPlainTextEdit* memo_;
    QLineEdit* resultLabel_;
    QTableView* listView_;
    TSymbolListModel* model_;
    QLabel* helpLabel_;
    QMenu* popupMenu_;
    QAction* actionRun_;
    QAction* deleteSymbolItem_;
};

// The memo text when the calculator was last closed, kept for the program run.
QString& LastExpressionText();

// Opens the calculator modally on table (the program-wide one when none) with caption
// (else "Expression evaluator"); returns the last result, 0 when nothing was evaluated.
long double OpenCalculator(TSymbolTable* table = nullptr, const QString& caption = {});

}  // namespace quillary
