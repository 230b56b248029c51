/*
 * Holds the program's commands and menu layouts as static tables and answers questions about them.
 * Each command entry gives a name, caption, category, up to two shortcuts, an optional hint, a
 * number and a checkable flag. Menu specs list their items as command names, "-" separators or
 * ">Title" references to sub-menu specs. The functions find commands, derive status hints, trace
 * where a command sits in the main menus and add '&' accelerator markers to captions that lack
 * one.
 */
#include "editor/CommandTable.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quillary {
namespace {

using C = TCommandCategory;

// Given only to AlignCenterHAction; CommandHint hands it to the other align commands.
constexpr std::string_view AlignHint = "Align single object to page or multiple objects to group";

// Table order decides the order of equal search results. The layer entries number their layers 0,
// 1 and 2, and -1 for the stencil. Their "&1"-style markers are kept by AssignAccelerators and
// removed by StripAccelerator.
const TCommandInfo Commands[] = {
    {"NewAction", "New...", C::File},
    {"OpenAction", "Open...", C::File, "Ctrl+O", "F3"},
    {"OpenNewAction", "Open in new window...", C::File},
    {"ReloadAction", "Reload", C::File},
    {"SaveAction", "Save", C::File, "Ctrl+S"},
    {"SaveAsAction", "Save as...", C::File, "F12"},
    {"ExportAction", "Export page...", C::File},
    {"PrintAction", "Print...", C::File, "Ctrl+P"},
    {"PrintPreviewAction", "Preview mode", C::File, {}, {}, {}, 0, true},
    {"SlideShowAction", "Slide show", C::File, "F4"},
    {"OptionsAction", "Options", C::File, "F9"},
    {"ExitAction", "Close", C::File},
    {"LoadTemplateAction", "Load template palette...", C::Template},
    {"SaveTemplateAction", "Save template palette...", C::Template},
    {"TemplateToPageAction", "Copy templates to page", C::Template},
    {"PageToTemplateAction", "Make palette from active layer", C::Template},
    {"DeleteTemplateAction", "Delete template object", C::Template},
    {"TemplatePropertiesAction", "Properties", C::Template},
    {"UndoAction", "Undo", C::Edit, "Ctrl+Z", "Alt+Backspace"},
    {"RedoAction", "Redo", C::Edit, "Ctrl+Y", "Shift+Alt+Backspace"},
    {"SelectAllAction", "Select all", C::Edit, "Ctrl+A"},
    // Menus show the first shortcut: the keys Linux users know, the older ones still work.
    {"CutAction", "Cut", C::Edit, "Ctrl+X", "Shift+Del"},
    {"CopyAction", "Copy", C::Edit, "Ctrl+C", "Ctrl+Ins"},
    {"PasteAction", "Paste", C::Edit, "Ctrl+V", "Shift+Ins"},
    {"PasteSpecialAction", "Paste special", C::Edit, "Ctrl+B"},
    {"DeleteAction", "Delete", C::Edit, "Del"},
    {"InsertPictureAction", "Insert picture...", C::Edit},
    {"InheritLayerAction", "Insert inherited layer...", C::Edit},
    {"FindTextAction", "Find text...", C::Diagram, "Ctrl+F"},
    {"SpellCheckAction", "Spell checker...", C::Diagram, "Ctrl+F7"},
    {"DiagramFontAction", "Default font...", C::Diagram},
    {"ObjectShadowsAction", "Objects cast shadows", C::Diagram, {}, {}, {}, 0, true},
    {"PagePropertiesAction", "Page properties...", C::Diagram},
    {"NewPageAction", "New page", C::Diagram},
    {"ReorderPagesAction", "Rearrange pages...", C::Diagram, "Ctrl+R"},
    {"EditLayer1Action", "Layer &1", C::Layer, {}, {}, {}, 0, true},
    {"EditLayer2Action", "Layer &2", C::Layer, {}, {}, {}, 1, true},
    {"EditLayer3Action", "Layer &3", C::Layer, {}, {}, {}, 2, true},
    {"EditStencilAction", "Global stencil", C::Layer, {}, {}, {}, -1, true},
    {"ConnectLinksAction", "Connect links", C::Layer, "Ctrl+L"},
    {"SetLayerColorAction", "Set layer color...", C::Layer},
    {"PropertiesAction", "Properties...", C::Object, "Alt+Return"},
    {"EditTextAction", "Edit text...", C::Object, "F2"},
    {"BringToFrontAction", "Bring to front", C::Object},
    {"SendToBackAction", "Send to back", C::Object},
    {"GroupAction", "Group", C::Object, "Ctrl+G"},
    {"UngroupAction", "Ungroup", C::Object, "Ctrl+U"},
    {"MakePolygonAction", "Convert to polygon", C::Object},
    {"MakeMetafileAction", "Convert to metafile", C::Object},
    {"AddTemplateAction", "Add template", C::Object},
    {"ShowTreeAction", "Show object tree", C::Object, {}, {}, {}, 0, true},
    {"FlipLRAction", "Mirror", C::Rotate},
    {"FlipUDAction", "Flip", C::Rotate},
    {"Rotate90Action", "Rotate 90\u00b0", C::Rotate},
    {"Rotate180Action", "Rotate 180\u00b0", C::Rotate},
    {"Rotate270Action", "Rotate 270\u00b0", C::Rotate},
    {"RotateAction", "Any angle...", C::Rotate},
    {"AlignLeftAction", "Left", C::Align},
    {"AlignCenterHAction", "Center", C::Align, {}, {}, AlignHint},
    {"AlignRightAction", "Right", C::Align},
    {"AlignTopAction", "Top", C::Align},
    {"AlignCenterVAction", "Center", C::Align},
    {"AlignBottomAction", "Bottom", C::Align},
    {"AlignPageAction", "Fill", C::Align},
    {"ZoomAction", "Zoom", C::Mouse, "F6", {}, {}, 0, true},
    {"MoveCanvasAction", "Move canvas", C::Mouse, "F7", {}, {}, 0, true},
    {"MouseEditAction", "Edit", C::Mouse, "F8", {}, {}, 0, true},
    {"DrawLineAction", "Draw line", C::Mouse, {}, {}, {}, 0, true},
    {"DrawArrowAction", "Draw arrow", C::Mouse, {}, {}, {}, 0, true},
    {"DrawConnectorAction", "Draw connector", C::Mouse, {}, {}, {}, 0, true},
    {"DrawCurveAction", "Draw curve", C::Mouse, {}, {}, {}, 0, true},
    {"DrawTextAction", "Insert text", C::Mouse, {}, {}, {}, 0, true},
    {"DrawRectangleAction", "Draw rectangle", C::Mouse, {}, {}, {}, 0, true},
    {"DrawEllipseAction", "Draw ellipse", C::Mouse, {}, {}, {}, 0, true},
    {"LineWidthAction", "Line width", C::Mouse, {}, {}, "Line width"},
    {"CornerRadiusAction", "Corner radius", C::Mouse, {}, {}, "Corner radius"},
    {"LineColorAction", "Line color", C::Mouse, {}, {}, "Line color"},
    {"FillColorAction", "Fill color", C::Mouse, {}, {}, "Fill color"},
    {"TextColorAction", "Text color", C::Mouse, {}, {}, "Text color"},
    {"LineStartAction", "Line start", C::Mouse, {}, {}, "Line start"},
    {"LineEndAction", "Line end", C::Mouse, {}, {}, "Line end"},
    {"HelpFileAction", "Help Contents", C::Help},
    {"InternetHelpAction", "Internet help page", C::Help},
    {"ExpressionEvaluator", "Expression evaluator...", C::Help, "F11"},
    {"CheckForUpdatesAction", "Check for updates", C::Help},
    {"AboutAction", "About...", C::Help, "F1"},
};

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A "-" also closes a group of neighbours for the search's place text; ">Template palette" must
// match a title in SubMenus.
constexpr std::string_view FileItems[] = {"NewAction", "OpenAction", "OpenNewAction", "ReloadAction", "SaveAction",
                                          "SaveAsAction", "-", "ExportAction", "PrintAction", "PrintPreviewAction",
                                          "SlideShowAction", "-", ">Template palette", "-", "OptionsAction", "-",
                                          "ExitAction"};
constexpr std::string_view EditItems[] = {"UndoAction", "RedoAction", "-", "SelectAllAction", "CutAction",
                                          "CopyAction", "PasteAction", "PasteSpecialAction", "DeleteAction", "-",
                                          "InsertPictureAction", "InheritLayerAction"};
constexpr std::string_view DiagramItems[] = {"FindTextAction", "SpellCheckAction", "-", "DiagramFontAction",
                                             "ObjectShadowsAction", "-", "PagePropertiesAction", "NewPageAction",
                                             "ReorderPagesAction", "-", ">Edit layer", "ConnectLinksAction",
                                             "SetLayerColorAction"};
constexpr std::string_view ObjectItems[] = {"PropertiesAction", "EditTextAction", "-", "BringToFrontAction",
                                            "SendToBackAction", "-", "GroupAction", "UngroupAction", ">Rotate",
                                            ">Align", "-", "MakePolygonAction", "MakeMetafileAction",
                                            "AddTemplateAction", "-", "ShowTreeAction"};
constexpr std::string_view HelpItems[] = {"HelpFileAction", "InternetHelpAction", "-", "ExpressionEvaluator", "-",
                                          "CheckForUpdatesAction", "AboutAction"};
constexpr std::string_view TemplateItems[] = {"LoadTemplateAction", "SaveTemplateAction", "-",
                                              "TemplateToPageAction", "PageToTemplateAction"};
constexpr std::string_view LayerItems[] = {"EditLayer1Action", "EditLayer2Action", "EditLayer3Action",
                                           "EditStencilAction"};
constexpr std::string_view RotateItems[] = {"FlipLRAction", "FlipUDAction", "-", "Rotate90Action",
                                            "Rotate180Action", "Rotate270Action", "RotateAction"};
constexpr std::string_view AlignItems[] = {"AlignLeftAction", "AlignCenterHAction", "AlignRightAction", "-",
                                           "AlignTopAction", "AlignCenterVAction", "AlignBottomAction", "-",
                                           "AlignPageAction"};
// Built without an accelerator pass, but its actions are those of the menus, so once the menu bar
// is filled they show the markers the menus gave them.
constexpr std::string_view PopupItems[] = {"PropertiesAction", "EditTextAction", "-", "CutAction", "CopyAction",
                                           "PasteAction", "DeleteAction", "-", "BringToFrontAction",
                                           "SendToBackAction", "GroupAction", "UngroupAction", ">Rotate", ">Align",
                                           "-", "MakePolygonAction", "MakeMetafileAction", "AddTemplateAction"};
constexpr std::string_view PaletteItems[] = {"LoadTemplateAction", "SaveTemplateAction", "-",
                                             "TemplateToPageAction", "PageToTemplateAction", "-",
                                             "DeleteTemplateAction", "TemplatePropertiesAction"};
constexpr std::string_view Toolbar[] = {
    "NewAction", "OpenAction", "SaveAction", "-", "CutAction", "CopyAction", "PasteAction", "-", "UndoAction",
    "RedoAction", "-", "|zoom", "ZoomAction", "MoveCanvasAction", "MouseEditAction", "-", "DrawLineAction",
    "DrawArrowAction", "DrawConnectorAction", "DrawCurveAction", "DrawTextAction", "DrawRectangleAction",
    "DrawEllipseAction", "-", "LineWidthAction", "CornerRadiusAction", "LineColorAction", "FillColorAction",
    "TextColorAction", "LineStartAction", "LineEndAction"};

// Menu bar order; FindMenuPlace searches in this order too, entering each sub-menu where it is
// listed.
const TMenuSpec MainMenus[] = {
    {"File", FileItems}, {"Edit", EditItems}, {"Diagram", DiagramItems}, {"Object", ObjectItems}, {"Help", HelpItems},
};
// Reached only through ">" items; none is a menu of its own on the bar.
const TMenuSpec SubMenus[] = {
    {"Template palette", TemplateItems}, {"Edit layer", LayerItems}, {"Rotate", RotateItems}, {"Align", AlignItems},
};
// The pop-up specs lie outside MainMenus, so FindMenuPlace never reports them.
const TMenuSpec ObjectMenu{"Object", PopupItems};
const TMenuSpec PaletteMenu{"Template palette", PaletteItems};

}  // namespace

