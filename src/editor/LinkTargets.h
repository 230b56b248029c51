#pragma once

#include <QString>
#include <QUrl>

namespace quillary {

// What a double-click on a text's action link may do. The target is not drawn, so a
// document could point the gesture that edits text at anything: only pages and diagrams
// are followed at once, addresses and files a viewer shows are opened after the user saw
// the full target, and everything else is refused.
struct TLinkPlan {
    enum TKind { Page, Diagram, Ask, Refuse, Missing } Kind = Refuse;
    int PageIndex = 0;  // Page: 0-based, within the document
    QString Path;       // Diagram and local Ask: the absolute file
    QUrl Url;           // Ask: what the desktop's handler gets
    QString Shown;      // Ask, Refuse and Missing: the target as the question or message shows it
};

// `folder`: where relative paths start; `pageCount`: pages of the document.
TLinkPlan PlanLink(const QString& target, const QString& folder, int pageCount);

}  // namespace quillary
