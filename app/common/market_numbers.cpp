#include "market_numbers.h"

#include <cmath>

namespace velka::market {

namespace {

QString groupThousands(const QString &digits) {
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += digits.at(i);
    }
    return grouped;
}

} // namespace

QString signedPercent(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("-");
    // -0.0 is not below zero, so it takes no sign; -0.004 keeps its minus, as its colour says.
    const QString fixed = QString::number(std::abs(value), 'f', 2);
    const QString sign = value > 0   ? QStringLiteral("+")
                         : value < 0 ? QStringLiteral("-")
                                     : QString();
    return sign + fixed + QLatin1Char('%');
}

QString groupedWhole(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("-");
    // Half away from zero; -0.4 gives -0, which is not below zero and so prints as "0".
    const double rounded = std::round(value);
    // 'f' with no decimals prints every digit of a whole double, also beyond 64-bit integers.
    const QString digits = QString::number(std::abs(rounded), 'f', 0);
    return (rounded < 0 ? QStringLiteral("-") : QString()) + groupThousands(digits);
}

} // namespace velka::market
