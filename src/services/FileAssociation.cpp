/*
 * Binds file extensions to the program on an XDG desktop by writing per-user files.
 * AssociateExtension writes a shared-mime-info package for the type, rewrites the program's
 * desktop entry with its MimeType list, edits the default-applications group of the user's
 * mimeapps.list, and then reruns the desktop's database tools. An empty title removes the binding
 * instead. DefaultApplication reads the same files in XDG lookup order, so IsExtensionAssociated
 * can compare its answer with the program's desktop entry id. Failed writes and deletions raise
 * Exception, while an unreadable file reads as having no lines.
 */
#include "services/FileAssociation.h"

#include "foundation/Exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

namespace quillary {

namespace {

// Compared with trimmed header lines, so trailing blanks after the bracket still match.
constexpr char DefaultGroup[] = "[Default Applications]";

struct TKnownType {
    const char* Extension;
    const char* MimeType;
    const char* Magic;  // the file's first bytes, in shared-mime-info's escapes
};

// Extensions with a fixed MIME type and a magic rule; all others get a type made up from the
// title.
constexpr TKnownType KnownTypes[] = {
    {".qyd", "application/x-quillary-diagram", "\\x03QYd"},
    {".qyt", "application/x-quillary-palette", "\\x03QYt"},
};

// ".QYD" and "qyd" both become ".qyd".
QString NormalExtension(const QString& extension) {
    QString ext = extension.toLower();
    if (!ext.startsWith('.')) ext.prepend('.');
    return ext;
}

// Removes only spaces: "My Editor" becomes "MyEditor"; tabs and other blanks stay.
QString Compact(const QString& title) {
    QString result = title;
    result.remove(' ');
    return result;
}

// The fallback is appended to the home path, so it must start with "/".
QString FolderFromEnvironment(const char* name, const char* fallback) {
    const QString value = qEnvironmentVariable(name);
    // A relative folder in these variables is not valid and is ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::homePath() + fallback;
}

// Colon-separated. The fallback applies only when the variable is unset or empty. Relative and
// empty entries are dropped, so ":/usr/share:rel" gives just "/usr/share".
QStringList FoldersFromEnvironment(const char* name, const char* fallback) {
    QStringList result;
    const QString value = qEnvironmentVariable(name);
    for (const QString& dir : (value.isEmpty() ? QString(fallback) : value).split(':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir)) result << QDir::cleanPath(dir);
    return result;
}

QStringList ReadLines(const QString& path) {
    QFile file(path);
    // A missing or unreadable file gives no lines and counts as having no entries.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    // Configuration files of a few kilobytes; a huge one is not a mimeapps.list we edit.
    if (file.size() > (4 << 20)) throw Exception("\"" + path.toStdString() + "\" is too large");
    // split leaves an empty last part after the final newline. Dropping it keeps JoinLines from
    // adding a blank line at each rewrite.
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

void WriteFileAtomically(const QString& path, const QByteArray& bytes) {
    // A failure here is not checked; it shows up when the file is opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
    // old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception("Error writing \"" + path.toStdString() + "\" - " + file.errorString().toStdString());
}

void RemoveFile(const QString& path) {
    // A missing file is not an error.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw Exception("Error deleting \"" + path.toStdString() + "\"");
}

// The value of Key in Group of a desktop-style file's lines; Found tells whether the key is there.
QString GroupValue(const QStringList& lines, const QString& group, const QString& key, bool* found = nullptr) {
    // Each "[" line switches membership, so a repeated group is searched again. The key must open
    // its line exactly as "Key=" with no blanks, and the first match wins.
    bool inGroup = false;
    for (const QString& line : lines) {
        if (line.startsWith('[')) inGroup = line.trimmed() == group;
        else if (inGroup && line.startsWith(key + '=')) {
            if (found) *found = true;
            // The value is returned untrimmed.
            return line.mid(key.size() + 1);
        }
    }
    if (found) *found = false;
    return {};
}

// "a.desktop;b.desktop;" gives two ids; blanks around the whole value are trimmed and empty items
// dropped.
QStringList SplitList(const QString& value) { return value.trimmed().split(';', Qt::SkipEmptyParts); }

// Sets Key of Group to Value, or removes the key when Value is empty; other lines stay.
void SetGroupValue(QStringList& lines, const QString& group, const QString& key, const QString& value) {
    // Scanning stops at the first header after the matching group, and only the key's first line
    // in that group is changed.
    qsizetype groupStart = -1, keyLine = -1, groupEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith('[')) {
            if (groupStart >= 0) {
                groupEnd = i;
                break;
            }
            if (lines[i].trimmed() == group) groupStart = i;
        } else if (groupStart >= 0 && keyLine < 0 && lines[i].startsWith(key + '=')) {
            keyLine = i;
        }
    }
    if (keyLine >= 0) {
        if (value.isEmpty()) lines.removeAt(keyLine);
        else lines[keyLine] = key + '=' + value;
    } else if (!value.isEmpty()) {
        if (groupStart < 0) {
            lines << group;
            // A missing group is appended as a header, and the new key goes directly after it.
            groupEnd = lines.size();
        }
        // After the group's last entry, before the blank lines that part it from the next.
        while (groupEnd > groupStart + 1 && lines[groupEnd - 1].trimmed().isEmpty()) --groupEnd;
        lines.insert(groupEnd, key + '=' + value);
    }
}

// Adds the trailing newline that ReadLines strips.
QByteArray JoinLines(const QStringList& lines) { return (lines.join('\n') + '\n').toUtf8(); }

QString DesktopEntryPath(const QString& title) {
    return UserDataHome() + "/applications/" + DesktopEntryId(title);
}

QString MimePackagePath(const QString& mimeType) {
    QString name = mimeType;
    // "application/x-foo" becomes "application-x-foo.xml".
    name.replace('/', '-');
    return UserDataHome() + "/mime/packages/" + name + ".xml";
}

QByteArray MimePackage(const QString& mimeType, const QString& ext, const QString& description,
                       const QString& iconName) {
    QString xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                  "  <mime-type type=\"" + mimeType + "\">\n";
    if (!description.isEmpty()) xml += "    <comment>" + description.toHtmlEscaped() + "</comment>\n";
    if (!iconName.isEmpty()) xml += "    <icon name=\"" + iconName.toHtmlEscaped() + "\"/>\n";
    // A magic rule is written only for the known extensions; other types are recognised by the
    // glob alone.
    for (const TKnownType& known : KnownTypes) {
        if (ext == known.Extension)
            xml += QString("    <magic priority=\"60\">\n      <match type=\"string\" offset=\"0\" value=\"%1\"/>\n"
                           "    </magic>\n").arg(known.Magic);
    }
    xml += "    <glob pattern=\"*" + ext.toHtmlEscaped() + "\"/>\n  </mime-type>\n</mime-info>\n";
    return xml.toUtf8();
}

QByteArray DesktopEntry(const QString& title, const QString& programPath, const QStringList& mimeTypes) {
    QString text = "[Desktop Entry]\nType=Application\nName=" + title +
                   "\nGenericName=Diagram Editor\nComment=Draw flowcharts, diagrams and plans\n"
                   "Icon=" + DesktopEntryId(title).chopped(8) + "\nExec=" + QuoteExecArgument(programPath) +
                   " %f\nTerminal=false\nCategories=Graphics;2DGraphics;VectorGraphics;FlowChart;\n"
                   "Keywords=diagram;flowchart;drawing;chart;\n";
    // The list ends with ";", as desktop entries expect.
    if (!mimeTypes.isEmpty()) text += "MimeType=" + mimeTypes.join(';') + ";\n";
    return text.toUtf8();
}

// Rebuilds the caches the desktop reads; a missing tool leaves the files for the next run
// of the desktop's own update.
void UpdateDesktopDatabases() {
    const QString data = UserDataHome();
    // QProcess::execute waits for each tool; its result is ignored, and a folder that does not
    // exist is skipped.
    if (QFileInfo::exists(data + "/mime/packages")) QProcess::execute("update-mime-database", {data + "/mime"});
    if (QFileInfo::exists(data + "/applications"))
        QProcess::execute("update-desktop-database", {data + "/applications"});
}

bool DesktopEntryExists(const QString& id) {
    // The user's data home is searched before the system data folders.
    QStringList dirs{UserDataHome()};
    dirs << FoldersFromEnvironment("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    for (const QString& dir : dirs) {
        // Ids of entries in subfolders replace '/' by '-'; the program's own are top-level.
        if (QFileInfo::exists(dir + "/applications/" + id)) return true;
    }
    return false;
}

}  // namespace

QString UserDataHome() { return FolderFromEnvironment("XDG_DATA_HOME", "/.local/share"); }
QString UserConfigHome() { return FolderFromEnvironment("XDG_CONFIG_HOME", "/.config"); }

QString MimeTypeOfExtension(const QString& extension, const QString& title) {
    const QString ext = NormalExtension(extension);
    for (const TKnownType& known : KnownTypes)
        if (ext == known.Extension) return known.MimeType;
    // Title "My Editor" with ".abc" gives "application/x-myeditor-abc".
    return "application/x-" + Compact(title).toLower() + "-" + ext.mid(1);
}

// "My Editor" gives "myeditor.desktop".
QString DesktopEntryId(const QString& title) { return Compact(title).toLower() + ".desktop"; }

QString QuoteExecArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is quoted so that it still counts as an argument: "".
    bool quote = argument.isEmpty();
    for (QChar c : argument) quote = quote || reserved.contains(c);
    QString result;
    for (QChar c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) result += '\\';
        // Doubled even outside quotes, because "%" opens a field code such as %f.
        if (c == '%') result += '%';
        result += c;
    }
    if (quote) result = '"' + result + '"';
    // The key's value is a string in which a backslash is written "\\".
    result.replace('\\', "\\\\");
    return result;
}

