/* An image plug-in for the tests: "raw" files of a header and the container's bytes.
   Header: "SRAW", int32 result code to return, width, height, pixel format, a colour
   space byte count and its text; then the pixels (packed planes or rows). */
#include "foundation/ImageContainer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Receives the colour-space text of the most recent load, NUL-terminated. Loaded images point
   ColorSpace here, so the next load rewrites their text. The length check below keeps the text at
   31 bytes or fewer. */
static char colorSpace[32];

/* Four formats are listed explicitly. Any other format with bit 0x10 set takes its byte count from
   the low four bits (0x13 gives 3), and everything else counts as one byte. */
static int BytesPerPixel(int32_t format)
{
    switch (format) {
    case 1: return 1;
    case 0x21: return 2;
    case 3: return 3;
    case 4: return 4;
    default: return (format & 0x10) ? (format & 0xF) : 1;
    }
}

/* Returns 2 if the file cannot be opened, 3 for a bad magic, a short header, an over-long colour
   space or missing pixel data, the header's own code when it is nonzero, and 0 on success with
   Data owned by the caller. */
int LibLoadImage(char* fileName, char* ext, TImageContainer* image)
{
    (void)ext;
    FILE* f = fopen(fileName, "rb");
    if (!f)
        return 2;
    char magic[4];
    int32_t header[4];
    unsigned char spaceLength = 0;
    if (fread(magic, 1, 4, f) != 4 || memcmp(magic, "SRAW", 4) != 0 || fread(header, 4, 4, f) != 4 ||
        fread(&spaceLength, 1, 1, f) != 1 || spaceLength >= sizeof colorSpace ||
        fread(colorSpace, 1, spaceLength, f) != spaceLength) {
        fclose(f);
        return 3;
    }
    colorSpace[spaceLength] = 0;
    /* The stored result code is checked only after the whole header, colour space included, has
       been read successfully. */
    if (header[0] != 0) {
        fclose(f);
        return header[0];
    }
    image->Width = header[1];
    image->Height = header[2];
    image->PixelFormat = header[3];
    image->BytesPerLine = image->Width * BytesPerPixel(header[3]);
    const size_t size = (size_t)image->Width * image->Height * BytesPerPixel(header[3]);
    /* Asks for at least one byte, so a zero-sized image still gets a non-null buffer and NULL can
       only mean allocation failure. */
    image->Data = malloc(size ? size : 1);
    if (!image->Data || fread(image->Data, 1, size, f) != size) {
        free(image->Data);
        image->Data = NULL;
        fclose(f);
        return 3;
    }
    image->ColorSpace = colorSpace;
    fclose(f);
    return 0;
}

/* Always writes result code 0 and an empty colour space. Rows are read at the BytesPerLine stride
   but written packed, Width times bytes per pixel each. */
int LibSaveImage(char* fileName, char* ext, TImageContainer* image)
{
    (void)ext;
    FILE* f = fopen(fileName, "wb");
    if (!f)
        return 2;
    const int32_t header[4] = {0, image->Width, image->Height, image->PixelFormat};
    const unsigned char spaceLength = 0;
    fwrite("SRAW", 1, 4, f);
    fwrite(header, 4, 4, f);
    fwrite(&spaceLength, 1, 1, f);
    for (int32_t y = 0; y < image->Height; ++y)
        fwrite(image->Data + (size_t)y * image->BytesPerLine, 1,
               (size_t)image->Width * BytesPerPixel(image->PixelFormat), f);
    /* Reports 5 only when closing the file fails. */
    return fclose(f) == 0 ? 0 : 5;
}

/* Releases pixels that LibLoadImage allocated and clears the pointer so the container holds no
   freed address. */
int LibFreeImage(TImageContainer* image)
{
    free(image->Data);
    image->Data = NULL;
    return 0;
}

/* A static array, because the caller receives a char* that must stay valid after the call returns. */
char* LibGetLoadFilter(void)
{
    static char filter[] = "Sample raw image (*.sraw)|*.sraw";
    return filter;
}

char* LibGetSaveFilter(void)
{
    static char filter[] = "Sample raw image (*.sraw)|*.sraw";
    return filter;
}
