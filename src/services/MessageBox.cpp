/*
 * Builds the program's message and choice boxes. Each is a TMessageDialog laid out by hand, with
 * an icon and selectable, scrollable text on top and a centred row of equal-width buttons below,
 * sized from dialog units and the screen's work area. ForButtons maps a set of button kinds
 * through the ButtonKinds table and picks the default and Escape buttons by preference; ForChoices
 * numbers free captions from 1. A click ends the dialog with the button's result, except mrNone,
 * which calls the help handler set by SetHelpContextHandler.
 */
#include "services/MessageBox.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QTextDocument>
#include <cmath>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "services/DialogUnits.h"

namespace quillary {

namespace {

constexpr int IconSize = 32;

struct ButtonKind {
    const char* caption;
    int result;
};

// In table order, which is the order on screen.
constexpr ButtonKind ButtonKinds[] = {
    {"&Yes", mrYes},     {"&No", mrNo},         {"Yes to &All", mrYesToAll}, {"N&o to All", mrNoToAll},
    {"&All", mrAll},     {"OK", mrOk},          {"&Retry", mrRetry},         {"&Ignore", mrIgnore},
    {"&Abort", mrAbort}, {"Cancel", mrCancel},  {"&Help", mrNone},
};

// A function-local static that stays empty until SetHelpContextHandler fills it; while it is empty
// the Help button does nothing.
std::function<void(int)>& HelpContextHandler() {
    static std::function<void(int)> handler;
    return handler;
}

// Tests one kind against a set; a kind's number is also its row in ButtonKinds, which ForButtons
// relies on.
bool Has(TMessageButtons set, TMessageButton kind) { return set & Buttons({kind}); }

QString Caption(TMessageType type) {
    switch (type) {
    case TMessageType::Warning: return QStringLiteral("Warning");
    case TMessageType::Error: return QStringLiteral("Error");
    case TMessageType::Information: return QStringLiteral("Information");
    case TMessageType::Confirm: return QStringLiteral("Confirm");
    case TMessageType::Custom: break;
    }
    // Custom boxes take the application's display name as their title, and Icon gives them none.
    return QGuiApplication::applicationDisplayName();
}

QIcon Icon(TMessageType type, const QStyle& style) {
    switch (type) {
    case TMessageType::Warning: return style.standardIcon(QStyle::SP_MessageBoxWarning);
    case TMessageType::Error: return style.standardIcon(QStyle::SP_MessageBoxCritical);
    case TMessageType::Information: return style.standardIcon(QStyle::SP_MessageBoxInformation);
    case TMessageType::Confirm: return style.standardIcon(QStyle::SP_MessageBoxQuestion);
    case TMessageType::Custom: break;
    }
    return {};
}

// The lower-case letter after a single "&" of a caption; none when it has no mnemonic.
QChar Mnemonic(const QString& caption) {
    // "&&" is a literal ampersand and is skipped: "N&o to All" gives 'o', "Save && &Quit" gives
    // 'q', and "OK" gives a null QChar.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&') continue;
        if (caption[i + 1] != u'&') return caption[i + 1].toLower();
        ++i;
    }
    return {};
}

QRect AvailableScreenGeometry(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    // The 800 by 600 rectangle is used only when no screen is found at all.
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

}  // namespace

TMessageText::TMessageText(const QString& text, QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // The box's default button keeps the keyboard; a click still selects.
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // The unfilled viewport and transparent background let the text sit on the dialog's background
    // like a label.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    document()->setDocumentMargin(0);
    setPlainText(text);
}

int TMessageText::HeightForWidth(int width) const {
    // Lays out a clone so that measuring at a trial width leaves the shown document untouched; the
    // clone has no parent, so it is deleted here.
    QTextDocument* layout = document()->clone();
    layout->setDefaultFont(font());
    layout->setTextWidth(width);
    const int height = int(std::ceil(layout->size().height()));
    delete layout;
    return height;
}

void SetHelpContextHandler(std::function<void(int)> handler) { HelpContextHandler() = std::move(handler); }

void CenterOnScreen(QWidget& window) {
    const QRect screen = AvailableScreenGeometry(window);
    // Centres in the work area; a window larger than the area gets a negative offset and overflows
    // both sides equally.
    window.move(screen.x() + (screen.width() - window.width()) / 2, screen.y() + (screen.height() - window.height()) / 2);
}

TMessageDialog::TMessageDialog(const QString& text, TMessageType type, const std::vector<ButtonSpec>& buttons,
                               int defaultIndex, int escapeIndex, int closeResult, int helpContext)
    : closeResult_(closeResult) {
    SetThemedBackground(true);
    setWindowTitle(Caption(type));
    const QFont font = MessageFont();
    setFont(font);
    const TDialogUnits units(font);
    const int marginX = units.X(8);
    const int marginY = units.Y(8);
    const int buttonHeight = units.Y(14);
    const int buttonGap = units.X(4);

    int buttonWidth = units.X(50);
    for (const ButtonSpec& spec : buttons) {
        auto* button = new QPushButton(spec.Caption, this);
        // The style's own padding may need more than the classic 8 pixels.
        buttonWidth = std::max({buttonWidth, CaptionWidth(font, spec.Caption) + 8, button->sizeHint().width()});
        const int result = spec.Result;
        connect(button, &QPushButton::clicked, this, [this, result, helpContext] {
            // Only the Help row carries mrNone in the table, so only Help leaves the box open.
            if (result != mrNone)
                done(result);
            else if (HelpContextHandler())
                HelpContextHandler()(helpContext);
        });
        buttons_.push_back(button);
    }
    // Three buttons 75 wide with 6-pixel gaps give 3*75 + 2*6 = 237; no buttons give 0.
    const int rowWidth = int(buttons.size()) * buttonWidth + std::max(0, int(buttons.size()) - 1) * buttonGap;

    int textLeft = marginX;
    const QIcon icon = Icon(type, *style());
    if (!icon.isNull()) {
        auto* iconLabel = new QLabel(this);
        iconLabel->setPixmap(icon.pixmap(IconSize, IconSize));
        iconLabel->setGeometry(marginX, marginY, IconSize, IconSize);
        // The text starts after the icon plus a 10-unit gap.
        textLeft += IconSize + units.X(10);
    }

    textLabel_ = new TMessageText(text, this);
    textLabel_->setFont(font);
    const QRect screen = AvailableScreenGeometry(*this);
    const int wrapWidth = screen.width() / 2;
    int naturalWidth = 0;
    for (const QString& line : text.split(u'\n'))
        naturalWidth = std::max(naturalWidth, QFontMetrics(font).horizontalAdvance(line));
    // The widest line plus one pixel, at most half the work area, so short messages stay narrow
    // and long lines wrap.
    int textWidth = std::min(naturalWidth + 1, wrapWidth);
    int textHeight = textLabel_->HeightForWidth(textWidth);
    // The box fits on the screen with its frame: the text scrolls in what is left.
    const int frameAllowance = 2 * QFontMetrics(font).height() + units.Y(8);
    const int chrome = 2 * marginY + units.Y(10) + buttonHeight + frameAllowance;
    // chrome covers the margins, gap, buttons and frame; the text keeps at least 24 units even on
    // a very short screen.
    const int maxTextHeight = std::max(units.Y(24), screen.height() - chrome);
    if (textHeight > maxTextHeight) {
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        textLabel_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The scroll bar is added to the width so the area left for wrapped text stays the same.
        textWidth = std::min(textWidth + scrollBar, wrapWidth + scrollBar);
        textHeight = maxTextHeight;
    }
    // The button row starts below whichever is taller, the text or the icon.
    const int blockHeight = icon.isNull() ? textHeight : std::max(textHeight, IconSize);
    textLabel_->setGeometry(textLeft, marginY, textWidth, textHeight);

    // As wide as the caption with the frame's buttons beside it.
    const int captionWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle()) +
                             units.X(60);
    // Takes the widest of the text block (icon included), the button row and the title, then adds
    // both margins.
    const int clientWidth = std::max({textLeft - marginX + textWidth, rowWidth, captionWidth}) + 2 * marginX;
    const int buttonTop = marginY + blockHeight + units.Y(10);
    setFixedSize(clientWidth, buttonTop + buttonHeight + marginY);

