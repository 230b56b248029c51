#pragma once

#include "document/DiagramPage.h"

#include <string>

namespace quillary {

// The first bytes of every document file: the counted text "QYd".
inline constexpr unsigned char DocumentSignature[4] = {3, 'Q', 'Y', 'd'};

// Reads and checks the 6-byte header of a document file and returns its version. A wrong
// signature fails with "Invalid diagram", a version above FileVersion with "File from
// later program version".
int ReadDocumentHeader(TBaseStream& stream);

// A document: its pages and the stencil layer drawn beneath every page.
class TDiagramContainer : public TDynamicObjectList<TDiagramPage> {
public:
    std::string FontName;  // empty: Arial at 10 points
    std::int32_t FontSize = 0;
    std::int32_t Reserved = 0;
    bool ObjectShadows = false;

    TDiagramContainer();
    ~TDiagramContainer() override;

    TDiagramPage& Page(std::int32_t index) const { return *(*this)[index]; }
    std::int32_t AddPage(std::unique_ptr<TDiagramPage> page);
    TDiagramLayer& Stencil() const { return *Stencil_; }

    // One A4 page with one empty layer and an empty stencil; fonts and the shadow setting
    // stay as they are.
    void New();

    // The document file: header, then the body through the compressor.
    void SaveToStream(TBaseStream& stream) const override;
    // Reads a document file. The document changes only when the whole file was read: a
    // refused header or damaged body leaves it as it was.
    void LoadFromStream(TBaseStream& stream) override;

    // The uncompressed body, as read for a given file version.
    void SaveBody(TBaseStream& stream) const;
    void LoadBody(TBaseStream& stream, int version);

    // Replaces this document's pages, stencil and settings with those of `source`,
    // which is left empty.
    void TakeOver(TDiagramContainer& source);

private:
    std::unique_ptr<TDiagramLayer> Stencil_;
};

}  // namespace quillary
