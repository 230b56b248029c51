/*
 * Converts text between its stored form, where line breaks are the "\n" code, and the editor's
 * form with real line breaks. It also splits an editor line into the spans the highlighter
 * colours. The two conversions undo each other for the separator code: a break is added after each
 * "\_" on the way in and dropped on the way out. MarkupCodeSpans handles one line per call and
 * returns the state that the next line's call takes.
 */
#include "editor/TextEditing.h"

#include "render/TextCodec.h"

#include <QList>

#include <algorithm>

namespace quillary {

namespace {

// True when the backslash at `pos` is the start of a code rather than the second half of
// an escaped backslash.
bool StartsCode(std::string_view text, std::size_t pos) {
    // Counts the backslashes just before pos. One backslash there makes this one the second half
    // of an escaped pair; none or two means it starts a code.
    std::size_t run = 0;
    while (run < pos && text[pos - run - 1] == '\\') ++run;
    return run % 2 == 0;
}

bool EndsWithSeparatorCode(std::string_view line) {
    return line.size() >= 2 && line.substr(line.size() - 2) == "\\_" && StartsCode(line, line.size() - 2);
}

}  // namespace

std::string StoredTextToEditorText(std::string_view stored) {
    std::string out;
    out.reserve(stored.size() + stored.size() / 8);
    // Inside a set-font name, characters are copied as they are up to the closing quote, so
    // backslashes there are not codes.
    bool quoted = false;
    std::size_t i = 0;
    // The loop stops one short of the end, so next is always in range. A last character left over,
    // such as a lone trailing backslash, is appended after the loop.
    for (; i + 1 < stored.size(); ++i) {
        const char c = stored[i];
        const char next = stored[i + 1];
        if (quoted) {
            if (c == '"') quoted = false;
            out += c;
            continue;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        switch (next) {
        case '"': quoted = true; out += "\\\""; break;
        case '_': out += "\\_\n"; break;
        case 'n': out += '\n'; break;
        // An escaped backslash is one pair: "C:\\new" keeps its "\n" as text.
        default: out += c; out += next; break;
        }
        ++i;
    }
    if (i < stored.size()) out += stored[i];
    return out;
}

std::string EditorTextToStoredText(std::string_view editor) {
    std::string out;
    out.reserve(editor.size() + editor.size() / 8);
    std::size_t start = 0;
    bool first = true;
    std::string_view previous;
    while (true) {
        const std::size_t end = editor.find('\n', start);
        const std::string_view line = editor.substr(start, end == std::string_view::npos ? end : end - start);
        // Lines are joined with "\n" unless the previous line ends in the separator code: "a\_"
        // then "b" stores as "a\_b", but "a" then "b" stores as "a\nb".
        if (!first && !EndsWithSeparatorCode(previous)) out += "\\n";
        out += line;
        first = false;
        previous = line;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

int MarkupCodeSpans(QStringView line, int state, std::vector<TCodeSpan>& spans) {
    spans.clear();
    const int n = int(line.size());
    // An empty line keeps the carried state without adding a span.
    if (state == msToEnd) {
        if (n > 0) spans.push_back({0, n});
        return msToEnd;
    }
    int i = 0;
    if (state == msFontName) {
        const int close = int(line.indexOf(u'"'));
        if (close < 0) {
            if (n > 0) spans.push_back({0, n});
            return msFontName;
        }
        spans.push_back({0, close + 1});
        i = close + 1;
    }
    while (i < n) {
        if (line[i] != u'\\') {
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            spans.push_back({i, 1});
            break;
        }
        const QChar code = line[i + 1];
        int length = 2;
        if (code == u'"') {
            const int close = int(line.indexOf(u'"', i + 2));
            if (close < 0) {
                // An unclosed font name colours the rest of the line and carries on into the next
                // line.
                spans.push_back({i, n - i});
                return msFontName;
            }
            length = close + 1 - i;
        } else if (code.isDigit() && code.unicode() < 128) {
            length = 1;
            while (length < 4 && i + length < n && line[i + length].unicode() < 128 && line[i + length].isDigit())
                ++length;
        } else if (code == u'A' || code == u'N') {
            spans.push_back({i, n - i});
            return msToEnd;
        } else if (code == u'C') {
            // The colour code covers the backslash, "C" and six more characters, cut short at the
            // line's end.
            length = std::min(8, n - i);
        }
        spans.push_back({i, length});
        i += length;
    }
    return msPlain;
}

bool HasUnencodableCharacters(const QString& text) {
    for (const uint c : text.toUcs4())
        if (c != U'?' && UnicodeToCp1252(char32_t(c)) == '?') return true;
    return false;
}

}  // namespace quillary
