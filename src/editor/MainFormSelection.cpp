// The commands that act on the selection and the edited layer: tools, style buttons,
// arrange, group, rotate, align, links and layer colour.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <QAction>
#include <QColorDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLocale>

#include "document/DiagramContainer.h"
#include "document/PropertyObject.h"
#include "editor/CommandRegistry.h"
#include "editor/CommandTable.h"
#include "editor/MainForm.h"
#include "editor/PropertyEditorForm.h"
#include "editor/PropertyValues.h"
#include "editor/TextEditorForm.h"
#include "foundation/MemStream.h"
#include "foundation/Rounding.h"
#include "objects/Connectors.h"
#include "objects/CurveLineObject.h"
#include "objects/GroupObject.h"
#include "objects/Pictures.h"
#include "objects/PolygonFromLines.h"
#include "render/MetafileRecorder.h"
#include "render/QImageCanvas.h"
#include "render/QtConvert.h"
#include "services/InputText.h"
#include "services/MessageBox.h"

namespace quillary {
namespace {

// The selection becomes a metafile at this resolution, with a border of one pixel,
// which is MetafileBorder units.
constexpr double MetafileDpi = 1200;
constexpr std::int32_t MetafileBorder = 53;
// Converts a stored line width to the quarter points shown to the user, and back by division.
constexpr double QuarterPointsPerUnit = 0.004499437570303712;

// Pairs a line end kind code with the name shown in the status bar. The table's order is the order
// a button click steps through.
struct TLineEndKind {
    std::int32_t Kind;
    const char* Name;
};
constexpr TLineEndKind LineEndKinds[] = {
    {0x00, "None"},   {0x31, "Arrow 1"}, {0x32, "Arrow 2"}, {0x33, "Arrow 3"},   {0x41, "Double arrow"},
    {0x11, "Stop"},   {0x21, "Circle"},  {0x22, "Ball"},    {0x23, "Diamond"},   {0x51, "UML is a"},
    {0x52, "UML has a"},
};

// Asks for a number within the limits; false on cancel or after saying what is wrong.
bool InputNumber(const QString& title, const QString& prompt, double& value, double low, double high) {
    // The current value is shown in the user's locale with up to 10 significant digits.
    QString text = QLocale().toString(value, 'g', 10);
    if (!InputText(title, prompt, text)) return false;
    bool ok = false;
    double number = QLocale().toDouble(text.trimmed(), &ok);
    // Text the locale cannot read is tried as a C-locale number, so 1.5 is still taken where the
    // decimal sign is a comma.
    if (!ok) number = text.trimmed().toDouble(&ok);
    // Non-finite or out-of-range numbers are refused with a message, and value is left untouched.
    if (!ok || !std::isfinite(number) || number < low || number > high) {
        ShowMessageBox(QString("Enter a number from %1 to %2").arg(low).arg(high), TMessageType::Error,
                       Buttons({TMessageButton::OK}));
        return false;
    }
    value = number;
    return true;
}

// Red goes into the low byte, green into the next and blue into the third: QColor(255, 0, 0) gives
// 0x0000FF.
TColor FromQColor(const QColor& color) { return TColor(color.red() | color.green() << 8 | color.blue() << 16); }

// Reads an int32 property value; a value of any other kind gives 0.
std::int32_t AsInteger(const TPropertyValue& value) {
    return value.Visit([](const auto& v) -> std::int32_t {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::int32_t>) return v;
        else return 0;
    });
}

}  // namespace

