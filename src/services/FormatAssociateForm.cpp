/*
 * Builds and runs the dialog that binds file extensions to this program. FormatChoices turns a
 * filter list into one captioned choice per extension, and the constructor makes one check box per
 * choice, keeping the icon index as a widget property. The OK handler reads the extension and
 * description back out of each caption before calling the association service. The register
 * variant runs the same handler and then installs or removes the thumbnailer.
 * CreateFormatAssociation returns no dialog for a list without extensions and centres the one it
 * builds.
 */
#include "services/FormatAssociateForm.h"

#include "services/ErrorReport.h"
#include "services/FileAssociation.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace quillary {

namespace {

// Characters that end an extension inside a description, so "(*.qyd)" and "*.a;*.b" each split at
// the right place.
bool EndsExtension(QChar c) { return c == ' ' || c == ')' || c == ',' || c == ';'; }

// Restores the cursor also when an error escapes.
struct TWaitCursor {
    // Override cursors stack in Qt, so each set here is paired with exactly one restore in the
    // destructor.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

}  // namespace

QString StandardFormatFilter() {
    return QStringLiteral("Diagram (*.qyd)|*.qyd") + "|" + QStringLiteral("Diagram template palette (*.qyt)|*.qyt") +
           "|";
}

std::vector<TFormatChoice> FormatChoices(const QString& filterList, const std::vector<int>& iconIndexes) {
    std::vector<TFormatChoice> choices;
    // Even parts are descriptions and odd parts patterns; only the descriptions are scanned. For
    // StandardFormatFilter the parts are "Diagram (*.qyd)", "*.qyd", the palette pair and a
    // trailing "", so j runs from 0 to 2 and the empty last part is skipped.
    const QStringList parts = filterList.split('|');
    for (qsizetype j = 0; 2 * j < parts.size(); ++j) {
        const QString& description = parts[2 * j];
        const qsizetype first = description.indexOf("*.");
        if (first < 0) continue;
        // The label is the text before the "(" that opens the pattern list, with its trailing
        // blank kept: "Diagram (*.qyd)" gives "Diagram ". Without a "(" the label ends at the
        // first "*.".
        const qsizetype paren = description.lastIndexOf('(', first);
        const QString label = description.left(paren >= 0 ? paren : first);
        // j also counts skipped pairs, so the icon stays tied to the pair's position in the list.
        const int icon = iconIndexes.empty() ? 0 : iconIndexes[std::min<size_t>(j, iconIndexes.size() - 1)];
        // Each "*." in a description makes its own choice: "Images (*.a *.b)" gives "Images (*.a)"
        // and "Images (*.b)".
        for (qsizetype at = first; at >= 0; at = description.indexOf("*.", at + 2)) {
            qsizetype end = at + 1;
            while (end < description.size() && !EndsExtension(description[end])) ++end;
            // For at=9 in "Diagram (*.qyd)" the end stops at ")" (14), the extension taken is
            // ".qyd", and the caption rebuilds "Diagram (*.qyd)".
            choices.push_back({label + "(*" + description.mid(at + 1, end - at - 1) + ")", icon});
        }
    }
    return choices;
}

QString ExtensionOfCaption(const QString& caption) {
    const qsizetype star = caption.indexOf('*');
    // Needs at least two characters after the star, and the last character is dropped: "Diagram
    // (*.qyd)" gives mid(10, 4), which is ".qyd".
    if (star < 0 || caption.size() < star + 3) return {};
    return caption.mid(star + 1, caption.size() - star - 2);
}

QString DescriptionOfCaption(const QString& caption) {
    qsizetype at = caption.indexOf("(*.");
    if (at < 0) return {};
    // The blank before "(" is dropped as well, so "Diagram (*.qyd)" gives "Diagram".
    if (at > 0 && caption[at - 1] == ' ') --at;
    return caption.left(at);
}

TFormatAssociateForm::TFormatAssociateForm(const std::vector<TFormatChoice>& choices, bool firstRun,
                                           bool checkAll, QWidget* owner)
    : TStyleForm(owner) {
    setWindowTitle("Associate file formats with " + ApplicationTitle());
    auto* grid = new QGridLayout(this);

    scrollBox_ = new QScrollArea(this);
    scrollBox_->setFrameShadow(QFrame::Sunken);
    scrollBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollBox_->setWidgetResizable(true);
    // Three steps of a wheel notch: 60 pixels.
    scrollBox_->verticalScrollBar()->setSingleStep(20);
    auto* boxPanel = new QWidget;
    auto* boxLayout = new QVBoxLayout(boxPanel);
    boxLayout->setSpacing(4);
    for (const TFormatChoice& choice : choices) {
        auto* box = new QCheckBox(choice.Caption, boxPanel);
        // The icon index rides on the box so the OK handler can read it back without a parallel
        // list.
        box->setProperty("IconIndex", choice.IconIndex);
        // A box starts checked when checkAll asks for it or when the extension is already bound to
        // this program.
        box->setChecked(checkAll || IsExtensionAssociated(ExtensionOfCaption(choice.Caption), ApplicationTitle()));
        boxLayout->addWidget(box);
        boxes_.push_back(box);
    }
    boxLayout->addStretch();
    scrollBox_->setWidget(boxPanel);
    scrollBox_->setMinimumSize(293, 207);

    associateButton_ = new QPushButton("&OK", this);
    associateButton_->setToolTip("Associate program with selected file formats");
    associateButton_->setDefault(true);
    cancelButton_ = new QPushButton(firstRun ? "Skip" : "Cancel", this);
    descriptionBox_ = new QCheckBox("Description", this);
    descriptionBox_->setChecked(true);
    descriptionBox_->setToolTip("Include format description in file views instead of just \"XYZ File\"");
    allButton_ = new QPushButton("&Select all", this);
    noneButton_ = new QPushButton("&Deselect all", this);
    auto* note = new QLabel("Note that this action cannot be undone, and file format registrations will NOT be "
                            "restored to the previous setting if the program is uninstalled.",
                            this);
    QFont bold = note->font();
    bold.setBold(true);
    note->setFont(bold);
    note->setWordWrap(true);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(associateButton_);
    buttons->addWidget(cancelButton_);
    buttons->addSpacing(16);
    buttons->addWidget(descriptionBox_);
    buttons->addStretch();
    buttons->addWidget(allButton_);
    buttons->addWidget(noneButton_);
    grid->addWidget(scrollBox_, 0, 0);
    grid->addLayout(buttons, 0, 1);
    grid->addWidget(note, 1, 0, 1, 2);
    // With a single box, selecting or deselecting all adds nothing.
    if (boxes_.size() == 1) {
        allButton_->hide();
        noneButton_->hide();
    }

    connect(associateButton_, &QPushButton::clicked, this, [this] {
        // The dialog closes only when binding succeeded; after a failure it stays open.
        if (AssociateButtonClick()) accept();
    });
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(allButton_, &QPushButton::clicked, this, [this] { SelectButtonClick(true); });
    connect(noneButton_, &QPushButton::clicked, this, [this] { SelectButtonClick(false); });
    // The size is fixed from the finished layout, which CreateFormatAssociation relies on when it
    // centres the dialog.
    setFixedSize(sizeHint());
}

void TFormatAssociateForm::SelectButtonClick(bool all) {
    for (QCheckBox* box : boxes_) box->setChecked(all);
}

bool TFormatAssociateForm::AssociateButtonClick() {
    // Lives for the whole handler, so the cursor comes back whether the loop finishes or the catch
    // returns.
    TWaitCursor wait;
    try {
        for (QCheckBox* box : boxes_) {
            const QString extension = ExtensionOfCaption(box->text());
            if (box->isChecked()) {
                // With the Description box unchecked, an empty description is passed.
                const QString description = descriptionBox_->isChecked() ? DescriptionOfCaption(box->text()) : QString();
                AssociateExtension(extension, ApplicationTitle(), description, box->property("IconIndex").toInt());
            } else if (IsExtensionAssociated(extension, ApplicationTitle())) {
                // A type bound to another program is left alone.
                AssociateExtension(extension, QString(), QString(), 0);
            }
        }
        return true;
    } catch (...) {
        // A throw stops the loop, so the extensions handled before it keep their new binding.
        ReportException(std::current_exception());
        return false;
    }
}

bool TFormatAssociateRegisterForm::AssociateButtonClick() {
    // When the base handler fails, the thumbnailer is left untouched and the dialog stays open.
    if (!TFormatAssociateForm::AssociateButtonClick()) return false;
    TWaitCursor wait;
    try {
        // The thumbnailer is given the MIME types of every box, so it is installed only when all
        // of them are checked.
        const bool all = std::all_of(Boxes().begin(), Boxes().end(), [](QCheckBox* box) { return box->isChecked(); });
        if (all) {
            QStringList types;
            for (QCheckBox* box : Boxes())
                types << MimeTypeOfExtension(ExtensionOfCaption(box->text()), ApplicationTitle());
            // The thumbnailer command is quillary-cli in the program's own folder.
            InstallThumbnailer(types, QCoreApplication::applicationDirPath() + "/quillary-cli");
        } else {
            RemoveThumbnailer();
        }
    } catch (...) {
        // As the shell extension's registration, the thumbnailer's is not reported.
    }
    // True even when the thumbnailer step threw, so the dialog closes after a successful binding.
    return true;
}

std::unique_ptr<TFormatAssociateForm> CreateFormatAssociation(TFormatAssociateClass formClass,
                                                              const QString& filterList,
                                                              const std::vector<int>& iconIndexes,
                                                              bool firstRun, bool checkAll) {
    const std::vector<TFormatChoice> choices = FormatChoices(filterList, iconIndexes);
    // No extension in the list means no dialog; ShowFormatAssociation turns this into -1.
    if (choices.empty()) return nullptr;
    std::unique_ptr<TFormatAssociateForm> form;
    if (formClass == TFormatAssociateClass::Register)
        form = std::make_unique<TFormatAssociateRegisterForm>(choices, firstRun, checkAll);
    else
        form = std::make_unique<TFormatAssociateForm>(choices, firstRun, checkAll);
    const QWidget* main = MainForm();
    QRect area;
    // The main window's frame is used only while it is shown with a real width, else the primary
    // screen's work area. When neither is available the area stays invalid and the dialog keeps
    // its default position.
    if (main && main->isVisible() && main->width() > 0) area = main->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
    // form->rect() already has the fixed size set in the constructor, so the centre is the final
    // one.
    if (area.isValid()) form->move(area.center() - form->rect().center());
    return form;
}

int ShowFormatAssociation(TFormatAssociateClass formClass, const QString& filterList,
                          const std::vector<int>& iconIndexes, bool firstRun, bool checkAll) {
    const auto form = CreateFormatAssociation(formClass, filterList, iconIndexes, firstRun, checkAll);
    return form ? form->exec() : -1;
}

}  // namespace quillary
