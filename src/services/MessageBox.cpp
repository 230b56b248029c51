#include "services/MessageBox.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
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

std::function<void(int)>& HelpContextHandler() {
    static std::function<void(int)> handler;
    return handler;
}

bool Has(TMessageButtons set, TMessageButton kind) { return set & Buttons({kind}); }

QString Caption(TMessageType type) {
    switch (type) {
    case TMessageType::Warning: return QStringLiteral("Warning");
    case TMessageType::Error: return QStringLiteral("Error");
    case TMessageType::Information: return QStringLiteral("Information");
    case TMessageType::Confirm: return QStringLiteral("Confirm");
    case TMessageType::Custom: break;
    }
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

QRect AvailableScreenGeometry(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

}  // namespace

void SetHelpContextHandler(std::function<void(int)> handler) { HelpContextHandler() = std::move(handler); }

void CenterOnScreen(QWidget& window) {
    const QRect screen = AvailableScreenGeometry(window);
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
            if (result != mrNone)
                done(result);
            else if (HelpContextHandler())
                HelpContextHandler()(helpContext);
        });
        buttons_.push_back(button);
    }
    const int rowWidth = int(buttons.size()) * buttonWidth + std::max(0, int(buttons.size()) - 1) * buttonGap;

    int textLeft = marginX;
    const QIcon icon = Icon(type, *style());
    if (!icon.isNull()) {
        auto* iconLabel = new QLabel(this);
        iconLabel->setPixmap(icon.pixmap(IconSize, IconSize));
        iconLabel->setGeometry(marginX, marginY, IconSize, IconSize);
        textLeft += IconSize + units.X(10);
    }

    textLabel_ = new QLabel(this);
    textLabel_->setTextFormat(Qt::PlainText);
    textLabel_->setWordWrap(true);
    textLabel_->setText(text);
    const int wrapWidth = AvailableScreenGeometry(*this).width() / 2;
    const QRect textBounds = QFontMetrics(font).boundingRect(
        QRect(0, 0, wrapWidth, 0), Qt::TextWordWrap | Qt::TextExpandTabs, text);
    const int textWidth = std::min(textBounds.width() + 1, wrapWidth);
    const int textHeight = std::max(textBounds.height(), textLabel_->heightForWidth(textWidth));
    const int blockHeight = icon.isNull() ? textHeight : std::max(textHeight, IconSize);
    textLabel_->setGeometry(textLeft, marginY, textWidth, textHeight);

    const int clientWidth = std::max(textLeft - marginX + textWidth, rowWidth) + 2 * marginX;
    const int buttonTop = marginY + blockHeight + units.Y(10);
    setFixedSize(clientWidth, buttonTop + buttonHeight + marginY);

    int x = (clientWidth - rowWidth) / 2;
    for (QPushButton* button : buttons_) {
        button->setGeometry(x, buttonTop, buttonWidth, buttonHeight);
        x += buttonWidth + buttonGap;
    }
    if (defaultIndex >= 0) {
        defaultButton_ = buttons_[size_t(defaultIndex)];
        defaultButton_->setDefault(true);
        defaultButton_->setFocus();
    }
    if (escapeIndex >= 0) escapeButton_ = buttons_[size_t(escapeIndex)];
    CenterOnScreen(*this);
}

std::unique_ptr<TMessageDialog> TMessageDialog::ForButtons(const QString& text, TMessageType type,
                                                           TMessageButtons set, int helpContext) {
    std::vector<ButtonSpec> specs;
    std::vector<TMessageButton> kinds;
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
    const int defaultIndex = indexOfFirst({TMessageButton::OK, TMessageButton::Yes, TMessageButton::Retry});
    const int escapeIndex = indexOfFirst({TMessageButton::Cancel, TMessageButton::No, TMessageButton::OK});
    return std::unique_ptr<TMessageDialog>(
        new TMessageDialog(text, type, specs, defaultIndex, escapeIndex, mrCancel, helpContext));
}

std::unique_ptr<TMessageDialog> TMessageDialog::ForChoices(const QString& text, TMessageType type,
                                                           const QStringList& captions, int escapeNumber) {
    std::vector<ButtonSpec> specs;
    for (qsizetype i = 0; i < captions.size(); ++i) specs.push_back({captions[i], int(i + 1)});
    const int count = int(specs.size());
    const int escapeIndex = count == 0 ? -1 : std::clamp(escapeNumber, 1, count) - 1;
    return std::unique_ptr<TMessageDialog>(
        new TMessageDialog(text, type, specs, count == 0 ? -1 : 0, escapeIndex, 0, 0));
}

void TMessageDialog::reject() { done(closeResult_); }

void TMessageDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (escapeButton_) escapeButton_->click();
        event->accept();
        return;
    }
    TStyleForm::keyPressEvent(event);
}

int ShowMessageBox(const QString& text, TMessageType type, TMessageButtons buttons, int helpContext) {
    auto box = TMessageDialog::ForButtons(text, type, buttons, helpContext);
    return box->exec();
}

int ShowChoiceBox(const QString& text, TMessageType type, const QStringList& captions, int escapeNumber) {
    auto box = TMessageDialog::ForChoices(text, type, captions, escapeNumber);
    return box->exec();
}

}  // namespace quillary