void TMainForm::BindCanvasCommands() {
    TCommandRegistry& c = Commands();
    c.Bind("PropertiesAction", [this] { EditSelectedProperties(); });
    c.Bind("EditTextAction", [this] { EditSelectedText(); });
    c.Bind("MouseEditAction", [this] { SetMouseMode(mmEdit); Action("MouseEditAction")->setChecked(true); });
    c.Bind("ZoomAction", [this] { SetMouseMode(mmZoom); Action("ZoomAction")->setChecked(true); });
    c.Bind("MoveCanvasAction", [this] { SetMouseMode(mmMoveCanvas); Action("MoveCanvasAction")->setChecked(true); });
    for (std::string_view name : {"DrawLineAction", "DrawArrowAction", "DrawConnectorAction", "DrawCurveAction",
                                  "DrawTextAction", "DrawRectangleAction", "DrawEllipseAction"})
        c.Bind(name, [this, name] { DrawObjectCommand(name); });
    const std::pair<std::string_view, int> styles[] = {
        {"LineWidthAction", piLineWidth}, {"CornerRadiusAction", piCornerRadius}, {"LineColorAction", piLineColor},
        {"FillColorAction", piFillColor}, {"TextColorAction", piTextColor},       {"LineStartAction", piLineStart},
        {"LineEndAction", piLineEnd}};
    // Each style command calls ExecuteStyle with a delta of 0, which asks for a value instead of
    // stepping it.
    for (auto [name, property] : styles) c.Bind(name, [this, property] { ExecuteStyle(property, 0); });
    for (std::string_view name : {"BringToFrontAction", "SendToBackAction"})
        c.Bind(name, [this, name] {
            // Arrange commands act only when there is an active object; one lambda picks the
            // direction by command name.
            if (!ActiveObject) return;
            if (name == "BringToFrontAction") GetActiveLayer().BringSelectedToFront();
            else GetActiveLayer().SendSelectedToBack();
            // The undo step is named after the command's caption without its accelerator.
            RecordChange(StripAccelerator(FindCommand(name)->Caption), true);
        });
    for (std::string_view name : {"FlipLRAction", "FlipUDAction", "Rotate90Action", "Rotate180Action",
                                  "Rotate270Action", "RotateAction"})
        c.Bind(name, [this, name] { RotateSelectedBy(name); });
    for (std::string_view name : {"AlignLeftAction", "AlignCenterHAction", "AlignRightAction", "AlignTopAction",
                                  "AlignCenterVAction", "AlignBottomAction", "AlignPageAction"})
        c.Bind(name, [this, name] { AlignSelected(name); });
    c.Bind("ConnectLinksAction", [this] { ConnectLinks(); });
    c.Bind("MakeMetafileAction", [this] { ConvertSelectionToMetafile(); });
    c.Bind("SetLayerColorAction", [this] {
        const QColor color = QColorDialog::getColor(Qt::black, this, "Set layer color");
        if (!color.isValid()) return;
        TDiagramLayer& layer = GetActiveLayer();
        // Everything on the layer is selected first, then line, fill and text colour of all of it
        // are set to the chosen colour.
        layer.SelectAll();
        for (int property : {piLineColor, piFillColor, piTextColor})
            layer.SetPropertyOfSelected(property, TPropertyValue(std::int32_t(FromQColor(color))), true);
        RecordChange(StripAccelerator(FindCommand("SetLayerColorAction")->Caption));
    });
    c.Bind("GroupAction", [this] { GroupSelected(); });
    c.Bind("UngroupAction", [this] { UngroupSelected(); });
    c.Bind("MakePolygonAction", [this] { MakePolygonOfSelected(); });
}

