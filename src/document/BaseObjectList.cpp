/*
 * An owning, z-ordered list of diagram objects, stored as a 16-bit count followed by a kind byte
 * and record for each object, with per-thread guards against damaged or oversized input. Reading
 * goes through ReadObjects, which opens a TLoadScope and a nesting guard, so every list read
 * inside one outermost scope shares the same item, pixel and point totals. Copying writes the list
 * to a memory stream and reads it back into an empty list of the same class, so the copies get
 * their links renumbered the same way a load does. Reordering and deletion finish with
 * UpdateAllLinkIndices, because connectors refer to objects by position. Drawing walks from index
 * 0 upward and can skip objects outside an area.
 */
#include "document/BaseObjectList.h"

#include "document/DocumentErrors.h"
#include "document/DrawContext.h"
#include "document/LinkEnd.h"
#include "document/ObjectKinds.h"
#include "document/RecordIO.h"
#include "foundation/MemStream.h"
#include "foundation/Rounding.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace quillary {

namespace {

// Swaps the coordinates as needed so that Left <= Right and Top <= Bottom.
TRect Normalised(const TRect& r) {
    return {std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
            std::max(r.Top, r.Bottom)};
}

// Grows `extent` by `r` (normalised: a line may run right to left); the first rectangle
// starts it.
void Unite(TRect& extent, const TRect& rect, bool& first) {
    const TRect r = Normalised(rect);
    if (first) {
        extent = r;
        first = false;
        return;
    }
    extent.Left = std::min(extent.Left, r.Left);
    extent.Top = std::min(extent.Top, r.Top);
    extent.Right = std::max(extent.Right, r.Right);
    extent.Bottom = std::max(extent.Bottom, r.Bottom);
}

// Groups hold object lists of their own; damaged data must not nest them until the stack
// runs out.
constexpr int MaxListNesting = 200;
// Counted per thread, so reads running on different threads do not add to each other's depth.
thread_local int listNesting = 0;

// The running totals of one outermost read, with its budgets; Depth counts the TLoadScope objects
// now open on this thread.
struct LoadTally {
    int Depth = 0;
    std::int64_t Items = 0;
    std::int64_t Pixels = 0;
    std::int64_t Points = 0;
    std::int64_t PixelBudget = MinLoadedPixels;
    std::int64_t PointBudget = MinLoadedPoints;
};
thread_local LoadTally loadTally;

}  // namespace

TLoadScope::TLoadScope(std::int64_t sourceBytes) {
    // Only the outermost scope (Depth going from 0 to 1) starts fresh totals. Nested scopes, such
    // as a group's member list, only raise the depth and add to the same totals.
    if (loadTally.Depth++ != 0) return;
    // The clamp keeps the products below from overflowing: 2^40 * 64 is only 2^46. A negative size
    // is treated as 0 and leaves just the floors.
    sourceBytes = std::clamp<std::int64_t>(sourceBytes, 0, std::int64_t{1} << 40);
    // Example for 1,000,000 bytes: pixels = max(67,108,864, 64,000,000) = 67,108,864, and points =
    // max(1,048,576, 2,000,000) = 2,000,000.
    loadTally = {1, 0, 0, 0, std::max(MinLoadedPixels, sourceBytes * LoadedPixelsPerByte),
                 std::max(MinLoadedPoints, sourceBytes * LoadedPointsPerByte)};
}

// The totals are not cleared here; the next outermost scope replaces them.
TLoadScope::~TLoadScope() { --loadTally.Depth; }

void CountLoadedItems(std::int64_t count) {
    // The check is made after adding, so counts from nested lists pile up. A group holding lists
    // can pass the limit even though each list stays under 65535.
    loadTally.Items += count;
    if (loadTally.Items > MaxLoadedItems)
        throw Exception("Document too large: more than " + std::to_string(MaxLoadedItems) +
                        " pages, layers and objects");
}

void CheckStoredCount(std::int64_t count, const char* what) {
    if (count > MaxStoredCount)
        throw Exception("Cannot save more than 65535 " + std::string(what) + " (" +
                        std::to_string(count) + ")");
}

void CountLoadedPixels(std::int64_t count) {
    loadTally.Pixels += count;
    if (loadTally.Pixels > loadTally.PixelBudget)
        throw Exception("Document too large: more than " + std::to_string(loadTally.PixelBudget) +
                        " pixels in its pictures");
}

