/*
 * Builds and reads the clipboard block and turns outside plain text into markup. Copying asks the
 * layer for a record of its selection and puts an int32 byte count in front of it. Pasting checks
 * that count against the bytes that actually arrived before the layer reads the record. Plain text
 * has its backslashes escaped and its line breaks folded into the new-line code.
 */
#include "document/ClipboardData.h"

#include "document/DiagramLayer.h"
#include "document/DocumentErrors.h"
#include "document/RecordIO.h"
#include "foundation/MemStream.h"

#include <cstring>

namespace quillary {

std::vector<std::uint8_t> MakeClipboardData(const TDiagramLayer& layer) {
    TMemStream record;
    layer.SaveSelection(record);
    const std::int32_t size = record.Size();
    // The count is copied in host byte order, so it is read back the same way.
    std::vector<std::uint8_t> data(sizeof size + std::size_t(size));
    std::memcpy(data.data(), &size, sizeof size);
    // SaveSelection leaves the stream at its end, so it is rewound before its bytes are copied
    // out.
    record.SetPosition(0);
    record.Read(data.data() + sizeof size, size);
    return data;
}

void PasteClipboardData(TDiagramLayer& layer, std::span<const std::uint8_t> data) {
    std::int32_t size = 0;
    if (data.size() < sizeof size) throw EInvalidDiagram();
    std::memcpy(&size, data.data(), sizeof size);
    // The subtraction cannot underflow, since the first check rules that out. With 10 bytes
    // arrived, 6 follow the count, so a count of 7 or a negative count is refused.
    if (size < 0 || std::size_t(size) > data.size() - sizeof size) throw EInvalidDiagram();
    TMemBlockStream record(static_cast<const void*>(data.data() + sizeof size), size);
    try {
        layer.AppendSelection(record);
    } catch (const EInOutError&) {
        throw EInvalidDiagram();  // the record claims more than the block holds
    }
}

std::string PlainTextToMarkup(std::string_view text) {
    std::string markup;
    markup.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            markup += "\\\\";
        } else if (c == '\r' || c == '\n') {
            markup += "\\n";
            // CR LF counts as one break: for "a\r\nb" the CR writes \n and skips the LF, giving
            // "a\nb". A lone CR or LF each gives one.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            markup += c;
        }
    }
    return markup;
}

}  // namespace quillary
