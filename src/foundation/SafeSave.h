#pragma once

#include "foundation/Stream.h"

#include <functional>
#include <string>

namespace quillary {

// Saves a file so that a failure never destroys the one it replaces, and so that the file
// keeps what makes it the user's:
// - symbolic links are followed and the file they name is replaced;
// - a file the user may not write is refused as the system refuses it ("Error opening
//   \"%s\" - Permission denied"); the check is the system's own (an open for writing), so
//   it counts permission bits, access lists and read-only mounts alike, and lets root
//   write what root may write;
// - a regular file is replaced by a new file written beside it, flushed to disk, given the
//   old file's mode (and owner and group where the system allows) and renamed over it;
// - when the folder takes no new file, or lets only the owner replace it (the sticky bit),
//   but the file itself is writable, the contents are prepared in memory, room for them is
//   reserved, and then they are written in place;
// - anything else at the path (a pipe, a device) is written directly.
// writeContents writes the whole file to the stream it gets; it may throw, and then the
// old file stays as it was. Failures are EInOutError.
void SaveFileSafely(const std::string& fileName, const std::function<void(TBaseStream&)>& writeContents);

// Opens a file for reading only when it is a regular file, so that a pipe or a device at
// the path cannot hold the reader up; -1 otherwise, with errno ENOENT when nothing is
// there. The descriptor is the caller's to close.
int OpenRegularFile(const std::string& fileName);
// The path that fileName leads to once symbolic links at its end are followed.
std::string ResolveSymbolicLinks(const std::string& fileName);

// A new empty file in the system's temporary folder ending in "." + ext, created
// exclusively with an unguessable name; the caller deletes it.
std::string CreateTemporaryFile(const std::string& ext);

}  // namespace quillary