void CountLoadedPoints(std::int64_t count) {
    loadTally.Points += count;
    if (loadTally.Points > loadTally.PointBudget)
        throw Exception("Document too large: more than " + std::to_string(loadTally.PointBudget) +
                        " points in its lines and shapes");
}

void WriteListCount(TBaseStream& stream, std::int32_t count, const char* what) {
    CheckStoredCount(count, what);
    // The check comes first, so a count above 65535 throws instead of being cut down to 16 bits.
    WriteField<std::uint16_t>(stream, std::uint16_t(count));
}

std::int32_t TBaseObjectList::Add(std::unique_ptr<TBaseObject> object) {
    // Owner is set before the pointer is handed over; the base list then holds the raw pointer and
    // owns it.
    object->Owner = this;
    return TDynamicObjectList::Add(object.release());
}

void TBaseObjectList::TakeObjectsFrom(TBaseObjectList& source) {
    SetCapacity(std::max(Capacity(), Count() + source.Count()));
    for (TBaseObject* object : source) Add(std::unique_ptr<TBaseObject>(object));
    // Ownership is switched off around Clear, so the source drops its pointers without deleting
    // objects this list now holds. It is then switched back on, so the source owns whatever is
    // added to it later.
    source.SetOwnsObjects(false);
    source.Clear();
    source.SetOwnsObjects(true);
}

std::unique_ptr<TBaseObjectList> TBaseObjectList::CreateEmpty() const {
    return std::make_unique<TBaseObjectList>();
}

void TBaseObjectList::SaveToStream(TBaseStream& stream) const {
    WriteListCount(stream, Count(), "objects in one list");
    for (std::int32_t i = 0; i < Count(); ++i) {
        const TBaseObject& object = Object(i);
        // The reader uses this kind byte to choose the class it creates before it reads the
        // record.
        WriteField<std::uint8_t>(stream, std::uint8_t(object.ObjectKind()));
        object.SaveToStream(stream);
    }
}

void TBaseObjectList::SaveSelectedObjects(TBaseStream& stream) const {
    // The count written here must equal the number of records the loop writes, one for each object
    // whose Selected flag is set.
    WriteListCount(stream, SelectedCount(), "objects in one list");
    for (std::int32_t i = 0; i < Count(); ++i) {
        const TBaseObject& object = Object(i);
        if (!object.Selected) continue;
        WriteField<std::uint8_t>(stream, std::uint8_t(object.ObjectKind()));
        // Connectors override this to renumber their link indices among the selected objects only.
        object.SaveSelectedToStream(stream);
    }
}

void TBaseObjectList::LoadVersioned(TBaseStream& stream, int version) {
    ReadObjects(stream, version);
}

void TBaseObjectList::ReadObjects(TBaseStream& stream, int version) {
    // If the depth would pass MaxListNesting, the constructor undoes its own increment before
    // throwing, because the destructor does not run for an object whose constructor threw.
    struct Nesting {
        Nesting() {
            if (++listNesting > MaxListNesting) {
                --listNesting;
                throw EInvalidDiagram();
            }
        }
        ~Nesting() { --listNesting; }
    } nesting;
    // Nested group lists open their own scope, but share this read's totals.
    TLoadScope scope(stream.Available());
    // New connectors stored link indices relative to the record's first object. For example, with
    // present = 5, a stored index 2 becomes 7.
    const std::int32_t present = Count();
    // Only connectors hold stored links, so only they are resolved; objects present
    // before keep links that are already current.
    std::vector<TBaseObject*> connectors;
    auto resolve = [&connectors] {
        for (TBaseObject* connector : connectors) connector->ResolveLinks();
    };
    try {
        // The count is checked against the item budget before capacity is reserved, so a damaged
        // count never gets to allocate.
        const std::int32_t count = ReadField<std::uint16_t>(stream);
        CountLoadedItems(count);
        SetCapacity(std::max(Capacity(), present + count));
        for (std::int32_t i = 0; i < count; ++i) {
            std::unique_ptr<TBaseObject> object =
                CreateObjectOfKind(ReadField<std::uint8_t>(stream));
            // If this read throws, the object is in neither the list nor `connectors`, and its
            // unique_ptr frees it.
            object->LoadVersioned(stream, version);
            if (object->IsConnector()) {
                if (present > 0) object->OffsetStoredLinks(present);
                connectors.push_back(object.get());
            }
            // The pointer kept in `connectors` remains valid because the list now owns the object.
            Add(std::move(object));
        }
    } catch (...) {
        // What was read stays in the list, with its links as far as they can be made.
        resolve();
        throw;
    }
    // Links are resolved only after the whole record is read, so that links pointing to objects
    // later in the record can also be found.
    resolve();
}

