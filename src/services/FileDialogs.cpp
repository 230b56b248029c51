/*
 * Runs Qt file dialogs from a filter string of description and pattern parts that alternate,
 * separated by "|". ParseFileFilter splits it into TFileFilter entries, and QtNameFilter turns
 * each into Qt's "Description (patterns)" form for the dialogs. The save dialog also picks its
 * starting filter from the file's extension, appends the chosen filter's extension to a name
 * without one, and asks about overwriting the name that results, reopening itself when the user
 * declines.
 */
#include "services/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include "services/MessageBox.h"
#include "services/StyleForm.h"

namespace quillary {

namespace {

// "*.qyd" -> "qyd"; empty for patterns with wildcards in the extension or no extension.
QString PatternExtension(const QString& pattern) {
    if (!pattern.startsWith(QLatin1String("*."))) return {};
    const QString extension = pattern.mid(2);
    // "*.*" gives empty because of its '*', while "*.tar.gz" gives "tar.gz".
    if (extension.isEmpty() || extension.contains(u'*') || extension.contains(u'?')) return {};
    return extension;
}

// Only '/' marks a name as a folder.
bool EndsWithSeparator(const QString& name) { return name.endsWith(u'/'); }

QStringList QtNameFilters(const std::vector<TFileFilter>& filters) {
    QStringList result;
    for (const TFileFilter& filter : filters) result << QtNameFilter(filter);
    return result;
}

}  // namespace

std::vector<TFileFilter> ParseFileFilter(const QString& filter) {
    std::vector<TFileFilter> filters;
    const QStringList parts = filter.split(u'|');
    // Parts are taken in pairs, and an odd last part is dropped: "Diagrams|*.qyd|All" gives one
    // filter.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        TFileFilter entry{parts[i], parts[i + 1].split(u';', Qt::SkipEmptyParts)};
        // "*.a; *.b" gives "*.a" and "*.b".
        for (QString& pattern : entry.Patterns) pattern = pattern.trimmed();
        filters.push_back(std::move(entry));
    }
    return filters;
}

QString QtNameFilter(const TFileFilter& filter) {
    // A trailing "(...)" in the description is removed and rebuilt from Patterns, so the patterns
    // are not shown twice.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QString description = filter.Description;
    description.remove(trailingPatterns);
    return description + QStringLiteral(" (") + filter.Patterns.join(u' ') + u')';
}

// A 1-based filter number from a case-insensitive search of the raw string. Each earlier filter
// accounts for two bars: in "A|*.a|B|*.b" with "b", "*.B" starts at 8 and three bars come before
// it, giving 1 + 3/2 = 2. Not found gives 1.
int FilterIndexForExtension(const QString& filter, const QString& extension) {
    const QString upper = filter.toUpper();
    const qsizetype at = upper.indexOf(QStringLiteral("*.") + extension.toUpper());
    if (at < 0) return 1;
    return 1 + int(upper.left(at).count(u'|')) / 2;
}

QString AppendFilterExtension(const QString& fileName, const TFileFilter& selected, const QString& fallbackExtension) {
    // A name with any extension is kept, even one that differs from the chosen filter.
    if (!QFileInfo(fileName).suffix().isEmpty()) return fileName;
    // Only the chosen filter's first pattern counts.
    QString extension = selected.Patterns.isEmpty() ? QString() : PatternExtension(selected.Patterns.first());
    if (extension.isEmpty()) extension = fallbackExtension;
    if (extension.isEmpty()) return fileName;
    return fileName + u'.' + extension;
}

bool ExecuteOpenDialog(QString& fileName, const QString& filter, TFileDialogOptions options) {
    const std::vector<TFileFilter> filters = ParseFileFilter(filter);
    QFileDialog dialog(MainForm());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(QtNameFilters(filters));
    if (options & TFileDialogOption::AllowMultiSelect)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else
        dialog.setFileMode((options & TFileDialogOption::FileMustExist) ? QFileDialog::ExistingFile
                                                                          : QFileDialog::AnyFile);
    // A name ending in '/' only opens that folder, with no file selected.
    if (EndsWithSeparator(fileName)) {
        dialog.setDirectory(fileName);
    } else if (!fileName.isEmpty()) {
        const QFileInfo info(fileName);
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    // Several chosen files are joined with newlines into the one string.
    fileName = chosen.join(u'\n');
    return true;
}

bool ExecuteSaveDialog(QString& fileName, const QString& filter, TFileDialogOptions options) {
    const std::vector<TFileFilter> filters = ParseFileFilter(filter);
    const QStringList nameFilters = QtNameFilters(filters);
    QFileDialog dialog(MainForm());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // We append the extension ourselves, so we also ask about the name that results.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(nameFilters);

    QString ownExtension;
    if (!fileName.isEmpty() && !EndsWithSeparator(fileName)) {
        const QFileInfo info(fileName);
        // Kept as the fallback extension and used to pick the starting filter.
        ownExtension = info.suffix();
        dialog.setDirectory(info.absolutePath());
        // The extension is left off the shown name because it is appended again on acceptance.
        dialog.selectFile(info.completeBaseName());
        const int index = FilterIndexForExtension(filter, ownExtension);
        // The raw string can count more bars than parsed filters, so an index past them is not
        // applied.
        if (index <= nameFilters.size()) dialog.selectNameFilter(nameFilters[index - 1]);
    } else if (!fileName.isEmpty()) {
        dialog.setDirectory(fileName);
    }

    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        // -1 when the selected text matches none of the built names; then only the fallback
        // extension is appended.
        const qsizetype selected = nameFilters.indexOf(dialog.selectedNameFilter());
        const QString chosen = dialog.selectedFiles().first();
        const QString result = selected >= 0 ? AppendFilterExtension(chosen, filters[size_t(selected)], ownExtension)
                                             : AppendFilterExtension(chosen, {}, ownExtension);
        if ((options & TFileDialogOption::OverwritePrompt) && QFileInfo::exists(result)) {
            const QString question = QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                         .arg(QDir::toNativeSeparators(result));
            if (ShowMessageBox(question, TMessageType::Warning, Buttons({TMessageButton::Yes, TMessageButton::No})) !=
                mrYes) {
                // The dialog opens again in its current folder, with the name that would have been
                // overwritten selected.
                dialog.selectFile(QFileInfo(result).fileName());
                continue;
            }
        }
        fileName = result;
        return true;
    }
}

}  // namespace quillary
