/*
 * Interprets a backslash markup in object text and lays it out on a canvas. The string helpers
 * (StripMarkup, NameFromText, MarkupLinkTarget, ActionLinkTarget, RewriteOldSuperscript) work on
 * the text alone. DrawMarkupText drives TMarkupLayout: unless the block is left- and top-aligned,
 * a measuring Run first collects each line's width and the block's size, and a drawing Run then
 * places each line from those widths. Codes change the canvas font in place as the text is walked,
 * so both runs must walk the same text from the same starting font. Positions are kept in 64 bits
 * and saturated only when handed to the canvas.
 */
#include "objects/TextMarkup.h"

#include "foundation/Rounding.h"

#include <algorithm>
#include <array>

namespace quillary {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Number of digits (at most three) of a size code starting at text[pos].
size_t SizeCodeDigits(std::string_view text, size_t pos) {
    // Stops at three digits, a non-digit or the end: in "\1234" the code is 123 and "4" stays as
    // text.
    size_t n = 0;
    while (n < 3 && pos + n < text.size() && IsDigit(text[pos + n])) ++n;
    return n;
}

// Returns -1 for any non-hex character, so ParseHtmlColor rejects the whole code.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Six hex digits RRGGBB as 0x00BBGGRR; anything else, including a code cut short by the
// end of the text, is black.
TColor ParseHtmlColor(std::string_view digits) {
    if (digits.size() < 6) return clBlack;
    uint32_t rgb = 0;
    for (size_t i = 0; i < 6; ++i) {
        const int v = HexValue(digits[i]);
        if (v < 0) return clBlack;
        // Example: "FF8000" builds 0xFF8000, which RGBColor gets as red 0xFF, green 0x80, blue
        // 0x00.
        rgb = (rgb << 4) | static_cast<uint32_t>(v);
    }
    return RGBColor(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                    static_cast<uint8_t>(rgb));
}

// Maps a code character after a backslash to one character to draw, either in the current font or,
// when SymbolFont is set, temporarily in the Symbol font.
struct TSymbolCode {
    char Code;
    bool SymbolFont;
    char Drawn;
};

// FindSymbolCode scans this in order and returns the first match, so a repeated code would never
// be reached.
constexpr std::array<TSymbolCode, 12> SymbolCodes{{
    {'\'', false, '\xB0'},
    {'*', false, '\xD7'},
    {'+', false, '\xB1'},
    {'.', false, '\xB7'},
    {'#', true, '\xA8'},
    {'-', true, '\xB8'},
    {'/', true, '\xD6'},
    {'<', true, '\xA3'},
    {'=', true, '\xB9'},
    {'>', true, '\xB3'},
    {'~', true, '\xBB'},
    {'\xA7', true, '\xA5'},
}};

const TSymbolCode* FindSymbolCode(char code) {
    for (const TSymbolCode& s : SymbolCodes) {
        if (s.Code == code) return &s;
    }
    return nullptr;
}

constexpr std::string_view SymbolFontName = "Symbol";
// Tab stops every 53340 units (21.17 mm, 80 pixels on a 96-dpi screen at 100 %), from the
// start of the line.
constexpr double TabStopUnits = 53340;
// The size that a font of height 0 has: 12 points.
constexpr int32_t PlatformDefaultPoints = 12;
// Drawn by \o when no overline is open.
constexpr char BulletChar = '\x95';

}  // namespace

std::string StripMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t bs = text.find('\\', i);
        if (bs == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, bs - i));
        // A lone trailing backslash is dropped.
        if (bs + 1 >= text.size()) break;  // a lone backslash at the end
        const char code = text[bs + 1];
        if (code == '"') {
            const size_t close = text.find('"', bs + 2);
            // An unclosed font name swallows the rest of the text, as in Run.
            if (close == std::string_view::npos) break;
            i = close + 1;
        } else if (IsDigit(code)) {
            i = bs + 1 + SizeCodeDigits(text, bs + 1);
        } else if (code == 'A' || code == 'N') {
            // Everything after a link code is the target, not text.
            break;
        } else if (code == 'C') {
            // A colour code is the backslash, the C and six hex digits; min keeps a code cut short
            // by the end of the text in range.
            i = std::min(text.size(), bs + 8);
        } else if (code == '\\') {
            out.push_back('\\');
            i = bs + 2;
        } else {
            i = bs + 2;
        }
    }
    return out;
}

