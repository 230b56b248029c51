#pragma once

class QLabel;
class QUrl;

namespace quillary {

// Only web and mail addresses are opened from a link label.
bool IsOpenableLinkAddress(const QUrl& address);

// Turns a label into a link: blue, underlined, with the hand cursor; a click opens the
// address held in the label's tool tip with the desktop's default handler.
void MakeLinkLabel(QLabel& label);

}  // namespace quillary
