#pragma once

// The image record shared with image plug-in libraries (shared objects loaded at run
// time). Plug-ins export, with C linkage:
//   int LibLoadImage(char* fileName, char* ext, TImageContainer* image);
//   int LibSaveImage(char* fileName, char* ext, TImageContainer* image);
//   int LibFreeImage(TImageContainer* image);
//   char* LibGetLoadFilter(void);
//   char* LibGetSaveFilter(void);
// The functions return 0 on success, 2 when the file cannot be opened, 3 for bad data,
// 4 for an unsupported pixel format, 5 when the file cannot be closed.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TImageContainer {
    int32_t Width;
    int32_t Height;
    int32_t BytesPerLine;
    // Low 4 bits count the planes: 1 8-bit paletted, 0x21 16-bit grey, 3 24-bit blue,
    // green, red, 4 32-bit; 0x11 to 0x14 that many separate planes of Width x Height bytes.
    int32_t PixelFormat;
    // Rows packed when loading.
    uint8_t* Data;
    // 768 bytes blue, green, red for 8-bit images; null means the grey palette.
    uint8_t* Palette;
    // "YCbCr", "Lab" or anything else for RGB.
    char* ColorSpace;
} TImageContainer;

typedef int (*TLibLoadImage)(char* fileName, char* ext, TImageContainer* image);
typedef int (*TLibSaveImage)(char* fileName, char* ext, TImageContainer* image);
typedef int (*TLibFreeImage)(TImageContainer* image);
typedef char* (*TLibGetFilter)(void);

#ifdef __cplusplus
}
#endif