std::span<const TCommandInfo> CommandTable() { return Commands; }

// Linear search; null for an unknown name.
const TCommandInfo* FindCommand(std::string_view name) {
    for (const TCommandInfo& command : Commands)
        if (command.Name == name) return &command;
    return nullptr;
}

// Example: "Layer &1" gives "Layer 1", "A&&B" gives "A&B", and a lone "&" at the end is dropped.
std::string StripAccelerator(std::string_view caption) {
    std::string text;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        else if (caption[i] == '&') continue;
        text += caption[i];
    }
    return text;
}

// Example: Rotate90Action has no hint of its own and takes RotateAction's, which falls back to its
// caption "Any angle..." without the dots: "Any angle". Align commands other than the horizontal
// centre take AlignHint. A command with neither gets its stripped caption, so "Open..." gives
// "Open".
std::string CommandHint(const TCommandInfo& command) {
    std::string hint(command.Hint);
    if (OneOf(command.Name, {"AlignLeftAction", "AlignRightAction", "AlignTopAction", "AlignCenterVAction",
                             "AlignBottomAction", "AlignPageAction"}))
        hint = FindCommand("AlignCenterHAction")->Hint;
    if (OneOf(command.Name, {"Rotate90Action", "Rotate180Action", "Rotate270Action"}))
        hint = CommandHint(*FindCommand("RotateAction"));
    if (hint.empty()) {
        hint = StripAccelerator(command.Caption);
        if (hint.ends_with("...")) hint.resize(hint.size() - 3);
    }
    // The suffixes come after the fallback, so they extend either kind of hint.
    if (OneOf(command.Name, {"DrawLineAction", "DrawArrowAction", "DrawConnectorAction", "DrawCurveAction"}))
        hint += " (Left+right click to add point)";
    if (OneOf(command.Name, {"LineWidthAction", "CornerRadiusAction", "LineStartAction", "LineEndAction"}))
        hint += " (Turn mouse wheel to change)";
    // Many desktops take Ctrl+Alt+arrows for themselves; Ctrl+Shift+arrows do the same.
    if (command.Name == "MouseEditAction")
        hint += " (Ctrl+arrows move the selection, Ctrl+Alt+arrows or Ctrl+Shift+arrows by one pixel)";
    return hint;
}

