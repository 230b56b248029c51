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
    std::vector<std::uint8_t> data(sizeof size + std::size_t(size));
    std::memcpy(data.data(), &size, sizeof size);
    record.SetPosition(0);
    record.Read(data.data() + sizeof size, size);
    return data;
}

void PasteClipboardData(TDiagramLayer& layer, std::span<const std::uint8_t> data) {
    std::int32_t size = 0;
    if (data.size() < sizeof size) throw EInvalidDiagram();
    std::memcpy(&size, data.data(), sizeof size);
    if (size < 0 || std::size_t(size) > data.size() - sizeof size) throw EInvalidDiagram();
    TMemBlockStream record(static_cast<const void*>(data.data() + sizeof size), size);
    layer.AppendSelection(record);
}

}  // namespace quillary