void TBaseObjectList::AppendCopy(const TBaseObjectList& source, bool selectedOnly) {
    TMemStream stream;
    // Object list records only: subclasses put their own fields around them.
    if (selectedOnly)
        source.SaveSelectedObjects(stream);
    else
        source.TBaseObjectList::SaveToStream(stream);
    stream.SetPosition(0);
    // The list is fresh and empty, so `present` is 0 there and no stored links are shifted.
    std::unique_ptr<TBaseObjectList> copies = source.CreateEmpty();
    copies->ReadObjects(stream, FileVersion);
    // Copies of a selection arrive selected; copies of a whole list arrive unselected.
    TakeObjects(*copies, selectedOnly);
}

void TBaseObjectList::TakeObjects(TBaseObjectList& from, bool selected) {
    for (TBaseObject* object : from) object->Selected = selected;
    TakeObjectsFrom(from);
    // The moved connectors still hold their indices in the other list.
    UpdateAllLinkIndices();
}

TBaseObject* TBaseObjectList::FindObjectAt(std::int32_t x, std::int32_t y,
                                           std::int32_t tolerancePixels,
                                           const TDrawContext& context) const {
    // The pixel tolerance is turned into document units with ScaleX and used on both axes. For
    // example, 4 pixels at ScaleX 2 gives 2 units.
    const std::int64_t t = Round(tolerancePixels / context.ScaleX);
    const TPoint p = context.UnmapPoint({x, y});
    // Scanning from the top of the z-order returns the topmost hit. Each rectangle includes its
    // left and top edges and excludes its right and bottom, each side widened by t.
    for (std::int32_t i = Count(); i-- > 0;) {
        TBaseObject& object = Object(i);
        const TRect r = Normalised(object.GetPositionRect());
        if (r.Left - t <= p.X && p.X < r.Right + t && r.Top - t <= p.Y && p.Y < r.Bottom + t)
            return &object;
    }
    return nullptr;
}

void TBaseObjectList::SelectAll() {
    for (std::int32_t i = 0; i < Count(); ++i) Object(i).Selected = true;
}

void TBaseObjectList::ClearSelection() {
    for (std::int32_t i = 0; i < Count(); ++i) Object(i).Selected = false;
}

std::int32_t TBaseObjectList::SelectedCount() const {
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < Count(); ++i) n += Object(i).Selected ? 1 : 0;
    return n;
}

TBaseObject* TBaseObjectList::LastSelected() const {
    for (std::int32_t i = Count(); i-- > 0;)
        if (Object(i).Selected) return &Object(i);
    return nullptr;
}

std::int32_t TBaseObjectList::SelectedIndexOf(const TBaseObject* object) const {
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < Count(); ++i) {
        const TBaseObject& o = Object(i);
        // Counts the selected objects below it. An object that is found but not selected gives -1.
        if (&o == object) return o.Selected ? n : -1;
        if (o.Selected) ++n;
    }
    return -1;
}

void TBaseObjectList::DeleteSelected() {
    for (std::int32_t i = Count(); i-- > 0;)
        if (i < Count() && Object(i).Selected) Delete(i);
    UpdateAllLinkIndices();
}

void TBaseObjectList::BringSelectedToFront() {
    const std::int32_t count = Count();
    std::int32_t i = 0;
    // Runs once per original object. When a selected object moves to the top, the next object
    // slides into i, so i is not advanced. Example: [A*, B, C*] becomes [B, C*, A], then [B, A,
    // C], keeping A below C.
    for (std::int32_t n = 0; n < count; ++n) {
        if (Object(i).Selected)
            Move(i, count - 1);
        else
            ++i;
    }
    UpdateAllLinkIndices();
}

void TBaseObjectList::SendSelectedToBack() {
    const std::int32_t count = Count();
    std::int32_t i = count - 1;
    // The mirror of the loop above. Example: [A*, B, C*] becomes [C, A, B], then [A, C, B], so the
    // selected objects keep their order at the bottom.
    for (std::int32_t n = 0; n < count; ++n) {
        if (Object(i).Selected)
            Move(i, 0);
        else
            --i;
    }
    UpdateAllLinkIndices();
}

void TBaseObjectList::BringToFront(TBaseObject& object) {
    const std::int32_t i = IndexOf(&object);
    // An object that is not in this list is ignored.
    if (i < 0) return;
    Move(i, Count() - 1);
    UpdateAllLinkIndices();
}

