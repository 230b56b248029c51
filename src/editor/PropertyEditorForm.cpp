/*
 * Builds and runs the object property dialog. TColorPanel is a clickable colour swatch that opens
 * the colour dialog and emits ColorChosen when the user picks a colour. TPropertyEditorForm lays
 * out one captioned row per property on a General and a Style tab, and names each control so that
 * Values() can find it again with findChild. User edits call MarkChanged with their property, so
 * Changed() reports what was touched, while the bitmap, mask, link points and anchors are held in
 * members. EditProperties opens the form on one object directly, or on a bag filled from several
 * objects, and after OK applies only the changed properties.
 */
#include "editor/PropertyEditorForm.h"

#include "editor/LinkEditorForm.h"

#include "document/PropertyObject.h"
#include "editor/TextEditorForm.h"
#include "expr/InputValue.h"
#include "expr/ValueEdit.h"
#include "foundation/BitmapLoaders.h"
#include "render/LineStyles.h"
#include "render/MetafileCodec.h"
#include "render/QtConvert.h"
#include "render/TextCodecQt.h"
#include "services/FileDialogs.h"
#include "services/MessageBox.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>
#include <limits>
#include <optional>

namespace quillary {

namespace {

// These are the tab indices, in the order the tabs are added below.
enum TTab { GeneralTab = 0, StyleTab = 1 };

QString FromCp1252(const std::string& text) { return Cp1252ToQString(text); }

}  // namespace

// ---- TColorPanel ------------------------------------------------------------------------

TColorPanel::TColorPanel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(48, 20);
    setCursor(Qt::PointingHandCursor);
}

void TColorPanel::SetColor(const TPanelColor& color) {
    color_ = color;
    // The tooltip gives the colour's #rrggbb name, or "No color".
    setToolTip(color.None ? tr("No color") : ToQColor(color.Color).name());
    update();
}

void TColorPanel::ChooseColor(const TPanelColor& color) {
    SetColor(color);
    // Only user choices pass through here. SetColor alone, as used while filling the form, never
    // marks the property.
    emit ColorChosen();
}

void TColorPanel::OpenColorDialog() {
    // "None" opens the dialog on black.
    const QColor initial = color_.None ? QColor(Qt::black) : ToQColor(color_.Color);
    const QColor chosen = QColorDialog::getColor(initial, this);
    if (!chosen.isValid()) return;
    // Packs red into bits 0-7, green into 8-15 and blue into 16-23. A cancelled dialog returns an
    // invalid colour and changes nothing.
    ChooseColor({false, TColor(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16))});
}

void TColorPanel::mousePressEvent(QMouseEvent*) { OpenColorDialog(); }

void TColorPanel::keyPressEvent(QKeyEvent* event) {
    // Space, Return and Enter act like a click, so the panel, which takes strong focus, can be
    // used from the keyboard.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        OpenColorDialog();
    else
        QFrame::keyPressEvent(event);
}

void TColorPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    // A 2-pixel gap inside the frame keeps the sunken border visible around the fill.
    const QRect inner = contentsRect().adjusted(2, 2, -2, -2);
    if (color_.None) {
        painter.fillRect(inner, palette().button());
        painter.drawText(inner, Qt::AlignCenter, tr("None"));
    } else {
        painter.fillRect(inner, ToQColor(color_.Color));
    }
    if (hasFocus()) {
        // The dotted rectangle is the panel's only focus cue.
        painter.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        painter.drawRect(inner.adjusted(0, 0, -1, -1));
    }
}

// ---- TPropertyEditorForm ----------------------------------------------------------------

int TPropertyEditorForm::LastTab = GeneralTab;

