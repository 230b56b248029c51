#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <QObject>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace quillary {

struct TMenuSpec;

// Every command of the main window as one QAction, keyed by its name; menus, toolbar and
// pop-ups show these same actions, so a change of state shows everywhere.
class TCommandRegistry : public QObject {
    Q_OBJECT
public:
    explicit TCommandRegistry(QWidget* window);

    QAction* Action(std::string_view name) const;
    // Connects a command to its handler; exceptions are shown as errors.
    void Bind(std::string_view name, std::function<void()> handler);
    bool IsBound(std::string_view name) const;
    // Commands left without handler stay visible and disabled and say so in their hint.
    void DisableUnbound();

    // The five menus with their sub-menus; accelerators assigned per menu.
    void FillMenuBar(QMenuBar& bar);
    QMenu* CreateMenu(const TMenuSpec& spec, QWidget* parent);
    QMenu* SubMenu(std::string_view title) const;

    static inline const char* const NotAvailableHint = "not available yet";

    // Runs before each bound command, inside its error report.
    std::function<void()> BeforeCommand;

private:
    QMenu* BuildMenu(const TMenuSpec& spec, QWidget* parent, bool assignAccelerators);

    QWidget* window_;
    std::map<std::string, QAction*, std::less<>> actions_;
    std::map<std::string, bool, std::less<>> bound_;
    std::map<std::string, QMenu*, std::less<>> subMenus_;
};

}  // namespace quillary
