#pragma once

#include <QFont>

namespace quillary {

// Measures of the program's own dialogs, from the average letter width and the height of
// the message font: a horizontal unit is a quarter of the width, a vertical one an eighth
// of the height.
class TDialogUnits {
public:
    explicit TDialogUnits(const QFont& font);

    int X(int units) const { return (units * averageWidth_ + 2) / 4; }
    int Y(int units) const { return (units * height_ + 4) / 8; }

private:
    int averageWidth_;
    int height_;
};

// The font of message boxes and prompts.
QFont MessageFont();

// The width of a button caption as shown: "&" marks a mnemonic, "&&" a literal "&".
int CaptionWidth(const QFont& font, const QString& caption);

}  // namespace quillary