void TMainForm::ExecuteStyle(int property, int wheelDelta) {
    // The current value comes from the active object when it has this property, else from the
    // default style used for new objects.
    const bool fromObject = ActiveObject && (ActiveObject->PropertyMask() & PropertyBit(property));
    const std::int32_t current =
        AsInteger(fromObject ? ActiveObject->GetProperty(property) : DefaultStyle->GetProperty(property));
    // A nonzero delta under 1000 in size counts as one wheel step in its direction; 0 asks through
    // a dialog.
    const bool wheel = wheelDelta != 0 && std::abs(wheelDelta) < 1000;
    const int sign = wheelDelta > 0 ? 1 : -1;
    std::int32_t value = current;
    switch (property) {
        case piLineWidth: {
            // The stored width becomes quarter points, is stepped by one and held in 0..100, then
            // converted back and rounded.
            double v = current * QuarterPointsPerUnit;
            if (wheel) {
                v = std::clamp(v + sign, 0.0, 100.0);
                statusPanels_[0]->setText("Line width: " + QLocale().toString(v, 'f', 1) + " \u00bc points");
            } else if (!InputNumber("Line width", "Line width: (\u00bc points)", v, 0, 100)) {
                return;
            }
            value = Round(v / QuarterPointsPerUnit);
            break;
        }
        case piCornerRadius: {
            const TDisplayUnit& unit = DisplayUnitOf(Options.DisplayUnits);
            // Corner radius is shown in the chosen display unit. A wheel step adds one display
            // unit within 0..100, while a typed value need only be 0 or more.
            double v = current / unit.UnitsPerDisplayUnit;
            if (wheel) {
                v = std::clamp(v + sign, 0.0, 100.0);
                statusPanels_[0]->setText("Corner radius: " + QLocale().toString(v, 'f', 2) + " " +
                                          QString(unit.Suffix).trimmed());
            } else if (!InputNumber("Corner radius", QString("Corner radius: (") + QString(unit.Suffix).trimmed() + ")",
                                    v, 0, 1e100)) {
                return;
            }
            value = Round(v * unit.UnitsPerDisplayUnit);
            break;
        }
        case piLineColor:
        case piFillColor:
        case piTextColor:
            // A wheel on line or fill colour sets no colour. Clicks, and text colour always, open
            // the colour dialog, which starts from white when there is no colour.
            if (wheel && property != piTextColor) {
                value = clNoColor;
            } else {
                const QColor chosen = QColorDialog::getColor(current == clNoColor ? QColor(Qt::white) : ToQColor(current), this);
                if (!chosen.isValid()) return;
                value = FromQColor(chosen);
            }
            break;
        case piLineStart:
        case piLineEnd: {
            // The low byte holds the kind and the next byte the size: 0x0231 is kind 0x31 with
            // size 2, and one notch up makes it 0x0331.
            std::int32_t kind = current & 0xFF, size = (current >> 8) & 0xFF;
            if (wheel) {
                size = std::clamp(size + sign, 1, 100);
            } else {
                const auto* at = std::find_if(std::begin(LineEndKinds), std::end(LineEndKinds),
                                              [kind](const TLineEndKind& k) { return k.Kind == kind; });
                const std::ptrdiff_t index = at - std::begin(LineEndKinds);
                // A click steps to the next kind in the table. The last entry, and a kind not in
                // the table (index 11), both go back to 0, and a size of 0 becomes 2.
                kind = index < 10 ? LineEndKinds[index + 1].Kind : 0;
                if (size == 0) size = 2;
            }
            value = kind | size << 8;
            const auto* named = std::find_if(std::begin(LineEndKinds), std::end(LineEndKinds),
                                             [kind](const TLineEndKind& k) { return k.Kind == kind; });
            // The status bar names the kind only when it is in the table.
            if (named != std::end(LineEndKinds))
                statusPanels_[0]->setText(QString("%1, size=%2").arg(named->Name).arg(size));
            break;
        }
        default: return;
    }
    // With an active object the value goes to the whole selection as an undo step. Without one the
    // selection is cleared and the value becomes the default for new objects.
    if (ActiveObject) {
        GetActiveLayer().SetPropertyOfSelected(property, TPropertyValue(value), false);
        RecordChange("edit properties");
    } else {
        GetActiveLayer().ClearSelection();
        SetActiveObject(nullptr);
        DefaultStyle->SetProperty(property, TPropertyValue(value));
        InvalidateCanvas();
    }
    UpdateStyleButtons();
    setFocus();
}

// Selected objects of the active layer in layer order; the layer keeps owning them.
std::vector<TBaseObject*> TMainForm::SelectedObjects() {
    TDiagramLayer& layer = GetActiveLayer();
    std::vector<TBaseObject*> selected;
    for (std::int32_t i = 0; i < layer.Count(); ++i)
        if (layer.Object(i).Selected) selected.push_back(&layer.Object(i));
    return selected;
}

