/*
 * Builds the modal text editor: a plain-text box that shows stored text as lines, a highlighter
 * for its codes, a legend of the codes and a preview strip that draws the text as the diagram
 * would. On entry the stored text is turned into editor lines. After each edit the text is
 * converted back through Windows-1252 and fed to the preview. The EditText functions run the
 * dialog and write the result to every receiver that has a text holder. They also warn once per
 * run when typed characters had to be replaced.
 */
#include "editor/TextEditorForm.h"

#include "document/DrawContext.h"
#include "editor/TextEditing.h"
#include "objects/GroupObject.h"
#include "objects/TextObject.h"
#include "render/Canvas.h"
#include "render/QImageCanvas.h"
#include "render/TextCodecQt.h"
#include "services/MessageBox.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quillary {

namespace {

// The drawing area's scale at 100 % on a 96 dpi screen.
constexpr double PixelsPerUnit = 96.0 / 64008.0;

// Set once the replaced-characters warning has been shown; only ResetReplacedCharactersWarning
// clears it.
bool replacedWarningShown = false;

struct TLegendEntry {
    const char* Code;
    const char* Meaning;
};

// Two columns, row by row.
constexpr std::pair<TLegendEntry, TLegendEntry> Legend[] = {
    {{"\\B ... \\b", "Bold"}, {"\\I ... \\i", "Italic"}},
    {{"\\U ... \\u", "Underline"}, {"\\O ... \\o", "Overline"}},
    {{"\\H ... \\h", "Superscript"}, {"\\L ... \\l", "Subscript"}},
    {{"\\S ... \\s", "Symbol font"}, {"\\P", "Page title"}},
    {{"\\p", "Page number"}, {"\\c", "Page count"}},
    {{"\\###", "Three-digit font size"}, {nullptr, nullptr}},
    {{"\\C######", "HTML formatted color"}, {nullptr, nullptr}},
    {{"\\\"Font\"", "Set font by name"}, {"\\_", "Separator line"}},
    {{"\\n", "New line"}, {"\\N", "Popup note"}},
    {{"\\\\", "\\"}, {"\\A", "Diagram or Internet link"}},
};

// The grid has four columns: the left entry's code and meaning go in columns 0 and 1, the right
// entry's in columns 2 and 3.
QWidget* MakeLegend() {
    auto* box = new QGroupBox(QObject::tr("Codes"));
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    int row = 0;
    for (const auto& [left, right] : Legend) {
        int column = 0;
        for (const TLegendEntry& entry : {left, right}) {
            if (entry.Code) {
                auto* code = new QLabel(QString::fromLatin1(entry.Code));
                code->setFont(fixed);
                QPalette palette = code->palette();
                palette.setColor(QPalette::WindowText, TMarkupHighlighter::CodeColor());
                code->setPalette(palette);
                grid->addWidget(code, row, column);
                grid->addWidget(new QLabel(QObject::tr(entry.Meaning)), row, column + 1);
            }
            // The column advances even past an empty entry, so right-hand entries always land in
            // columns 2 and 3.
            column += 2;
        }
        ++row;
    }
    grid->setColumnMinimumWidth(2, 16);
    // A stretching empty row below the last entry keeps the entries at the top when the box grows
    // taller.
    grid->setRowStretch(row, 1);
    return box;
}

}  // namespace

// ---- TMarkupHighlighter -----------------------------------------------------------------

void TMarkupHighlighter::highlightBlock(const QString& text) {
    std::vector<TCodeSpan> spans;
    // The first block has no previous state (-1), which is read as msPlain.
    const int state = MarkupCodeSpans(text, std::max(0, previousBlockState()), spans);
    for (const TCodeSpan& span : spans) setFormat(span.Start, span.Length, CodeColor());
    setCurrentBlockState(state);
}

// ---- TTextPreview -----------------------------------------------------------------------

