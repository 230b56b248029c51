#pragma once

// Binding the program's file types to it on a freedesktop desktop, per user and without
// elevation: a shared-mime-info package per type, a desktop entry listing the bound types,
// the default in mimeapps.list, and the thumbnailer entry that runs quillary-cli.

#include <QString>
#include <QStringList>

namespace quillary {

// The per-user folders of the XDG base directories; without the variables,
// ~/.local/share and ~/.config.
QString UserDataHome();
QString UserConfigHome();

// The MIME type the desktop knows an extension by: ".qyd" application/x-quillary-diagram,
// ".qyt" application/x-quillary-palette, any other "application/x-<title>-<ext>".
QString MimeTypeOfExtension(const QString& extension, const QString& title);
// The desktop entry id of the program called title: its blanks removed, lower case
// ("quillary.desktop").
QString DesktopEntryId(const QString& title);

// One argument of a desktop entry's Exec key: in double quotes when it holds a reserved
// character, with '"', '`', '$' and '\' escaped inside them, '%' doubled, and the
// backslashes escaped again for the key's value.
QString QuoteExecArgument(const QString& argument);

// The desktop's default application for a MIME type, found as xdg-mime finds it without a
// desktop-specific method: the first mimeapps.list with a default for it (config home,
// config dirs, data home and data dirs), then defaults.list and mimeinfo.cache. Empty
// when none is found.
QString DefaultApplication(const QString& mimeType);

// Binds the extension (with or without the leading ".") to the program at programPath
// (empty: the running executable): the MIME package (the description as its comment;
// the icon of the program when iconIndex >= 0), the desktop entry and the default. An
// empty title removes the binding: this program's entry goes from the type's default and
// from the desktop entry; defaults of other programs stay. The desktop's databases are
// updated afterwards. Failures to write raise Exception.
void AssociateExtension(const QString& extension, const QString& title, const QString& description,
                        int iconIndex, const QString& programPath = {});
// True when the desktop's default application for the extension's type is this program's
// entry (case matters, as for the desktop).
bool IsExtensionAssociated(const QString& extension, const QString& title);

// The thumbnailer entry in the per-user data folder: runs cliPath's thumbnail command for
// the given types; Remove deletes it.
QString ThumbnailerPath();
void InstallThumbnailer(const QStringList& mimeTypes, const QString& cliPath);
void RemoveThumbnailer();

}  // namespace quillary
