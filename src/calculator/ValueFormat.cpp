/*
 * Turns calculator values into text. FormatValue writes infinities and NaN by name and uses fixed
 * notation for zero and moderate magnitudes. Other values take the 15-digit scientific form.
 * ResultText adds hexadecimal and binary forms for whole numbers of the 32-bit range.
 */
#include "calculator/ValueFormat.h"

#include "expr/FloatFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace quillary {

namespace {

QString ScientificValue(long double x, const QLocale& locale) {
    // 15 significant digits: one before the point, fourteen after it.
    std::array<char, 64> buffer;
    // Precision 14 after the point. Example: 1.234e-5 gives "1.23400000000000e-05", mantissa and
    // exponent -5, then "1.23400000000000E-5".
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::scientific, 14);
    const std::string text(buffer.data(), written.ptr);
    const auto e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const int exponent = std::stoi(text.substr(e + 1));
    const QString point = locale.decimalPoint() == QStringLiteral(",") ? QStringLiteral(",") : QStringLiteral(".");
    QString result = QString::fromLatin1(mantissa).replace(u'.', point);
    result += exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
    result += QString::number(std::abs(exponent));
    return result;
}

}  // namespace

QString FormatValue(long double x, const QLocale& locale) {
    if (std::isinf(x)) return x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (std::isnan(x)) return QStringLiteral("NAN");
    const long double magnitude = std::fabs(x);
    // Example: 0.00005 and 2e10 go scientific; 0.0001 and 1e10 stay fixed.
    if (x != 0 && (magnitude < 1e-4L || magnitude > 1e10L)) return ScientificValue(x, locale);
    return FormatFloat(QStringLiteral("0.############"), x, locale);
}

QString ResultText(long double x, const QLocale& locale) {
    QString text = FormatValue(x, locale);
    // NaN fails both comparisons and keeps the plain text.
    if (!(x >= -2147483648.0L && x <= 2147483647.0L)) return text;
    const long double n = std::round(x);
    if (!(std::fabs(x - n) < 1e-7L && std::fabs(x) > 0.5L)) return text;
    // The nearest whole number may be 2^31 itself for values just below it.
    const auto whole = std::int64_t(n);
    // Truncating to 32 bits gives the two's-complement digits: -1 shows FFFFFFFF, and 2^31 shows
    // 80000000.
    const auto bits = std::uint32_t(whole);
    text += QStringLiteral("     Hex: ") + QString::number(bits, 16).toUpper();
    // Magnitude above 0.5 already excludes 0, so binary appears for 1 to 255.
    if (whole >= 0 && whole < 256) text += QStringLiteral("     Bin: ") + QString::number(bits, 2).rightJustified(8, u'0');
    return text;
}

}  // namespace quillary