namespace {

// Depth first: the title is pushed on entry and popped when the command is not found below, so
// Path ends as the chain of titles down to the command. Group is filled only on success, with the
// items between the separators around the command and without sub-menu entries. Example:
// AlignCenterHAction gives Path Object, Align and Group AlignLeftAction, AlignCenterHAction,
// AlignRightAction.
bool FindInMenu(const TMenuSpec& menu, std::string_view name, TMenuPlace& place) {
    place.Path.push_back(menu.Title);
    std::size_t groupStart = 0;
    for (std::size_t i = 0; i < menu.Items.size(); ++i) {
        const std::string_view item = menu.Items[i];
        if (item == "-") {
            groupStart = i + 1;
        } else if (item.starts_with('>')) {
            const auto sub = std::find_if(std::begin(SubMenus), std::end(SubMenus),
                                          [&](const TMenuSpec& m) { return m.Title == item.substr(1); });
            // A sub-menu title not found in SubMenus is passed over.
            if (sub != std::end(SubMenus) && FindInMenu(*sub, name, place)) return true;
        } else if (item == name) {
            std::size_t end = i;
            while (end < menu.Items.size() && menu.Items[end] != "-") ++end;
            for (std::size_t k = groupStart; k < end; ++k)
                if (!menu.Items[k].starts_with('>')) place.Group.push_back(menu.Items[k]);
            return true;
        }
    }
    place.Path.pop_back();
    return false;
}

}  // namespace