void TBaseObjectList::SendToBack(TBaseObject& object) {
    const std::int32_t i = IndexOf(&object);
    if (i < 0) return;
    Move(i, 0);
    UpdateAllLinkIndices();
}

void TBaseObjectList::UpdateAllLinkIndices() {
    for (std::int32_t i = 0; i < Count(); ++i) Object(i).UpdateLinkIndices();
}

void TBaseObjectList::ResolveAllLinks() {
    for (std::int32_t i = 0; i < Count(); ++i) Object(i).ResolveLinks();
}

TRect TBaseObjectList::GetExtent() const {
    // Stays all zero when there is nothing to unite.
    TRect extent{};
    bool first = true;
    for (std::int32_t i = 0; i < Count(); ++i) Unite(extent, Object(i).GetBounds(), first);
    return extent;
}

TRect TBaseObjectList::GetSelectionExtent() const {
    TRect extent{};
    bool first = true;
    for (std::int32_t i = 0; i < Count(); ++i)
        if (Object(i).Selected) Unite(extent, Object(i).GetBounds(), first);
    return extent;
}

TRect TBaseObjectList::GetPositionExtent() const {
    TRect extent{};
    bool first = true;
    for (std::int32_t i = 0; i < Count(); ++i)
        Unite(extent, Object(i).GetPositionRect(), first);
    return extent;
}

void TBaseObjectList::MoveSelected(std::int32_t dx, std::int32_t dy, TPoint& delta, int snap,
                                   TPoint grid, int handle) {
    TBaseObject* first = nullptr;
    bool several = false;
    // The scan stops at the second selected object; that is enough to tell one from several.
    for (std::int32_t i = 0; i < Count() && !several; ++i) {
        if (!Object(i).Selected) continue;
        if (first)
            several = true;
        else
            first = &Object(i);
    }
    if (!first) return;
    if (!several) {
        // A single object applies its own handle and snap rules.
        first->MoveHandle(dx, dy, delta, snap, grid, handle);
        return;
    }
    // With several objects, the whole set moves by a multiple of the grid. A grid size of at least
    // 1 prevents division by zero. Example: dx = 13 on grid 10 gives Round(1.3) * 10 = 10.
    const double gx = std::max(grid.X, 1), gy = std::max(grid.Y, 1);
    delta = {Round(gx * Round(dx / gx)), Round(gy * Round(dy / gy))};
    for (std::int32_t i = 0; i < Count(); ++i) {
        if (!Object(i).Selected) continue;
        TPoint applied;
        // Handle -1 and snap 0 make each object move by exactly delta, so all the objects stay
        // aligned with each other.
        Object(i).MoveHandle(delta.X, delta.Y, applied, 0, grid, -1);
    }
}

void TBaseObjectList::RotateSelected(bool mirrorX, bool mirrorY, TPoint centre, double angle) {
    for (std::int32_t i = 0; i < Count(); ++i)
        if (Object(i).Selected) Object(i).RotateAbout(mirrorX, mirrorY, centre, angle);
    // Turned connectors whose ends sit on turned objects are pulled back onto those objects' link
    // points.
    FollowSelectedLinks();
}

void TBaseObjectList::FollowSelectedLinks() {
    for (std::int32_t i = 0; i < Count(); ++i) {
        TBaseObject& connector = Object(i);
        if (!connector.Selected || !connector.IsConnector()) continue;
        // The targets are collected first, so the span from LinkEnds is not read while
        // LinkedObjectChanged may be changing the ends.
        std::vector<TBaseObject*> targets;
        for (const TLinkEnd& end : connector.LinkEnds())
            if (end.Object && end.Object->Selected) targets.push_back(end.Object);
        for (TBaseObject* target : targets) connector.LinkedObjectChanged(*target);
    }
}

void TBaseObjectList::CommitRotationSelected() {
    for (std::int32_t i = 0; i < Count(); ++i)
        if (Object(i).Selected) Object(i).CommitRotation();
}

bool TBaseObjectList::SetPropertyOfSelected(int index, const TPropertyValue& value, bool force) {
    bool applied = false, changed = false;
    std::exception_ptr refusal;
    ApplyPropertyToSelected(index, value, force, applied, changed, refusal);
    // A refusal is thrown only when no object took the value.
    if (!applied && refusal) std::rethrow_exception(refusal);
    return changed;
}

