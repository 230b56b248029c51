#pragma once

// Small images as text, one character per pixel, so pixel rules read as pictures.

#include <QImage>

#include <map>
#include <string>

namespace quillary::test {

// '.' for white, '#' for black, the mapped character for other colours (0xRRGGBB),
// '?' for anything else. Rows end with '\n'.
inline std::string Picture(const QImage& image, const std::map<unsigned, char>& more = {}) {
    std::string s;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const unsigned rgb = image.pixel(x, y) & 0xFFFFFF;
            if (rgb == 0xFFFFFF) {
                s += '.';
            } else if (rgb == 0) {
                s += '#';
            } else if (auto it = more.find(rgb); it != more.end()) {
                s += it->second;
            } else {
                s += '?';
            }
        }
        s += '\n';
    }
    return s;
}

inline QImage WhiteImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(0xFFFFFFFF);
    return image;
}

}  // namespace quillary::test
