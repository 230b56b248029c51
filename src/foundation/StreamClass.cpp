/*
 * Implements the two-way assignment protocol, file saving and loading for stream classes, and the
 * counted strings. Assign and AssignTo hand the work to each other, and a thread-local record
 * holds the pair being exchanged. A base version that meets the same pair again raises "Cannot
 * assign" instead of calling across once more. Each scope puts back the pair it replaced, so
 * exchanges of other pairs nested inside keep their own record. Strings are a 16- or 32-bit length
 * followed by that many bytes.
 */
#include "foundation/StreamClass.h"

#include "foundation/BufferedStream.h"
#include "foundation/ClassName.h"
#include "foundation/Exception.h"
#include "foundation/SafeSave.h"

#include <typeinfo>

namespace quillary {

namespace {

// The pair whose Assign/AssignTo exchange is under way on this thread; when the call
// comes back for the same pair, neither side knew it.
struct AssignPair {
    const TAssignObject* source = nullptr;
    const TAssignObject* dest = nullptr;
};
thread_local AssignPair pendingAssign;

class PendingAssignScope {
public:
    PendingAssignScope(const TAssignObject& source, const TAssignObject& dest)
        : saved_(pendingAssign)
    {
        pendingAssign = {&source, &dest};
    }
    ~PendingAssignScope() { pendingAssign = saved_; }
    PendingAssignScope(const PendingAssignScope&) = delete;
    PendingAssignScope& operator=(const PendingAssignScope&) = delete;

private:
    AssignPair saved_;
};

[[noreturn]] void CannotAssign(const TAssignObject& source, const TAssignObject& dest)
{
    throw Exception("Cannot assign " + source.ClassName() + " to " + dest.ClassName());
}

bool IsPending(const TAssignObject& source, const TAssignObject& dest)
{
    return pendingAssign.source == &source && pendingAssign.dest == &dest;
}

}  // namespace

void TAssignObject::Assign(const TAssignObject& source)
{
    // The pair is already pending only when the other base version called here for the same two
    // objects, which means neither class handled the pair.
    if (IsPending(source, *this))
        CannotAssign(source, *this);
    PendingAssignScope scope(source, *this);
    source.AssignTo(*this);
}

void TAssignObject::AssignTo(TAssignObject& dest) const
{
    if (IsPending(*this, dest))
        CannotAssign(*this, dest);
    PendingAssignScope scope(*this, dest);
    dest.Assign(*this);
}

std::string TAssignObject::ClassName() const
{
    return ClassNameOf(typeid(*this));
}

void TStreamClass::SaveToFile(const std::string& fileName) const
{
    // The record goes through SaveFileSafely, so a SaveToStream that throws leaves the old file as
    // it was.
    SaveFileSafely(fileName, [this](TBaseStream& stream) { SaveToStream(stream); });
}

void TStreamClass::LoadFromFile(const std::string& fileName)
{
    auto stream = OpenBufferedFile(fileName, false);
    LoadFromStream(*stream);
}

void WriteString16(const std::string& s, TBaseStream& stream)
{
    // A 70000-byte string is written with length 65535 and only its first 65535 bytes.
    const uint16_t length = static_cast<uint16_t>(std::min<size_t>(s.size(), 65535));
    stream.WriteFast(&length, 2);
    stream.WriteFast(s.data(), length);
}

std::string ReadString16(TBaseStream& stream)
{
    uint16_t length = 0;
    if (stream.ReadFast(&length, 2) < 2)
        length = 0;
    std::string s(length, '\0');
    const int32_t got = stream.ReadFast(s.data(), length);
    s.resize(static_cast<size_t>(std::max(got, 0)));
    return s;
}

void WriteString32(const std::string& s, TBaseStream& stream)
{
    const int32_t length = static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX));
    stream.WriteFast(&length, 4);
    stream.WriteFast(s.data(), length);
}

std::string ReadString32(TBaseStream& stream)
{
    int32_t length = 0;
    if (stream.ReadFast(&length, 4) < 4)
        length = 0;
    std::string s;
    ReadCountedItems<char>(stream, length, [&s](size_t n) {
        s.resize(n);
        return s.data();
    });
    return s;
}

}  // namespace quillary
