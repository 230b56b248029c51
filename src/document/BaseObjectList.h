#pragma once

#include "document/BaseObject.h"
#include "foundation/DynamicList.h"
#include "render/Geometry.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace quillary {

class TBaseStream;
class TCanvas;
struct TDrawContext;

// The device rectangle an object may paint in: its bounds widened by its own size and a
// few pixels, so that text running out of its box, line ends and handles stay inside.
TRect DeviceReach(const TBaseObject& object, const TDrawContext& context);
// Whether the object may paint inside `area` (device pixels, right and bottom exclusive).
bool MayShow(const TBaseObject& object, const TDrawContext& context, const TRect& area);

// Draws an object of the double-resolution pass that lies above parts drawn there.
using TUpperObjectDraw = std::function<void(const TBaseObject& object, int index)>;

// Documents, palettes, clipboard data and undo snapshots are written at this version.
inline constexpr int FileVersion = 19;

// Item counts of lists are stored as 16-bit numbers.
inline constexpr std::int32_t MaxStoredCount = 0xFFFF;

// A document, layer record or palette read at once holds at most this many pages, layers
// and objects in all; more is refused before it is built, so that a small file cannot
// unpack into a huge document.
inline constexpr std::int64_t MaxLoadedItems = 1000000;
// What one read may build beyond its items follows the size of the data as stored: a
// small file cannot justify gigabytes of pixels or millions of vertices, a large one may
// carry them. Every read may hold at least the floors.
inline constexpr std::int64_t MinLoadedPixels = std::int64_t{1} << 26;
inline constexpr std::int64_t LoadedPixelsPerByte = 64;
inline constexpr std::int64_t MinLoadedPoints = std::int64_t{1} << 20;
inline constexpr std::int64_t LoadedPointsPerByte = 2;

// Counts `count` more pages, layers or objects of the read under way on this thread and
// refuses the data when the total passes MaxLoadedItems.
void CountLoadedItems(std::int64_t count);
// Count the pixels of pictures and the vertices of polygons and curves of the read under
// way against its budgets; both are checked before the memory is taken.
void CountLoadedPixels(std::int64_t count);
void CountLoadedPoints(std::int64_t count);

// Marks one read: the outermost scope on a thread starts new totals, with budgets for
// `sourceBytes` bytes of stored data.
class TLoadScope {
public:
    explicit TLoadScope(std::int64_t sourceBytes);
    ~TLoadScope();
    TLoadScope(const TLoadScope&) = delete;
    TLoadScope& operator=(const TLoadScope&) = delete;
};

// Writes the 16-bit count of a list; more items than the format can count fail with a
// message naming `what` ("objects in one layer") instead of wrapping.
void WriteListCount(TBaseStream& stream, std::int32_t count, const char* what);
// Refuses a list longer than a file can hold, with the message a save would give, so
// that commands which add can stop before the document can no longer be saved.
void CheckStoredCount(std::int64_t count, const char* what);

// An ordered list of diagram objects, index 0 at the bottom of the z-order. It owns its
// objects and carries every operation the editor applies to a set of them.
class TBaseObjectList : public TDynamicObjectList<TBaseObject> {
public:
    TBaseObjectList() = default;

    // Appends at the top; the list becomes the object's owner.
    std::int32_t Add(std::unique_ptr<TBaseObject> object);
    TBaseObject& Object(std::int32_t index) const { return *(*this)[index]; }

    // Moves all objects of `source`, in order, to the top of this list; `source` ends
    // empty. The objects stay where they are in memory, so links between them hold.
    void TakeObjectsFrom(TBaseObjectList& source);

    // Virtual constructor: an empty list of the same class.
    virtual std::unique_ptr<TBaseObjectList> CreateEmpty() const;

    // The object list record: 16-bit count, then kind byte and record of each object.
    void SaveToStream(TBaseStream& stream) const override;
    // Appends the objects of an object list record; stored links of the new objects are
    // taken relative to them, then all links of the list are resolved.
    virtual void LoadVersioned(TBaseStream& stream, int version);
    // The record of only the selected objects, connectors' links renumbered among them.
    void SaveSelectedObjects(TBaseStream& stream) const;

    // Appends copies of Source's objects (or of its selected ones, which then arrive
    // selected); links among the copied objects are kept.
    void AppendCopy(const TBaseObjectList& source, bool selectedOnly);

    // Topmost object whose normalised position rectangle, widened by the tolerance,
    // holds the screen point.
    TBaseObject* FindObjectAt(std::int32_t x, std::int32_t y, std::int32_t tolerancePixels,
                              const TDrawContext& context) const;

    void SelectAll();
    void ClearSelection();
    std::int32_t SelectedCount() const;
    TBaseObject* LastSelected() const;
    // Position among the selected objects counted from the bottom; -1 when not selected.
    std::int32_t SelectedIndexOf(const TBaseObject* object) const;

    void DeleteSelected();
    void BringSelectedToFront();
    void SendSelectedToBack();
    void BringToFront(TBaseObject& object);
    void SendToBack(TBaseObject& object);
    void UpdateAllLinkIndices();
    void ResolveAllLinks();

    // Unions of the objects' bounds; all zero when there is nothing to unite.
    TRect GetExtent() const;
    TRect GetSelectionExtent() const;
    TRect GetPositionExtent() const;

    void MoveSelected(std::int32_t dx, std::int32_t dy, TPoint& delta, int snap, TPoint grid,
                      int handle);
    // Turns and mirrors the selection; connectors turned with the objects they are attached
    // to end on those objects' link points again.
    void RotateSelected(bool mirrorX, bool mirrorY, TPoint centre, double angle);
    // Selected connectors do not follow selected objects that move unequally (turned or
    // scaled): this pulls their ends on such objects back onto the link points.
    void FollowSelectedLinks();
    void CommitRotationSelected();
    // Sets a property on every selected object that has it (every one when forced),
    // descending into groups. An object that refuses the value stays as it was and the
    // others still take it; only when none takes it is the first refusal thrown, so the
    // selection is never changed half-way. True when some object's value changed.
    bool SetPropertyOfSelected(int index, const TPropertyValue& value, bool force);

    void DrawSelections(TCanvas& canvas, const TDrawContext& context) const;
    // With Area (device pixels), objects that cannot paint inside it (MayShow) are skipped.
    virtual void DrawAll(TCanvas& canvas, const TDrawContext& context, const TRect* area = nullptr) const;
    // The double-resolution pass. With Upper, objects above one that left parts for it are
    // handed to Upper instead, so that they can be drawn over those parts; Raised says an
    // object of a list below left parts. Returns whether one has, in this list or below.
    bool DrawAllHighRes(TCanvas& canvas, const TDrawContext& context, const TRect* area = nullptr,
                        const TUpperObjectDraw* upper = nullptr, bool raised = false) const;
    virtual void DrawAllShadows(TCanvas& canvas, const TDrawContext& context, const TRect* area = nullptr) const;

protected:
    void ReadObjects(TBaseStream& stream, int version);
    // Moves every object of `from` to the top of this list, links kept, with the
    // selection flag given; `from` is left empty.
    void TakeObjects(TBaseObjectList& from, bool selected);

private:
    void ApplyPropertyToSelected(int index, const TPropertyValue& value, bool force, bool& applied, bool& changed,
                                 std::exception_ptr& refusal);
};

}  // namespace quillary
