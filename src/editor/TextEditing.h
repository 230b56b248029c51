#pragma once

// The text editor's conversions between stored text (one string, line breaks as the code
// "\n") and editor lines, and the spans its highlighter colours. No widgets here.

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace quillary {

// Editor text ('\n' between lines) for a stored text: "\n" codes become line breaks, a
// line break follows each "\_". Escaped backslashes and set-font names are left alone.
std::string StoredTextToEditorText(std::string_view stored);
// The stored text for editor text: a line that follows one ending in the "\_" code is
// joined directly, every other line with the "\n" code.
std::string EditorTextToStoredText(std::string_view editor);

// A range of one line that the highlighter colours as a markup code.
struct TCodeSpan {
    int Start = 0;
    int Length = 0;
    bool operator==(const TCodeSpan&) const = default;
};

// Highlighter states carried from line to line.
enum TMarkupLineState : int {
    msPlain = 0,
    msFontName = 1,  // inside the quotes of a set-font code
    msToEnd = 2,     // after a link or note code: the rest of the text
};

// The code spans of one line given the state the previous line ended in; returns the state
// this line ends in.
int MarkupCodeSpans(QStringView line, int state, std::vector<TCodeSpan>& spans);

// True when the text holds characters Windows-1252 cannot hold (they are stored as "?").
bool HasUnencodableCharacters(const QString& text);

}  // namespace quillary
