/*
 * Tests TOpenStringList and its variants TStringIntegerList and TStringObjectList, which pair each
 * string with an object. strings() copies the contents out, and expectListError runs an action
 * that must throw EStringListError with an exact message. Sorted lists keep byte order, find by
 * search and refuse positional edits. Unsorted lists search linearly and ignore case. Duplicates,
 * bounds, capacity growth and the release of shared objects are also covered.
 */
#include "expr/StringLists.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace quillary {
namespace {

// The strings are read with Get, so the result follows the list's own index order.
std::vector<std::string> strings(const TOpenStringList& list) {
    std::vector<std::string> result;
    for (int i = 0; i < list.Count(); ++i) result.push_back(list.Get(i));
    return result;
}

template <class List>
void expectListError(List&& action, const char* message) {
    try {
        action();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const EStringListError& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

TEST(StringLists, SortedListKeepsByteWiseOrder) {
    TOpenStringList list;
    list.SetSorted(true);
    for (const char* s : {"abs", "Gb", "b", "B", "_x", "a.b", "a"}) list.Add(s);
    // Byte order puts uppercase before '_' and '_' before lowercase. "a" < "a.b" < "abs" because
    // '.' comes before 'b'.
    EXPECT_EQ(strings(list), (std::vector<std::string>{"B", "Gb", "_x", "a", "a.b", "abs", "b"}));
    EXPECT_EQ(list.IndexOf("Gb"), 1);
    EXPECT_EQ(list.IndexOf("gb"), -1);  // case-sensitive when sorted
    int index;
    EXPECT_FALSE(list.Find("ab", index));
    // Find fails but gives the place where "ab" would go: after "a.b" (because 'b' > '.') and
    // before "abs" (a prefix sorts first), which is index 5.
    EXPECT_EQ(index, 5);
}

TEST(StringLists, SwitchingSortedOnSortsFirst) {
    TOpenStringList list;
    for (const char* s : {"c", "a", "b"}) list.Add(s);
    EXPECT_EQ(strings(list), (std::vector<std::string>{"c", "a", "b"}));
    list.SetSorted(true);
    EXPECT_EQ(strings(list), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(StringLists, DuplicatesOnASortedList) {
    int first = 1, second = 2;
    TOpenStringList list;
    list.SetSorted(true);
    EXPECT_EQ(list.AddObject("k", &first), 0);
    // By default a sorted list ignores a duplicate and returns the index of the entry already
    // there.
    EXPECT_EQ(list.AddObject("k", &second), 0);  // ignored: the first object stays
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Objects(0), &first);

    list.SetDuplicates(TDuplicates::Error);
    expectListError([&] { list.Add("k"); }, "String list does not allow duplicates");

    list.SetDuplicates(TDuplicates::Accept);
    list.Add("a");
    list.AddObject("k", &second);
    EXPECT_EQ(strings(list), (std::vector<std::string>{"a", "k", "k"}));
    // The new "a" moved the first "k" to 1, and IndexOf returns that first "k".
    EXPECT_EQ(list.IndexOf("k"), 1);
}

TEST(StringLists, Misuse) {
    TOpenStringList sorted;
    sorted.SetSorted(true);
    sorted.Add("a");
    expectListError([&] { sorted.Insert(0, "b"); }, "Operation not allowed on sorted string list");
    expectListError([&] { sorted.Put(0, "b"); }, "Operation not allowed on sorted string list");
    int value = 0;
    sorted.PutObject(0, &value);  // objects may change
    EXPECT_EQ(sorted.Objects(0), &value);

    // Count is 1, so index 1 is already past the end, and the message carries the bad index.
    expectListError([&] { sorted.Get(1); }, "List index out of bounds (1)");
    expectListError([&] { sorted.Delete(-1); }, "List index out of bounds (-1)");
    expectListError([&] { sorted.Exchange(0, 3); }, "List index out of bounds (3)");
    TOpenStringList unsorted;
    // The list is empty, so position 1 lies beyond its count of 0.
    expectListError([&] { unsorted.Insert(1, "x"); }, "List index out of bounds (1)");
}

TEST(StringLists, UnsortedOperations) {
    TOpenStringList list;
    list.Add("one");
    list.Add("Two");
    list.Insert(0, "zero");
    list.Put(2, "TWO");
    list.Exchange(0, 1);
    // Trace: [one, Two], then Insert gives [zero, one, Two], Put gives [zero, one, TWO], and
    // Exchange gives [one, zero, TWO].
    EXPECT_EQ(strings(list), (std::vector<std::string>{"one", "zero", "TWO"}));
    // Linear and case-insensitive, also for the letters of Windows-1252.
    EXPECT_EQ(list.IndexOf("two"), 2);
    // The lookup below uses the same bytes with upper and lower case swapped, and it still
    // matches.
    list.Add("\xC9t\xE9 \x8A");
    EXPECT_EQ(list.IndexOf("\xE9T\xC9 \x9A"), 3);
    EXPECT_EQ(list.IndexOf("e"), -1);
    list.Delete(0);
    EXPECT_EQ(list.Get(0), "zero");
    list.Sort();
    // After Delete the list is [zero, TWO, ...], and Sort moves "TWO" ahead of "zero".
    EXPECT_EQ(list.Get(0), "TWO");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(StringLists, CapacityGrowth) {
    TStringIntegerList list;
    std::vector<int> capacities;
    for (int i = 0; i < 100; ++i) {
        list.AddObject("s" + std::to_string(i), i);
        // A capacity is recorded only when it changes, so the vector lists each growth step once.
        if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
    }
    // By 4 up to 8, by 16 up to 64, then by a quarter.
    EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
    EXPECT_EQ(list.Objects(37), 37);
    list.SetCapacity(200);
    EXPECT_EQ(list.Capacity(), 200);
    EXPECT_EQ(list.Get(99), "s99");
    // Shrinking below the 100 entries held fails, and the message names the requested capacity.
    expectListError([&] { list.SetCapacity(10); }, "List index out of bounds (10)");
}

TEST(StringLists, ObjectListReleasesItsObjects) {
    TStringObjectList<int> list;
    list.SetSorted(true);
    auto kept = std::make_shared<int>(1);
    // The lambda's shared_ptr is gone once it returns, so the list holds the only owner. The
    // weak_ptr expires exactly when the list lets go.
    std::weak_ptr<int> dropped = [&] {
        auto object = std::make_shared<int>(2);
        list.AddObject("dropped", object);
        return std::weak_ptr<int>(object);
    }();
    list.AddObject("kept", kept);
    auto replaced = std::make_shared<int>(3);
    std::weak_ptr<int> replacedWeak = replaced;
    list.AddObject("replaced", std::move(replaced));

    // Replacing an object releases the old one, whose only other owner was the list.
    list.PutObject(list.IndexOf("replaced"), std::make_shared<int>(4));
    EXPECT_TRUE(replacedWeak.expired());
    list.Delete(list.IndexOf("dropped"));
    EXPECT_TRUE(dropped.expired());
    list.Clear();
    EXPECT_EQ(*kept, 1);  // a holder outside the list keeps its object
    // After Clear the test's own pointer is the only owner left.
    EXPECT_EQ(kept.use_count(), 1);
}

}  // namespace
}  // namespace quillary