// opened_ is the baseline that the caller later compares against. linkPoints_, anchors_, bitmap_
// and bitmapMask_ start as copies of its fields and are then edited in place.
TPropertyEditorForm::TPropertyEditorForm(const TBaseObject& object, const TPropertyEditorOptions& options,
                                         int objectCount, QWidget* parent)
    : TStyleForm(parent),
      unit_(DisplayUnitOf(options.DisplayUnits)),
      mask_(object.PropertyMask()),
      opened_(ValuesFromObject(object, unit_)),
      linkPoints_(opened_.LinkPoints),
      anchors_(opened_.Anchors),
      options_(options),
      bitmap_(opened_.Bitmap),
      bitmapMask_(opened_.BitmapMask) {
    // With several objects the title gives the count, e.g. "Properties (3 objects)".
    setWindowTitle(objectCount > 1 ? tr("Properties (%1 objects)").arg(objectCount) : tr("Properties"));
    setObjectName(QStringLiteral("PropertyEditorForm"));

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("Tabs"));
    auto* general = new QWidget;
    auto* style = new QWidget;
    auto* generalGrid = new QGridLayout(general);
    auto* styleGrid = new QGridLayout(style);
    // Column 1, which holds the fields, takes all extra width, and the captions keep their natural
    // width.
    for (QGridLayout* grid : {generalGrid, styleGrid}) {
        grid->setColumnStretch(1, 1);
        grid->setHorizontalSpacing(12);
    }
    tabs_->addTab(general, tr("General"));
    tabs_->addTab(style, tr("Style"));

    const TPropertyFormValues& v = opened_;
    // Trimmed, so any blanks around the unit's suffix do not show in the label.
    const QString unitSuffix = QString::fromLatin1(unit_.Suffix).trimmed();
    // One bound serves every length box: positions range from -limit to limit, and sizes and
    // corner radius from 0 to limit.
    const long double lengthLimit = LengthLimit(unit_);

    auto* name = new QLineEdit(FromCp1252(v.Name));
    name->setObjectName(QStringLiteral("Name"));
    // textEdited fires only when the user types, not on the setText calls, so filling the form
    // marks nothing.
    connect(name, &QLineEdit::textEdited, this, [this] { MarkChanged(piName); });
    AddRow(generalGrid, piName, tr("Name"), name);

    auto* text = new QLineEdit;
    // QLineEdit defaults to a 32767-character limit; raising it keeps a long text from being cut
    // when it is loaded.
    text->setMaxLength(std::numeric_limits<int>::max());
    text->setText(FromCp1252(v.Text));
    // Shows the start of a long text rather than its end.
    text->setCursorPosition(0);
    text->setObjectName(QStringLiteral("Text"));
    connect(text, &QLineEdit::textEdited, this, [this] { MarkChanged(piText); });
    AddRow(generalGrid, piText, tr("Text"), text);

    // Objects flagged block-align-only get a reduced list of horizontal alignments, and the index
    // is looked up in that same reduced list.
    const bool blockOnly = mask_ & PropertyBit(piBlockAlignOnly);
    QComboBox* xAlign = MakeList("TextXAlign", AlignmentItems(blockOnly), piTextXAlign);
    xAlign->setCurrentIndex(AlignmentItemIndex(v.TextXAlign, blockOnly));
    AddRow(generalGrid, piTextXAlign, tr("Horizontal text alignment"), xAlign);

    QComboBox* yAlign = MakeList("TextYAlign", {{"Top", 0}, {"Center", 1}, {"Bottom", 2}}, piTextYAlign);
    // The vertical alignment is stored as the item index itself, unlike the other lists, whose
    // values are mapped through ItemIndexOf.
    yAlign->setCurrentIndex(v.TextYAlignItem);
    AddRow(generalGrid, piTextYAlign, tr("Vertical text alignment"), yAlign);

    AddRow(generalGrid, piTextMargin, tr("Text margin"),
           WithSuffix(MakeNumber("TextMargin", 0, 100000, 1, v.TextMargin, piTextMargin), tr("\u00BC points")));

    const struct {
        const char* Name;
        const char* Caption;
        long double Min;
        long double Value;
        TPositionBox Bit;
    } boxes[] = {{"Left", "Left", -lengthLimit, v.Left, pbLeft},
                 {"Top", "Top", -lengthLimit, v.Top, pbTop},
                 {"Width", "Width", 0, v.Width, pbWidth},
                 {"Height", "Height", 0, v.Height, pbHeight}};
    for (const auto& box : boxes) {
        TFloatEdit* edit = MakeNumber(box.Name, box.Min, lengthLimit, 1, box.Value, piPosition);
        // Besides marking piPosition, this records which of the four boxes the user changed, and
        // that set is passed on to ApplyPropertyBag.
        connect(edit, &TValueEdit::OnChangeValue, this, [this, bit = box.Bit] { positionBoxes_ |= bit; });
        AddRow(generalGrid, piPosition, tr(box.Caption), WithSuffix(edit, unitSuffix));
    }

    AddRow(generalGrid, piRotationAngle, tr("Rotation angle"),
           WithSuffix(MakeNumber("RotationAngle", -1000, 1000, 90, v.RotationAngle, piRotationAngle),
                      QStringLiteral("\u00B0")));

    AddRow(generalGrid, piBitmap, tr("Bitmap"),
           MakePictureButtons({{"Edit", &TPropertyEditorForm::EditBitmap}, {"Export", &TPropertyEditorForm::ExportBitmap}}));
    AddRow(generalGrid, piMetafile, tr("Metafile"), MakePictureButtons({{"Export", &TPropertyEditorForm::ExportMetafile}}));

    {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* edit = new QPushButton(tr("Edit"));
        edit->setObjectName(QStringLiteral("LinkPointsEdit"));
        // The sample shows the object only when there is one.
        const TBaseObject* sampleObject = objectCount == 1 ? &object : nullptr;
        connect(edit, &QPushButton::clicked, this, [this, sampleObject] {
            // A false return leaves the label and the change mark as they were.
            if (!EditLinkPoints(this, linkPoints_, sampleObject)) return;
            linkPointsLabel_->setText(QStringLiteral(" ") + tr("%1 link points defined").arg(linkPoints_.size()));
            MarkChanged(piLinkPoints);
        });
        auto* clear = new QPushButton(tr("Clear"));
        clear->setObjectName(QStringLiteral("LinkPointsClear"));
        connect(clear, &QPushButton::clicked, this, [this] {
            linkPoints_.clear();
            linkPointsLabel_->setText(QStringLiteral(" ") + tr("%1 link points defined").arg(0));
            MarkChanged(piLinkPoints);
        });
        layout->addWidget(edit);
        layout->addWidget(clear);
        layout->addStretch();
        // AddRow returns the caption label. This row's caption doubles as the link-point count and
        // is rewritten by both buttons.
        linkPointsLabel_ = static_cast<QLabel*>(AddRow(generalGrid, piLinkPoints,
                                                       tr("%1 link points defined").arg(linkPoints_.size()), row));
    }

    auto* innerBounds = new QCheckBox(tr("Inner bounds"));
    innerBounds->setObjectName(QStringLiteral("InnerBounds"));
    innerBounds->setChecked(v.InnerBounds);
    connect(innerBounds, &QCheckBox::clicked, this, [this] { MarkChanged(piInnerBounds); });
    AddRow(generalGrid, piInnerBounds, tr("Link positions"), innerBounds);

    QLabel* anchorsLabel = static_cast<QLabel*>(AddRow(generalGrid, piAnchors, tr("Anchors"), MakeAnchorsRow()));
    // Outside groups the row stays usable; only its caption is greyed, using the palette's
    // disabled text colour.
    if (!options.InGroup) {
        // Anchors act only inside groups.
        QPalette grey = anchorsLabel->palette();
        grey.setColor(QPalette::WindowText, grey.color(QPalette::Disabled, QPalette::WindowText));
        anchorsLabel->setPalette(grey);
    }

    AddRow(styleGrid, piLineWidth, tr("Line width"),
           WithSuffix(MakeNumber("LineWidth", 0, 100, 1, v.LineWidth, piLineWidth), tr("\u00BC points")));
    AddRow(styleGrid, piLineStart, tr("Line start"), MakeLineEndRow(piLineStart, v.LineStartKind, v.LineStartSize));
    AddRow(styleGrid, piLineEnd, tr("Line end"), MakeLineEndRow(piLineEnd, v.LineEndKind, v.LineEndSize));

    QComboBox* lineStyle = MakeList("LineStyle", LineStyleItems(), piLineStyle);
    lineStyle->setCurrentIndex(ItemIndexOf(LineStyleItems(), v.LineStyle));
    AddRow(styleGrid, piLineStyle, tr("Line style"), lineStyle);

    AddRow(styleGrid, piOpacity, tr("Opacity"),
           WithSuffix(MakeNumber("Opacity", 0, 100, 10, v.Opacity, piOpacity), QStringLiteral("%")));
    AddRow(styleGrid, piCornerRadius, tr("Corner radius"),
           WithSuffix(MakeNumber("CornerRadius", 0, lengthLimit, 0.1L, v.CornerRadius, piCornerRadius), unitSuffix));
    AddRow(styleGrid, piLineColor, tr("Line color"), MakeColorRow(piLineColor, "LineColor", v.LineColor, true));
    AddRow(styleGrid, piFillColor, tr("Fill color"), MakeColorRow(piFillColor, "FillColor", v.FillColor, true));
    AddRow(styleGrid, piTextColor, tr("Text color"), MakeColorRow(piTextColor, "TextColor", v.TextColor, false));
    // The colour-key row is created only for objects with both a bitmap and a mask, the same test
    // RowShown applies.
    if ((mask_ & PropertyBit(piBitmap)) && (mask_ & PropertyBit(piBitmapMask)))
        AddRow(styleGrid, piBitmapMask, tr("Transparent color key"),
               MakePictureButtons({{"Set", &TPropertyEditorForm::SetColorKey}, {"Clear", &TPropertyEditorForm::ClearColorKey}}));

    auto* halftone = new QCheckBox(tr("Halftone"));
    halftone->setObjectName(QStringLiteral("Halftone"));
    halftone->setChecked(v.Halftone);
    connect(halftone, &QCheckBox::clicked, this, [this] { MarkChanged(piHalftone); });
    AddRow(styleGrid, piHalftone, tr("Bitmap scaling"), halftone);

    QComboBox* layout = MakeList("FlowchartLayout", FlowchartLayoutItems(), piFlowchartLayout);
    layout->setCurrentIndex(ItemIndexOf(FlowchartLayoutItems(), v.FlowchartLayout));
    AddRow(styleGrid, piFlowchartLayout, tr("Layout"), layout);

    QComboBox* curveType = MakeList("CurveType", CurveTypeItems(), piCurveType);
    curveType->setCurrentIndex(ItemIndexOf(CurveTypeItems(), v.CurveType));
    AddRow(styleGrid, piCurveType, tr("Curve type"), curveType);

    // A stretch row after the last row pushes all rows to the top of each tab.
    for (QGridLayout* grid : {generalGrid, styleGrid}) grid->setRowStretch(grid->rowCount(), 1);

    // Rows of properties the object does not have are hidden, and so is a tab without rows.
    bool tabHasRows[2] = {false, false};
    for (const TRow& row : rows_) {
        const bool shown = RowShown(row.Property);
        row.Label->setVisible(shown);
        row.Field->setVisible(shown);
        // Each field sits in its tab page's grid, so its parent widget tells which tab has a
        // visible row.
        if (shown) tabHasRows[row.Field->parentWidget() == style ? StyleTab : GeneralTab] = true;
    }
    tabs_->setTabVisible(GeneralTab, tabHasRows[GeneralTab]);
    tabs_->setTabVisible(StyleTab, tabHasRows[StyleTab]);
    // LastTab is static, so the tab used last in any property dialog is reopened, unless that tab
    // is hidden for this object.
    if (LastTab >= 0 && LastTab < tabs_->count() && tabs_->isTabVisible(LastTab))
        tabs_->setCurrentIndex(LastTab);
    else
        tabs_->setCurrentIndex(tabHasRows[GeneralTab] ? GeneralTab : StyleTab);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(tabs_);
    outer->addWidget(buttons);
    // The dialog never shrinks below what its rows need, and its first width gets 60 extra pixels.
    outer->setSizeConstraint(QLayout::SetMinimumSize);
    resize(sizeHint().width() + 60, sizeHint().height());
}

