#include "document/DiagramContainer.h"

#include "document/DocumentErrors.h"
#include "document/RecordIO.h"
#include "foundation/BufferedStream.h"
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
    stream.Write(DocumentSignature, sizeof DocumentSignature);
    WriteField<std::uint16_t>(stream, FileVersion);
    TDeflateStream body(stream, TDeflateDirection::Compress);
    // Records are written field by field; the coder gets them in large pieces.
    TBufferedStream buffered(0, body, TBufferedStream::kDefaultBufferSize);
    SaveBody(buffered);
    buffered.Flush();
    body.Finish();
}

int ReadDocumentHeader(TBaseStream& stream) {
    unsigned char header[sizeof DocumentSignature + 2] = {};
    std::int32_t got = 0;
    {
        NonStrictScope lenient(stream);
        got = stream.Read(header, sizeof header);
    }
    if (got < std::int32_t(sizeof DocumentSignature) ||
        std::memcmp(header, DocumentSignature, sizeof DocumentSignature) != 0)
        throw EInvalidDiagram();
    if (got < std::int32_t(sizeof header)) throw EInOutError("Read less than expected");
    const int version = header[4] | header[5] << 8;
    if (version > FileVersion) throw ELaterVersion();
    return version;
}

void TDiagramContainer::LoadFromStream(TBaseStream& stream) {
    const int version = ReadDocumentHeader(stream);
    TDiagramContainer loaded;
    TDeflateStream body(stream, TDeflateDirection::Decompress);
    loaded.LoadBody(body, version);
    TakeOver(loaded);
}

void TDiagramContainer::SaveToFile(const std::string& fileName) const {
    SaveReplacingFile(fileName, [this](const std::string& temporary) {
        auto file = OpenBufferedFile(temporary, true);
        SaveToStream(*file);
        file->Flush();  // write errors show here, not in the destructor
    });
}

}  // namespace quillary
