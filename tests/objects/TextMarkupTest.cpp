/*
 * Checks the text markup helpers and the markup layout. String tables compare StripMarkup,
 * NameFromText, MarkupLinkTarget and RewriteOldSuperscript against expected text. The layout tests
 * draw onto a recording canvas and read back each recorded text run, line figure and measure
 * count. The layout fixture fixes one pixel per point, so every expected coordinate follows from
 * font sizes in whole pixels. Each layout test sets Frame or Style fields before calling Draw, and
 * table tests clear the recorded texts between cases so each case reads only its own runs.
 */
#include "objects/TextMarkup.h"

#include "RecordingCanvas.h"

#include <gtest/gtest.h>

#include <string>

namespace quillary {
namespace {

using test::TRecordingCanvas;

// Input and expected output for the table-driven string tests; the input is streamed with any
// failure to name the case.
struct TTextCase {
    const char* Input;
    const char* Expected;
};

// Codes take their arguments greedily. A size code takes up to three digits, so \1234 leaves 4. A
// colour code takes six hex digits or whatever remains. A quoted font name runs to the closing
// quote or the end. A link or note code drops everything after it.
TEST(MarkupTextTest, StripMarkupRemovesEveryCode) {
    // An escaped backslash yields one backslash and keeps the next letter plain, a backslash at
    // the very end yields nothing, and the symbol codes \' \# \~ leave nothing in stripped text.
    const TTextCase cases[] = {
        {"plain", "plain"},
        {"\\Bbold\\b \\Iit\\i", "bold it"},
        {"a\\12b\\1234", "ab4"},  // at most three digits
        {"x\\C00FF00y", "xy"},
        {"x\\C12", "x"},  // a colour cut short by the end
        {"\\\"Courier New\"text", "text"},
        {"\\\"unclosed", ""},
        {"Text\\Anotes.txt", "Text"},
        {"Text\\Nthe note", "Text"},
        {"a\\\\b", "a\\b"},
        {"a\\\\Ab", "a\\Ab"},  // an escaped backslash is no link
        {"end\\", "end"},      // a lone backslash at the end
        {"5\\'C \\#\\~", "5C "},
        {"x\\Hy\\Lz\\l", "xyz"},
    };
    for (const TTextCase& c : cases) EXPECT_EQ(StripMarkup(c.Input), c.Expected) << c.Input;
}

// The name is the stripped text without leading spaces, cut to 16 characters and then trimmed
// again: "abcdefghijklmno p" cuts to "abcdefghijklmno " and loses its trailing space. Text that is
// empty after stripping and trimming gives the fallback argument.
TEST(MarkupTextTest, NameFromTextCutsAndTrims) {
    const TTextCase cases[] = {
        {"  hello world, this is long", "hello world, thi"},
        {"abcdefghijklmno p", "abcdefghijklmno"},
        {"\\BStart\\b", "Start"},
        {"\\B\\b   ", "Text"},
        {"", "Text"},
    };
    for (const TTextCase& c : cases) EXPECT_EQ(NameFromText(c.Input, "Text"), c.Expected) << c.Input;
}

// The target is the raw text after the first unescaped link or note code, with markup left in
// place, as \A2 survives in the note case. Earlier codes are skipped as codes, so \\A is an
// escaped backslash plus a letter, while \\\A2 yields 2.
TEST(MarkupTextTest, LinkTargetIsTextAfterFirstLinkOrNote) {
    const TTextCase cases[] = {
        {"Text\\Anotes.txt", "notes.txt"},
        {"x\\N note \\A2", " note \\A2"},
        {"a\\Bb\\A3", "3"},
        {"\\\\A", ""},
        {"\\\\\\A2", "2"},
        {"no link", ""},
        {"\\", ""},
        {"\\A", ""},
    };
    for (const TTextCase& c : cases) EXPECT_EQ(MarkupLinkTarget(c.Input), c.Expected) << c.Input;
}

TEST(MarkupTextTest, OldSuperscriptCodesBecomeNewOnes) {
    const TTextCase cases[] = {
        {"\\Ux\\u", "\\Hx\\h"},
        {"\\\\U", "\\\\U"},
        {"a\\\\\\U", "a\\\\\\H"},
        {"\\BU\\u", "\\BU\\h"},
        {"U\\", "U\\"},
    };
    for (const TTextCase& c : cases) EXPECT_EQ(RewriteOldSuperscript(c.Input), c.Expected) << c.Input;
}

// One pixel per point and per 889 units: a 10-point font is 10 pixels high, characters
// are 5 pixels wide, a line is 12 pixels.
class MarkupLayoutTest : public testing::Test {
protected:
    // With bounds of 400 by 200 pixels and alignment -1 on both axes, the first run lands at X 0
    // and Y 10 unless a test changes these fields.
    MarkupLayoutTest() {
        Font.Name = "Arial";
        Font.PixelsPerInch = 72;
        Font.Height = -10;
        Frame.Bounds = {0, 0, 400, 200};
        Frame.ScaleX = Frame.ScaleY = 1.0 / 889;
        Frame.DefaultFont = &Font;
        Style.XAlign = -1;
        Style.YAlign = -1;
    }