TTextPreview::TTextPreview(QWidget* parent) : QWidget(parent), object_(TTextObject::CreateText({})) {
    object_->TextXAlign = -1;
    setObjectName(QStringLiteral("Preview"));
    // The height is fixed and comes from sizeHint, which SetText refreshes through updateGeometry.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

TTextPreview::~TTextPreview() = default;

void TTextPreview::SetText(const std::string& text) {
    object_->Text = text;
    // Clears the cached height so that TextHeight measures the new text.
    measuredHeight_ = -1;
    updateGeometry();
    update();
}

TRect TTextPreview::TextRect() const { return object_->TextRect; }

int TTextPreview::TextHeight() const {
    // A layout pass on a scratch pixel: the text's block as it would be drawn; kept until the
    // text, the width or the pixel ratio changes.
    const qreal ratio = devicePixelRatioF();
    if (measuredHeight_ < 0 || measuredWidth_ != width() || measuredRatio_ != ratio) {
        QImage scratch(1, 1, QImage::Format_RGB32);
        TQImageCanvas canvas(scratch);
        // Drawing sets the object's TextRect, which is the only result used here.
        DrawText(canvas, ratio, 0);
        measuredHeight_ = object_->TextRect.Height();
        measuredWidth_ = width();
        measuredRatio_ = ratio;
    }
    return measuredHeight_;
}

void TTextPreview::DrawText(TCanvas& canvas, qreal ratio, std::int32_t centreY) const {
    TDrawContext context;
    // Maps model units to device pixels: at ratio 2, 64008 units become 192 pixels.
    context.ScaleX = context.ScaleY = PixelsPerUnit * ratio;
    context.OffsetY = centreY;
    context.Mode = dmView;
    object_->P1 = {0, 0};
    // The object spans the widget's width: a 200-pixel preview is 133350 units wide.
    object_->P2 = {std::int32_t(width() / PixelsPerUnit), 0};
    object_->Draw(canvas, context, 0);
}

QSize TTextPreview::sizeHint() const {
    // Three lines at least; taller for text of more lines, up to a limit.
    const int line = fontMetrics().height();
    const int text = int(std::ceil(TextHeight() / devicePixelRatioF())) + 2 * Padding;
    // Example: with a 16-pixel line, text 20 device pixels tall at ratio 2 gives 10 + 6 = 16,
    // which is raised to the three-line minimum of 48.
    return {200, std::clamp(text, 3 * line, MaxLines * line)};
}

void TTextPreview::paintEvent(QPaintEvent*) {
    // Drawn in device pixels, so the preview stays sharp on scaled screens.
    const qreal ratio = devicePixelRatioF();
    QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        TQImageCanvas canvas(image);
        // Centred; text taller than the strip shows its beginning.
        const int height = TextHeight();
        const int padding = int(Padding * ratio);
        // The centre sits at the image's middle unless the text's top would then rise above the
        // padding. For an image 72 high at ratio 1.5, text 300 high and padding 4, the centre
        // moves to 154.
        DrawText(canvas, ratio, std::max(image.height() / 2, padding + height / 2));
    }
    // The ratio is set after drawing so that the painter draws the image at the widget's logical
    // size.
    image.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.drawImage(0, 0, image);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- TTextEditorForm --------------------------------------------------------------------

TTextEditorForm::TTextEditorForm(const std::string& storedText, QWidget* parent)
    : TStyleForm(parent), editor_(new QPlainTextEdit), preview_(new TTextPreview) {
    setWindowTitle(tr("Edit text"));
    setObjectName(QStringLiteral("TextEditorForm"));
    editor_->setObjectName(QStringLiteral("Editor"));
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor_->setTabChangesFocus(true);
    // Parented to the document, which owns it.
    new TMarkupHighlighter(editor_->document());
    editor_->setPlainText(Cp1252ToQString(StoredTextToEditorText(storedText)));
    editor_->selectAll();
    // The filter sees key presses before the edit box does; that is how Ctrl+Enter inside it
    // reaches accept.
    editor_->installEventFilter(this);
    preview_->SetText(storedText);
    // Each edit redraws the preview from the text as it would be stored, so the preview shows what
    // OK would keep.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { preview_->SetText(Text()); });

    auto* top = new QHBoxLayout;
    editor_->setMinimumWidth(editor_->fontMetrics().averageCharWidth() * 40);
    top->addWidget(editor_, 1);
    top->addWidget(MakeLegend(), 0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setToolTip(tr("Ctrl+Enter"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top, 1);
    outer->addWidget(preview_);
    outer->addWidget(buttons);
    resize(sizeHint().width() + 200, sizeHint().height() + 40);
}

std::string TTextEditorForm::Text() const {
    // Converted to Windows-1252 first, then the line breaks become codes.
    return EditorTextToStoredText(QStringToCp1252(editor_->toPlainText()));
}

void TTextEditorForm::keyPressEvent(QKeyEvent* event) {
    // Handles Ctrl+Enter while another control has focus; the editor's own key presses are caught
    // in eventFilter.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier)) {
        accept();
        return;
    }
    TStyleForm::keyPressEvent(event);
}

bool TTextEditorForm::eventFilter(QObject* watched, QEvent* event) {
    // The edit box would take Ctrl+Enter as a line break.
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            accept();
            return true;
        }
    }
    return TStyleForm::eventFilter(watched, event);
}

bool EditText(QWidget* parent, std::string& text) {
    TTextEditorForm form(text, parent);
    if (form.exec() != QDialog::Accepted) return false;
    // Checked on the typed QString: after conversion the replaced characters are already '?' and
    // can no longer be told apart from typed ones.
    WarnOfReplacedCharacters(form.Editor()->toPlainText());
    text = form.Text();
    return true;
}

TBaseObject* TextHolder(TBaseObject& object) {
    // An object whose property mask includes the text property holds its own text.
    if (object.PropertyMask() & PropertyBit(piText)) return &object;
    if (const auto* group = dynamic_cast<const TGroupObject*>(&object))
        // The group is the caller's to change, and so is its text member.
        return const_cast<TTextObject*>(group->GroupTextObject());
    return nullptr;
}

bool EditText(QWidget* parent, TBaseObject& object) {
    std::vector<TBaseObject*> receivers{&object};
    return EditText(parent, object, receivers);
}

bool EditText(QWidget* parent, TBaseObject& object, const std::vector<TBaseObject*>& receivers) {
    const TBaseObject* holder = TextHolder(object);
    // An object without a text holder is not edited and reports no change.
    if (!holder) return false;
    const std::string old = holder->GetProperty(piText).AsString();
    std::string text = old;
    if (!EditText(parent, text)) return false;
    bool changed = false;
    for (TBaseObject* receiver : receivers) {
        TBaseObject* target = TextHolder(*receiver);
        // Receivers without a holder, and those already holding the new text, are skipped, so OK
        // without an edit reports no change.
        if (!target || target->GetProperty(piText).AsString() == text) continue;
        target->SetProperty(piText, text);
        changed = true;
    }
    // The object itself changes only if a receiver leads to it.
    return changed;
}

bool WarnOfReplacedCharacters(const QString& typed) {
    // Text without unencodable characters leaves the flag unset, so the warning can still come
    // later.
    if (replacedWarningShown || !HasUnencodableCharacters(typed)) return false;
    replacedWarningShown = true;
    ShowMessageBox(QObject::tr("Some characters cannot be stored in a diagram and were replaced by \"?\"."),
                   TMessageType::Warning, Buttons({TMessageButton::OK}));
    return true;
}

void ResetReplacedCharactersWarning() { replacedWarningShown = false; }

}  // namespace quillary
