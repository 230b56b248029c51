#pragma once

#include <QLocale>
#include <QString>

namespace quillary {

// Writes `value` by a picture format such as "0.##": in the integer part '0' is a digit
// always shown, '#' one shown only when significant, and a ',' anywhere there groups
// thousands; after the '.' every digit up to the last '0' is shown and the '#'s after it
// only when not zero. The value is rounded half away from zero on its 18 significant
// decimal digits. Digits and the minus sign are ASCII and the decimal point is the
// locale's ('.' when that is neither '.' nor ','), so that the text reads back through
// the expression evaluator.
QString FormatFloat(const QString& format, long double value, const QLocale& locale = QLocale());

}  // namespace quillary
