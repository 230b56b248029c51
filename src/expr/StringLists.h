#pragma once

#include "foundation/Exception.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillary {

// Misuse of a string list (bad index, forbidden operation, rejected duplicate).
class EStringListError : public Exception {
public:
    using Exception::Exception;
};

namespace string_list_detail {
[[noreturn]] void raiseIndexError(int index);
[[noreturn]] void raiseSortedError();
[[noreturn]] void raiseDuplicateError();
// Windows-1252 case-insensitive equality, independent of the process locale.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
}  // namespace string_list_detail

enum class TDuplicates : std::uint8_t { Ignore = 0, Accept = 1, Error = 2 };

// A string list over one contiguous array of (string, object) pairs. Sorted lists keep
// byte-wise order (case-sensitive, no locale) and are searched by bisection.
// `Object` is what the object slot holds: a plain pointer, an integer, or a shared
// pointer when the list owns its objects.
template <class Object>
class TStringListOf {
public:
    struct Item {
        std::string string;
        Object object{};
    };

    int Count() const { return int(items_.size()); }
    int Capacity() const { return int(items_.capacity()); }
    void SetCapacity(int capacity) {
        if (capacity < Count()) string_list_detail::raiseIndexError(capacity);
        std::vector<Item> resized;
        resized.reserve(std::size_t(capacity));
        std::move(items_.begin(), items_.end(), std::back_inserter(resized));
        items_ = std::move(resized);
    }

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted) {
        if (sorted && !sorted_) Sort();
        sorted_ = sorted;
    }
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }

    const std::string& Get(int index) const { return items_[checked(index)].string; }
    const Object& Objects(int index) const { return items_[checked(index)].object; }
    void PutObject(int index, Object object) { items_[checked(index)].object = std::move(object); }
    void Put(int index, std::string string) {
        if (sorted_) string_list_detail::raiseSortedError();
        items_[checked(index)].string = std::move(string);
    }

    // Appends, or on a sorted list inserts in order; returns the entry's index. A string
    // already present on a sorted list that ignores duplicates keeps its entry and the
    // given object is dropped.
    int Add(std::string string) { return AddObject(std::move(string), Object{}); }
    int AddObject(std::string string, Object object) {
        int index = Count();
        if (sorted_) {
            if (Find(string, index)) {
                if (duplicates_ == TDuplicates::Ignore) return index;
                if (duplicates_ == TDuplicates::Error) string_list_detail::raiseDuplicateError();
            }
        }
        insertItem(index, std::move(string), std::move(object));
        return index;
    }
    void Insert(int index, std::string string, Object object = Object{}) {
        if (sorted_) string_list_detail::raiseSortedError();
        if (index < 0 || index > Count()) string_list_detail::raiseIndexError(index);
        insertItem(index, std::move(string), std::move(object));
    }

    void Delete(int index) { items_.erase(items_.begin() + checked(index)); }
    void Exchange(int i, int j) { std::swap(items_[checked(i)], items_[checked(j)]); }
    void Clear() { items_.clear(); }

    // Bisection on a sorted list, a linear case-insensitive search otherwise; -1 if absent.
    int IndexOf(std::string_view string) const {
        if (sorted_) {
            int index;
            return Find(string, index) ? index : -1;
        }
        for (int i = 0; i < Count(); ++i) {
            if (string_list_detail::equalsIgnoreCase(items_[std::size_t(i)].string, string)) return i;
        }
        return -1;
    }

    // Bisection over a sorted list: true when found (index of the first equal entry),
    // else false with the insertion point in `index`.
    bool Find(std::string_view string, int& index) const {
        int low = 0;
        int high = Count() - 1;
        bool found = false;
        while (low <= high) {
            const int middle = low + (high - low) / 2;
            const int c = std::string_view(items_[std::size_t(middle)].string).compare(string);
            if (c < 0) {
                low = middle + 1;
            } else {
                high = middle - 1;
                if (c == 0) found = true;
            }
        }
        index = low;
        return found;
    }

    void Sort() {
        std::sort(items_.begin(), items_.end(),
                  [](const Item& a, const Item& b) { return a.string < b.string; });
    }

private:
    std::size_t checked(int index) const {
        if (index < 0 || index >= Count()) string_list_detail::raiseIndexError(index);
        return std::size_t(index);
    }
    void insertItem(int index, std::string string, Object object) {
        if (items_.size() == items_.capacity()) items_.reserve(items_.capacity() + growth());
        items_.insert(items_.begin() + index, Item{std::move(string), std::move(object)});
    }
    std::size_t growth() const {
        const std::size_t capacity = items_.capacity();
        if (capacity > 64) return capacity / 4;
        if (capacity > 8) return 16;
        return 4;
    }

    std::vector<Item> items_;
    bool sorted_ = false;
    TDuplicates duplicates_ = TDuplicates::Ignore;
};

// Strings with a pointer the list does not own.
using TOpenStringList = TStringListOf<void*>;
// Strings with a 32-bit integer each.
using TStringIntegerList = TStringListOf<std::int32_t>;
// Strings with objects the list owns. Ownership is shared so that whoever is still using
// an object (an evaluation in progress) keeps it alive after the list lets it go.
template <class T>
using TStringObjectList = TStringListOf<std::shared_ptr<T>>;

}  // namespace quillary