void TMainForm::EditSelectedProperties() {
    std::vector<TBaseObject*> objects = SelectedObjects();
    // When nothing is selected, the active object is edited alone.
    if (objects.empty() && ActiveObject) objects.push_back(ActiveObject);
    if (objects.empty()) return;
    TPropertyEditorOptions options;
    options.DisplayUnits = Options.DisplayUnits;
    options.ImagePath = ImagePath;
    // The external editor when it is there, else the desktop's own handler for PNG files.
    if (const QString editor = RastermoorPath + "Rastermoor"; QFileInfo(editor).isExecutable())
        options.ImageEditor.Program = editor;
    // The dialog says whether anything really changed; only then is there an undo step.
    if (!EditProperties(this, objects, options)) return;
    for (TBaseObject* object : objects) object->NotifyLinksMoved();
    RecordChange(StripAccelerator(FindCommand("PropertiesAction")->Caption));
}

void TMainForm::EditSelectedText() {
    if (!ActiveObject) return;
    // When EditText returns false, no change is recorded.
    if (!EditText(this, *ActiveObject, SelectedObjects())) return;
    RecordChange(StripAccelerator(FindCommand("EditTextAction")->Caption));
}

void TMainForm::RotateSelectedBy(std::string_view command) {
    if (!ActiveObject) return;
    TDiagramLayer& layer = GetActiveLayer();
    const TRect extent = layer.GetSelectionExtent();
    // The centre of the selection's extent. The sums are done in 64 bits, so large coordinates
    // cannot overflow before halving.
    const TPoint centre{std::int32_t((std::int64_t(extent.Left) + extent.Right) / 2),
                        std::int32_t((std::int64_t(extent.Top) + extent.Bottom) / 2)};
    constexpr double pi = std::numbers::pi;
    bool mirrorX = false, mirrorY = false;
    double angle = 0;
    // Flips mirror one axis with no angle; fixed rotations pass negative angles, e.g. Rotate 90
    // passes -pi/2.
    if (command == "FlipLRAction") mirrorX = true;
    else if (command == "FlipUDAction") mirrorY = true;
    else if (command == "Rotate90Action") angle = -pi / 2;
    else if (command == "Rotate180Action") angle = -pi;
    else if (command == "Rotate270Action") angle = -3 * pi / 2;
    else {
        // The free rotation asks for degrees from -1000 to 1000, starting at 45, and turns e.g. 90
        // into -pi/2.
        double degrees = 45;
        if (!InputNumber("Rotate", "Rotation angle:", degrees, -1000, 1000)) return;
        angle = -degrees / 180 * pi;
    }
    layer.RotateSelected(mirrorX, mirrorY, centre, angle);
    RecordChange(StripAccelerator(FindCommand(command)->Caption));
}

void TMainForm::AlignSelected(std::string_view command) {
    if (!ActiveObject) return;
    TDiagramLayer& layer = GetActiveLayer();
    TRect r;
    // One object aligns to the printer margins when they are shown and not empty, else to the
    // whole page; several objects align to their joint extent.
    const bool single = layer.SelectedCount() <= 1;
    if (!single) r = layer.GetSelectionExtent();
    else if (Options.ShowMargins && PrinterMargins.Left < PrinterMargins.Right && PrinterMargins.Top < PrinterMargins.Bottom)
        r = PrinterMargins;
    else r = {0, 0, GetActivePage().Width, GetActivePage().Height};
    auto align = [&](TBaseObject& object) {
        const TRect b = object.GetBounds();
        TPoint delta{};
        std::int32_t dx = 0, dy = 0;
        // Each command moves by the gap to the matching edge of r. Centring with r from 0 to 100
        // and b from 10 to 30 gives dx = (100 + 0 + 10 - 30) / 2 - 10 = 30, so b ends at 40..60.
        if (command == "AlignLeftAction") dx = r.Left - b.Left;
        else if (command == "AlignCenterHAction") dx = (r.Right + r.Left + b.Left - b.Right) / 2 - b.Left;
        else if (command == "AlignRightAction") dx = r.Right - b.Right;
        else if (command == "AlignTopAction") dy = r.Top - b.Top;
        else if (command == "AlignCenterVAction") dy = (r.Top + r.Bottom + b.Top - b.Bottom) / 2 - b.Top;
        else if (command == "AlignBottomAction") dy = r.Bottom - b.Bottom;
        else {
            // AlignPage first moves the object to r's top left with handle -1, then moves handle 4
            // by the difference in width and height: b from 10 to 30 in r from 0 to 100 moves by
            // -10, then by 80.
            object.MoveHandle(r.Left - b.Left, r.Top - b.Top, delta, 0, {1, 1}, -1);
            object.MoveHandle(r.Right + b.Left - r.Left - b.Right, r.Bottom + b.Top - r.Top - b.Bottom, delta, 0,
                              {1, 1}, 4);
            return;
        }
        object.MoveHandle(dx, dy, delta, 0, {1, 1}, -1);
    };
    if (single) {
        align(*ActiveObject);
    } else {
        for (std::int32_t i = 0; i < layer.Count(); ++i)
            if (layer.Object(i).Selected) align(layer.Object(i));
    }
    RecordChange(StripAccelerator(FindCommand(command)->Caption));
}

