#pragma once

class QWidget;

namespace quillary {

class TProgramSetup;

// Writes "IsMaximized" and, for a window that is not maximized, "TopLeft" and
// "WidthHeight" as two 16-bit halves each.
void SavePlacement(const QWidget& form, TProgramSetup& setup);

// Maximizes the window when it was, else moves it to the stored position when that lies
// left of and above the screen's right and bottom edges, and applies the stored size; a
// window wholly left of or above the screen comes back to 0. True when the window was
// maximized or moved.
bool RestorePlacement(QWidget& form, const TProgramSetup& setup);

}  // namespace quillary
