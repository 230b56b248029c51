#include "expr/FloatFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace quillary {

namespace {

struct TPicture {
    int integerDigits = 0;  // '0's before the decimal point
    bool grouping = false;
    int minDecimals = 0;  // up to the last '0' after the point
    int maxDecimals = 0;  // all digit placeholders after the point
};

TPicture ReadPicture(const QString& format) {
    TPicture picture;
    bool fraction = false;
    for (const QChar c : format) {
        if (c == u'.') {
            fraction = true;
        } else if (c == u',') {
            picture.grouping = picture.grouping || !fraction;
        } else if (c == u'0' || c == u'#') {
            if (!fraction) {
                picture.integerDigits += c == u'0';
            } else {
                ++picture.maxDecimals;
                if (c == u'0') picture.minDecimals = picture.maxDecimals;
            }
        }
    }
    return picture;
}

// The decimal digits of |value| rounded to `decimals` places: `digits` without leading
// zeros (empty for zero) and the count of them that come before the decimal point.
struct TDecimal {
    std::string digits;
    int integerCount = 0;
};

TDecimal RoundedDecimal(long double value, int decimals) {
    TDecimal result;
    if (value == 0) return result;
    // 18 significant digits, as much as the extended mantissa carries reliably.
    std::array<char, 64> buffer;
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                       std::fabs(value), std::chars_format::scientific, 17);
    const std::string text(buffer.data(), written.ptr);
    const auto exponentAt = text.find('e');
    std::string digits = text.substr(0, 1) + text.substr(2, exponentAt - 2);
    int integerCount = std::stoi(text.substr(exponentAt + 1)) + 1;

    const int keep = integerCount + decimals;
    if (keep < 0) return result;
    if (keep < int(digits.size())) {
        const bool up = digits[std::size_t(keep)] >= '5';
        digits.resize(std::size_t(keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[std::size_t(i)] == '9') digits[std::size_t(i--)] = '0';
            if (i >= 0) {
                ++digits[std::size_t(i)];
            } else {
                digits.insert(digits.begin(), '1');
                ++integerCount;
            }
        }
    }
    if (digits.find_first_not_of('0') == std::string::npos) return result;
    result.digits = std::move(digits);
    result.integerCount = integerCount;
    return result;
}

QString SeparatorOf(const QString& separator, QChar fallback) {
    return separator.size() == 1 && (separator[0] == u'.' || separator[0] == u',')
               ? separator
               : QString(fallback);
}

}  // namespace

QString FormatFloat(const QString& format, long double value, const QLocale& locale) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    const TPicture picture = ReadPicture(format);
    const TDecimal decimal = RoundedDecimal(value, picture.maxDecimals);
    // A separator the evaluator cannot read back would make the shown text invalid.
    const QString point = SeparatorOf(locale.decimalPoint(), u'.');
    const QString group = locale.groupSeparator();

    // Integer part: the significant digits, padded with zeros to the picture's minimum.
    std::string integer;
    if (decimal.integerCount > 0) {
        integer = decimal.digits.substr(0, std::size_t(decimal.integerCount));
        integer.append(std::size_t(std::max(0, decimal.integerCount - int(decimal.digits.size()))), '0');
    }
    if (int(integer.size()) < picture.integerDigits)
        integer.insert(0, std::size_t(picture.integerDigits) - integer.size(), '0');

    // Fraction: leading zeros below the point, then the digits, cut to the maximum.
    std::string fraction;
    if (!decimal.digits.empty()) {
        fraction.assign(std::size_t(std::max(0, -decimal.integerCount)), '0');
        if (int(decimal.digits.size()) > decimal.integerCount)
            fraction += decimal.digits.substr(std::size_t(std::max(0, decimal.integerCount)));
    }
    if (int(fraction.size()) > picture.maxDecimals) fraction.resize(std::size_t(picture.maxDecimals));
    fraction.append(std::size_t(std::max(0, picture.minDecimals - int(fraction.size()))), '0');
    while (int(fraction.size()) > picture.minDecimals && fraction.back() == '0') fraction.pop_back();

    QString result;
    if (value < 0 && !decimal.digits.empty()) result += u'-';  // the evaluator reads no other minus sign
    for (std::size_t i = 0; i < integer.size(); ++i) {
        if (picture.grouping && i > 0 && (integer.size() - i) % 3 == 0) result += group;
        result += QChar(integer[i]);
    }
    if (!fraction.empty()) result += point + QString::fromLatin1(fraction);
    return result;
}

}  // namespace quillary