// Example: "  \BHello world, this is long" strips to "  Hello world, this is long", loses its
// leading spaces, is cut to "Hello world, thi" and trimmed at the end; an empty or all-space
// result gives shortName.
std::string NameFromText(std::string_view text, std::string_view shortName) {
    const std::string stripped = StripMarkup(text);
    std::string_view name = stripped;
    const size_t first = name.find_first_not_of(' ');
    name = first == std::string_view::npos ? std::string_view{} : name.substr(first);
    name = name.substr(0, 16);
    const size_t last = name.find_last_not_of(' ');
    name = last == std::string_view::npos ? std::string_view{} : name.substr(0, last + 1);
    return std::string(name.empty() ? shortName : name);
}

// Steps over each code as a pair, so an escaped backslash followed by A ("\\A") is not taken as a
// link.
std::string MarkupLinkTarget(std::string_view text) {
    size_t bs = text.find('\\');
    while (bs != std::string_view::npos && bs + 1 < text.size()) {
        const char code = text[bs + 1];
        if (code == 'A' || code == 'N') return std::string(text.substr(bs + 2));
        bs = text.find('\\', bs + 2);
    }
    return {};
}

// Only an \A link gives a target; an \N met first gives nullopt. "\A" at the very end gives an
// empty string, not nullopt. The ++i steps over the code letter so an escaped backslash does not
// start a code.
std::optional<std::string> ActionLinkTarget(std::string_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\\') continue;
        if (text[i + 1] == 'A') return std::string(text.substr(i + 2));
        if (text[i + 1] == 'N') return std::nullopt;
        ++i;
    }
    return std::nullopt;
}

std::string RewriteOldSuperscript(std::string_view text) {
    std::string out(text);
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] != '\\') continue;
        ++i;
        if (out[i] == 'U') out[i] = 'H';
        else if (out[i] == 'u') out[i] = 'h';
    }
    return out;
}

namespace {

// Positions are kept in 64 bits: wide texts, big fonts and far-off objects cannot overflow
// them; the canvas gets them saturated to its 32-bit pixels.
using TPos = int64_t;

// One run of the layout over the text, measuring only or drawing too. The draw run uses
// the line widths and block width found by the measuring run.
class TMarkupLayout {
public:
    // Holds only references, so text, frame and style must outlive it. m_measured, m_lineWidths
    // and m_w carry from the measuring Run to the drawing Run, so both must run on the same
    // object, measuring first.
    TMarkupLayout(TCanvas& canvas, std::string_view text, const TMarkupFrame& frame,
                  const TMarkupStyle& style)
        : m_canvas(canvas), m_text(text), m_frame(frame), m_style(style) {}

    void Run(bool draw, TPos blockTop);

