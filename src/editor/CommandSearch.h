#pragma once

// The command search: a small window that lists the main window's commands whose captions
// match what is typed, and runs the chosen one.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QAction;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillary {

class TCommandRegistry;

// Whether text matches pattern as a whole: "*" any run of characters (also none), "?" one.
bool WildcardMatch(QStringView pattern, QStringView text);

// The search text as matched: trimmed, lower case, and "*" appended when it has no
// wildcard, so plain text matches caption beginnings.
QString SearchPattern(const QString& searchText);

// Whether every word of a search text of two characters or more without wildcards begins
// a word of caption (lower case): the matches listed after those of the caption's
// beginning ("page" finds "new page").
bool WordsMatch(const QString& searchText, QStringView caption);

class TCommandSearchForm : public QWidget {
    Q_OBJECT
public:
    // Lists the commands of `commands` that are visible, enabled and bound and have a
    // caption; `first` is the search text to start with.
    TCommandSearchForm(QWidget* window, const TCommandRegistry& commands, const QString& first);

    QLineEdit* SearchBox() const { return search_; }
    QTreeWidget* Results() const { return results_; }
    // The open search window, or none.
    static TCommandSearchForm* Current();

    // Closes the window, then runs the selected command once the window is gone.
    void RunSelected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TEntry {
        QString Key;   // caption without accelerator marker, lower case
        QString Menu;  // where it is in the menus, for a caption that occurs more than once
        QPointer<QAction> Command;
    };
    void Refilter();
    void AddResult(const TEntry& entry);
    void ShowHint();
    void MoveSelection(int row);

    QWidget* window_;
    std::vector<TEntry> entries_;
    QLineEdit* search_;
    QTreeWidget* results_;
};

// Opens the search for a typed character (0: F10 or the menu key, an empty search). Refused
// while a search is open, with Alt or Ctrl held, and for characters that are neither letters
// nor digits. True when the window opened and the key is consumed.
bool OpenCommandSearch(QWidget* window, const TCommandRegistry& commands, QChar typed,
                       Qt::KeyboardModifiers modifiers);

}  // namespace quillary
