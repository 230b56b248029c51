#pragma once

#include "foundation/StreamClass.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillary {

// A growable array of plain items. Capacity grows to 16 on the first Add, then by GrowBy
// items when GrowBy is positive, else doubles. Saved as an int32 count and the raw items.
template <typename T>
class TDynamicList : public TStreamClass {
    static_assert(std::is_trivially_copyable_v<T>, "items are copied and stored as raw bytes");

public:
    int32_t Count() const { return count_; }
    int32_t Capacity() const { return static_cast<int32_t>(items_.size()); }
    int32_t GrowBy() const { return growBy_; }
    void SetGrowBy(int32_t growBy) { growBy_ = growBy; }

    T* Items() { return items_.data(); }
    const T* Items() const { return items_.data(); }
    T& operator[](int32_t index) { return items_[static_cast<size_t>(index)]; }
    const T& operator[](int32_t index) const { return items_[static_cast<size_t>(index)]; }
    T* begin() { return items_.data(); }
    T* end() { return items_.data() + count_; }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + count_; }

    // Keeps the items up to the smaller capacity; Count is cut to fit.
    void SetCapacity(int32_t newCapacity)
    {
        newCapacity = std::max(newCapacity, 0);
        if (newCapacity == Capacity())
            return;
        items_.resize(static_cast<size_t>(newCapacity));
        items_.shrink_to_fit();
        count_ = std::min(count_, newCapacity);
    }

    // Raises Capacity to exactly NewCount when needed.
    void SetCount(int32_t newCount)
    {
        newCount = std::max(newCount, 0);
        if (newCount > Capacity())
            SetCapacity(newCount);
        count_ = newCount;
    }

    // Makes room for one more item and counts it.
    void Grow()
    {
        if (count_ >= Capacity()) {
            int64_t capacity = Capacity();
            // A negative GrowBy doubles, which from nothing must still start at 16.
            if (capacity == 0 && growBy_ <= 0)
                capacity = 16;
            else if (growBy_ > 0)
                capacity += growBy_;
            else
                capacity *= 2;
            if (capacity > INT32_MAX)
                throw std::length_error(ClassName() + ": too many items");
            SetCapacity(static_cast<int32_t>(capacity));
        }
        ++count_;
    }

    int32_t Add(const T& item)
    {
        Grow();
        items_[static_cast<size_t>(count_ - 1)] = item;
        return count_ - 1;
    }

    void Insert(int32_t index, const T& item)
    {
        CheckIndex(index, count_ + 1);
        Grow();
        std::move_backward(begin() + index, end() - 1, end());
        (*this)[index] = item;
    }

    // Moves the item at From to To; the items between shift by one towards From.
    void Move(int32_t from, int32_t to)
    {
        if (from == to)
            return;
        CheckIndex(from, count_);
        CheckIndex(to, count_);
        const T kept = (*this)[from];
        if (to < from)
            std::move_backward(begin() + to, begin() + from, begin() + from + 1);
        else
            std::move(begin() + from + 1, begin() + to + 1, begin() + from);
        (*this)[to] = kept;
    }

    // Takes the item out without freeing anything; later items shift down.
    void Remove(int32_t index)
    {
        CheckIndex(index, count_);
        std::move(begin() + index + 1, end(), begin() + index);
        --count_;
    }

    virtual void Clear() { SetCapacity(0); }
    virtual void Trim() { SetCapacity(count_); }
    virtual int32_t IndexOf(const T& item) const
    {
        for (int32_t i = 0; i < count_; ++i)
            if ((*this)[i] == item)
                return i;
        return -1;
    }

    void Assign(const TAssignObject& source) override
    {
        const auto* list = dynamic_cast<const TDynamicList<T>*>(&source);
        if (!list) {
            TStreamClass::Assign(source);
            return;
        }
        if (list == this)
            return;
        Clear();
        SetCapacity(list->Count());
        count_ = Capacity();
        std::copy(list->begin(), list->end(), begin());
    }

    void SaveToStream(TBaseStream& stream) const override
    {
        stream.Write(&count_, 4);
        stream.Write(items_.data(), static_cast<int32_t>(count_ * sizeof(T)));
    }

    // A stream that ends before the count gives an empty list.
    void LoadFromStream(TBaseStream& stream) override
    {
        SetCapacity(0);
        int32_t count = 0;
        int32_t got = 0;
        {
            NonStrictScope lenient(stream);
            got = stream.Read(&count, 4);
        }
        if (got < 4)
            return;
        ReadCountedItems<T>(stream, count, [this](size_t n) {
            SetCount(static_cast<int32_t>(n));
            return Items();
        });
    }

protected:
    void CheckIndex(int32_t index, int32_t limit) const
    {
        if (index < 0 || index >= limit)
            throw std::out_of_range(ClassName() + ": index " + std::to_string(index) + " out of range");
    }

private:
    std::vector<T> items_;  // Capacity items, the first Count of them in use
    int32_t count_ = 0;
    int32_t growBy_ = 0;
};

// A list of object pointers that, while OwnsObjects is on (the default), frees an object
// when it is deleted from the list or when the list is cleared or freed. Lists that only
// view objects owned elsewhere turn OwnsObjects off.
template <typename T>
class TDynamicObjectList : public TDynamicList<T*> {
    using Base = TDynamicList<T*>;

public:
    TDynamicObjectList() = default;
    ~TDynamicObjectList() override { Clear(); }

    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool owns) { ownsObjects_ = owns; }

    // Frees the object when the list owns it.
    void Delete(int32_t index)
    {
        this->CheckIndex(index, this->Count());
        T* item = (*this)[index];
        Base::Remove(index);
        if (ownsObjects_)
            delete item;
    }

    void Clear() override
    {
        // The items leave the list before they are freed, so no freed object is still
        // reachable through it while the others are being freed.
        std::vector<T*> items(Base::begin(), Base::end());
        Base::Clear();
        if (ownsObjects_)
            for (T* item : items)
                delete item;
    }

    // Only a viewing list copies another list's pointers; an owning list copies objects
    // by streaming them, which its subclass does.
    void Assign(const TAssignObject& source) override
    {
        if (ownsObjects_)
            TStreamClass::Assign(source);
        else
            Base::Assign(source);
    }

    // Pointers mean nothing in a file: subclasses write and read their objects.
    void SaveToStream(TBaseStream& stream) const override { TStreamClass::SaveToStream(stream); }
    void LoadFromStream(TBaseStream& stream) override { TStreamClass::LoadFromStream(stream); }

private:
    bool ownsObjects_ = true;
};

}  // namespace quillary