    TPos BlockWidth() const { return m_w; }
    TPos BlockHeight() const { return m_h; }
    TPos MarginX() const { return Round(m_style.Margin * m_frame.ScaleX); }

private:
    // Text of a non-zero size is at least one pixel high: a height of 0 would mean the
    // platform's default size, whatever the scale.
    int32_t FontHeightFor(double points, double unitsPerPoint) const {
        // Example: 12 points at 889 units per point and ScaleY 0.001 give Round(-10.668) = -11; at
        // ScaleY 0.00001 the result rounds to 0 and becomes -1.
        const int32_t h = Round(-points * unitsPerPoint * m_frame.ScaleY);
        if (h != 0 || points == 0) return h;
        return points > 0 ? -1 : 1;
    }
    // The document's default font size in points, which the size code 0 also stands for.
    int32_t DefaultSize() const {
        // DefaultFont must not be null.
        const int32_t size = m_frame.DefaultFont->Size();
        return size != 0 ? size : PlatformDefaultPoints;
    }
    void EmitRun(std::string_view s);
    TPos LineStartX(uint8_t line) const;
    void Emit(std::string_view s);
    void EmitInFont(std::string_view s, std::string_view fontName);
    void BreakLine(TPos advance);
    void ApplySize(size_t pos, size_t digits);
    void ApplyScript(bool raise);
    // Keeps the smallest y since the overline opened, so the bar only moves up to clear raised or
    // larger text.
    void LowerOverlineTo(TPos y) {
        if (m_overlineOpen) m_yo = std::min(m_yo, y + Round(0.95 * m_canvas.Font.Height));
    }
    void CloseOverline();
    void DrawSeparator();
    // Compares x only, so a line holding nothing but zero-width text still counts as empty.
    bool LineEmpty() const { return m_x == m_lineStartX; }

    TCanvas& m_canvas;
    std::string_view m_text;
    const TMarkupFrame& m_frame;
    const TMarkupStyle& m_style;

