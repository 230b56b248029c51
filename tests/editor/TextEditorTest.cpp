/*
 * Checks the text editor dialog and the helpers beside it. Stored text writes a line break as the
 * two characters backslash-n, while the editor shows real line breaks, and the two conversions
 * must undo each other. A highlighter splits each editor line into markup-code spans and hands a
 * state on to the next line. The form shows the converted text, colours its codes, previews the
 * result and writes accepted text back to objects. The modal cases pass a callback to
 * test::WhenModal that drives the dialog EditText opens, then check what EditText returned and
 * stored.
 */
#include "editor/TextEditorForm.h"
#include "editor/TextEditing.h"

#include "ModalDriver.h"
#include "document/BaseObjectList.h"
#include "objects/GroupObject.h"
#include "objects/Shapes.h"
#include "objects/TextObject.h"

#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace quillary {
namespace {

TEST(TextEditingTest, StoredTextAndEditorLinesRoundTrip) {
    struct Case {
        const char* Stored;
        const char* Editor;
    };
    // Each pair must convert both ways. A backslash-underscore keeps its two characters and also
    // ends the editor line, so head\_body shows as head\_ with body on the next line; the line
    // break after it is dropped again on the way back.
    const Case cases[] = {
        {"one\\ntwo", "one\ntwo"},
        {"head\\_body", "head\\_\nbody"},
        {"\\\"Fo\\no\"x\\ny", "\\\"Fo\\no\"x\ny"},  // a name in quotes stays whole
        {"C:\\\\new", "C:\\\\new"},                   // an escaped backslash is one pair
        {"C:\\\\\\nX", "C:\\\\\nX"},                  // a line ending in a backslash keeps its break
        {"a\\\\_\\nb", "a\\\\_\nb"},                  // "\\_" is no separator code
        {"\\n\\n", "\n\n"},
        {"", ""},
        {"end\\", "end\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        EXPECT_EQ(StoredTextToEditorText(c.Stored), c.Editor);
        EXPECT_EQ(EditorTextToStoredText(c.Editor), c.Stored);
    }
    // Every byte value survives the trip.
    std::string all;
    // Backslash and line break are left out because each carries meaning in one of the two forms;
    // only the round trip is checked, not that either direction leaves the text alone.
    for (int b = 1; b < 256; ++b)
        if (b != '\\' && b != '\n') all += char(b);
    EXPECT_EQ(EditorTextToStoredText(StoredTextToEditorText(all)), all);
}

// A numeric code takes a backslash and at most three digits: \12345 colours only its first four
// characters. \C takes six characters after it, so x\C00FF00y covers 8 from offset 1.
TEST(TextEditingTest, HighlighterSpans) {
    struct Case {
        const char* Line;
        int StateIn;
        std::vector<TCodeSpan> Spans;
        int StateOut;
    };
    // An unclosed quoted font name ends the line in msFontName, and the next line is coloured up
    // to and including its closing quote (Roman" is 6). \A colours the rest of the line and leaves
    // msToEnd, which even an empty line passes on. An escaped backslash pair is one 2-long span,
    // and a lone trailing backslash is a 1-long span.
    const Case cases[] = {
        {"a\\Bb\\b", msPlain, {{1, 2}, {4, 2}}, msPlain},
        {"\\12x", msPlain, {{0, 3}}, msPlain},
        {"\\12345", msPlain, {{0, 4}}, msPlain},
        {"\\1234x", msPlain, {{0, 4}}, msPlain},
        {"x\\C00FF00y", msPlain, {{1, 8}}, msPlain},
        {"\\\"Times New\" z", msPlain, {{0, 12}}, msPlain},
        {"\\\"Times", msPlain, {{0, 7}}, msFontName},
        {"Roman\" z", msFontName, {{0, 6}}, msPlain},
        {"see \\Apage 2", msPlain, {{4, 8}}, msToEnd},
        {"more", msToEnd, {{0, 4}}, msToEnd},
        {"", msToEnd, {}, msToEnd},
        {"\\\\n", msPlain, {{0, 2}}, msPlain},
        {"tail\\", msPlain, {{4, 1}}, msPlain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        std::vector<TCodeSpan> spans;
        // MarkupCodeSpans fills the vector and returns the outgoing state, so both are compared;
        // Latin-1 keeps one character per byte, so offsets count bytes.
        EXPECT_EQ(MarkupCodeSpans(QString::fromLatin1(c.Line), c.StateIn, spans), c.StateOut);
        EXPECT_EQ(spans, c.Spans);
    }
}

TEST(TextEditorFormTest, ShowsLinesColoursCodesAndPreviews) {
    TTextEditorForm form("Hello\\nW\\Borld\\Anote");
    EXPECT_EQ(form.Editor()->toPlainText(), QStringLiteral("Hello\nW\\Borld\\Anote"));
    // The whole text starts selected, so typing replaces it, as KeysAndResults relies on.
    EXPECT_TRUE(form.Editor()->textCursor().hasSelection());
    // The second line: "\B" and everything from "\A" are coloured.
    const QTextBlock second = form.Editor()->document()->findBlockByNumber(1);
    // The second block's layout formats hold what the highlighter applied: one range for \B at
    // offset 1, length 2, and one from \A on, of which only the colour is checked.
    const auto ranges = second.layout()->formats();
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_EQ(ranges[0].start, 1);
    EXPECT_EQ(ranges[0].length, 2);
    EXPECT_EQ(ranges[1].format.foreground().color(), TMarkupHighlighter::CodeColor());
    // Text converts the editor content back, so it must equal the stored text given to the
    // constructor.
    EXPECT_EQ(form.Text(), "Hello\\nW\\Borld\\Anote");

    form.resize(600, 300);
    form.show();
    // grab paints the preview into a pixmap, and TextRect is read after that painting.
    const auto measure = [&](const QString& text) {
        form.Editor()->setPlainText(text);
        form.Preview()->grab();
        return form.Preview()->TextRect();
    };
    const TRect one = measure(QStringLiteral("Hello"));
    const TRect twice = measure(QStringLiteral("HelloHello"));
    const TRect twoLines = measure(QStringLiteral("Hello\nHello"));
    EXPECT_GT(one.Width(), 10);
    EXPECT_GT(one.Height(), 5);
    EXPECT_LT(one.Height(), form.Preview()->height());
    // Doubling the text must double its width, and a second line its height, within 3 pixels.
    EXPECT_NEAR(twice.Width(), 2 * one.Width(), 3);
    EXPECT_NEAR(twoLines.Height(), 2 * one.Height(), 3);
    // Text aligned left, block centred on the strip.
    EXPECT_LT(one.Left, 10);
    EXPECT_NEAR((one.Top + one.Bottom) / 2, form.Preview()->height() / 2, 2);
    form.hide();
}

// Text of a few lines shows whole in the preview; text taller than the preview can grow
// shows its beginning.
TEST(TextEditorFormTest, PreviewShowsTheFirstLineOfSeveral) {
    TTextEditorForm form("x");
    form.resize(600, 300);
    form.show();
    const auto shown = [&](const QString& text) {
        form.Editor()->setPlainText(text);
        // processEvents lets the preview react to the new text, such as growing, before grab
        // paints it.
        QApplication::processEvents();
        form.Preview()->grab();
        return form.Preview()->TextRect();
    };
    const TRect one = shown(QStringLiteral("Hello"));
    for (int lines : {2, 3, 5, 40}) {
        SCOPED_TRACE(lines);
        QStringList text;
        for (int i = 0; i < lines; ++i) text << QStringLiteral("Line %1").arg(i + 1);
        const TRect block = shown(text.join(u'\n'));
        // The bottom is compared with the widget height times the device pixel ratio, so TextRect
        // is taken to be in device pixels.
        const qreal ratio = form.Preview()->devicePixelRatioF();
        EXPECT_GE(block.Top, 0) << "the first line is cut off";
        // Each line must take at least the single-line height less one pixel, so 40 lines are tall
        // even where they don't fit.
        EXPECT_GE(block.Height(), lines * (one.Height() - 1));
        // Only up to five lines must fit whole; for 40 only the top is checked, so the beginning
        // stays visible.
        if (lines <= 5) {
            EXPECT_LE(block.Bottom, form.Preview()->height() * ratio) << "the last line is cut off";
        }
    }
    form.hide();
}

TEST(TextEditorFormTest, KeysAndResults) {
    TRectangleObject rect;
    rect.Text = "old";
    // Typing replaces the selected "old", Return adds a line break and Control+Return accepts.
    test::WhenModal<TTextEditorForm>([](TTextEditorForm* form) {
        QTest::keyClicks(form->Editor(), "new");
        QTest::keyClick(form->Editor(), Qt::Key_Return);
        QTest::keyClicks(form->Editor(), "line");
        QTest::keyClick(form->Editor(), Qt::Key_Return, Qt::ControlModifier);
    });
    EXPECT_TRUE(EditText(nullptr, rect));
    // The editor's line break comes back as the stored two-character \n.
    EXPECT_EQ(rect.Text, "new\\nline");

    test::WhenModal<TTextEditorForm>([](TTextEditorForm* form) {
        QTest::keyClicks(form->Editor(), "gone");
        // Escape cancels: EditText returns false and leaves the text.
        QTest::keyClick(form->Editor(), Qt::Key_Escape);
    });
    EXPECT_FALSE(EditText(nullptr, rect));
    EXPECT_EQ(rect.Text, "new\\nline");

    test::WhenModal<TTextEditorForm>([](TTextEditorForm* form) { form->accept(); });
    // Accepting unchanged text also returns false, so the result reports a change, not the button
    // pressed.
    EXPECT_FALSE(EditText(nullptr, rect));  // OK without a change
}

TEST(TextEditorFormTest, TextGoesToEveryReceiver) {
    TTextObject active, other;
    active.Text = "same";
    other.Text = "else";
    TGroupObject group;
    auto member = std::make_unique<TTextObject>();
    member->Text = "label";
    TTextObject* label = member.get();
    group.Members()->Add(std::move(member));
    TRectangleObject rect;

    test::WhenModal<TTextEditorForm>([](TTextEditorForm* form) {
        EXPECT_EQ(form->Editor()->toPlainText(), QStringLiteral("same"));
        form->Editor()->setPlainText(QStringLiteral("new"));
        form->accept();
    });
    // The form opens with the second argument's text. The list gets the new text: other text
    // objects, the group through its text member, and the rectangle.
    EXPECT_TRUE(EditText(nullptr, active, {&active, &other, &group, &rect}));
    EXPECT_EQ(active.Text, "new");
    EXPECT_EQ(other.Text, "new");
    EXPECT_EQ(label->Text, "new");
    EXPECT_EQ(rect.Text, "new");

    // A group opens with its text member's text.
    test::WhenModal<TTextEditorForm>([](TTextEditorForm* form) {
        EXPECT_EQ(form->Editor()->toPlainText(), QStringLiteral("new"));
        form->reject();
    });
    EXPECT_FALSE(EditText(nullptr, group));
}

// Control bytes other than CR and LF, and two half-megabyte runs joined by a markup code, must
// come back unchanged from a form built on them.
TEST(TextEditorFormTest, HugeAndControlTextsOpenWhole) {
    std::string controls;
    for (int b = 1; b < 32; ++b)
        if (b != '\n' && b != '\r') controls += char(b);
    const std::string huge(1 << 19, 'w');  // 1 MB in all
    for (const std::string& stored : {controls, huge + "\\B" + huge}) {
        SCOPED_TRACE(stored.size());
        TTextEditorForm form(stored);
        EXPECT_EQ(form.Text(), stored);
    }
}

TEST(TextEditorFormTest, UnencodableCharactersBecomeQuestionMarksWithOneWarning) {
    // The warning shows at most once per run, so its flag is reset first and the outcome doesn't
    // depend on which tests ran before.
    ResetReplacedCharactersWarning();
    TTextObject text;
    int boxes = 0;
    test::WhenModal<TTextEditorForm>([&](TTextEditorForm* form) {
        // The euro sign has a code in the stored encoding and becomes that byte; the CJK character
        // has none and becomes a question mark.
        form->Editor()->setPlainText(QStringLiteral("\u20AC \u4E2D"));
        // Accepting the form raises a warning box, which this nested callback counts and closes.
        test::WhenModal<QDialog>([&](QDialog* box) {
            ++boxes;
            box->accept();
        });
        form->accept();
    });
    EXPECT_TRUE(EditText(nullptr, text));
    EXPECT_EQ(text.Text, "\x80 ?");
    EXPECT_EQ(boxes, 1);
    // Once per run.
    EXPECT_FALSE(WarnOfReplacedCharacters(QStringLiteral("\u4E2D")));
    // A typed question mark and a character with a stored code do not count as unencodable.
    EXPECT_FALSE(HasUnencodableCharacters(QStringLiteral("\u20AC?")));
}

}  // namespace
}  // namespace quillary
