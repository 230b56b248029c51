/*
 * Binds the page commands to their registry names and runs their dialogs against the editing
 * document. RearrangePages leaves the active page before its dialog and shows a page again on
 * every exit, whether normal or by exception.
 */
#include "editor/PageCommands.h"

#include <QWidget>

#include "document/DiagramContainer.h"
#include "editor/CommandRegistry.h"
#include "editor/EditorDocument.h"
#include "editor/EditorOptions.h"
#include "editor/PagePropertiesForm.h"
#include "editor/RearrangePagesForm.h"

namespace quillary {

TPageCommands::TPageCommands(TEditorDocument& document, const TEditorOptions& options, QWidget* window)
    : doc_(document), options_(options), window_(window) {}

void TPageCommands::BindCommands(TCommandRegistry& commands) {
    commands.Bind("NewPageAction", [this] { NewPage(); });
    commands.Bind("PagePropertiesAction", [this] { EditPageProperties(true); });
    commands.Bind("ReorderPagesAction", [this] { RearrangePages(); });
}

void TPageCommands::NewPage() { doc_.NewPage(); }

void TPageCommands::EditPageProperties(bool ask) {
    // The fourth argument tells the form whether the document has more than one page. The outcome
    // is read from ApplyResult, not from exec's result.
    TPagePropertiesForm form(doc_.GetActivePage(), options_.DisplayUnits, ask, doc_.Document().Count() > 1, window_);
    form.exec();
    if (!form.ApplyResult()) return;
    doc_.SetPageSize(form.PageWidth(), form.PageHeight(), form.ApplyToAllPages());
    emit PageSizeSet();
}

void TPageCommands::RearrangePages() {
    const std::int32_t active = doc_.ActivePage();
    // Pages are moved and freed while the dialog is open, and the window repaints meanwhile:
    // from here on nothing refers to a page until one is shown again.
    doc_.LeavePage();
    bool changed = false;
    // Starts at the active page, so a form that throws while being built shows that page again.
    std::int32_t selected = active;
    try {
        TRearrangePagesForm form(doc_, active, window_);
        form.exec();
        changed = form.Changed();
        selected = form.SelectedIndex();
    } catch (...) {
        doc_.ShowPage(selected);
        throw;
    }
    doc_.ShowPage(selected);
    // Only an actual rearrangement marks the document modified, through SetModifiedCount(1).
    if (changed) doc_.SetModifiedCount(1);
}

}  // namespace quillary
