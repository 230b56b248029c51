#pragma once

#include "editor/PictureFiles.h"
#include "editor/PropertyValues.h"
#include "services/StyleForm.h"

#include <QFrame>

#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace quillary {

class TFloatEdit;
class TIntegerEdit;

struct TPropertyEditorOptions {
    int DisplayUnits = 0;  // the option of that name
    bool InGroup = false;  // the object is a group member picked in the object tree
    QString ImagePath{};  // where the bitmap export dialog starts
    TImageEditorSetup ImageEditor{};
};

// A colour panel of the property editor: shows a colour or "none" and opens the colour
// dialog on a click.
class TColorPanel : public QFrame {
    Q_OBJECT
public:
    explicit TColorPanel(QWidget* parent = nullptr);
    TPanelColor Color() const { return color_; }
    // Set by code: no notification.
    void SetColor(const TPanelColor& color);
    // What a choice in the colour dialog or the Clear button does.
    void ChooseColor(const TPanelColor& color);

signals:
    void ColorChosen();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OpenColorDialog();
    TPanelColor color_;
};

// The modal dialog that edits every numbered property of one object or of a bag of several.
// Only the properties whose controls the user changed are written back.
class TPropertyEditorForm : public TStyleForm {
    Q_OBJECT
public:
    // objectCount > 1: `object` is the bag of that many selected objects.
    TPropertyEditorForm(const TBaseObject& object, const TPropertyEditorOptions& options,
                        int objectCount = 1, QWidget* parent = nullptr);

    // Bits of the properties whose controls the user changed.
    std::uint32_t Changed() const { return changed_; }
    // The Position boxes the user changed (TPositionBox bits).
    std::uint8_t PositionBoxes() const { return positionBoxes_; }
    const TPropertyFormValues& Opened() const { return opened_; }
    // The values the controls show now.
    TPropertyFormValues Values() const;
    const TDisplayUnit& Unit() const { return unit_; }

    // Whether the row of property n is part of the dialog for this object.
    bool RowShown(int n) const;
    QTabWidget* Tabs() const { return tabs_; }

    // The tab shown when the dialog last closed, for this run of the program.
    static int LastTab;

    void done(int result) override;

private:
    struct TRow {
        int Property;
        QLabel* Label;
        QWidget* Field;
    };
    QWidget* AddRow(QGridLayout* grid, int property, const QString& caption, QWidget* field);
    QComboBox* MakeList(const char* name, const std::vector<TListItem>& items, int property);
    TFloatEdit* MakeNumber(const char* name, long double min, long double max, long double step,
                           long double value, int property);
    QWidget* WithSuffix(QWidget* edit, const QString& suffix);
    QWidget* MakeLineEndRow(int property, std::int32_t kind, std::int32_t size);
    QWidget* MakeColorRow(int property, const char* name, const TPanelColor& color, bool clearable);
    QWidget* MakeAnchorsRow();
    void MarkChanged(int property) { changed_ |= PropertyBit(property); }
    QWidget* MakePictureButtons(std::initializer_list<std::pair<const char*, void (TPropertyEditorForm::*)()>> buttons);
    void EditBitmap();
    void ExportBitmap();
    void ExportMetafile();
    void SetColorKey();
    void ClearColorKey();
    // Runs a file or editor step, reporting its failure in a message box.
    template <class F>
    void Reporting(F&& step);
    void ShowAnchors();

    const TDisplayUnit& unit_;
    std::uint32_t mask_;
    TPropertyFormValues opened_;
    TLinkPointArray linkPoints_;
    std::uint8_t anchors_;
    std::uint32_t changed_ = 0;
    std::uint8_t positionBoxes_ = 0;
    std::vector<TRow> rows_;
    QTabWidget* tabs_ = nullptr;
    QLabel* linkPointsLabel_ = nullptr;
    std::array<QCheckBox*, 6> anchorBoxes_{};
    TPropertyEditorOptions options_;
    // The picture as edited so far (the object's own until an edit replaces it).
    std::shared_ptr<const TLinearBitmap> bitmap_, bitmapMask_;
};

// Edits one object, or several through a property bag; true when OK was pressed and
// something changed (the caller then records one undo step).
bool EditProperties(QWidget* parent, std::vector<TBaseObject*>& objects,
                    const TPropertyEditorOptions& options = {});

}  // namespace quillary
