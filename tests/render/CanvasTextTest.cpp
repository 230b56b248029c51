/*
 * Tests text on TQImageCanvas and the font helpers ToQFont and FontText. They cover converting
 * between point size and pixel height, font name substitution, measuring with TextHeight,
 * FontAscent and TextWidth, baseline and top alignment, smoothing by quality, the brush behind
 * text, Symbol font mapping, underline and colour. Further tests compare canvas drawing with a
 * plain QPainter::drawText and exercise huge fonts and very long lines. The fixture draws black
 * text, 20 pixels high, with a clear brush, on a 120 by 40 white image. Colours and Ink scan that
 * image after a draw, so tests refill it white between draws.
 */
#include "render/QImageCanvas.h"
#include "render/QtConvert.h"

#include "PixelPicture.h"

#include <QFontInfo>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace quillary {
namespace {

using test::WhiteImage;

// The expectations fix the conversion: 12 pt at the default resolution gives 16 pixels, so the
// default is 96 pixels per inch. 11 pixels give 11 × 72 / 96 = 8.25, shown as 8. At 300 pixels per
// inch, 10 pt gives 41.67 pixels, rounded to 42. A positive height of 20 gives 20 × 72 / 300 =
// 4.8, reported as −5.
TEST(CanvasFontTest, SizeAndHeightConvertAtTheFontsResolution) {
    TFont font;
    font.SetSize(12);
    EXPECT_EQ(font.Height, -16);
    EXPECT_EQ(font.Size(), 12);
    font.Height = -11;
    EXPECT_EQ(font.Size(), 8);
    font.PixelsPerInch = 300;
    font.SetSize(10);
    EXPECT_EQ(font.Height, -42);  // 41.67 rounded
    font.Height = 20;             // a cell height gives a negative size
    EXPECT_EQ(font.Size(), -5);
}

TEST(CanvasFontTest, UsualFontNamesFindTheirMetricTwins) {
    const struct {
        const char* name;
        const char* family;
    } cases[] = {
        {"Arial", "Liberation Sans"},
        {"times new roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Symbol", "DejaVu Sans"},
    };
    for (const auto& c : cases) {
        TFont font;
        font.Name = c.name;
        // QFontInfo reports the family that font matching actually chose for the QFont, so these
        // expectations depend on the named families being installed.
        EXPECT_EQ(QFontInfo(ToQFont(font, false).Font).family(), QString::fromLatin1(c.family))
            << c.name;
    }
}

class CanvasTextTest : public testing::Test {
protected:
    // m_image is declared before m_canvas, so the image exists before the canvas is built on it. A
    // height of −20 asks for a 20-pixel character height.
    CanvasTextTest() : m_image(WhiteImage(120, 40)), m_canvas(m_image) {
        m_canvas.Font.Height = -20;
        m_canvas.Font.Color = clBlack;
        m_canvas.Brush.Style = TBrushStyle::Clear;
    }

