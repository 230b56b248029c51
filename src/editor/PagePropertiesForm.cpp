/*
 * Builds the page size dialog and turns its numbers back into document units. The edits show
 * display units: a document size is divided by unit_.UnitsPerDisplayUnit on the way in, then
 * multiplied and rounded on the way out. Every change from typing, Flip or the printer's format
 * sets valueChanged_ and calls EditsChanged, which enables OK only while both numbers are
 * accepted. The caller reads the outcome after the dialog closes, through ApplyResult,
 * ApplyToAllPages, PageWidth and PageHeight.
 */
#include "editor/PagePropertiesForm.h"

#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/DiagramPage.h"
#include "editor/PropertyValues.h"
#include "expr/InputValue.h"
#include "expr/ValueEdit.h"
#include "foundation/Rounding.h"

namespace quillary {
namespace {

// Document units in one inch, used to convert the printer's page size.
constexpr double UnitsPerInch = 64008;

}  // namespace

TPagePropertiesForm::TPagePropertiesForm(const TDiagramPage& page, int displayUnits, bool ask, bool severalPages,
                                         QWidget* parent)
    : TStyleForm(parent), unit_(DisplayUnitOf(displayUnits)) {
    setObjectName("PagePropertiesForm");
    setWindowTitle(tr("Page properties"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    const QString suffix = QString::fromLatin1(unit_.Suffix).trimmed();
    // Each edit accepts values from one document unit up to MaxPageSide, both expressed in the
    // display unit, and starts at the page's current size.
    auto makeEdit = [&](const QString& caption, std::int32_t units, int row) {
        auto* edit = new TFloatEdit(this);
        edit->SetFormatString(QString::fromLatin1(unit_.NumberFormat));
        edit->SetMin(1 / unit_.UnitsPerDisplayUnit);
        edit->SetMax(MaxPageSide / unit_.UnitsPerDisplayUnit);
        edit->SetValue(units / unit_.UnitsPerDisplayUnit);
        auto* label = new QLabel(caption, this);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(suffix, this), row, 2);
        // Any reported change counts as a changed size for ApplyResult, and refreshes OK and the
        // problem text.
        connect(edit, &TValueEdit::OnChangeValue, this, [this] {
            valueChanged_ = true;
            EditsChanged();
        });
        return edit;
    };
    width_ = makeEdit(tr("&Width:"), page.Width, 0);
    height_ = makeEdit(tr("&Height:"), page.Height, 1);
    flip_ = new QPushButton(tr("&Flip"), this);
    grid->addWidget(flip_, 0, 3);
    printer_ = new QPushButton(tr("Get &printer page format"), this);
    grid->addWidget(printer_, 1, 3);
    // Without a printer there is no page format to take.
    printer_->setEnabled(!QPrinterInfo::availablePrinters().isEmpty());
    problem_ = new QLabel(this);
    problem_->setWordWrap(true);
    layout->addWidget(problem_);
    allPages_ = new QCheckBox(tr("&Apply to all pages"), this);
    // Checked by default, but it counts only while enabled, which is when severalPages was given.
    allPages_->setChecked(true);
    allPages_->setEnabled(severalPages);
    layout->addWidget(allPages_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok_ = new QPushButton(tr("OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(tr("Cancel"), this);
    // Without ask, OK is the only way out: Cancel is hidden and the window's close button is
    // removed further down.
    cancel_->setVisible(ask);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Swaps the two numbers in display units; this counts as a change even when width and height
    // are equal.
    connect(flip_, &QPushButton::clicked, this, [this] {
        const long double width = width_->Value();
        width_->SetValue(height_->Value());
        height_->SetValue(width);
        valueChanged_ = true;
        EditsChanged();
    });
    connect(printer_, &QPushButton::clicked, this, &TPagePropertiesForm::TakePrinterPageFormat);
    if (!ask) setWindowFlag(Qt::WindowCloseButtonHint, false);
}

void TPagePropertiesForm::EditsChanged() {
    const bool valid = width_->Valid() && height_->Valid();
    ok_->setEnabled(valid);
    // The reason for the first refused number, as the prompts give it.
    problem_->setText(!width_->Valid() ? ValueRefusal(*width_) : !height_->Valid() ? ValueRefusal(*height_) : QString());
}

void TPagePropertiesForm::TakePrinterPageFormat() {
    QPrinter printer(QPrinterInfo::defaultPrinter());
    QPageSetupDialog dialog(&printer, this);
    // A cancelled page setup leaves both numbers as they were.
    if (dialog.exec() != QDialog::Accepted) return;
    const QRectF page = printer.pageLayout().fullRect(QPageLayout::Inch);
    // Inches become document units, then display units: an 8.5 inch width gives 8.5 × 64008 =
    // 544068 document units before the division.
    width_->SetValue(page.width() * UnitsPerInch / unit_.UnitsPerDisplayUnit);
    height_->SetValue(page.height() * UnitsPerInch / unit_.UnitsPerDisplayUnit);
    valueChanged_ = true;
    EditsChanged();
}

bool TPagePropertiesForm::ApplyResult() const {
    if (result() != QDialog::Accepted) return false;
    // When no number changed, the size is applied only if Apply to all pages is enabled and
    // checked.
    if (valueChanged_) return true;
    return allPages_->isEnabled() && allPages_->isChecked();
}

bool TPagePropertiesForm::ApplyToAllPages() const { return allPages_->isEnabled() && allPages_->isChecked(); }

std::int32_t TPagePropertiesForm::PageWidth() const {
    // Rounded to whole document units; a result below 1 becomes 1.
    return std::max(Round(double(width_->Value()) * unit_.UnitsPerDisplayUnit), std::int32_t(1));
}

std::int32_t TPagePropertiesForm::PageHeight() const {
    return std::max(Round(double(height_->Value()) * unit_.UnitsPerDisplayUnit), std::int32_t(1));
}

}  // namespace quillary
