/*
 * Turns the static command table into one QAction per command, owned by the window, and finds them
 * by name for binding and for menus. Bind wraps each handler so that the BeforeCommand hook and
 * the handler run inside the error report. DisableUnbound then greys the commands left without a
 * handler. BuildMenu reads menu specs item by item, builds each sub-menu once and reuses it, and
 * gives the collected captions accelerators.
 */
#include "editor/CommandRegistry.h"

#include <vector>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "editor/CommandTable.h"
#include "services/ErrorReport.h"

namespace quillary {

namespace {

// The view need not be null-terminated, so its length is passed.
QString FromView(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

TCommandRegistry::TCommandRegistry(QWidget* window) : QObject(window), window_(window) {
    for (const TCommandInfo& info : CommandTable()) {
        auto* action = new QAction(FromView(info.Caption), window);
        action->setObjectName(FromView(info.Name));
        QList<QKeySequence> keys;
        // Empty shortcut fields are skipped; the first shortcut is the one menus display.
        if (!info.Shortcut.empty()) keys << QKeySequence(FromView(info.Shortcut));
        if (!info.Shortcut2.empty()) keys << QKeySequence(FromView(info.Shortcut2));
        action->setShortcuts(keys);
        action->setCheckable(info.Checkable);
        action->setData(info.Tag);
        const QString hint = FromView(CommandHint(info));
        action->setStatusTip(hint);
        action->setToolTip(hint);
        // Shortcuts work while the menus are closed.
        window->addAction(action);
        // std::less<> lets lookups take a string_view without building a string; a repeated name
        // keeps its first action.
        actions_.emplace(std::string(info.Name), action);
    }
}

QAction* TCommandRegistry::Action(std::string_view name) const {
    const auto found = actions_.find(name);
    return found == actions_.end() ? nullptr : found->second;
}

void TCommandRegistry::Bind(std::string_view name, std::function<void()> handler) {
    QAction* action = Action(name);
    // Unknown names are ignored and never count as bound.
    if (!action) return;
    bound_[std::string(name)] = true;
    // Each call adds a connection, so binding a name twice runs both handlers.
    connect(action, &QAction::triggered, this, [this, handler = std::move(handler)] {
        RunReportingExceptions(*window_, [&] {
            // The hook is read at trigger time, so it may be set after binding.
            if (BeforeCommand) BeforeCommand();
            handler();
        });
    });
}

bool TCommandRegistry::IsBound(std::string_view name) const { return bound_.contains(name); }

// Bind never enables an action again, so this belongs after the last Bind.
void TCommandRegistry::DisableUnbound() {
    for (const auto& [name, action] : actions_) {
        if (IsBound(name)) continue;
        action->setEnabled(false);
        const QString hint = action->statusTip() + " (" + NotAvailableHint + ")";
        action->setStatusTip(hint);
        action->setToolTip(hint);
    }
}

QMenu* TCommandRegistry::SubMenu(std::string_view title) const {
    const auto found = subMenus_.find(title);
    return found == subMenus_.end() ? nullptr : found->second;
}

QMenu* TCommandRegistry::BuildMenu(const TMenuSpec& spec, QWidget* parent, bool assignAccelerators) {
    auto* menu = new QMenu(FromView(spec.Title), parent);
    menu->setToolTipsVisible(true);
    std::vector<std::string> captions;
    std::vector<QAction*> items;
    for (std::string_view item : spec.Items) {
        // A "-" is a separator, ">Title" names a sub-menu spec, and anything else is a command
        // name; unknown names and titles are skipped.
        if (item == "-") {
            menu->addSeparator();
            continue;
        }
        if (item.starts_with('>')) {
            QMenu* sub = nullptr;
            for (const TMenuSpec& subSpec : SubMenuSpecs())
                if (subSpec.Title == item.substr(1)) {
                    // Sub-menus are built once, parented to the window and cached by title, so
                    // every menu naming one shows the same QMenu; they always get accelerators.
                    sub = SubMenu(subSpec.Title);
                    if (!sub) {
                        sub = BuildMenu(subSpec, window_, true);
                        subMenus_.emplace(std::string(subSpec.Title), sub);
                    }
                }
            if (!sub) continue;
            QAction* entry = menu->addMenu(sub);
            captions.push_back(sub->title().toStdString());
            items.push_back(entry);
            continue;
        }
        QAction* action = Action(item);
        if (!action) continue;
        menu->addAction(action);
        captions.push_back(action->text().toStdString());
        items.push_back(action);
    }
    // Captions that already hold a marker keep it. Actions are shared, so a new marker shows
    // everywhere the action appears.
    if (assignAccelerators) {
        AssignAccelerators(captions);
        for (size_t i = 0; i < items.size(); ++i) {
            const QString caption = QString::fromStdString(captions[i]);
            if (QMenu* sub = items[i]->menu()) sub->setTitle(caption);
            else items[i]->setText(caption);
        }
    }
    return menu;
}

void TCommandRegistry::FillMenuBar(QMenuBar& bar) {
    std::vector<std::string> titles;
    std::vector<QMenu*> menus;
    for (const TMenuSpec& spec : MainMenuSpecs()) {
        QMenu* menu = BuildMenu(spec, &bar, true);
        titles.push_back(menu->title().toStdString());
        menus.push_back(menu);
    }
    // Menu titles get accelerators among themselves, after BuildMenu gave each menu's items
    // theirs: File, Edit, Diagram, Object and Help become &File, &Edit, &Diagram, &Object and
    // &Help.
    AssignAccelerators(titles);
    for (size_t i = 0; i < menus.size(); ++i) {
        menus[i]->setTitle(QString::fromStdString(titles[i]));
        bar.addMenu(menus[i]);
    }
}

// Pop-up menus get no accelerator pass for their own items; sub-menus they name still do.
QMenu* TCommandRegistry::CreateMenu(const TMenuSpec& spec, QWidget* parent) { return BuildMenu(spec, parent, false); }

}  // namespace quillary
