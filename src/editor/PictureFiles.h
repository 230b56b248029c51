#pragma once

// Picture files for the property editor: bitmaps with their transparency through the image
// codecs, metafiles through the metafile engine, the colour-key mask, and the round trip
// through the external image editor.

#include "document/PropertyValue.h"
#include "foundation/LinearBitmap.h"

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace quillary {

// A bitmap and its transparency mask (8-bit, 0 transparent .. 255 opaque), or no mask.
struct TPicture {
    std::shared_ptr<const TLinearBitmap> Bitmap;
    std::shared_ptr<const TLinearBitmap> Mask;
};

// Reads an image file through the codec of its extension; a PNG's transparency comes as
// the mask. Codec errors pass to the caller.
TPicture ReadPictureFile(const QString& fileName);
// Writes the bitmap through the codec of the extension; a PNG carries the mask as its
// transparency.
void WritePictureFile(const QString& fileName, const TLinearBitmap& bitmap, const TLinearBitmap* mask);

// Writes metafile bytes as an enhanced metafile when the extension is EMF, else as a
// placeable Windows metafile, converting when the stored form differs (EMF to WMF goes
// through a picture at the metafile's own size).
void WriteMetafileFile(const QString& fileName, const TMetafileBytes& bytes);

// A mask in which exactly the pixels of `color` are transparent (0) and all others opaque
// (255); in a paletted image, the pixels of the palette entry nearest to `color`.
std::shared_ptr<const TLinearBitmap> ColorKeyMask(const TLinearBitmap& bitmap, TImageColor color);

// Where the external image editor's program lies (a folder name ending in a separator) and
// the folder the picture dialogs start in; found once at the window's first show.
struct TImageEditorPaths {
    QString RastermoorPath;
    QString ImagePath;
};

struct TImageEditorSetup {
    QString Program;          // run with the file name; empty: the desktop's default handler
    int StartDelayMs = 2000;  // before asking whether the editing is done
};

// Writes the picture to a PNG in a fresh temporary folder, starts the external image
// editor on it, and after "Done" reads it back. None when the editor could not be started,
// the user cancelled or the file could not be read (each reported to the user).
std::optional<TPicture> EditPictureExternally(QWidget* parent, const TPicture& picture,
                                              const TImageEditorSetup& setup);

}  // namespace quillary