QWidget* TPropertyEditorForm::AddRow(QGridLayout* grid, int property, const QString& caption, QWidget* field) {
    // Captions are shown as " Caption:", left-aligned in their column.
    auto* label = new QLabel(QStringLiteral(" ") + caption + QStringLiteral(":"));
    // The link-point caption is a count rather than a name, so it gets no colon.
    if (property == piLinkPoints) label->setText(QStringLiteral(" ") + caption);
    // Named by property number, e.g. Caption7 for property 7.
    label->setObjectName(QStringLiteral("Caption%1").arg(property));
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(field, row, 1);
    label->setBuddy(field);
    rows_.push_back({property, label, field});
    return label;
}

bool TPropertyEditorForm::RowShown(int n) const {
    // The mask row needs both bits, matching how the row is created.
    if (n == piBitmapMask) return (mask_ & PropertyBit(piBitmap)) && (mask_ & PropertyBit(piBitmapMask));
    return (mask_ & PropertyBit(n)) != 0;
}

QComboBox* TPropertyEditorForm::MakeList(const char* name, const std::vector<TListItem>& items, int property) {
    auto* list = new QComboBox;
    list->setObjectName(QString::fromLatin1(name));
    // Each item carries its value as item data, and Values() reads that data back rather than the
    // index.
    for (const TListItem& item : items) list->addItem(Cp1252ToQString(item.Caption), item.Value);
    // Only a choice of the user marks the property, never filling the list.
    connect(list, &QComboBox::activated, this, [this, property] { MarkChanged(property); });
    return list;
}

