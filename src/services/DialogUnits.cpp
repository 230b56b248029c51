/*
 * Measures fonts for laying out the program's own dialogs and the captions of their buttons.
 */
#include "services/DialogUnits.h"

#include <QApplication>
#include <QFontMetrics>

namespace quillary {

TDialogUnits::TDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Integer division truncates: a 52-letter advance of 390 pixels gives an average width of 7.
    averageWidth_ = metrics.horizontalAdvance(letters) / 52;
    height_ = metrics.height();
}

QFont MessageFont() { return QApplication::font("QMessageBox"); }

int CaptionWidth(const QFont& font, const QString& caption) {
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Skips the "&" and keeps the next character, so "&&" shows one "&"; a trailing lone "&"
        // is kept.
        if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
        shown += caption[i];
    }
    return QFontMetrics(font).horizontalAdvance(shown);
}

}  // namespace quillary
