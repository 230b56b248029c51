#include "document/DiagramContainer.h"

#include "document/CompressedFile.h"
#include "document/DocumentErrors.h"
#include "document/RecordIO.h"
#include "foundation/Deflate.h"
#include "foundation/SafeSave.h"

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
    Stencil_ = std::exchange(source.Stencil_, std::make_unique<TDiagramLayer>());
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
    FontName = ReadString16(stream);
    FontSize = ReadField<std::int32_t>(stream);
    Reserved = ReadField<std::int32_t>(stream);
    ObjectShadows = version >= 19 ? ReadField<std::uint8_t>(stream) != 0 : false;
    const std::int32_t count = ReadField<std::uint16_t>(stream);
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

void TDiagramContainer::LoadFromStream(TBaseStream& stream) {
    const int version = ReadDocumentHeader(stream);
    TDiagramContainer loaded;
    TDeflateStream body(stream, TDeflateDirection::Decompress);
    loaded.LoadBody(body, version);
    TakeOver(loaded);
}

}  // namespace quillary