TFloatEdit* TPropertyEditorForm::MakeNumber(const char* name, long double min, long double max, long double step,
                                            long double value, int property) {
    auto* edit = new TFloatEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetMin(min);
    edit->SetMax(max);
    edit->SetSpinIncrement(step);
    edit->SetValue(value);
    // SetValue runs before this connection is made, so the initial value marks nothing.
    connect(edit, &TValueEdit::OnChangeValue, this, [this, property] { MarkChanged(property); });
    return edit;
}

QWidget* TPropertyEditorForm::WithSuffix(QWidget* edit, const QString& suffix) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    auto* label = new QLabel(suffix);
    // Each suffix label is at least as wide as the word "points", so the edit boxes line up across
    // rows.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("points")));
    layout->addWidget(label);
    return row;
}

QWidget* TPropertyEditorForm::MakeLineEndRow(int property, std::int32_t kind, std::int32_t size) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const char* base = property == piLineStart ? "LineStart" : "LineEnd";
    QComboBox* kinds = MakeList((std::string(base) + "Kind").c_str(), LineEndItems(), property);
    // A kind missing from the list falls back to index 0, the "None" item.
    kinds->setCurrentIndex(std::max(0, ItemIndexOf(LineEndItems(), kind)));
    auto* sizeEdit = new TIntegerEdit;
    sizeEdit->setObjectName(QString::fromLatin1(base) + QStringLiteral("Size"));
    sizeEdit->SetMin(1);
    sizeEdit->SetMax(255);
    sizeEdit->SetSpinIncrement(1);
    sizeEdit->SetValue(size);
    sizeEdit->setToolTip(tr("Size"));
    // "None" has no size.
    sizeEdit->setVisible(kinds->currentIndex() > 0);
    connect(sizeEdit, &TValueEdit::OnChangeValue, this, [this, property] { MarkChanged(property); });
    // Changing the kind does not mark anything here; the kinds list already marks the property
    // through MakeList.
    connect(kinds, &QComboBox::activated, sizeEdit, [sizeEdit](int index) { sizeEdit->setVisible(index > 0); });
    layout->addWidget(kinds, 2);
    layout->addWidget(sizeEdit, 1);
    return row;
}