void TBaseObjectList::ApplyPropertyToSelected(int index, const TPropertyValue& value, bool force, bool& applied,
                                              bool& changed, std::exception_ptr& refusal) {
    for (std::int32_t i = 0; i < Count(); ++i) {
        TBaseObject& object = Object(i);
        if (!object.Selected) continue;
        // A group is not set itself; its members are searched with the same flags and the same
        // results.
        if (TBaseObjectList* members = object.Members()) {
            members->ApplyPropertyToSelected(index, value, force, applied, changed, refusal);
            continue;
        }
        // The bit is tested only for 0 to 31, because PropertyBit shifts a 32-bit one. Any other
        // index counts as missing and is applied only when forced.
        const bool has = index >= 0 && index < 32 && (object.PropertyMask() & PropertyBit(index));
        if (!force && !has) continue;
        // Setters check the value before they change anything.
        try {
            // A property the object lacks cannot be read back, so forcing it counts as a change.
            const TPropertyValue before = has ? object.GetProperty(index) : TPropertyValue();
            object.SetProperty(index, value);
            applied = true;
            if (!has || object.GetProperty(index) != before) changed = true;
        } catch (const Exception&) {
            // Only the first refusal is kept, and the loop goes on to the other objects.
            if (!refusal) refusal = std::current_exception();
        }
    }
}

void TBaseObjectList::DrawSelections(TCanvas& canvas, const TDrawContext& context) const {
    // The list index is passed on so that the handles get hit colours for that index.
    for (std::int32_t i = 0; i < Count(); ++i) Object(i).DrawSelection(canvas, context, i);
}

TRect DeviceReach(const TBaseObject& object, const TDrawContext& context) {
    // Keeps widened rectangles far inside the int range; nothing that large is drawn.
    const auto clamped = [](std::int64_t v) {
        // Far is 2^29, so the coordinates after widening stay well inside the int32 range.
        constexpr std::int64_t Far = std::int64_t(1) << 29;
        return std::int32_t(v < -Far ? -Far : v > Far ? Far : v);
    };
    TRect r = context.MapRect(object.GetBounds());
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    constexpr std::int64_t Slack = 32;
    // The rectangle is widened on each side by its own size plus 32. Example: (10,10)-(110,50)
    // gives w = 132 and h = 72, so the reach is (-122,-62)-(242,122).
    const std::int64_t w = std::int64_t(r.Right) - r.Left + Slack, h = std::int64_t(r.Bottom) - r.Top + Slack;
    return {clamped(r.Left - w), clamped(r.Top - h), clamped(r.Right + w), clamped(r.Bottom + h)};
}

bool MayShow(const TBaseObject& object, const TDrawContext& context, const TRect& area) {
    const TRect reach = DeviceReach(object, context);
    // A strict overlap test; a reach that only touches the area's exclusive right or bottom edge
    // does not count.
    return reach.Left < area.Right && reach.Right > area.Left && reach.Top < area.Bottom && reach.Bottom > area.Top;
}

void TBaseObjectList::DrawAll(TCanvas& canvas, const TDrawContext& context, const TRect* area) const {
    for (std::int32_t i = 0; i < Count(); ++i)
        if (!area || MayShow(Object(i), context, *area)) Object(i).Draw(canvas, context, i);
}

bool TBaseObjectList::DrawAllHighRes(TCanvas& canvas, const TDrawContext& context, const TRect* area,
                                     const TUpperObjectDraw* upper, bool raised) const {
    for (std::int32_t i = 0; i < Count(); ++i) {
        const TBaseObject& object = Object(i);
        if (area && !MayShow(object, context, *area)) continue;
        // Once an object at or below this one has left parts for this pass, every later object is
        // passed to Upper instead of being drawn here.
        if (raised && upper) {
            (*upper)(object, i);
            continue;
        }
        // Tested before drawing because LeftPartsForHighRes reports the last base pass. The object
        // that sets the flag is still drawn here.
        raised = raised || object.LeftPartsForHighRes();
        object.DrawHighRes(canvas, context);
    }
    // The caller passes this as `raised` to the list above, so the upper handling carries on
    // across lists.
    return raised;
}

void TBaseObjectList::DrawAllShadows(TCanvas& canvas, const TDrawContext& context, const TRect* area) const {
    for (std::int32_t i = 0; i < Count(); ++i)
        if (!area || MayShow(Object(i), context, *area)) Object(i).DrawShadow(canvas, context);
}

}  // namespace quillary
