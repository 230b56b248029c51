#pragma once

#include <functional>

namespace quillary {

class TBaseStream;

// Documents and template palettes share one file layout: four signature bytes, a uint16
// version, then the body as one raw DEFLATE stream.

// Writes the header at FileVersion and the body that writeBody produces, compressed.
void WriteCompressedFile(TBaseStream& stream, const unsigned char (&signature)[4],
                         const std::function<void(TBaseStream&)>& writeBody);

// Reads and checks the 6-byte header and returns the version, or -1 when the signature
// differs (the caller names the file kind in its error). A version above FileVersion
// fails with "File from later program version".
int ReadFileHeader(TBaseStream& stream, const unsigned char (&signature)[4]);

}  // namespace quillary
