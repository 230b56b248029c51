/*
 * Gives the stream base its copy, end-of-data and class-name helpers, all built on the Read, Write
 * and Available that each concrete stream supplies. It also implements the filter stream, which
 * forwards every read, write and size query to its inner stream. A filter takes its access flags
 * and strictness from the inner stream when it is built. Its SetStrict sets both flags, so the two
 * keep agreeing.
 */
#include "foundation/Stream.h"

#include "foundation/ClassName.h"
#include "foundation/Exception.h"

#include <algorithm>
#include <typeinfo>

namespace quillary {

namespace {

// Bytes moved per Read by both copy methods, through a stack buffer.
constexpr int32_t kCopyChunk = 4096;

}  // namespace

void TBaseStream::SetStrict(bool value)
{
    strict_ = value;
}

bool TBaseStream::EndOfData()
{
    return Available() == 0;
}

void TBaseStream::CopyFrom(TBaseStream& source)
{
    NonStrictScope nonStrict(source);
    char buffer[kCopyChunk];
    while (!source.EndOfData()) {
        const int32_t got = source.Read(buffer, kCopyChunk);
        if (got <= 0)
            break;  // a source whose Available overstates its data must not hang us
        Write(buffer, got);
    }
}

void TBaseStream::CopyTo(TBaseStream* dest, int32_t count)
{
    char buffer[kCopyChunk];
    while (count > 0 && !EndOfData()) {
        // Each read asks for at most one buffer: copying 10000 bytes reads 4096, 4096, then 1808.
        const int32_t got = Read(buffer, std::min(count, kCopyChunk));
        if (got <= 0)
            break;
        if (dest)
            dest->Write(buffer, got);
        count -= got;
    }
}

void TBaseStream::RaiseShortRead() const
{
    throw EInOutError("Read less than expected");
}

std::string TBaseStream::ClassName() const
{
    return ClassNameOf(typeid(*this));
}

TFilterStream::TFilterStream(TBaseStream& inner) : inner_(&inner)
{
    SetAccess(inner.CanRead(), inner.CanWrite());
    TBaseStream::SetStrict(inner.Strict());
}

TFilterStream::TFilterStream(std::unique_ptr<TBaseStream> inner) : TFilterStream(*inner)
{
    ownedInner_ = std::move(inner);
}

void TFilterStream::SetStrict(bool value)
{
    TBaseStream::SetStrict(value);
    inner_->SetStrict(value);
}

int32_t TFilterStream::Write(const void* buffer, int32_t count)
{
    return inner_->Write(buffer, count);
}

int32_t TFilterStream::Read(void* buffer, int32_t count)
{
    return inner_->Read(buffer, count);
}

int32_t TFilterStream::Available()
{
    return inner_->Available();
}

}  // namespace quillary
