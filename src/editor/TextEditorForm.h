#pragma once

#include "render/Geometry.h"
#include "services/StyleForm.h"

#include <QSyntaxHighlighter>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QPlainTextEdit;

namespace quillary {

class TBaseObject;
class TCanvas;
class TTextObject;

// Colours the markup codes of the text editor; codes that run to the end of the text
// (links, notes, an unclosed font name) carry over to the following lines.
class TMarkupHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;
    // Light blue, 0xFF8080 in the model's colour order.
    static QColor CodeColor() { return QColor(0x80, 0x80, 0xFF); }

protected:
    void highlightBlock(const QString& text) override;
};

// The one-line preview: a private text object drawn through the canvas as the drawing
// area would draw it at 100 %.
class TTextPreview : public QWidget {
    Q_OBJECT
public:
    explicit TTextPreview(QWidget* parent = nullptr);
    ~TTextPreview() override;
    void SetText(const std::string& text);
    // Device pixels covered by the text when it was last drawn.
    TRect TextRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int Padding = 3;    // pixels above and below the text
    static constexpr int MaxLines = 10;  // of the dialog's font: the tallest the strip grows

    // Device pixels of the text's height at this width and ratio.
    int TextHeight() const;
    void DrawText(TCanvas& canvas, qreal ratio, std::int32_t centreY) const;

    std::unique_ptr<TTextObject> object_;
    mutable int measuredHeight_ = -1;  // none yet
    mutable int measuredWidth_ = 0;
    mutable qreal measuredRatio_ = 0;
};

// The modal text editor: stored "\n" codes are shown as lines, markup codes coloured, a
// legend of the codes beside the text and a live preview below it. Ctrl+Enter confirms.
class TTextEditorForm : public TStyleForm {
    Q_OBJECT
public:
    explicit TTextEditorForm(const std::string& storedText, QWidget* parent = nullptr);

    // The stored text for what the editor holds.
    std::string Text() const;
    QPlainTextEdit* Editor() const { return editor_; }
    TTextPreview* Preview() const { return preview_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* editor_;
    TTextPreview* preview_;
};

// Shows the text editor on text; true, with the new text, after OK.
bool EditText(QWidget* parent, std::string& text);
// The object whose text (property 15) stands for this one: itself, a group's text member,
// or none.
TBaseObject* TextHolder(TBaseObject& object);
// Edits the text of an object (a group: of its text member); true when OK was pressed and
// the text changed (the caller then records one undo step).
bool EditText(QWidget* parent, TBaseObject& object);
// Edits the text of `object` and gives the result to every receiver that holds a text (the
// selected objects, groups through their text member).
bool EditText(QWidget* parent, TBaseObject& object, const std::vector<TBaseObject*>& receivers);

// Once per run: tells the user that characters Windows-1252 cannot hold became "?";
// true when the warning was shown.
bool WarnOfReplacedCharacters(const QString& typed);
// Forgets that the warning was shown (tests).
void ResetReplacedCharactersWarning();

}  // namespace quillary