QWidget* TPropertyEditorForm::MakeColorRow(int property, const char* name, const TPanelColor& color, bool clearable) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new TColorPanel;
    panel->setObjectName(QString::fromLatin1(name));
    panel->SetColor(color);
    connect(panel, &TColorPanel::ColorChosen, this, [this, property] { MarkChanged(property); });
    layout->addWidget(panel, 1);
    if (clearable) {
        auto* clear = new QPushButton(tr("Clear"));
        clear->setObjectName(QString::fromLatin1(name) + QStringLiteral("Clear"));
        // Clear goes through ChooseColor with a default TPanelColor, so it marks the property just
        // as a dialog choice does.
        connect(clear, &QPushButton::clicked, panel, [panel] { panel->ChooseColor({}); });
        layout->addWidget(clear);
    }
    return row;
}

QWidget* TPropertyEditorForm::MakeAnchorsRow() {
    auto* row = new QWidget;
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    static const char* const captions[6] = {"Left", "Right", "Top", "Bottom", "Horizontal scaling",
                                            "Vertical scaling"};
    for (int i = 0; i < 6; ++i) {
        auto* box = new QCheckBox(tr(captions[i]));
        box->setObjectName(QStringLiteral("Anchor%1").arg(i));
        // Bit i of anchors_ belongs to box i: 1 left, 2 right, 4 top, 8 bottom, and 16 and 32 the
        // two scalings.
        const auto bit = std::uint8_t(1u << i);
        connect(box, &QCheckBox::clicked, this, [this, bit](bool checked) {
            // All six boxes are refreshed from ClickAnchor's result, not just the one clicked.
            anchors_ = ClickAnchor(anchors_, bit, checked);
            ShowAnchors();
            MarkChanged(piAnchors);
        });
        // Sides in two columns, scaling below them.
        grid->addWidget(box, i / 2, i % 2);
        anchorBoxes_[std::size_t(i)] = box;
        // Objects flagged scale-anchors-only keep their four side boxes disabled, so only the
        // scaling boxes can be clicked.
        if (i < 4 && (mask_ & PropertyBit(piScaleAnchorsOnly))) box->setEnabled(false);
    }
    // The boxes must all exist before this call, because it indexes all six.
    ShowAnchors();
    return row;
}