QString DefaultApplication(const QString& mimeType) {
    QStringList lists;
    // Lists are searched in order: config home, config dirs, data home, then each data folder's
    // applications folder.
    lists << UserConfigHome() + "/mimeapps.list";
    for (const QString& dir : FoldersFromEnvironment("XDG_CONFIG_DIRS", "/etc/xdg")) lists << dir + "/mimeapps.list";
    QStringList dataDirs{UserDataHome()};
    dataDirs << FoldersFromEnvironment("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs) lists << dir + "/applications/mimeapps.list";
    for (const QString& list : lists) {
        bool found = false;
        // ReadLines throws on an oversized file; callers such as IsExtensionAssociated catch that.
        const QString value = GroupValue(ReadLines(list), DefaultGroup, mimeType, &found);
        // As xdg-mime: the first mimeapps.list naming the type decides, by its first entry.
        const QStringList ids = SplitList(value);
        if (found && !ids.isEmpty()) {
            // A default whose desktop entry no longer exists is skipped, and the next list is
            // asked.
            if (DesktopEntryExists(ids.first())) return ids.first();
        }
    }
    for (const QString& dir : dataDirs) {
        // In these files a line matches anywhere, without a group check, and its first id is
        // returned without checking that the entry exists.
        for (const char* name : {"defaults.list", "mimeinfo.cache"}) {
            const QStringList lines = ReadLines(dir + "/applications/" + name);
            for (const QString& line : lines) {
                if (line.startsWith(mimeType + '=')) {
                    const QStringList ids = SplitList(line.mid(mimeType.size() + 1));
                    if (!ids.isEmpty()) return ids.first();
                }
            }
        }
    }
    return {};
}

bool IsExtensionAssociated(const QString& extension, const QString& title) {
    try {
        // A title without non-space characters gives false without any lookup, and any exception
        // also gives false.
        return !Compact(title).isEmpty() &&
               DefaultApplication(MimeTypeOfExtension(extension, title)) == DesktopEntryId(title);
    } catch (...) {
        return false;
    }
}

void AssociateExtension(const QString& extension, const QString& title, const QString& description,
                        int iconIndex, const QString& programPath) {
    const QString ext = NormalExtension(extension);
    const QString program = programPath.isEmpty() ? QCoreApplication::applicationFilePath() : programPath;
    // Without a title the binding of the running program is removed.
    const QString owner = Compact(title).isEmpty() ? QCoreApplication::applicationName() : title;
    const QString mimeType = MimeTypeOfExtension(ext, owner);
    const QString id = DesktopEntryId(owner);
    // A title of only spaces also unbinds, since Compact removes the spaces.
    const bool bind = !Compact(title).isEmpty();

    const QString entryPath = DesktopEntryPath(owner);
    QStringList entryTypes = SplitList(GroupValue(ReadLines(entryPath), "[Desktop Entry]", "MimeType"));
    // Removed first and appended again when binding, so repeated binding never lists the type
    // twice.
    entryTypes.removeAll(mimeType);
    if (bind) {
        WriteFileAtomically(MimePackagePath(mimeType),
                            MimePackage(mimeType, ext, description, iconIndex >= 0 ? id.chopped(8) : QString()));
        entryTypes << mimeType;
    }
    // When unbinding, an entry that does not exist is not created. An entry left with no types is
    // deleted.
    if (bind || QFileInfo::exists(entryPath)) {
        if (entryTypes.isEmpty()) RemoveFile(entryPath);
        else WriteFileAtomically(entryPath, DesktopEntry(owner, program, entryTypes));
    }

    // Only this program's entry is added or taken out; other programs named for the type stay.
    const QString listPath = UserConfigHome() + "/mimeapps.list";
    QStringList lines = ReadLines(listPath);
    QStringList ids = SplitList(GroupValue(lines, DefaultGroup, mimeType));
    const bool listed = ids.contains(id);
    ids.removeAll(id);
    // Prepending makes this program the default: "other.desktop;" becomes
    // "myeditor.desktop;other.desktop;" for the title "My Editor".
    if (bind) ids.prepend(id);
    // Unbinding a program that is not listed leaves the file untouched. An empty id list removes
    // the key.
    if (bind || listed) {
        SetGroupValue(lines, DefaultGroup, mimeType, ids.isEmpty() ? QString() : ids.join(';') + ';');
        WriteFileAtomically(listPath, JoinLines(lines));
    }
    // Runs after every call, whether binding or unbinding.
    UpdateDesktopDatabases();
}

QString ThumbnailerPath() { return UserDataHome() + "/thumbnailers/quillary.thumbnailer"; }

void InstallThumbnailer(const QStringList& mimeTypes, const QString& cliPath) {
    // The Exec key follows the desktop entry's quoting; %i %o %s are the file manager's.
    QString tryExec = cliPath;
    // TryExec holds a plain path, so it gets only the string escaping of backslashes, not Exec's
    // quoting.
    tryExec.replace('\\', "\\\\");
    const QString text = "[Thumbnailer Entry]\nTryExec=" + tryExec + "\nExec=" + QuoteExecArgument(cliPath) +
                         " thumbnail %i %o %s\nMimeType=" + mimeTypes.join(';') + ";\n";
    WriteFileAtomically(ThumbnailerPath(), text.toUtf8());
}

// Nothing happens when the file is already gone.
void RemoveThumbnailer() { RemoveFile(ThumbnailerPath()); }

}  // namespace quillary