    // Centres the row: a client width of 300 with a row of 237 starts it at 31.
    int x = (clientWidth - rowWidth) / 2;
    for (QPushButton* button : buttons_) {
        button->setGeometry(x, buttonTop, buttonWidth, buttonHeight);
        x += buttonWidth + buttonGap;
    }
    // An index of -1 means no default; the default button takes focus so Enter reaches it.
    if (defaultIndex >= 0) {
        defaultButton_ = buttons_[size_t(defaultIndex)];
        defaultButton_->setDefault(true);
        defaultButton_->setFocus();
    }
    // With no Escape button, keyPressEvent swallows Escape and the box stays open.
    if (escapeIndex >= 0) escapeButton_ = buttons_[size_t(escapeIndex)];
    CenterOnScreen(*this);
}

std::unique_ptr<TMessageDialog> TMessageDialog::ForButtons(const QString& text, TMessageType type,
                                                           TMessageButtons set, int helpContext) {
    std::vector<ButtonSpec> specs;
    std::vector<TMessageButton> kinds;
    // Buttons appear in table order, whatever order the set was built in.
    for (int bit = 0; bit < int(std::size(ButtonKinds)); ++bit) {
        const auto kind = TMessageButton(bit);
        if (!Has(set, kind)) continue;
        specs.push_back({QString::fromLatin1(ButtonKinds[bit].caption), ButtonKinds[bit].result});
        kinds.push_back(kind);
    }
    auto indexOfFirst = [&kinds](std::initializer_list<TMessageButton> preference) {
        for (TMessageButton wanted : preference) {
            auto it = std::find(kinds.begin(), kinds.end(), wanted);
            if (it != kinds.end()) return int(it - kinds.begin());
        }
        return -1;
    };
    // Yes|No|Cancel gives default Yes (index 0) and Escape Cancel (index 2); OK alone is both
    // default and Escape.
    const int defaultIndex = indexOfFirst({TMessageButton::OK, TMessageButton::Yes, TMessageButton::Retry});
    const int escapeIndex = indexOfFirst({TMessageButton::Cancel, TMessageButton::No, TMessageButton::OK});
    return std::unique_ptr<TMessageDialog>(
        new TMessageDialog(text, type, specs, defaultIndex, escapeIndex, mrCancel, helpContext));
}

