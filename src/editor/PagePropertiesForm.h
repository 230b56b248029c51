#pragma once

#include <cstdint>

#include "services/StyleForm.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace quillary {

class TDiagramPage;
class TFloatEdit;
struct TDisplayUnit;

// The page size dialog: width and height in the display unit, Flip, the printer's page
// format and "Apply to all pages". Changes nothing itself; the caller applies the result.
class TPagePropertiesForm : public TStyleForm {
    Q_OBJECT
public:
    // Largest side accepted: 100 m. Bigger numbers are typing errors, not pages.
    static constexpr std::int32_t MaxPageSide = 252000000;

    // ask: opened from a menu, so it can be cancelled; severalPages: "Apply to all pages"
    // can be chosen.
    TPagePropertiesForm(const TDiagramPage& page, int displayUnits, bool ask, bool severalPages, QWidget* parent);

    // After OK: whether the size is to be applied (a number changed, or "Apply to all
    // pages" is checked and could be chosen).
    bool ApplyResult() const;
    bool ApplyToAllPages() const;
    // The size in document units, at least 1 each.
    std::int32_t PageWidth() const;
    std::int32_t PageHeight() const;

    TFloatEdit* WidthEdit() const { return width_; }
    TFloatEdit* HeightEdit() const { return height_; }
    QCheckBox* AllPagesBox() const { return allPages_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* FlipButton() const { return flip_; }
    QPushButton* PrinterButton() const { return printer_; }
    QLabel* ProblemLabel() const { return problem_; }
    bool ValueChanged() const { return valueChanged_; }

    // The size of the printer's page as set in the page setup dialog.
    void TakePrinterPageFormat();

private:
    void EditsChanged();

    const TDisplayUnit& unit_;
    TFloatEdit* width_;
    TFloatEdit* height_;
    QCheckBox* allPages_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* flip_;
    QPushButton* printer_;
    QLabel* problem_;
    bool valueChanged_ = false;
};

}  // namespace quillary