void TMainForm::ConnectLinks() {
    TDiagramLayer& layer = GetActiveLayer();
    bool attached = false;
    // Pass 1 takes link points only from objects that are not connectors, so those claim free
    // connector ends first; pass 2 also lets connectors link to each other.
    for (int pass = 1; pass <= 2; ++pass)
        for (std::int32_t i = 0; i < layer.Count(); ++i) {
            TBaseObject& object = layer.Object(i);
            if (pass == 1 && object.IsConnector()) continue;
            for (std::size_t j = 0; j < object.LinkPoints.size(); ++j) {
                const TPoint p = object.LinkPointPosition(j);
                for (std::int32_t k = 0; k < layer.Count(); ++k) {
                    // An object never links to itself, and only connectors get attached.
                    auto* line = k == i ? nullptr : dynamic_cast<TBaseConnectorObject*>(&layer.Object(k));
                    if (!line) continue;
                    // An end attaches only when it is free and lies exactly on the link point. For
                    // each point, end 1 is tried before end 2, so one point takes at most one end
                    // of a line.
                    if (!line->EndLink(1).Attached() && line->P1 == p) {
                        line->AttachEnd(1, object, int(j));
                        attached = true;
                    } else if (!line->EndLink(2).Attached() && line->P2 == p) {
                        line->AttachEnd(2, object, int(j));
                        attached = true;
                    }
                }
            }
        }
    // An undo step is recorded only when something attached; the canvas is redrawn either way.
    if (attached) RecordChange(StripAccelerator(FindCommand("ConnectLinksAction")->Caption));
    InvalidateCanvas();
}

void TMainForm::GroupSelected() {
    TDiagramLayer& layer = GetActiveLayer();
    // Fewer than two selected objects make no group.
    if (layer.SelectedCount() < 2) return;
    // Members are copies: links among them stay, links to the rest of the layer come off
    // with the originals.
    std::unique_ptr<TGroupObject> group =
        TGroupObject::CreateGroup(layer, Options.DefaultGroupAnchors, Options.DefaultGroupLinks);
    // The active object is cleared before the selection is deleted; the new group then becomes
    // selected and active.
    SetActiveObject(nullptr);
    layer.DeleteSelected();
    group->Selected = true;
    // The raw pointer is kept before ownership moves into the layer.
    TBaseObject* added = group.get();
    layer.Add(std::move(group));
    SetActiveObject(added);
    RecordChange(StripAccelerator(FindCommand("GroupAction")->Caption), true);
}

void TMainForm::UngroupSelected() {
    TDiagramLayer& layer = GetActiveLayer();
    std::vector<TGroupObject*> groups;
    for (TBaseObject* object : SelectedObjects())
        if (auto* group = dynamic_cast<TGroupObject*>(object)) groups.push_back(group);
    if (groups.empty()) return;
    SetActiveObject(nullptr);
    // All groups first, so that groups among the members handed back stay groups.
    for (TGroupObject* group : groups) group->Ungroup(layer);
    // Groups are deleted from the back, so indices not yet visited stay valid; links are reindexed
    // afterwards.
    for (std::int32_t i = layer.Count(); i-- > 0;)
        if (std::find(groups.begin(), groups.end(), &layer.Object(i)) != groups.end()) layer.Delete(i);
    layer.UpdateAllLinkIndices();
    // The last object of the layer becomes active, or none on an empty layer.
    SetActiveObject(layer.Count() > 0 ? &layer.Object(layer.Count() - 1) : nullptr);
    RecordChange(StripAccelerator(FindCommand("UngroupAction")->Caption), true);
}