std::unique_ptr<TMessageDialog> TMessageDialog::ForChoices(const QString& text, TMessageType type,
                                                           const QStringList& captions, int escapeNumber) {
    std::vector<ButtonSpec> specs;
    // Results are 1-based positions, so the second caption returns 2.
    for (qsizetype i = 0; i < captions.size(); ++i) specs.push_back({captions[i], int(i + 1)});
    const int count = int(specs.size());
    // The Escape number is clamped: 0 or less picks the first caption, and with 3 captions 5 picks
    // index 2. The first caption is the default, and closing the frame returns 0.
    const int escapeIndex = count == 0 ? -1 : std::clamp(escapeNumber, 1, count) - 1;
    return std::unique_ptr<TMessageDialog>(
        new TMessageDialog(text, type, specs, count == 0 ? -1 : 0, escapeIndex, 0, 0));
}

// Closing the window, or any other path to reject, ends with closeResult_ rather than a button's
// result.
void TMessageDialog::reject() { done(closeResult_); }

void TMessageDialog::keyPressEvent(QKeyEvent* event) {
    // Escape acts as a click, so the box returns the Escape button's result and not the close
    // result.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (escapeButton_) escapeButton_->click();
        event->accept();
        return;
    }
    // Copying with nothing selected takes the whole message.
    if (event->matches(QKeySequence::Copy)) {
        // With a selection, only the selected text is copied.
        if (textLabel_->textCursor().hasSelection())
            textLabel_->copy();
        else
            QGuiApplication::clipboard()->setText(textLabel_->text());
        event->accept();
        return;
    }
    // A bare letter answers the box like Alt with it: the button it marks is pressed.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) && event->text().size() == 1 &&
        event->text()[0].isLetterOrNumber()) {
        const QChar typed = event->text()[0].toLower();
        // The first button in screen order wins when two share a letter, as "Yes to &All" and
        // "&All" both give 'a'.
        for (QPushButton* button : buttons_) {
            if (Mnemonic(button->text()) == typed) {
                button->click();
                event->accept();
                return;
            }
        }
    }
    // Other keys, such as Enter for the default button or Tab, go to the base handling.
    TStyleForm::keyPressEvent(event);
}

int ShowMessageBox(const QString& text, TMessageType type, TMessageButtons buttons, int helpContext) {
    auto box = TMessageDialog::ForButtons(text, type, buttons, helpContext);
    // exec returns the clicked button's result or the close result; the box is deleted on return.
    return box->exec();
}

int ShowChoiceBox(const QString& text, TMessageType type, const QStringList& captions, int escapeNumber) {
    auto box = TMessageDialog::ForChoices(text, type, captions, escapeNumber);
    return box->exec();
}

}  // namespace quillary
