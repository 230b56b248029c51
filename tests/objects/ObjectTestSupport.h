#pragma once

// Record helpers shared by the object tests.

#include "document/BaseObject.h"
#include "document/RecordIO.h"
#include "foundation/MemStream.h"
#include "foundation/StreamClass.h"

#include <gtest/gtest.h>

#include <memory>

namespace quillary::test {

// Writes `object` and reads it back into a new object of its kind as a file of `version`
// would hold it (the record written is always the current one, so only versions that
// read every field fit here).
template <class T>
std::unique_ptr<T> RoundTrip(const T& object, int version = 19) {
    TMemStream stream;
    object.SaveToStream(stream);
    stream.SetPosition(0);
    auto copy = std::unique_ptr<T>(static_cast<T*>(object.Create().release()));
    copy->LoadVersioned(stream, version);
    EXPECT_EQ(stream.Position(), stream.Size());
    return copy;
}

// The base record of an object as an old file holds it.
inline void WriteBaseRecord(TBaseStream& stream, int version, TRect r = {10, 20, 9010, 5020}) {
    WriteString16("obj", stream);
    WriteField<std::int32_t>(stream, r.Left);
    WriteField<std::int32_t>(stream, r.Top);
    WriteField<std::int32_t>(stream, r.Right);
    WriteField<std::int32_t>(stream, r.Bottom);
    if (version > 12) WriteField<std::uint8_t>(stream, 0);
}

}  // namespace quillary::test