    // Draws with the fixture's frame and style and returns the rectangle the laid-out text
    // occupies.
    TRect Draw(std::string_view text) { return DrawMarkupText(Canvas, text, Frame, Style); }
    // Finds a recorded run by its exact text. A miss records a failure and returns the first run
    // so the test can go on; with no runs at all, at() throws out_of_range.
    const TRecordingCanvas::TText& TextOf(std::string_view s) {
        for (const auto& t : Canvas.Texts)
            if (t.Text == s) return t;
        ADD_FAILURE() << "not drawn: " << s;
        return Canvas.Texts.at(0);
    }

    TFont Font;
    TMarkupFrame Frame;
    TMarkupStyle Style;
    TRecordingCanvas Canvas;
};

// Both scripts use a 6-pixel font and start at X 5, after the single 5-pixel x, so a subscript
// that follows a superscript overlaps it. Text after them returns to the base font and baseline, 3
// pixels past the subscript's start.
TEST_F(MarkupLayoutTest, ScriptsRaiseAndLowerFromTheSameStart) {
    Draw("x\\Hy\\Lz\\l w");
    const auto& x = TextOf("x");
    const auto& y = TextOf("y");
    const auto& z = TextOf("z");
    const auto& w = TextOf(" w");
    EXPECT_EQ(x.Y, 10);
    EXPECT_EQ(y.Y, 10 - 6);  // 0.55 of 10 points, rounded to even
    EXPECT_EQ(z.Y, 10 + 2);  // 0.18 of 10 points
    EXPECT_EQ(y.Font.Height, -6);
    EXPECT_EQ(z.Font.Height, -6);
    EXPECT_EQ(y.X, 5);
    EXPECT_EQ(z.X, y.X);
    EXPECT_EQ(w.X, z.X + 3);  // continues after z
    EXPECT_EQ(w.Y, 10);
    EXPECT_EQ(w.Font.Height, -10);
}

// With a 4-pixel margin, -1 starts both lines at 4. 1 right-aligns each line at 396 minus its
// width (386, 376). 2 centres each line (195, 190). 0 and 3 centre the 20-pixel block at 190, with
// lines flush left for 0 and flush right for 3 (ab at 200). 7 acts like 0. The rectangle is one
// pixel past the text: 21 by 2 × 12 + 1.
TEST_F(MarkupLayoutTest, HorizontalAlignmentPlacesEachLine) {
    struct TCase {
        int8_t Align;
        int32_t First, Second;  // start of "ab" (10 wide) and "abcd" (20 wide)
    };
    const TCase cases[] = {
        {-1, 4, 4}, {0, 190, 190}, {1, 386, 376}, {2, 195, 190}, {3, 200, 190}, {7, 190, 190},
    };
    Style.Margin = 4 * 889;
    for (const TCase& c : cases) {
        Canvas.Texts.clear();
        Style.XAlign = c.Align;
        const TRect r = Draw("ab\\nabcd");
        ASSERT_EQ(Canvas.Texts.size(), 2u);
        EXPECT_EQ(Canvas.Texts[0].X, c.First) << int(c.Align);
        EXPECT_EQ(Canvas.Texts[1].X, c.Second) << int(c.Align);
        EXPECT_EQ(Canvas.Texts[1].Y, Canvas.Texts[0].Y + 12);
        EXPECT_EQ(r.Width(), 21);
        EXPECT_EQ(r.Height(), 25);
    }
}

// The block is two 12-pixel lines, 24 high. Its top is 4 for -1, (200 − 24) / 2 = 88 for 0, and
// 200 − 4 − 24 = 172 for 1. The first run's Y is that top plus 10.
TEST_F(MarkupLayoutTest, VerticalAlignmentPlacesTheBlock) {
    struct TCase {
        int8_t Align;
        int32_t Top;
    };
    const TCase cases[] = {{-1, 4}, {0, (200 - 24) / 2}, {1, 200 - 4 - 24}};
    Style.Margin = 4 * 889;
    for (const TCase& c : cases) {
        Canvas.Texts.clear();
        Style.YAlign = c.Align;
        const TRect r = Draw("one\\ntwo");
        EXPECT_EQ(r.Top, c.Top);
        EXPECT_EQ(Canvas.Texts.at(0).Y, c.Top + 10);
    }
}

// Centred both ways, one 20 by 12 line lands at ((400 − 20) / 2, (200 − 12) / 2) = (190, 94) and
// takes Style.TextColor.
TEST_F(MarkupLayoutTest, PlainTextIsOneRunAtTheBlockTop) {
    Style.XAlign = 2;
    Style.YAlign = 0;
    const TRect r = Draw("abcd");
    ASSERT_EQ(Canvas.Texts.size(), 1u);
    EXPECT_EQ(Canvas.Texts[0].X, 190);
    EXPECT_EQ(Canvas.Texts[0].Y, 94 + 10);
    EXPECT_EQ(r, (TRect{190, 94, 211, 107}));
    EXPECT_EQ(Canvas.Texts[0].Font.Color, Style.TextColor);
    EXPECT_EQ(Canvas.MeasureCalls, 1);  // the drawing run reuses the measured extent
}

// Marked-up text is laid out in a measuring pass and a drawing pass. Each pass measures the line
// height once and each of the runs a, b, c and d once, giving 10. The plain text above needs only
// one measurement.
TEST_F(MarkupLayoutTest, EachRunIsMeasuredOncePerPass) {
    Style.XAlign = 2;
    Draw("a\\Bb\\bc\\nd");
    // Per pass: the line height and four runs.
    EXPECT_EQ(Canvas.MeasureCalls, 2 * 5);
}

// A size code at the start of a line sets that line's height and baseline, and the size stays in
// force for the following line.
TEST_F(MarkupLayoutTest, SizeAtLineStartSetsTheLine) {
    Draw("\\20Big\\nNext");
    const auto& big = TextOf("Big");
    const auto& next = TextOf("Next");
    EXPECT_EQ(big.Y, 20);  // baseline moved down by the ascent increase
    EXPECT_EQ(next.Y, 20 + 25);
    EXPECT_EQ(next.Font.Height, -20);
}

// A size change after text on a line draws the larger run on the existing baseline and keeps the
// 12-pixel line height, so the block stays 24 high.
TEST_F(MarkupLayoutTest, SizeInMidLineKeepsTheLine) {
    const TRect r = Draw("Small\\30Big\\nNext");
    EXPECT_EQ(TextOf("Small").Y, 10);
    EXPECT_EQ(TextOf("Big").Y, 10);
    EXPECT_EQ(TextOf("Big").Font.Height, -30);
    EXPECT_EQ(TextOf("Next").Y, 10 + 12);
    EXPECT_EQ(r.Height(), 24 + 1);
}

// The separator spans the full 400-pixel bounds, not the text width, at Y 13 with the style's
// width and colour.
TEST_F(MarkupLayoutTest, SeparatorRunsAcrossTheObject) {
    Style.SeparatorWidth = 2;
    Style.SeparatorColor = clRed;
    Draw("ab\\_cd");
    const auto lines = Canvas.FiguresOf(TRecordingCanvas::TFigure::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Points, (std::vector<TPoint>{{0, 13}, {400, 13}}));
    EXPECT_EQ(lines[0].Pen.Width, 2);
    EXPECT_EQ(lines[0].Pen.Color, clRed);
    EXPECT_EQ(TextOf("cd").Y, 10 + 18);  // six quarters of a line
}

// On an empty line the separator sits at Y 4 with a width-1 pen coloured Style.TextColor, not the
// canvas font colour set here. The next line follows 9 pixels on, three quarters of 12.
TEST_F(MarkupLayoutTest, SeparatorOnEmptyLineUsesFontPenAndThreeQuarters) {
    Canvas.Font.Color = clBlue;
    Style.TextColor = clGreen;
    Draw("\\_x");
    const auto lines = Canvas.FiguresOf(TRecordingCanvas::TFigure::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Points[0].Y, 10 - 6);
    EXPECT_EQ(lines[0].Pen.Width, 1);
    EXPECT_EQ(lines[0].Pen.Color, clGreen);
    EXPECT_EQ(TextOf("x").Y, 10 + 9);
}

// A separator colour of clNoColor still records one line figure, drawn with a clear pen.
TEST_F(MarkupLayoutTest, SeparatorWithoutLineColourDrawsNoLine) {
    Style.SeparatorColor = clNoColor;
    Draw("a\\_b");
    const auto lines = Canvas.FiguresOf(TRecordingCanvas::TFigure::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Pen.Style, TPenStyle::Clear);
}

// The first overline covers the five characters " abc ", 25 pixels, at the line top. In the second
// text, the closing code with no open overline draws a character of its own at X 5. An overline
// left open runs to the end of the text, from 15 to 25.
TEST_F(MarkupLayoutTest, OverlineSpansItsTextAndBulletStandsAlone) {
    Draw("\\O abc \\o");
    auto lines = Canvas.FiguresOf(TRecordingCanvas::TFigure::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Points, (std::vector<TPoint>{{0, 0}, {25, 0}}));

    Canvas.Figures.clear();
    Canvas.Texts.clear();
    Draw("a\\ob\\Ocd");  // a bullet, then an overline closed at the end
    EXPECT_EQ(TextOf("\x95").X, 5);
    lines = Canvas.FiguresOf(TRecordingCanvas::TFigure::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Points.front().X, 15);
    EXPECT_EQ(lines[0].Points.back().X, 25);
}

// The first symbol code draws in the Symbol font and the second in the text font, directly after
// the first symbol. Colour and font codes stay set on the canvas after drawing, so its final state
// shows how the trailing cut-short colour was read.
TEST_F(MarkupLayoutTest, SymbolsColoursAndFonts) {
    Draw("\\#\\'\\CFF0000r\\\"Courier New\"c\\Cab\\S");
    const auto& diamond = TextOf("\xA8");
    EXPECT_EQ(diamond.Font.Name, "Symbol");
    EXPECT_EQ(TextOf("\xB0").Font.Name, "Arial");
    EXPECT_EQ(TextOf("\xB0").X, 10);  // the symbol font is 10 wide here
    EXPECT_EQ(TextOf("r").Font.Color, RGBColor(0xFF, 0, 0));
    EXPECT_EQ(TextOf("c").Font.Name, "Courier New");
    // "\Cab\S" is a colour cut short: black, read within the text; the \S belongs to
    // it.
    EXPECT_EQ(Canvas.Font.Color, clBlack);
    EXPECT_EQ(Canvas.Font.Name, "Courier New");
}

// An escaped backslash is its own run, and the letter after it is plain text. An unknown code
// draws its letter, and a trailing lone backslash draws nothing, giving three runs.
TEST_F(MarkupLayoutTest, UnknownCodesAndEscapesDrawTheirCharacter) {
    Draw("\\\\A\\q\\");
    ASSERT_EQ(Canvas.Texts.size(), 3u);
    EXPECT_EQ(Canvas.Texts[0].Text, "\\");
    EXPECT_EQ(Canvas.Texts[1].Text, "A");
    EXPECT_EQ(Canvas.Texts[2].Text, "q");
}

// Only the text before the link code is drawn; the target never appears.
TEST_F(MarkupLayoutTest, LinkAndNoteEndTheDrawnText) {
    Draw("Text\\Anotes.txt");
    ASSERT_EQ(Canvas.Texts.size(), 1u);
    EXPECT_EQ(Canvas.Texts[0].Text, "Text");
}

// A two-page document whose only titled page is index 1, enough to fill the page number, page
// count and title codes.
class TTwoPages : public TMarkupDocument {
public:
    int32_t PageCount() const override { return 2; }
    std::string PageTitle(int32_t index) const override { return index == 1 ? "Second" : ""; }
};

// On page index 1, \p draws 2, \c the count 2 and \P the title, with "/" and " " as runs between
// them. With no document, the count shows "?" and the title draws no run.
TEST_F(MarkupLayoutTest, PageFields) {
    TTwoPages pages;
    Frame.PageIndex = 1;
    Frame.Document = &pages;
    Draw("\\p/\\c \\P");
    ASSERT_EQ(Canvas.Texts.size(), 5u);
    EXPECT_EQ(Canvas.Texts[0].Text, "2");
    EXPECT_EQ(Canvas.Texts[2].Text, "2");
    EXPECT_EQ(Canvas.Texts[4].Text, "Second");

    Canvas.Texts.clear();
    Frame.Document = nullptr;
    Draw("\\c\\P.");
    ASSERT_EQ(Canvas.Texts.size(), 2u);
    EXPECT_EQ(Canvas.Texts[0].Text, "?");
    EXPECT_EQ(Canvas.Texts[1].Text, ".");
}

// Code sizes and the document size both scale with the zoom and round to whole pixels, with one
// pixel as the floor so a size never becomes height 0. \0 stands for the document's size, so 10 ×
// 3.125 = 31.25 gives -31.
TEST_F(MarkupLayoutTest, SizesKeepTheirProportionsAtEveryScale) {
    struct Case {
        const char* Text;
        double Zoom;           // on the one pixel per point of the fixture
        int32_t DefaultHeight; // of the document's font
        int32_t Expected;      // height of the text "x"
    };
    const Case cases[] = {
        {"\\5x", 1.0 / 16, -10, -1},     // 0.31 pixels: still one pixel, never the default
        {"\\10x", 1.0 / 16, -10, -1},
        {"\\0x", 1.0, -10, -10},         // the document's size
        {"\\0x", 3.125, -10, -31},       // ... scaled like any other
        {"\\0x", 1.0 / 16, -10, -1},
        {"\\Bx", 2.0, 0, -24},           // a document font of height 0 is 12 points
        {"\\0x", 2.0, 0, -24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        Canvas.Texts.clear();
        Font.Height = c.DefaultHeight;
        Frame.ScaleX = Frame.ScaleY = c.Zoom / 889;
        Draw(c.Text);
        EXPECT_EQ(TextOf("x").Font.Height, c.Expected);
    }
}

TEST_F(MarkupLayoutTest, TabStopsAreInDocumentUnits) {
    // Stops every 60 points from the line start (53340 units), whatever the resolution.
    for (const double zoom : {1.0, 300.0 / 96}) {
        SCOPED_TRACE(zoom);
        // The second text ends with a code after the last run, which must not change the tab
        // positions or the measured width.
        for (const char* text : {"ab\tc\td", "ab\tc\td\\B"}) {
            Canvas.Texts.clear();
            Frame.ScaleX = Frame.ScaleY = zoom / 889;
            Style.XAlign = 2;
            const TRect r = Draw(text);
            const int32_t start = TextOf("ab").X;
            EXPECT_NEAR((TextOf("c").X - start) / zoom, 60, 0.5);
            EXPECT_NEAR((TextOf("d").X - start) / zoom, 120, 0.5);
            // The measured width includes the stops: the block is centred as a whole.
            EXPECT_EQ(r.Left, start);
            // The run d starts at 120 and is 5 wide, so the block is 125 wide before scaling, plus
            // the rectangle's extra pixel.
            EXPECT_NEAR((r.Width() - 1) / zoom, 125, 1);
        }
    }
}

}  // namespace
}  // namespace quillary