    bool m_draw = false;
    int32_t m_size = 0;  // points
    // m_x, m_y: pen position; m_yl: baseline of the current line, which script offsets are
    // measured from; m_lineH: height of the current line.
    TPos m_x = 0, m_y = 0, m_yl = 0, m_lineH = 0, m_lineStartX = 0;
    bool m_scriptOpen = false;
    // x where the current script group began, so consecutive \H and \L codes stack at one x.
    TPos m_xs = 0;
    bool m_overlineOpen = false;
    TPos m_xo = 0, m_yo = 0;
    // A uint8_t wraps at 256, so it always indexes within m_lineWidths.
    uint8_t m_line = 0;
    // Written by the measuring run and read by LineStartX in the drawing run; BreakLine overwrites
    // a slot only after its line is finished.
    std::array<TPos, 256> m_lineWidths{};
    TPos m_w = 0, m_h = 0;
    bool m_measured = false;  // the extent of a text without codes is known
};

TPos TMarkupLayout::LineStartX(uint8_t line) const {
    const TPos left = m_frame.Bounds.Left, right = m_frame.Bounds.Right;
    const TPos w = m_lineWidths[line];
    switch (m_style.XAlign) {
        case -1: return left + MarginX();
        case 1: return right - MarginX() - w;
        case 2: return left + (right - left - w) / 2;
        case 3: return right - (right - left - m_w) / 2 - w;
        default: return left + (right - left - m_w) / 2;
    }
}

// A tab moves to the next multiple of the stop from the line start, a full stop even when already
// on one. Example: ScaleX 0.0015 gives stop 80; at 100 along x goes to start + 160, at 160 to
// start + 240. max(1, ...) avoids dividing by zero at tiny scales.
void TMarkupLayout::Emit(std::string_view s) {
    for (size_t tab = s.find('\t'); tab != std::string_view::npos; tab = s.find('\t')) {
        EmitRun(s.substr(0, tab));
        const TPos stop = std::max<TPos>(1, Round(TabStopUnits * m_frame.ScaleX));
        const TPos along = std::max<TPos>(0, m_x - m_lineStartX);
        m_x = m_lineStartX + (along / stop + 1) * stop;
        s.remove_prefix(tab + 1);
    }
    EmitRun(s);
}

// x advances by the measured width in both runs, so measuring and drawing agree.
void TMarkupLayout::EmitRun(std::string_view s) {
    if (s.empty()) return;
    if (m_draw) m_canvas.TextOut(SaturateToInt32(m_x), SaturateToInt32(m_y), s);
    m_x += m_canvas.TextWidth(s);
}

// Only the name is swapped; style, size and colour stay, and the name is restored afterwards.
void TMarkupLayout::EmitInFont(std::string_view s, std::string_view fontName) {
    std::string saved = std::move(m_canvas.Font.Name);
    m_canvas.Font.Name = fontName;
    Emit(s);
    m_canvas.Font.Name = std::move(saved);
}

// The finished line's width is recorded before m_line advances; only the drawing run moves the
// next line's start, since the measuring run has no widths yet. m_h grows by the line height, not
// by the advance.
void TMarkupLayout::BreakLine(TPos advance) {
    const TPos width = m_x - m_lineStartX;
    m_lineWidths[m_line] = width;
    m_w = std::max(m_w, width);
    ++m_line;
    if (m_draw) m_lineStartX = LineStartX(m_line);
    m_x = m_lineStartX;
    m_y += advance;
    m_yl = m_y;
    m_h += m_lineH;
}

// Example: "\24" gives 24 points; "\0" or "\00" gives DefaultSize. On an empty line, the drawing
// run moves the baseline down by the growth in ascent, and the line height is replaced rather than
// added.
void TMarkupLayout::ApplySize(size_t pos, size_t digits) {
    int32_t size = 0;
    for (size_t k = 0; k < digits; ++k) size = size * 10 + (m_text[pos + k] - '0');
    m_size = size != 0 ? size : DefaultSize();
    // Read before the height changes; it is only needed when the line may move.
    const TPos oldAscent = m_draw && LineEmpty() ? m_canvas.FontAscent() : 0;
    m_canvas.Font.Height = FontHeightFor(m_size, 889);
    LowerOverlineTo(m_y);
    if (!LineEmpty()) return;
    // Nothing on this line yet: the line takes the new size.
    if (m_draw) {
        const TPos rise = m_canvas.FontAscent() - oldAscent;
        m_y += rise;
        m_yl += rise;
    }
    m_h -= m_lineH;
    m_lineH = m_canvas.TextHeight("A");
    m_h += m_lineH;
}

void TMarkupLayout::ApplyScript(bool raise) {
    m_y = raise ? m_yl - Round(m_size * 488.95 * m_frame.ScaleY)
                : m_yl + Round(m_size * 160.02 * m_frame.ScaleY);
    m_canvas.Font.Height = FontHeightFor(m_size, 533.4);
    if (!m_scriptOpen) {
        m_scriptOpen = true;
        m_xs = m_x;
    } else {
        m_x = m_xs;
    }
    if (raise) LowerOverlineTo(m_y);
}

// In the measuring run only the flag is reset.
void TMarkupLayout::CloseOverline() {
    if (m_draw) {
        m_canvas.MoveTo(SaturateToInt32(m_xo), SaturateToInt32(m_yo));
        m_canvas.LineTo(SaturateToInt32(m_x), SaturateToInt32(m_yo));
    }
    m_overlineOpen = false;
}

// Default pen width is an eighth of the font's pixel height: Height -24 gives 3. The line spans
// the full frame bounds, ignoring margins, half a line above the baseline on an empty line,
// otherwise a quarter below.
void TMarkupLayout::DrawSeparator() {
    TPen& pen = m_canvas.Pen;
    pen.Width = m_style.SeparatorWidth.value_or(int32_t(-TPos(m_canvas.Font.Height) / 8));
    pen.Color = m_style.SeparatorColor.value_or(m_canvas.Font.Color);
    pen.Style = pen.Color == clNoColor ? TPenStyle::Clear : TPenStyle::Solid;
    const int32_t y = SaturateToInt32(LineEmpty() ? m_yl - (2 * m_lineH) / 4 : m_yl + m_lineH / 4);
    m_canvas.MoveTo(m_frame.Bounds.Left, y);
    m_canvas.LineTo(m_frame.Bounds.Right, y);
}

void TMarkupLayout::Run(bool draw, TPos blockTop) {
    m_draw = draw;
    TFont& font = m_canvas.Font;
    // Each run starts from the default font, so both runs begin alike.
    font = *m_frame.DefaultFont;
    m_size = DefaultSize();
    font.Height = FontHeightFor(m_size, 889);
    TPos ascent = 0;
    m_line = 0;
    m_lineStartX = 0;
    if (draw) {
        font.Color = m_style.TextColor;
        if (m_frame.NoFontSmoothing) font.Quality = TFontQuality::NonAntialiased;
        m_lineStartX = LineStartX(0);
        m_canvas.TextAlign = TTextAlign::Baseline;
        ascent = m_canvas.FontAscent();
    }

    // Text with no backslash or tab is one run; m_measured keeps the drawing run from measuring it
    // again.
    if (m_text.find_first_of("\\\t") == std::string_view::npos) {
        // Text without codes is one run: its extent from the measuring run holds.
        if (!draw || !m_measured) {
            const TSize extent = m_canvas.TextExtent(m_text);
            m_w = extent.cx;
            m_h = extent.cy;
            m_measured = true;
        }
        m_lineWidths[0] = m_w;
        if (draw) m_canvas.TextOut(SaturateToInt32(m_lineStartX), SaturateToInt32(blockTop + ascent), m_text);
        return;
    }

    m_scriptOpen = false;
    m_overlineOpen = false;
    m_x = m_lineStartX;
    m_y = m_yl = blockTop + ascent;
    m_lineH = m_canvas.TextHeight("A");
    m_h = m_lineH;

    size_t runStart = 0;
    size_t i = 0;
    const size_t n = m_text.size();
    while (i < n) {
        if (m_text[i] != '\\') {
            ++i;
            continue;
        }
        // Text before a code is drawn in the font as it stood before that code.
        Emit(m_text.substr(runStart, i - runStart));
        if (i + 1 >= n) {  // a lone backslash ends the text
            runStart = i = n;
            break;
        }
        const char code = m_text[i + 1];
        size_t next = i + 2;
        bool stop = false;
        if (IsDigit(code)) {
            const size_t digits = SizeCodeDigits(m_text, i + 1);
            ApplySize(i + 1, digits);
            next = i + 1 + digits;
        } else {
            switch (code) {
                case 'B': font.Style |= fsBold; break;
                case 'b': font.Style &= ~fsBold; break;
                case 'I': font.Style |= fsItalic; break;
                case 'i': font.Style &= ~fsItalic; break;
                case 'U': font.Style |= fsUnderline; break;
                case 'u': font.Style &= ~fsUnderline; break;
                // A second \O while one is open is ignored; the pen is a sixteenth of the pixel
                // height.
                case 'O':
                    if (!m_overlineOpen) {
                        m_overlineOpen = true;
                        m_xo = m_x;
                        m_yo = m_y + Round(0.95 * font.Height);
                        if (draw) {
                            m_canvas.Pen.Style = TPenStyle::Solid;
                            m_canvas.Pen.Color = font.Color;
                            m_canvas.Pen.Width = int32_t(-TPos(font.Height) / 16);
                        }
                    }
                    break;
                case 'o':
                    if (m_overlineOpen) CloseOverline();
                    else Emit(std::string_view(&BulletChar, 1));
                    break;
                case 'H': ApplyScript(true); break;
                case 'L': ApplyScript(false); break;
                // Both letters end any script: baseline and normal size return, x does not.
                case 'h':
                case 'l':
                    m_y = m_yl;
                    font.Height = FontHeightFor(m_size, 889);
                    m_scriptOpen = false;
                    break;
                case 'S': font.Name = SymbolFontName; break;
                case 's': font.Name = m_frame.DefaultFont->Name; break;
                // Pages are shown counting from 1.
                case 'p': Emit(std::to_string(m_frame.PageIndex + 1)); break;
                case 'c':
                    Emit(m_frame.Document ? std::to_string(m_frame.Document->PageCount())
                                          : std::string("?"));
                    break;
                case 'P':
                    if (m_frame.Document) Emit(m_frame.Document->PageTitle(m_frame.PageIndex));
                    break;
                // Up to six following characters; fewer, or any non-hex one, give black.
                case 'C': {
                    const size_t end = std::min(n, i + 8);
                    font.Color = ParseHtmlColor(m_text.substr(i + 2, end - (i + 2)));
                    next = end;
                    break;
                }
                // An unclosed quote makes the rest of the text the font name.
                case '"': {
                    const size_t close = m_text.find('"', i + 2);
                    const size_t end = close == std::string_view::npos ? n : close;
                    font.Name = m_text.substr(i + 2, end - (i + 2));
                    next = close == std::string_view::npos ? n : close + 1;
                    break;
                }
                case '_': {
                    // Read before drawing; lineH 20 gives an advance of 15 on an empty line, else
                    // 30.
                    const bool empty = LineEmpty();
                    if (draw) DrawSeparator();
                    BreakLine(empty ? (3 * m_lineH) / 4 : (6 * m_lineH) / 4);
                    break;
                }
                case 'n': BreakLine(m_lineH); break;
                case 'A':
                case 'N': stop = true; break;
                // An unknown code draws its own character, so "\\" draws one backslash.
                default:
                    if (const TSymbolCode* sym = FindSymbolCode(code)) {
                        const std::string_view drawn(&sym->Drawn, 1);
                        if (sym->SymbolFont) EmitInFont(drawn, SymbolFontName);
                        else Emit(drawn);
                    } else {
                        Emit(m_text.substr(i + 1, 1));
                    }
                    break;
            }
        }
        if (stop) {
            runStart = i = n;
            break;
        }
        runStart = i = next;
    }
    // The last run is emitted, an open overline ends at the text's end, and the last line's width
    // is recorded.
    Emit(m_text.substr(runStart, i - runStart));
    if (m_overlineOpen) CloseOverline();
    const TPos width = m_x - m_lineStartX;
    m_lineWidths[m_line] = width;
    m_w = std::max(m_w, width);
}

}  // namespace

