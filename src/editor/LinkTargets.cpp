/*
 * Decides what following a text's action link may do, without doing it. A number is a page. A URL
 * is either a local file, an address the link label service accepts, or refused. Anything else is
 * a path resolved against the document's folder. Local files are judged by the file a symbolic
 * link leads to: a .qyd file is a diagram, an existing file of a viewable kind is something to ask
 * about, a missing file is reported, and everything else is refused.
 */
#include "editor/LinkTargets.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

#include "services/LinkLabel.h"

namespace quillary {
namespace {

// Files of the kinds this program reads, which the desktop shows in a viewer.
bool IsViewableFile(const QFileInfo& file) {
    static const QStringList kinds = {"qyt", "bmp", "png", "jpg", "jpeg", "gif", "pcx",
                                      "ico", "cur", "emf", "wmf", "mng", "svg", "pdf"};
    // The suffix is compared in lower case, so "PNG" counts as well.
    return kinds.contains(file.suffix().toLower());
}

// Kind keeps its Refuse default, so only the text to show needs setting.
TLinkPlan Refused(const QString& shown) {
    TLinkPlan plan;
    plan.Shown = shown;
    return plan;
}

}  // namespace

TLinkPlan PlanLink(const QString& target, const QString& folder, int pageCount) {
    TLinkPlan plan;
    bool isNumber = false;
    const int page = target.toInt(&isNumber);
    if (isNumber) {
        plan.Kind = TLinkPlan::Page;
        // Page numbers count from 1 and are clamped to the document. "3" in a two-page document
        // gives index 1, "0" gives 0, and any number in a document with no pages gives 0.
        plan.PageIndex = std::clamp(page - 1, 0, std::max(0, pageCount - 1));
        return plan;
    }
    const QUrl url(target);
    QString path;
    // A scheme of one letter, as in a drive-letter path, is treated as a path and not as an
    // address.
    if (url.isValid() && url.scheme().size() > 1) {
        if (url.isLocalFile()) {
            path = url.toLocalFile();
        } else if (IsOpenableLinkAddress(url)) {
            plan.Kind = TLinkPlan::Ask;
            plan.Url = url;
            plan.Shown = url.toString();
            return plan;
        } else {
            return Refused(target);
        }
    } else {
        // A relative target with no document folder is resolved against the process's current
        // folder.
        path = QFileInfo(QDir(folder.isEmpty() ? QDir::currentPath() : folder), target).absoluteFilePath();
    }
    // What a link names is judged by the file it leads to, not by the name of a link to it.
    const QFileInfo file(QFileInfo(path).canonicalFilePath().isEmpty() ? path : QFileInfo(path).canonicalFilePath());
    // Path keeps the name as linked, not as resolved through symbolic links, while the URL below
    // uses the resolved file.
    plan.Path = QFileInfo(path).absoluteFilePath();
    if (!file.exists()) {
        plan.Kind = TLinkPlan::Missing;
        plan.Shown = plan.Path;
        return plan;
    }
    // Existing folders and other non-regular entries are refused.
    if (!file.isFile()) return Refused(plan.Path);
    if (file.suffix().compare("qyd", Qt::CaseInsensitive) == 0) {
        plan.Kind = TLinkPlan::Diagram;
        return plan;
    }
    if (!IsViewableFile(file)) return Refused(plan.Path);
    plan.Kind = TLinkPlan::Ask;
    plan.Url = QUrl::fromLocalFile(file.absoluteFilePath());
    plan.Shown = file.absoluteFilePath();
    return plan;
}

}  // namespace quillary