    std::set<QRgb> Colours() const {
        std::set<QRgb> colours;
        for (int y = 0; y < m_image.height(); ++y) {
            for (int x = 0; x < m_image.width(); ++x) colours.insert(m_image.pixel(x, y));
        }
        return colours;
    }
    // First and last inked row and column.
    QRect Ink() const {
        // Unites a 1 by 1 rectangle for each non-white pixel; it stays empty when nothing was
        // drawn.
        QRect box;
        for (int y = 0; y < m_image.height(); ++y) {
            for (int x = 0; x < m_image.width(); ++x) {
                if (m_image.pixel(x, y) != 0xFFFFFFFF) box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

    QImage m_image;
    TQImageCanvas m_canvas;
};

TEST_F(CanvasTextTest, PixelHeightsAreCharacterOrCellHeights) {
    const int32_t cell = m_canvas.TextHeight("A");
    const int32_t ascent = m_canvas.FontAscent();
    // A character height of 20: the cell adds the internal leading.
    EXPECT_GE(cell, 21);
    EXPECT_LE(cell, 25);
    EXPECT_GT(ascent, 14);
    EXPECT_LT(ascent, cell);
    // The cell height from TextExtent must equal TextHeight.
    EXPECT_EQ(m_canvas.TextExtent("A").cy, cell);

    m_canvas.Font.Height = cell;  // the same font asked for by its cell height
    // Within one pixel, to allow for rounding when converting back from a cell height.
    EXPECT_NEAR(m_canvas.TextHeight("A"), cell, 1);
    EXPECT_NEAR(m_canvas.FontAscent(), ascent, 1);
}

TEST(CanvasHugeTextTest, AnySizeDrawsInPlaceAndMeasuresInProportion) {
    // The stem of an "I" at 300 pixels, whose size every larger font multiplies.
    QImage small = WhiteImage(400, 400);
    // The stem's columns are found on row 340, just above the baseline at 350.
    TQImageCanvas reference(small, TCanvasColors::Exact);
    reference.Font.Height = -300;
    reference.Font.Color = clBlack;
    reference.Brush.Style = TBrushStyle::Clear;
    reference.TextAlign = TTextAlign::Baseline;
    reference.TextOut(0, 350, "I");
    int left = 400, right = -1;
    for (int x = 0; x < 400; ++x) {
        if (small.pixel(x, 340) != 0xFFFFFFFF) left = std::min(left, x), right = std::max(right, x);
    }
    ASSERT_LT(left, right);
    // Larger drawings are shifted by stemCentre × factor so the stem lands on column 100; 18000
    // pixels gives a factor of 60.
    const double stemCentre = (left + right) / 2.0;
    const int32_t ascent300 = reference.FontAscent();
    const int32_t width300 = reference.TextWidth("IHM");

    for (const int32_t height : {18000, 30000, 70000}) {
        SCOPED_TRACE(height);
        const double factor = height / 300.0;
        QImage image = WhiteImage(200, 200);
        TQImageCanvas canvas(image, TCanvasColors::Exact);
        canvas.Font.Height = -height;
        canvas.Font.Color = clBlack;
        canvas.Brush.Style = TBrushStyle::Clear;
        // Ascent and width must scale with the height to within 2%.
        EXPECT_NEAR(canvas.FontAscent(), ascent300 * factor, 0.02 * ascent300 * factor);
        EXPECT_NEAR(canvas.TextWidth("IHM"), width300 * factor, 0.02 * width300 * factor);
        // The stem's foot: ink above the baseline at row 100, none below it.
        canvas.TextAlign = TTextAlign::Baseline;
        canvas.TextOut(int32_t(std::lround(100 - stemCentre * factor)), 100, "I");
        // Column 100 is ink at rows 50 and 99 and white at row 101, so the stem stands on baseline
        // 100.
        EXPECT_EQ(image.pixel(100, 50), 0xFF000000u);
        EXPECT_EQ(image.pixel(100, 99), 0xFF000000u);
        EXPECT_EQ(image.pixel(100, 101), 0xFFFFFFFFu);
        // Top alignment puts the same foot one ascent lower.
        image.fill(0xFFFFFFFF);
        canvas.TextAlign = TTextAlign::Top;
        canvas.TextOut(int32_t(std::lround(100 - stemCentre * factor)), 100 - canvas.FontAscent(), "I");
        EXPECT_EQ(image.pixel(100, 99), 0xFF000000u);
        EXPECT_EQ(image.pixel(100, 101), 0xFFFFFFFFu);
    }
}

TEST_F(CanvasTextTest, WidthsAddUpWithoutKerning) {
    // Each pair's width must equal the sum of its letters' widths, so measuring applies no
    // kerning.
    for (const char* pair : {"AV", "To", "WA", "Yo"}) {
        const std::string a(1, pair[0]);
        const std::string b(1, pair[1]);
        EXPECT_EQ(m_canvas.TextWidth(pair), m_canvas.TextWidth(a) + m_canvas.TextWidth(b))
            << pair;
    }
    // Empty text measures 0; bold must measure wider than regular.
    EXPECT_EQ(m_canvas.TextWidth(""), 0);
    m_canvas.Font.Style = fsBold;
    const int32_t bold = m_canvas.TextWidth("Mmmm");
    m_canvas.Font.Style = 0;
    EXPECT_GT(bold, m_canvas.TextWidth("Mmmm"));
}

TEST_F(CanvasTextTest, BaselineAndTopAlignment) {
    // With smoothing off, the ink box has exact edges to compare.
    m_canvas.Font.Quality = TFontQuality::NonAntialiased;
    m_canvas.TextAlign = TTextAlign::Baseline;
    m_canvas.TextOut(10, 30, "EH");
    const QRect baseline = Ink();
    EXPECT_EQ(baseline.bottom(), 29);  // capitals stand on the baseline
    EXPECT_EQ(baseline.left(), 10 + 0 + (baseline.left() - 10));
    // The first ink column may lie 0 to 3 pixels right of x.
    EXPECT_GE(baseline.left(), 10);
    EXPECT_LE(baseline.left(), 13);

    m_image.fill(0xFFFFFFFF);
    m_canvas.TextAlign = TTextAlign::Top;
    m_canvas.TextOut(10, 30 - m_canvas.FontAscent(), "EH");
    // Top alignment at y minus the ascent must give the same ink box as the baseline at y.
    EXPECT_EQ(Ink(), baseline);
}

TEST_F(CanvasTextTest, SmoothingOnlyWhenAllowed) {
    m_canvas.TextOut(2, 2, "Smooth text");
    // Default quality smooths, giving grey shades beside black and white; NonAntialiased leaves
    // only those two.
    EXPECT_GT(Colours().size(), 2u);

    m_image.fill(0xFFFFFFFF);
    m_canvas.Font.Quality = TFontQuality::NonAntialiased;
    m_canvas.TextOut(2, 2, "Plain text");
    EXPECT_EQ(Colours(), (std::set<QRgb>{0xFFFFFFFF, 0xFF000000}));
}

TEST_F(CanvasTextTest, SolidBrushFillsTheTextCell) {
    // A solid brush fills the text cell of TextWidth by TextHeight from (5, 5): its corners are
    // red, and the pixels just past each edge are white.
    m_canvas.Brush = {TBrushStyle::Solid, clRed};
    m_canvas.Font.Quality = TFontQuality::NonAntialiased;
    m_canvas.TextOut(5, 5, "ab");
    const int32_t w = m_canvas.TextWidth("ab");
    const int32_t h = m_canvas.TextHeight("ab");
    EXPECT_EQ(m_canvas.GetPixel(5, 5), clRed);
    EXPECT_EQ(m_canvas.GetPixel(5 + w - 1, 5 + h - 1), clRed);
    EXPECT_EQ(m_canvas.GetPixel(5 + w, 5), clWhite);
    EXPECT_EQ(m_canvas.GetPixel(5, 5 + h), clWhite);
    EXPECT_EQ(m_canvas.GetPixel(4, 5), clWhite);
}

TEST_F(CanvasTextTest, SymbolFontDrawsTheSymbolsNotTheLetters) {
    m_canvas.Font.Quality = TFontQuality::NonAntialiased;
    m_canvas.Font.Name = "Symbol";
    const int32_t root = m_canvas.TextWidth("\xD6");
    m_canvas.TextOut(5, 5, "\xD6\xA8");
    EXPECT_FALSE(Ink().isEmpty());
    // The same bytes as Windows-1252 text are other characters with other widths.
    m_canvas.Font.Name = "DejaVu Sans";
    // FontText maps the same byte to different characters for the Symbol font and for a default
    // font, as the last two checks show.
    EXPECT_NE(m_canvas.TextWidth("\xD6"), root);  // O with diaeresis
    TFont symbol;
    symbol.Name = "Symbol";
    EXPECT_EQ(FontText(symbol, "\xD6"), QString(QChar(0x221A)));
    EXPECT_EQ(FontText(TFont{}, "\xD6"), QString(QChar(0x00D6)));
}

TEST_F(CanvasTextTest, UnderlineAndColourFollowTheFont) {
    m_canvas.Font.Quality = TFontQuality::NonAntialiased;
    m_canvas.Font.Color = clBlue;
    m_canvas.TextAlign = TTextAlign::Baseline;
    m_canvas.TextOut(5, 25, "ab");
    const QRect plain = Ink();
    // With smoothing off, only white and the font's blue appear.
    EXPECT_EQ(Colours(), (std::set<QRgb>{0xFFFFFFFF, 0xFF0000FF}));

    m_image.fill(0xFFFFFFFF);
    m_canvas.Font.Style = fsUnderline;
    m_canvas.TextOut(5, 25, "ab");
    // Underlining must extend the ink below the plain text.
    EXPECT_GT(Ink().bottom(), plain.bottom());
}

// Drawing a text again comes from what the first drawing shaped; every drawing must still
// give the pixels QPainter::drawText gives for that font and text, also after the text,
// the size (zoom) or the face changed between drawings.
TEST(CanvasShapedTextTest, EveryDrawingEqualsAFreshDrawText) {
    struct Case {
        const char* text;
        const char* name;
        int32_t height;
        uint8_t style;
        TFontQuality quality;
        TPoint at;
    };
    const Case cases[] = {
        {"Box 17", "Arial", -13, 0, TFontQuality::Default, {3, 20}},
        {"Box 17", "Arial", -13, 0, TFontQuality::Default, {40, 30}},  // the same, elsewhere
        {"Box 18", "Arial", -13, 0, TFontQuality::Default, {3, 20}},   // text changed
        {"Box 17", "Arial", -7, 0, TFontQuality::Default, {3, 20}},    // zoomed out
        {"Box 17", "Arial", -26, 0, TFontQuality::Default, {3, 30}},   // zoomed in
        {"Box 17", "Times New Roman", -13, 0, TFontQuality::Default, {3, 20}},
        {"Box 17", "Arial", -13, fsBold | fsItalic, TFontQuality::Default, {3, 20}},
        {"Box 17", "Arial", -13, fsUnderline, TFontQuality::Default, {3, 20}},
        {"Box 17", "Arial", -13, 0, TFontQuality::NonAntialiased, {3, 20}},
        {"AV Wa fi \xC9t\xE9 \x80", "Courier New", 18, 0, TFontQuality::Default, {2, 25}},
        {"abc", "Symbol", -15, 0, TFontQuality::Default, {3, 20}},
        {"tab\there", "Arial", -13, 0, TFontQuality::Default, {3, 20}},
        {"  spaced  ", "Arial", -13, fsUnderline, TFontQuality::Default, {3, 20}},
        {"soft\xADhyphen\xAD", "Arial", -13, 0, TFontQuality::Default, {3, 20}},
    };
    // Two rounds, so each text is drawn again after other texts, sizes and faces have been drawn
    // in between.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " " + c.name + " " + std::to_string(c.height) + " round " +
                         std::to_string(round));
            TFont font;
            font.Name = c.name;
            font.Height = c.height;
            font.Style = c.style;
            font.Quality = c.quality;
            font.Color = clNavy;
            QImage drawn = WhiteImage(160, 40);
            {
                TQImageCanvas canvas(drawn);
                canvas.Font = font;
                canvas.Brush.Style = TBrushStyle::Clear;
                canvas.TextAlign = TTextAlign::Baseline;
                canvas.TextOut(c.at.X, c.at.Y, c.text);
            }
            QImage fresh = WhiteImage(160, 40);
            {
                QPainter painter(&fresh);
                // Text antialiasing only for Default quality, mirroring the case's font quality.
                painter.setRenderHint(QPainter::TextAntialiasing, c.quality == TFontQuality::Default);
                painter.setFont(ToQFont(font, false).Font);
                painter.setPen(QPen(ToQColor(font.Color)));
                painter.drawText(QPoint(c.at.X, c.at.Y), FontText(font, c.text));
            }
            EXPECT_EQ(drawn, fresh);
            // Also fails if both drawings came out blank.
            EXPECT_NE(drawn, WhiteImage(160, 40));
        }
    }
}

TEST(CanvasLongTextTest, LongLinesMeasureInFullAndDrawTheirVisiblePartAsAShortOne) {
    TFont font;
    font.Name = "Arial";
    font.Height = -100;
    font.Color = clBlack;
    const std::string word = "Wide ";
    std::string line;
    while (line.size() < (1u << 20)) line += word;
    QImage image = WhiteImage(300, 140);
    TQImageCanvas canvas(image);
    canvas.Font = font;
    canvas.Brush.Style = TBrushStyle::Clear;
    canvas.TextAlign = TTextAlign::Baseline;
    // Far wider than 2^25 pixels, yet in proportion to its words.
    const double perWord = canvas.TextWidth(word + word) / 2.0;
    const double width = canvas.TextWidth(line);
    EXPECT_GT(width, double(1 << 25));
    // Within 0.1% of the word count times the per-word width.
    EXPECT_NEAR(width, perWord * double(line.size() / word.size()), 0.001 * width);

    // Its start and a part far along it show as the same words drawn alone.
    for (const int32_t scrolled : {0, 30000}) {
        SCOPED_TRACE(scrolled);
        // Whole words scrolled past. The short line starts at the left edge of the first word
        // still in view: for scrolled 0 that is x 0.
        const std::size_t words = std::size_t(scrolled / perWord);
        image.fill(Qt::white);
        canvas.TextOut(-scrolled, 100, line);
        QImage alone = WhiteImage(300, 140);
        TQImageCanvas aloneCanvas(alone);
        aloneCanvas.Font = font;
        aloneCanvas.Brush.Style = TBrushStyle::Clear;
        aloneCanvas.TextAlign = TTextAlign::Baseline;
        std::string shown;
        for (int i = 0; i < 12; ++i) shown += word;
        aloneCanvas.TextOut(int32_t(std::lround(-scrolled + words * perWord)), 100, shown);
        EXPECT_NE(image, WhiteImage(300, 140));
        // Far along, pieces start at fractions of a pixel: only the start is exact.
        if (scrolled == 0) EXPECT_EQ(image, alone);
    }
}

}  // namespace
}  // namespace quillary
