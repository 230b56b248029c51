/*
 * Binds named editor commands to handlers that act on the editor document, and holds the handlers
 * behind them. The style commands read the current value from the active object, or from the
 * document's default style when that object lacks the property. They then take a new value from a
 * mouse-wheel step or from a prompt or dialog, and pass it to the document's ApplyStyle. Property
 * and text editing open their dialogs and record an undo step only when a dialog reports a change.
 * The object tree is optional; when it is set, its selected group member stands in where nothing
 * on the canvas is selected.
 */
#include "editor/ObjectCommands.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QColorDialog>
#include <QFontDialog>
#include <QFileInfo>
#include <QLocale>
#include <QWidget>

#include "document/DiagramContainer.h"
#include "document/PropertyObject.h"
#include "objects/GroupObject.h"
#include "editor/CommandRegistry.h"
#include "editor/EditorDocument.h"
#include "editor/EditorOptions.h"
#include "editor/ObjectTree.h"
#include "editor/PictureFiles.h"
#include "editor/PropertyEditorForm.h"
#include "editor/PropertyValues.h"
#include "editor/TextEditorForm.h"
#include "foundation/Rounding.h"
#include "render/QtConvert.h"
#include "render/TextCodecQt.h"
#include "expr/InputValue.h"

namespace quillary {
namespace {

// Converts a stored line width to quarter points by multiplication, and back by division.
constexpr double QuarterPointsPerUnit = 0.004499437570303712;
// The prompt width passed to InputFloat.
constexpr int PromptWidth = 140;  // dialog units
// The largest length a document holds: what the prompts allow beyond it could not be kept.
constexpr double MaxDocumentUnits = std::numeric_limits<std::int32_t>::max();

struct TLineEndKind {
    std::int32_t Kind;
    const char* Name;
};
// The order of the entries is the cycle that the line start and end commands step through.
constexpr TLineEndKind LineEndKinds[] = {
    {0x00, "None"},   {0x31, "Arrow 1"}, {0x32, "Arrow 2"}, {0x33, "Arrow 3"},   {0x41, "Double arrow"},
    {0x11, "Stop"},   {0x21, "Circle"},  {0x22, "Ball"},    {0x23, "Diamond"},   {0x51, "UML is a"},
    {0x52, "UML has a"},
};

// The value prompt of every single number the commands ask for: expressions, and OK refused
// with the reason while the value is not valid.
bool InputNumber(const QString& title, const QString& prompt, double& value, double low, double high, double step) {
    // InputFloat works on a long double, so the value is widened for the prompt and narrowed again
    // after it.
    long double number = value;
    if (!InputFloat(title, prompt, number, low, high, PromptWidth, step)) return false;
    value = double(number);
    return true;
}

// Red goes in the low byte, green in the next and blue in the third: QColor(255,128,0) becomes
// 0x0080FF.
TColor FromQColor(const QColor& color) { return TColor(color.red() | color.green() << 8 | color.blue() << 16); }

// Any property value that does not hold an int32 reads as 0.
std::int32_t AsInteger(const TPropertyValue& value) {
    return value.Visit([](const auto& v) -> std::int32_t {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::int32_t>) return v;
        else return 0;
    });
}

}  // namespace

// Only references and the window pointer are stored; tree_ is not set here and stays optional in
// every handler.
TObjectCommands::TObjectCommands(TEditorDocument& document, TCommandRegistry& commands, const TEditorOptions& options,
                                 const TImageEditorPaths& imagePaths, QWidget* window)
    : doc_(document), commands_(commands), options_(options), imagePaths_(imagePaths), window_(window) {}

TObjectCommands::~TObjectCommands() = default;

