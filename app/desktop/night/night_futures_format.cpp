#include "desktop/night/night_futures_format.h"

#include <QTimeZone>

#include <cmath>

namespace velka::desktop::night {

QString formatPrice(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("—");
    QString fixed = QString::number(std::abs(value), 'f', 2);
    const qsizetype point = fixed.indexOf(u'.');
    for (qsizetype at = point - 3; at > 0; at -= 3)
        fixed.insert(at, u',');
    // A value that rounds to zero shows no minus.
    const bool negative = value < 0 && fixed != QLatin1String("0.00");
    return negative ? u'-' + fixed : fixed;
}

QString formatSigned(double value) {
    return (value > 0 ? QStringLiteral("+") : QString()) + formatPrice(value);
}

QString kstText(const std::optional<QDateTime> &time, const QString &pattern) {
    if (!time || !time->isValid())
        return QStringLiteral("—");
    // Counted from UTC, so the machine's own zone and its summer time play no part.
    const QDateTime korea = time->toUTC().addSecs(9 * 3600);
    return korea.toString(pattern);
}

} // namespace velka::desktop::night