void TPropertyEditorForm::ShowAnchors() {
    for (int i = 0; i < 6; ++i) anchorBoxes_[std::size_t(i)]->setChecked(anchors_ & (1u << i));
}

TPropertyFormValues TPropertyEditorForm::Values() const {
    // Starts from the opened values, so a field without a control, such as the metafile, passes
    // through unchanged.
    TPropertyFormValues v = opened_;
    // Each lookup relies on the object names given while building. Every control named here is
    // created whatever the object's mask, so each lookup finds its control.
    const auto line = [this](const char* name) { return findChild<QLineEdit*>(QString::fromLatin1(name)); };
    const auto number = [this](const char* name) { return findChild<TFloatEdit*>(QString::fromLatin1(name))->Value(); };
    const auto item = [this](const char* name) {
        const auto* list = findChild<QComboBox*>(QString::fromLatin1(name));
        // An empty selection reads as 0 instead of as invalid item data.
        return list->currentIndex() < 0 ? 0 : list->currentData().toInt();
    };
    const auto color = [this](const char* name) { return findChild<TColorPanel*>(QString::fromLatin1(name))->Color(); };
    const auto checked = [this](const char* name) { return findChild<QCheckBox*>(QString::fromLatin1(name))->isChecked(); };
    // The texts are converted back to CP1252 for storage.
    v.Name = QStringToCp1252(line("Name")->text());
    v.Text = QStringToCp1252(line("Text")->text());
    v.TextXAlign = item("TextXAlign");
    v.TextYAlignItem = item("TextYAlign");
    v.TextMargin = number("TextMargin");
    v.Left = number("Left");
    v.Top = number("Top");
    v.Width = number("Width");
    v.Height = number("Height");
    v.RotationAngle = number("RotationAngle");
    v.LineWidth = number("LineWidth");
    v.LineStartKind = item("LineStartKind");
    v.LineStartSize = findChild<TIntegerEdit*>(QStringLiteral("LineStartSize"))->Value();
    v.LineEndKind = item("LineEndKind");
    v.LineEndSize = findChild<TIntegerEdit*>(QStringLiteral("LineEndSize"))->Value();
    v.LineStyle = item("LineStyle");
    v.Opacity = number("Opacity");
    v.CornerRadius = number("CornerRadius");
    v.LineColor = color("LineColor");
    v.FillColor = color("FillColor");
    v.TextColor = color("TextColor");
    v.LinkPoints = linkPoints_;
    v.InnerBounds = checked("InnerBounds");
    v.Anchors = anchors_;
    v.Halftone = checked("Halftone");
    v.FlowchartLayout = item("FlowchartLayout");
    v.CurveType = item("CurveType");
    v.Bitmap = bitmap_;
    v.BitmapMask = bitmapMask_;
    return v;
}

