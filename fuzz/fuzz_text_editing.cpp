// Document text through the text editor's line conversion and code colouring: no crash,
// and a text without raw line feeds comes back from the editor lines unchanged.
#include "editor/TextEditing.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string stored(reinterpret_cast<const char*>(data), size);
    const std::string editor = quillary::StoredTextToEditorText(stored);
    if (stored.find('\n') == std::string::npos && quillary::EditorTextToStoredText(editor) != stored) std::abort();
    int state = quillary::msPlain;
    std::vector<quillary::TCodeSpan> spans;
    for (const QString& line : QString::fromLatin1(editor).split(u'\n')) {
        state = quillary::MarkupCodeSpans(line, state, spans);
        for (const auto& span : spans)
            if (span.Start < 0 || span.Length <= 0 || span.Start + span.Length > line.size()) std::abort();
    }
    return 0;
}