// Returns the block's rectangle with right and bottom one past the block.
TRect DrawMarkupText(TCanvas& canvas, std::string_view text, const TMarkupFrame& frame,
                     const TMarkupStyle& style) {
    const TPos left = frame.Bounds.Left, top = frame.Bounds.Top;
    const TPos right = frame.Bounds.Right, bottom = frame.Bounds.Bottom;
    canvas.Brush.Style = TBrushStyle::Clear;
    TMarkupLayout layout(canvas, text, frame, style);
    // Left- and top-aligned text needs no sizes to be placed, so the measuring run is skipped.
    if (style.XAlign != -1 || style.YAlign != -1) layout.Run(false, 0);

    const TPos marginY = Round(style.Margin * frame.ScaleY);
    const TPos h = layout.BlockHeight();
    TPos blockTop;
    // Example: bounds 0..100, h 30, centred gives blockTop 35.
    switch (style.YAlign) {
        case -1: blockTop = top + marginY; break;
        case 1: blockTop = bottom - marginY - h; break;
        default: blockTop = top + (bottom - top - h) / 2; break;
    }
    layout.Run(true, blockTop);

    const TPos w = layout.BlockWidth();
    TPos blockLeft;
    // Any XAlign other than -1 and 1 centres the block, matching LineStartX.
    switch (style.XAlign) {
        case -1: blockLeft = left + layout.MarginX(); break;
        case 1: blockLeft = right - layout.MarginX() - w; break;
        default: blockLeft = left + (right - left - w) / 2; break;
    }
    return {SaturateToInt32(blockLeft), SaturateToInt32(blockTop),
            SaturateToInt32(blockLeft + w + 1), SaturateToInt32(blockTop + layout.BlockHeight() + 1)};
}

}  // namespace quillary