void TObjectCommands::BindCommands() {
    TCommandRegistry& c = commands_;
    c.Bind("PropertiesAction", [this] { EditSelectedProperties(); });
    c.Bind("EditTextAction", [this] { EditSelectedText(); });
    const std::pair<std::string_view, int> styles[] = {
        {"LineWidthAction", piLineWidth}, {"CornerRadiusAction", piCornerRadius}, {"LineColorAction", piLineColor},
        {"FillColorAction", piFillColor}, {"TextColorAction", piTextColor},       {"LineStartAction", piLineStart},
        {"LineEndAction", piLineEnd}};
    // Bound with a wheel delta of 0, so a menu or toolbar use always opens the prompt or dialog.
    for (auto [name, property] : styles) c.Bind(name, [this, style = property] { ExecuteStyle(style, 0); });
    c.Bind("BringToFrontAction", [this] {
        // A member chosen in the object tree is restacked on its own; otherwise the whole
        // selection moves.
        if (TBaseObject* member = tree_ ? tree_->SelectedMember() : nullptr) doc_.RestackMember(*member, true);
        else doc_.BringSelectedToFront();
    });
    c.Bind("SendToBackAction", [this] {
        if (TBaseObject* member = tree_ ? tree_->SelectedMember() : nullptr) doc_.RestackMember(*member, false);
        else doc_.SendSelectedToBack();
    });
    for (std::string_view name : {"FlipLRAction", "FlipUDAction", "Rotate90Action", "Rotate180Action",
                                  "Rotate270Action", "RotateAction"})
        c.Bind(name, [this, name] { RotateSelectedBy(name); });
    for (std::string_view name : {"AlignLeftAction", "AlignCenterHAction", "AlignRightAction", "AlignTopAction",
                                  "AlignCenterVAction", "AlignBottomAction", "AlignPageAction"})
        c.Bind(name, [this, name] { doc_.AlignSelected(name); });
    c.Bind("ConnectLinksAction", [this] { doc_.ConnectLinks(); });
    c.Bind("MakeMetafileAction", [this] { doc_.ConvertSelectionToMetafile(); });
    c.Bind("SetLayerColorAction", [this] {
        // The dialog starts at black, and a cancelled dialog returns an invalid colour, which
        // leaves the layer unchanged.
        const QColor color = QColorDialog::getColor(Qt::black, window_, "Set layer color");
        if (color.isValid()) doc_.SetLayerColor(FromQColor(color));
    });
    c.Bind("GroupAction", [this] { doc_.GroupSelected(); });
    c.Bind("UngroupAction", [this] { doc_.UngroupSelected(); });
    c.Bind("MakePolygonAction", [this] { doc_.MakePolygonOfSelected(); });
}

void TObjectCommands::ExecuteStyle(int property, int wheelDelta) {
    const TBaseObject* active = doc_.ActiveObject();
    // The active object supplies the value only when its property mask has the property's bit.
    const bool fromObject = active && (active->PropertyMask() & PropertyBit(property));
    const std::int32_t current =
        AsInteger(fromObject ? active->GetProperty(property) : doc_.DefaultStyle().GetProperty(property));
    // Only a nonzero delta under 1000 in size counts as a wheel step; any other delta falls
    // through to the prompt or dialog.
    const bool wheel = wheelDelta != 0 && std::abs(wheelDelta) < 1000;
    const int sign = wheelDelta > 0 ? 1 : -1;
    std::int32_t value = current;
    switch (property) {
        case piLineWidth: {
            double v = current * QuarterPointsPerUnit;
            if (wheel) {
                // Each wheel step adds or removes one quarter point, kept within 0 to 100.
                v = std::clamp(v + sign, 0.0, 100.0);
                emit HintChanged("Line width: " + QLocale().toString(v, 'f', 1) + " \u00bc points");
            } else if (!InputNumber("Line width", "Line width: (\u00bc points)", v, 0, 100, 1)) {
                return;
            }
            value = Round(v / QuarterPointsPerUnit);
            break;
        }
        case piCornerRadius: {
            const TDisplayUnit& unit = DisplayUnitOf(options_.DisplayUnits);
            // The value is shown in the chosen display unit: with 10 units per display unit, 35
            // reads as 3.5, and a wheel step up stores 45.
            double v = current / unit.UnitsPerDisplayUnit;
            if (wheel) {
                v = std::clamp(v + sign, 0.0, 100.0);
                emit HintChanged("Corner radius: " + QLocale().toString(v, 'f', 2) + " " +
                                          QString(unit.Suffix).trimmed());
            } else if (!InputNumber("Corner radius", QString("Corner radius: (") + QString(unit.Suffix).trimmed() + ")",
                                    v, 0, MaxDocumentUnits / unit.UnitsPerDisplayUnit, 0.1)) {
                return;
            }
            value = Round(v * unit.UnitsPerDisplayUnit);
            break;
        }
        case piLineColor:
        case piFillColor:
        case piTextColor:
            // A wheel step on line or fill colour sets no colour; text colour always goes to the
            // dialog.
            if (wheel && property != piTextColor) {
                value = clNoColor;
            } else {
                // With no colour set, the dialog starts at white.
                const QColor chosen = QColorDialog::getColor(current == clNoColor ? QColor(Qt::white) : ToQColor(current), window_);
                if (!chosen.isValid()) return;
                value = FromQColor(chosen);
            }
            break;
        case piLineStart:
        case piLineEnd: {
            // The low byte holds the kind and the next byte holds the size.
            std::int32_t kind = current & 0xFF, size = (current >> 8) & 0xFF;
            if (wheel) {
                // The wheel changes only the size, from 1 to 100, and keeps the kind.
                size = std::clamp(size + sign, 1, 100);
            } else {
                const auto* at = std::find_if(std::begin(LineEndKinds), std::end(LineEndKinds),
                                              [kind](const TLineEndKind& k) { return k.Kind == kind; });
                const std::ptrdiff_t index = at - std::begin(LineEndKinds);
                // The kind moves to the next table entry, and after the last entry it returns to
                // None. A kind missing from the table yields index 11, which also gives None.
                kind = index < 10 ? LineEndKinds[index + 1].Kind : 0;
                // A zero size becomes 2 when a kind is picked.
                if (size == 0) size = 2;
            }
            // Kind 0x31 with size 3 packs to 0x0331.
            value = kind | size << 8;
            const auto* named = std::find_if(std::begin(LineEndKinds), std::end(LineEndKinds),
                                             [kind](const TLineEndKind& k) { return k.Kind == kind; });
            // The hint appears only for kinds the table names.
            if (named != std::end(LineEndKinds))
                emit HintChanged(QString("%1, size=%2").arg(named->Name).arg(size));
            break;
        }
        // Properties without a case here change nothing.
        default: return;
    }
    doc_.ApplyStyle(property, value);
    emit StyleApplied();
    // Focus goes back to the window after the change.
    window_->setFocus();
}

