/*
 * Unit tests for TDynamicList and TDynamicObjectList that pin down the growth rule, count and
 * capacity changes, reordering, assignment between lists, streaming, and which list frees stored
 * objects. Contents copies a list into a std::vector so a whole list can be compared with one
 * literal, and Fill appends literal items. Streaming tests write into a TMemStream and rewind it
 * with SetPosition(0) before loading from it. TCounted tracks live instances through a static
 * counter, so the object-list tests can see exactly when elements are destroyed.
 */
#include "foundation/DynamicList.h"
#include "foundation/Exception.h"
#include "foundation/MemStream.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillary {
namespace {

// Copies the items in iteration order, so that a test can compare the whole list with one vector
// literal.
std::vector<int> Contents(const TDynamicList<int>& list)
{
    return {list.begin(), list.end()};
}

// Returns the same list, so a call such as Move can be chained straight onto the filled list, as
// the Move cases do.
TDynamicList<int>& Fill(TDynamicList<int>& list, std::initializer_list<int> items)
{
    for (int item : items)
        list.Add(item);
    return list;
}

TEST(DynamicList, GrowsTo16ThenDoublesOrByGrowBy)
{
    TDynamicList<int> list;
    // An empty list has no storage. The first Add allocates 16 slots, and the 17th item doubles
    // the capacity to 32.
    EXPECT_EQ(list.Capacity(), 0);
    list.Add(0);
    EXPECT_EQ(list.Capacity(), 16);
    for (int i = 1; i < 17; ++i)
        list.Add(i);
    EXPECT_EQ(list.Capacity(), 32);
    EXPECT_EQ(list.Count(), 17);
    EXPECT_EQ(list[16], 16);

    TDynamicList<int> stepped;
    // With a positive grow-by step, capacity grows by that step instead of doubling. That gives 5
    // slots after the first Add and 10 once the sixth item arrives.
    stepped.SetGrowBy(5);
    stepped.Add(1);
    EXPECT_EQ(stepped.Capacity(), 5);
    for (int i = 0; i < 5; ++i)
        stepped.Add(i);
    EXPECT_EQ(stepped.Capacity(), 10);

    // Doubling nothing would leave no room for the first item.
    TDynamicList<int> negative;
    negative.SetGrowBy(-3);
    negative.Add(7);
    EXPECT_EQ(negative.Capacity(), 16);
    EXPECT_EQ(negative[0], 7);
}

TEST(DynamicList, CapacityAndCountChanges)
{
    TDynamicList<int> list;
    Fill(list, {1, 2, 3, 4, 5});
    // Lowering capacity below the count drops the trailing items, so five items cut to capacity 2
    // leave {1, 2}.
    list.SetCapacity(2);
    EXPECT_EQ(Contents(list), (std::vector<int>{1, 2}));
    // Raising the count past capacity grows capacity to exactly the new count, 4, not to a doubled
    // size.
    list.SetCount(4);
    EXPECT_EQ(list.Capacity(), 4);
    EXPECT_EQ(list.Count(), 4);
    list.SetCount(1);
    // Trim shrinks capacity to the current count, here 1. Clear then releases the storage, leaving
    // capacity and count both at 0.
    list.Trim();
    EXPECT_EQ(list.Capacity(), 1);
    list.Clear();
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.Count(), 0);
}

