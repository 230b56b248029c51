#pragma once

// Groups (kind 8): objects bound into one that move, copy and save as a unit and resize
// their members as each member's anchors say.

#include "document/BaseObject.h"
#include "document/BaseObjectList.h"

#include <cstdint>
#include <memory>

namespace quillary {

class TDiagramLayer;
class TTextObject;

class TGroupObject : public TBaseObject {
public:
    // The bounds are the members' P1-P2 extent (true) or their GetBounds extent (false).
    bool InnerBounds = false;

    TGroupObject() = default;

    // Groups the selected objects of `layer` (copies; the caller removes the originals).
    // Links among them are kept. withLinks gives the group four link points at the
    // middles of its sides and inner bounds; setAnchors gives members without anchors
    // both scalings, unless some member is anchored to an edge.
    static std::unique_ptr<TGroupObject> CreateGroup(const TDiagramLayer& layer, bool setAnchors,
                                                     bool withLinks);
    // Appends copies of the members to `layer`, selected (the caller removes the group).
    void Ungroup(TDiagramLayer& layer) const;

    using TBaseObject::Members;
    TBaseObjectList* Members() override { return &MemberList_; }
    const TBaseObjectList& MemberList() const { return MemberList_; }
    // Adds a member; members are kept selected while inside a group.
    void AddMember(std::unique_ptr<TBaseObject> member);

    // The member whose text the edit-text command edits: the topmost plain text object,
    // else the topmost member that carries text; none without such a member.
    const TTextObject* GroupTextObject() const;
    // The OR of the members' anchors.
    std::uint8_t CombinedAnchors() const;
    // Bounds := the members' extent, inner or outer as InnerBounds says (unchanged when
    // the group is empty).
    void RecalcBounds();

    TPropertyValue GetProperty(int n) const override;
    void SetProperty(int n, const TPropertyValue& value) override;
    std::uint32_t PropertyMask() const override;

    std::unique_ptr<TBaseObject> Create() const override;
    std::unique_ptr<TBaseObject> Clone() const override;
    int ObjectKind() const override { return 8; }
    void SaveToStream(TBaseStream& stream) const override;
    void LoadVersioned(TBaseStream& stream, int version) override;

    // Members in at least mode 2, all in the group's hit colour, then the group's own
    // link points.
    void Draw(TCanvas& canvas, const TDrawContext& context, int index) const override;
    void DrawHighRes(TCanvas& canvas, const TDrawContext& context) const override;
    bool LeftPartsForHighRes() const override;
    void DrawShadow(TCanvas& canvas, const TDrawContext& context) const override;
    // Only the handles the members' anchors let act; a frame alone without anchors.
    void DrawSelection(TCanvas& canvas, const TDrawContext& context, int index) const override;

    // Handles <= 0 move the group and its members; handles 1 to 8 resize the bounds when
    // an anchor lets that edge act, and scale, stretch or move each member as its own
    // anchors say.
    void MoveHandle(std::int32_t dx, std::int32_t dy, TPoint& delta, int snap, TPoint grid,
                    int handle) override;
    void ScaleAbout(TPoint origin, double sx, double sy) override;
    void RotateAbout(bool mirrorX, bool mirrorY, TPoint centre, double angle) override;

    // The handles drawn for these combined anchors: bit (1 << handle number).
    static std::uint32_t ShownHandles(std::uint8_t anchors);

private:
    TBaseObjectList MemberList_;
};

}  // namespace quillary