void TObjectCommands::EditSelectedProperties() {
    std::vector<TBaseObject*> objects = doc_.SelectedObjects();
    // Without a selection, the active object is edited; without that, the member selected in the
    // tree is.
    if (objects.empty() && doc_.ActiveObject()) objects.push_back(doc_.ActiveObject());
    TBaseObject* member = objects.empty() && tree_ ? tree_->SelectedMember() : nullptr;
    if (member) objects.push_back(member);
    if (objects.empty()) return;
    TPropertyEditorOptions options;
    options.DisplayUnits = options_.DisplayUnits;
    options.InGroup = member != nullptr;
    options.ImagePath = imagePaths_.ImagePath;
    // The external editor when it is there, else the desktop's own handler for PNG files.
    if (const QString editor = imagePaths_.RastermoorPath + "Rastermoor"; QFileInfo(editor).isExecutable())
        options.ImageEditor.Program = editor;
    // The dialog says whether anything really changed; only then is there an undo step.
    if (!EditProperties(window_, objects, options)) return;
    // Links attached to the edited objects are told that the objects may have moved.
    for (TBaseObject* object : objects) object->NotifyLinksMoved();
    // The groups around a changed member take its new extent, innermost first.
    if (member)
        for (TGroupObject* group : tree_->SelectedMemberGroups()) group->RecalcBounds();
    doc_.RecordChange(CommandCaption("PropertiesAction"));
}

void TObjectCommands::EditSelectedText() {
    // The tree member is used only when no object is active, and it is edited alone.
    if (TBaseObject* member = !doc_.ActiveObject() && tree_ ? tree_->SelectedMember() : nullptr) {
        if (!EditText(window_, *member, {member})) return;
        doc_.RecordChange(CommandCaption("EditTextAction"));
        return;
    }
    if (!doc_.ActiveObject()) return;
    if (!EditText(window_, *doc_.ActiveObject(), doc_.SelectedObjects())) return;
    doc_.RecordChange(CommandCaption("EditTextAction"));
}

void TObjectCommands::RotateSelectedBy(std::string_view command) {
    if (!doc_.ActiveObject()) return;
    // 45 is the starting value of the prompt; the value is passed to every rotate command, but
    // only RotateAction asks for it.
    double degrees = 45;
    if (command == "RotateAction" && !InputNumber("Rotate", "Rotation angle:", degrees, -1000, 1000, 90)) return;
    doc_.RotateSelected(command, degrees);
}

void TObjectCommands::ChooseDocumentFont() {
    constexpr int MinSize = 5, MaxSize = 255;
    const TFont& font = doc_.DrawingFont();
    QFont current(QString::fromStdString(font.Name));
    // The stored size is clamped into the range the dialog is given, 5 to 255.
    current.setPointSize(std::clamp(font.Size(), MinSize, MaxSize));
    QFontDialog dialog(current, window_);
    dialog.setWindowTitle("Default font");
    // A name the dialog cannot preselect (an alias such as Arial) shows as another family;
    // that family is no choice of the user's, so the name stays unless another is picked.
    const QString shown = dialog.currentFont().family();
    if (dialog.exec() != QDialog::Accepted) return;
    const QFont chosen = dialog.selectedFont();
    // A family picked in the dialog is converted with QStringToCp1252 before it is stored.
    const std::string name = chosen.family() == shown ? font.Name : QStringToCp1252(chosen.family());
    // QFont reports a point size of -1 for a font sized in pixels, so such a choice falls back to
    // 10 before clamping.
    doc_.SetDocumentFont(name, std::clamp(chosen.pointSize() > 0 ? chosen.pointSize() : 10, MinSize, MaxSize));
}

}  // namespace quillary