// Empty for commands outside the main menus, such as DeleteTemplateAction, which only the palette
// pop-up lists, or the drawing tools, which only the toolbar lists.
TMenuPlace FindMenuPlace(std::string_view name) {
    TMenuPlace place;
    for (const TMenuSpec& menu : MainMenus)
        if (FindInMenu(menu, name, place)) return place;
    return {};
}

std::span<const TMenuSpec> MainMenuSpecs() { return MainMenus; }
std::span<const TMenuSpec> SubMenuSpecs() { return SubMenus; }
const TMenuSpec& ObjectMenuSpec() { return ObjectMenu; }
const TMenuSpec& PaletteMenuSpec() { return PaletteMenu; }
std::span<const std::string_view> ToolbarItems() { return Toolbar; }

// Two passes. The first collects, case-folded, the characters already marked anywhere in the list.
// The second puts '&' before the first letter or digit of each unmarked caption that is not yet
// taken, and takes that character; a caption whose characters are all taken stays unmarked.
// Example for the Edit menu: Cut takes c, so Copy becomes "C&opy"; Paste takes p, so Paste special
// becomes "P&aste special"; Insert picture... takes i, so Insert inherited layer... becomes
// "I&nsert inherited layer...".
void AssignAccelerators(std::span<std::string> captions) {
    auto fold = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
    // Index of the character after a single '&'; "&&" is an escaped ampersand and skipped, and a
    // '&' in last place marks nothing.
    auto marker = [](const std::string& caption) -> std::ptrdiff_t {
        for (size_t i = 0; i + 1 < caption.size(); ++i) {
            if (caption[i] != '&') continue;
            if (caption[i + 1] != '&') return std::ptrdiff_t(i + 1);
            ++i;
        }
        return -1;
    };
    std::string taken;
    // Characters marked in advance, such as the digits of "Layer &1", are reserved first so no
    // later caption takes them.
    for (const std::string& caption : captions)
        if (const auto at = marker(caption); at >= 0) taken += fold(caption[size_t(at)]);
    for (std::string& caption : captions) {
        if (marker(caption) >= 0) continue;
        for (size_t i = 0; i < caption.size(); ++i) {
            const char c = caption[i];
            if (!std::isalnum(static_cast<unsigned char>(c)) || taken.find(fold(c)) != std::string::npos) continue;
            taken += fold(c);
            // The insert shifts the caption, so the scan stops here.
            caption.insert(i, 1, '&');
            break;
        }
    }
}

}  // namespace quillary
