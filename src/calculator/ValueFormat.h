#pragma once

#include <QLocale>
#include <QString>

namespace quillary {

// A calculator value as the result line, the symbol list and the change-value prompt show
// it: 0 and magnitudes from 1e-4 to 1e10 as "0.############" (up to 12 decimals), others
// with 15 significant digits and the shortest exponent ("1.23400000000000E-5"), "INF" and
// "-INF" for infinities. Worked from the full extended value, with the locale's decimal
// point when that is '.' or ',' (so the text reads back through the evaluator).
QString FormatValue(long double x, const QLocale& locale = QLocale());

// The result line of an evaluation: the value, then for whole numbers of the 32-bit range
// (within 1e-7) above 0.5 in magnitude "     Hex: " and the two's-complement digits, and
// for 1 to 255 "     Bin: " and the eight binary digits.
QString ResultText(long double x, const QLocale& locale = QLocale());

}  // namespace quillary
