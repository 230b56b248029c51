/*
 * Declares the test object kinds over TBaseObject. Each overrides Create and ObjectKind, so the
 * list can make a fresh instance and a saved kind number maps back to its class.
 */
#pragma once

// Small object kinds for the document tests: a box with four link points (kind 2), a
// connector line (kind 4) and a group (kind 8). The real kinds live in src/objects.

#include "document/BaseObject.h"
#include "document/BaseObjectList.h"
#include "document/LinkEnd.h"

namespace quillary::test {

class TTestBoxObject : public TBaseObject {
public:
    std::int32_t LineColor = 0;
    // The tests compare boxes whose fill was never changed against 0xFFFFFF.
    std::int32_t FillColor = 0xFFFFFF;

    TTestBoxObject();
    static std::unique_ptr<TTestBoxObject> Make(TRect r);

    TPropertyValue GetProperty(int n) const override;
    void SetProperty(int n, const TPropertyValue& value) override;
    std::uint32_t PropertyMask() const override;
    std::unique_ptr<TBaseObject> Create() const override { return std::make_unique<TTestBoxObject>(); }
    int ObjectKind() const override { return 2; }
    void SaveToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;
    void Draw(TCanvas& canvas, const TDrawContext& context, int index) const override;
    void DrawShadow(TCanvas& canvas, const TDrawContext& context) const override;
};

// AttachEnd links an end to an object's link point, and the link overrides keep each end's
// pointer, stored index and position in step.
class TTestLineObject : public TBaseObject {
public:
    std::int32_t LineColor = 0;
    // Start and End refer into Ends, so LinkEnds can expose both as one span.
    TLinkEnd Ends[2];
    TLinkEnd& Start = Ends[0];
    TLinkEnd& End = Ends[1];

    TTestLineObject();
    ~TTestLineObject() override;
    static std::unique_ptr<TTestLineObject> Make(TPoint a, TPoint b);

    // Attaches end 1 (start) or 2 (end) to link point `linkPoint` of `object`.
    void AttachEnd(int end, TBaseObject& object, int linkPoint);

    TPropertyValue GetProperty(int n) const override;
    void SetProperty(int n, const TPropertyValue& value) override;
    std::uint32_t PropertyMask() const override;
    std::unique_ptr<TBaseObject> Create() const override { return std::make_unique<TTestLineObject>(); }
    int ObjectKind() const override { return 4; }
    bool IsConnector() const override { return true; }
    std::span<const TLinkEnd> LinkEnds() const override { return Ends; }
    void SaveToStream(TBaseStream& stream) const override;
    void SaveSelectedToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;
    bool LinkedObjectChanged(TBaseObject& object) override;
    void LinkedObjectDestroyed(TBaseObject& object) override;
    void LinkPointRemoved(TBaseObject& object, int pointIndex) override;
    void UpdateLinkIndices() override;
    void ResolveLinks() override;
    void OffsetStoredLinks(std::int32_t count) override;
    void Draw(TCanvas& canvas, const TDrawContext& context, int index) const override;

private:
    void SaveCommon(TBaseStream& stream) const;
};

class TTestGroupObject : public TBaseObject {
public:
    // Returned by Members, which lets list operations such as the bulk property setter reach the
    // group's objects.
    TBaseObjectList Items;

    std::unique_ptr<TBaseObject> Create() const override { return std::make_unique<TTestGroupObject>(); }
    int ObjectKind() const override { return 8; }
    TBaseObjectList* Members() override { return &Items; }
    void SaveToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;
};

}  // namespace quillary::test