QWidget* TPropertyEditorForm::MakePictureButtons(
    std::initializer_list<std::pair<const char*, void (TPropertyEditorForm::*)()>> buttons) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto& [caption, handler] : buttons) {
        auto* button = new QPushButton(tr(caption));
        connect(button, &QPushButton::clicked, this, handler);
        layout->addWidget(button);
    }
    layout->addStretch();
    return row;
}

template <class F>
void TPropertyEditorForm::Reporting(F&& step) {
    try {
        // An exception from the step becomes an error box, and the dialog stays open.
        step();
    } catch (const std::exception& error) {
        ShowMessageBox(QString::fromStdString(error.what()), TMessageType::Error, Buttons({TMessageButton::OK}));
    }
}

void TPropertyEditorForm::EditBitmap() {
    if (!bitmap_) return;
    // The editor receives the current bitmap and mask, not the opened ones, so repeated edits
    // build on each other.
    const std::optional<TPicture> edited = EditPictureExternally(this, {bitmap_, bitmapMask_}, options_.ImageEditor);
    if (!edited) return;
    bitmap_ = edited->Bitmap;
    MarkChanged(piBitmap);
    // A picture read back without transparency keeps the mask it had, when it still fits.
    if (edited->Mask) {
        bitmapMask_ = edited->Mask;
        MarkChanged(piBitmapMask);
    }
}

void TPropertyEditorForm::ExportBitmap() {
    if (!bitmap_) return;
    // The save dialog starts in the image folder given in the options.
    QString fileName = options_.ImagePath;
    if (!ExecuteSaveDialog(fileName, QString::fromStdString(BitmapLoaders().GetSaveFilter()))) return;
    Reporting([&] { WritePictureFile(fileName, *bitmap_, bitmapMask_.get()); });
}

void TPropertyEditorForm::ExportMetafile() {
    // Export writes the metafile as it was opened, since the form offers no way to change it.
    if (!opened_.Metafile) return;
    QString fileName;
    if (!ExecuteSaveDialog(fileName, QString::fromStdString(TWMFLoader().GetSaveFilter()))) return;
    Reporting([&] { WriteMetafileFile(fileName, *opened_.Metafile); });
}

