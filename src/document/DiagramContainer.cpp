#include "document/DiagramContainer.h"

#include "document/CompressedFile.h"
#include "document/DocumentErrors.h"
#include "document/RecordIO.h"
#include "foundation/Deflate.h"
#include "foundation/MemStream.h"
#include "foundation/SafeSave.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace quillary {

TDiagramContainer::TDiagramContainer() : Stencil_(std::make_unique<TDiagramLayer>()) {}

// Pages first, then the stencil (a member, so it would otherwise go before the pages).
TDiagramContainer::~TDiagramContainer() { Clear(); }

std::int32_t TDiagramContainer::AddPage(std::unique_ptr<TDiagramPage> page) {
    return Add(page.release());
}

void TDiagramContainer::New() {
    Clear();
    Page(AddPage(std::make_unique<TDiagramPage>())).Reset(nullptr);
    Stencil_->Clear();
}

void TDiagramContainer::TakeOver(TDiagramContainer& source) {
    Clear();
    for (TDiagramPage* page : source) Add(page);
    source.SetOwnsObjects(false);
    source.Clear();
    source.SetOwnsObjects(true);
    // The stencil stays the same layer, since the editor may hold it as current layer.
    Stencil_->Clear();
    Stencil_->LayerTag = source.Stencil_->LayerTag;
    Stencil_->TakeObjectsFrom(*source.Stencil_);
    FontName = std::move(source.FontName);
    FontSize = source.FontSize;
    Reserved = source.Reserved;
    ObjectShadows = source.ObjectShadows;
}

void TDiagramContainer::SaveBody(TBaseStream& stream) const {
    WriteString16(FontName, stream);
    WriteField<std::int32_t>(stream, FontSize);
    WriteField<std::int32_t>(stream, Reserved);
    WriteField<std::uint8_t>(stream, ObjectShadows ? 1 : 0);
    WriteListCount(stream, Count(), "pages in one document");
    for (std::int32_t i = 0; i < Count(); ++i) Page(i).SaveToStream(stream);
    Stencil_->SaveToStream(stream);
}

void TDiagramContainer::LoadBody(TBaseStream& stream, int version) {
    TLoadScope scope(stream.Available());
    FontName = ReadString16(stream);
    FontSize = ReadField<std::int32_t>(stream);
    Reserved = ReadField<std::int32_t>(stream);
    ObjectShadows = version >= 19 ? ReadField<std::uint8_t>(stream) != 0 : false;
    const std::int32_t count = ReadField<std::uint16_t>(stream);
    CountLoadedItems(count);
    for (std::int32_t i = 0; i < count; ++i) {
        TDiagramPage& page = Page(AddPage(std::make_unique<TDiagramPage>()));
        page.LoadVersioned(stream, version);
    }
    if (version >= 5) Stencil_->LoadVersioned(stream, version);
}

void TDiagramContainer::SaveToStream(TBaseStream& stream) const {
    WriteCompressedFile(stream, DocumentSignature, [this](TBaseStream& body) { SaveBody(body); });
}

int ReadDocumentHeader(TBaseStream& stream) {
    const int version = ReadFileHeader(stream, DocumentSignature);
    if (version < 0) throw EInvalidDiagram();
    return version;
}

namespace {

// Bodies up to this size are inflated in one piece; a larger one (or damaged data) is read
// through the streaming inflater, which decodes only as far as the records go.
constexpr std::size_t MaxWholeBody = std::size_t(256) << 20;

// The inflated body in memory; a record that runs past its end is reported as the
// streaming reader reports it.
class TBodyStream : public TMemBlockStream {
public:
    using TMemBlockStream::TMemBlockStream;
    [[noreturn]] void RaiseShortRead() const override { TBaseStream::RaiseShortRead(); }
};

// Everything the stream still holds.
std::vector<std::uint8_t> ReadRest(TBaseStream& stream) {
    NonStrictScope lenient(stream);
    std::vector<std::uint8_t> bytes;
    for (;;) {
        const std::size_t size = bytes.size();
        // What the stream says is left, and a little more to learn that it ends there.
        const std::size_t want = std::min(std::max<std::size_t>(std::max(stream.Available(), 0), 65536),
                                          std::size_t(INT32_MAX) - size);
        if (want == 0) return bytes;
        bytes.resize(size + want);
        const std::int32_t got = std::max(stream.Read(bytes.data() + size, std::int32_t(want)), 0);
        bytes.resize(size + std::size_t(got));
        if (std::size_t(got) < want) return bytes;
    }
}

}  // namespace

void TDiagramContainer::LoadFromStream(TBaseStream& stream) {
    const int version = ReadDocumentHeader(stream);
    std::vector<std::uint8_t> packed = ReadRest(stream);
    // The budgets follow the stored size, not what it unpacks to.
    TLoadScope scope(std::int64_t(packed.size()));
    TDiagramContainer loaded;
    TByteBlock body;
    if (InflateWhole(packed, body, MaxWholeBody)) {
        std::vector<std::uint8_t>().swap(packed);  // no longer needed while objects are built
        TBodyStream records(static_cast<const void*>(body.Data.get()), std::int32_t(body.Size));
        loaded.LoadBody(records, version);
    } else {
        TMemBlockStream compressed(static_cast<const void*>(packed.data()), std::int32_t(packed.size()));
        TDeflateStream records(compressed, TDeflateDirection::Decompress);
        loaded.LoadBody(records, version);
    }
    TakeOver(loaded);
}

}  // namespace quillary