void TMainForm::MakePolygonOfSelected() {
    TDiagramLayer& layer = GetActiveLayer();
    SetActiveObject(nullptr);
    TBaseObject* first = nullptr;
    // What was converted before a failure stays, so it is recorded like a full run.
    auto record = [&] {
        if (!first) return;
        layer.UpdateAllLinkIndices();
        SetActiveObject(first);
        RecordChange(StripAccelerator(FindCommand("MakePolygonAction")->Caption), true);
    };
    try {
        for (std::int32_t i = 0; i < layer.Count(); ++i) {
            TBaseObject& object = layer.Object(i);
            if (!object.Selected) continue;
            std::unique_ptr<TBaseObject> polygon;
            // Curves and groups are converted; other selected objects stay as they are.
            if (auto* curve = dynamic_cast<TCurveLineObject*>(&object)) polygon = curve->ConvertCurveToPolygon();
            else if (auto* group = dynamic_cast<TGroupObject*>(&object)) polygon = CreatePolygonFromLines(group->MemberList());
            else continue;
            polygon->Selected = true;
            polygon->Owner = &layer;
            // The polygon takes the index of the object it replaces. release follows Insert, so if
            // Insert throws, the unique_ptr still frees the polygon.
            layer.Delete(i);
            layer.Insert(i, polygon.get());
            if (!first) first = polygon.get();
            polygon.release();
        }
    } catch (...) {
        record();
        throw;
    }
    record();
}

void TMainForm::ConvertSelectionToMetafile() {
    TDiagramLayer& layer = GetActiveLayer();
    if (!ActiveObject || layer.SelectedCount() == 0) return;
    const bool single = layer.SelectedCount() == 1;
    // A single object that is already a metafile is left alone. The name is kept only when one
    // object is converted.
    if (single && dynamic_cast<TMetafileObject*>(ActiveObject)) return;
    const std::string name = single ? ActiveObject->Name : std::string();
    SetActiveObject(nullptr);
    TBaseObjectList copy;
    {
        // The selection is copied through a stream, so drawing never touches the originals before
        // they are deleted.
        TMemStream stream;
        layer.SaveSelectedObjects(stream);
        stream.SetPosition(0);
        copy.LoadVersioned(stream, FileVersion);
    }
    const TRect extent = copy.GetExtent();
    // The context scales document units for a picture at MetafileDpi. Each offset adds 1 and each
    // size adds 2, giving the one-pixel border on every side.
    const double scale = MetafileDpi / 64008;
    TDrawContext context;
    context.ScaleX = context.ScaleY = scale;
    context.Mode = dmFinal;
    context.DefaultFont = &drawingFont_;
    context.OffsetX = Round(-extent.Left * scale) + 1;
    context.OffsetY = Round(-extent.Top * scale) + 1;
    // A 1×1 image is the canvas the recorder is given for measuring.
    QImage measureImage(1, 1, QImage::Format_RGB32);
    TQImageCanvas measure(measureImage);
    TMetafileRecorder recorder(Round((double(extent.Right) - extent.Left) * scale) + 2,
                               Round((double(extent.Bottom) - extent.Top) * scale) + 2, MetafileDpi, &measure);
    copy.DrawAll(recorder, context);
    // The originals are deleted only after drawing the copy succeeded.
    layer.DeleteSelected();
    std::unique_ptr<TMetafileObject> picture =
        TMetafileObject::CreateMetafile(std::make_shared<const TMetafileBytes>(recorder.Finish()));
    if (!name.empty()) picture->Name = name;
    // The picture's corners widen the extent by MetafileBorder on each side to match the pixel
    // border.
    picture->P1 = {extent.Left - MetafileBorder, extent.Top - MetafileBorder};
    picture->P2 = {extent.Right + MetafileBorder, extent.Bottom + MetafileBorder};
    TBaseObject* added = picture.get();
    layer.Add(std::move(picture));
    SetActiveObject(added);
    RecordChange(StripAccelerator(FindCommand("MakeMetafileAction")->Caption), true);
}

}  // namespace quillary