void TPropertyEditorForm::SetColorKey() {
    // Present() is checked because the dialog starts on pixel (0,0), which an empty bitmap does
    // not have.
    if (!bitmap_ || !bitmap_->Present()) return;
    const QColor chosen = QColorDialog::getColor(ToQColor(TColor(bitmap_->GetPixel(0, 0))), this);
    if (!chosen.isValid()) return;
    // The colour is packed with red low and blue high, the layout whose channels ColorKeyMask
    // reads.
    bitmapMask_ = ColorKeyMask(*bitmap_, TImageColor(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16)));
    MarkChanged(piBitmapMask);
}

void TPropertyEditorForm::ClearColorKey() {
    // Clearing also counts as a change, so an object's existing mask is removed on apply.
    bitmapMask_.reset();
    MarkChanged(piBitmapMask);
}

void TPropertyEditorForm::done(int result) {
    // A number box whose text fails or lies out of its range keeps the dialog open with the
    // reason, rather than applying whatever value (or bound) it held.
    if (result == QDialog::Accepted) {
        for (TValueEdit* edit : findChildren<TValueEdit*>()) {
            if (edit->Valid()) continue;
            // Only boxes of rows shown for this kind, on whichever tab.
            QWidget* page = nullptr;
            for (int i = 0; i < tabs_->count() && !page; ++i)
                if (tabs_->widget(i)->isAncestorOf(edit)) page = tabs_->widget(i);
            // Invalid boxes on hidden rows are skipped. The first invalid visible box, in
            // findChildren order, gets its tab, the focus and the message.
            if (!page || !edit->isVisibleTo(page)) continue;
            tabs_->setCurrentWidget(page);
            edit->setFocus();
            edit->selectAll();
            ShowMessageBox(ValueRefusal(*edit), TMessageType::Error, Buttons({TMessageButton::OK}));
            return;
        }
    }
    // The tab is remembered for the next dialog on both OK and Cancel, but not when an invalid box
    // keeps the dialog open.
    LastTab = tabs_->currentIndex();
    TStyleForm::done(result);
}

namespace {

void WarnIfNamesLostCharacters(const TPropertyEditorForm& form, std::uint32_t changed) {
    // Both texts are checked together when either one changed.
    if (changed & (PropertyBit(piName) | PropertyBit(piText)))
        WarnOfReplacedCharacters(form.findChild<QLineEdit*>(QStringLiteral("Name"))->text() +
                                 form.findChild<QLineEdit*>(QStringLiteral("Text"))->text());
}

}  // namespace

bool EditProperties(QWidget* parent, std::vector<TBaseObject*>& objects, const TPropertyEditorOptions& options) {
    // Returns true only when something was applied.
    if (objects.empty()) return false;
    if (objects.size() == 1) {
        TBaseObject& object = *objects.front();
        TPropertyEditorForm form(object, options, 1, parent);
        if (form.exec() != QDialog::Accepted) return false;
        const TPropertyFormValues values = form.Values();
        // With one object, EffectiveChanges checks the touched properties against the opened
        // values, and 0 means nothing is applied.
        const std::uint32_t changed = EffectiveChanges(form.Changed(), form.Opened(), values);
        if (changed == 0) return false;
        WarnIfNamesLostCharacters(form, changed);
        ApplyFormValues(object, changed, form.Opened(), values, form.Unit());
        return true;
    }
    TPropertyObject bag;
    // The bag stands in for all the selected objects while the form edits it.
    FillPropertyBag(bag, objects);
    TPropertyEditorForm form(bag, options, int(objects.size()), parent);
    if (form.exec() != QDialog::Accepted) return false;
    const TPropertyFormValues values = form.Values();
    // The bag shows the lowest object's values only: a control the user changed goes to
    // every object even when it shows what it opened with.
    const std::uint32_t changed = form.Changed();
    if (changed == 0) return false;
    WarnIfNamesLostCharacters(form, changed);
    ApplyFormValues(bag, changed, form.Opened(), values, form.Unit());
    // Values go first into the bag. The bag then spreads the changed properties, and only the
    // touched position boxes, to the objects, and its result is returned.
    return ApplyPropertyBag(bag, form.PositionBoxes(), changed, objects);
}

}  // namespace quillary