TEST(DynamicList, MoveInsertRemoveAndIndexOf)
{
    // Each case moves the item at index from to index to in {1, 2, 3, 4}, and the others shift to
    // close the gap. For example, 3->0 brings 4 to the front to give {4, 1, 2, 3}, while 2->2
    // changes nothing.
    struct Case {
        int from, to;
        std::vector<int> expected;
    } cases[] = {
        {3, 0, {4, 1, 2, 3}}, {0, 3, {2, 3, 4, 1}}, {1, 2, {1, 3, 2, 4}}, {2, 2, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        TDynamicList<int> list;
        Fill(list, {1, 2, 3, 4}).Move(c.from, c.to);
        EXPECT_EQ(Contents(list), c.expected) << c.from << "->" << c.to;
    }

    TDynamicList<int> list;
    Fill(list, {1, 2, 3});
    // Insert accepts index Count as an append position. {9, 1, 2, 3} plus Insert(4, 8) gives {9,
    // 1, 2, 3, 8}, and Remove(2) then drops the 2.
    list.Insert(0, 9);
    list.Insert(4, 8);
    list.Remove(2);
    EXPECT_EQ(Contents(list), (std::vector<int>{9, 1, 3, 8}));
    EXPECT_EQ(list.IndexOf(3), 2);
    EXPECT_EQ(list.IndexOf(7), -1);
    // The count is now 4. Insert accepted 4 as an append position, but Remove and a Move target
    // both reject index 4 with std::out_of_range.
    EXPECT_THROW(list.Remove(4), std::out_of_range);
    EXPECT_THROW(list.Move(0, 4), std::out_of_range);
}

TEST(DynamicList, AssignCopiesItemsFromAnotherList)
{
    TDynamicList<int> source;
    Fill(source, {1, 2, 3});
    TDynamicList<int> dest;
    Fill(dest, {7, 7, 7, 7, 7});
    // Assign replaces every existing item and sizes capacity to the source's count, 3, rather than
    // keeping the room held by the five sevens.
    dest.Assign(source);
    EXPECT_EQ(Contents(dest), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(dest.Capacity(), 3);

    TDynamicList<double> other;
    try {
        // Lists of different item types cannot be assigned, and the message names both
        // instantiations. FAIL() catches the case where no exception is thrown.
        other.Assign(source);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot assign TDynamicList<int> to TDynamicList<double>");
    }
}

TEST(DynamicList, StreamsAsCountAndRawItems)
{
    TDynamicList<int32_t> list;
    for (int i = 0; i < 1000; ++i)
        list.Add(i * 3);
    TMemStream stream;
    list.SaveToStream(stream);
    // The stream holds a 4-byte count followed by the raw item bytes, so 1000 int32 items give 4 +
    // 4000 bytes.
    EXPECT_EQ(stream.Size(), 4 + 4000);

    stream.SetPosition(0);
    TDynamicList<int32_t> back;
    // The item 5 already in the list must be discarded. Loading replaces the contents, and
    // capacity ends equal to the loaded count.
    back.Add(5);
    back.LoadFromStream(stream);
    ASSERT_EQ(back.Count(), 1000);
    EXPECT_EQ(back.Capacity(), 1000);
    EXPECT_TRUE(std::equal(list.begin(), list.end(), back.begin()));
}

TEST(DynamicList, LoadingFromBadOrShortData)
{
    TDynamicList<int32_t> list;
    TMemStream empty;
    list.Add(1);
    list.LoadFromStream(empty);  // ends before the count: empty list, no error
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(empty.Strict());

    // Every count is followed by only eight bytes, and each one must end in a read error. -5 is
    // rejected, 3 needs one item more than the two present, and 1 << 30 claims far more than the
    // stream holds.
    for (int32_t count : {-5, 3, 1 << 30}) {
        TMemStream stream;
        stream.Write(&count, 4);
        test::WriteAll(stream, std::string(8, 'x'));  // two items only
        stream.SetPosition(0);
        try {
            list.LoadFromStream(stream);
            ADD_FAILURE() << count;
        } catch (const EInOutError& e) {
            EXPECT_STREQ(e.what(), "Error reading from stream - TMemStream");
        }
        EXPECT_LE(list.Capacity(), 65536) << count;  // no allocation of the claimed size
    }
}

// Counts live objects so that frees show.
struct TCounted {
    // Each constructor increments this and each destructor decrements it. The first object-list
    // test resets it to 0 before counting.
    static inline int live = 0;
    TCounted() { ++live; }
    ~TCounted() { --live; }
};

TEST(DynamicObjectList, OwnershipDecidesWhoFrees)
{
    TCounted::live = 0;
    {
        // A new object list owns its items by default. Delete and Clear free the objects, while
        // Remove only detaches them.
        TDynamicObjectList<TCounted> list;
        EXPECT_TRUE(list.OwnsObjects());
        for (int i = 0; i < 5; ++i)
            list.Add(new TCounted);
        list.Delete(0);
        EXPECT_EQ(TCounted::live, 4);
        TCounted* kept = list[0];
        // Remove takes the pointer out without freeing it. The live count therefore stays at 4,
        // and the test must delete kept itself.
        list.Remove(0);
        EXPECT_EQ(TCounted::live, 4);
        EXPECT_EQ(list.IndexOf(kept), -1);
        delete kept;
        list.Clear();
        EXPECT_EQ(TCounted::live, 0);
        // This object is left in the list so that the owning list's destructor must free it, which
        // the check after the block confirms.
        list.Add(new TCounted);
    }
    EXPECT_EQ(TCounted::live, 0);  // freed with the list

    TCounted a, b;
    {
        TDynamicObjectList<TCounted> view;
        // This non-owning list only refers to a and b, which live on the stack. Neither Delete(0)
        // nor the list's destructor may destroy them.
        view.SetOwnsObjects(false);
        view.Add(&a);
        view.Add(&b);
        EXPECT_EQ(view.IndexOf(&b), 1);
        view.Delete(0);
        EXPECT_EQ(TCounted::live, 2);
    }
    EXPECT_EQ(TCounted::live, 2);
}

TEST(DynamicObjectList, OnlyAViewingListCopiesPointers)
{
    TCounted a, b;
    TDynamicObjectList<TCounted> source;
    source.SetOwnsObjects(false);
    source.Add(&a);
    source.Add(&b);

    TDynamicObjectList<TCounted> view;
    view.SetOwnsObjects(false);
    // Pointers are copied across by Assign only when the destination does not own its objects.
    view.Assign(source);
    EXPECT_EQ(view.Count(), 2);
    EXPECT_EQ(view[1], &b);

    TDynamicObjectList<TCounted> owner;
    EXPECT_THROW(owner.Assign(source), Exception);  // two owners of one object would free it twice
    EXPECT_EQ(owner.Count(), 0);
}

}  // namespace
}  // namespace quillary
