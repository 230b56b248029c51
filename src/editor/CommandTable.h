#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillary {

enum class TCommandCategory { File, Template, Edit, Diagram, Layer, Object, Rotate, Align, Mouse, Help };

// One command of the main window as the user meets it in menus, toolbar and pop-ups.
struct TCommandInfo {
    std::string_view Name;
    std::string_view Caption;  // "&" marks a fixed accelerator; others are assigned per menu
    TCommandCategory Category;
    std::string_view Shortcut = {};
    std::string_view Shortcut2 = {};
    std::string_view Hint = {};
    int Tag = 0;
    bool Checkable = false;
};

std::span<const TCommandInfo> CommandTable();
const TCommandInfo* FindCommand(std::string_view name);

// The hint a command shows: its own, one it borrows (the align and rotate families), else
// its caption without accelerator markers and trailing "..."; drawing tools and style
// buttons get their mouse advice appended.
std::string CommandHint(const TCommandInfo& command);

// A menu as data: item names are commands, "-" a separator, ">Title" the sub-menu of
// that title.
struct TMenuSpec {
    std::string_view Title;
    std::span<const std::string_view> Items;
};

std::span<const TMenuSpec> MainMenuSpecs();   // in menu bar order
std::span<const TMenuSpec> SubMenuSpecs();    // Template palette, Edit layer, Rotate, Align
const TMenuSpec& ObjectMenuSpec();            // the pop-up of the drawing area and tree
const TMenuSpec& PaletteMenuSpec();           // the pop-up of the template palette
std::span<const std::string_view> ToolbarItems();  // "-" separator, "|zoom" the zoom box

// Where a command sits in the menu bar: the titles of the menus down to it ("Object",
// "Align") and the commands between the separators around it, itself included. Empty for a
// command in no menu of the bar.
struct TMenuPlace {
    std::vector<std::string_view> Path;
    std::vector<std::string_view> Group;
};
TMenuPlace FindMenuPlace(std::string_view name);

// Text without its accelerator markers ("&&" stays one "&").
std::string StripAccelerator(std::string_view caption);
// Gives each caption without a marker one on its first letter not yet taken in the same
// menu (letters and digits, case ignored); captions with a marker keep theirs.
void AssignAccelerators(std::span<std::string> captions);

}  // namespace quillary
