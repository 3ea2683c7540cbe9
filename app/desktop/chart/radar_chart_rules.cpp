#include "desktop/chart/radar_chart_rules.h"

#include "common/market_numbers.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace velka::desktop::chart {

namespace {

using boost::multiprecision::cpp_int;

constexpr std::array<QRgb, 6> kAverageColors = {0xFFDC2626, 0xFF2563EB, 0xFFEAB308,
                                                0xFF16A34A, 0xFF9333EA, 0xFFF97316};

// Digits grouped by three with commas; digits holds no sign.
QString grouped(const std::string &digits) {
    QString text;
    const auto count = static_cast<qsizetype>(digits.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0 && (count - i) % 3 == 0)
            text += u',';
        text += QChar::fromLatin1(digits[static_cast<std::size_t>(i)]);
    }
    return text;
}

// Longer texts are not a traded value; reading one digit at a time, a huge one would hold
// the screen up.
constexpr qsizetype kMaxIntegerText = 1000;

// An integer of any size, as a big-integer reader takes it: surrounding white space, an
// optional sign, then decimal digits or "0x" and hexadecimal digits.
std::optional<cpp_int> parseInteger(const QString &text) {
    if (text.size() > kMaxIntegerText)
        return std::nullopt;
    QString body = text.trimmed();
    bool negative = false;
    if (body.startsWith(u'+') || body.startsWith(u'-')) {
        negative = body.startsWith(u'-');
        body.remove(0, 1);
    }
    int base = 10;
    if (body.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        body.remove(0, 2);
    }
    if (body.isEmpty())
        return std::nullopt;
    cpp_int value = 0;
    for (const QChar c : std::as_const(body)) {
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                          : base == 16 && c.toLower() >= u'a' && c.toLower() <= u'f'
                              ? c.toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
    }
    return negative ? cpp_int(-value) : value;
}

// The decimal digits of a value that is not negative, eighteen at a time.
std::string decimalDigits(cpp_int value) {
    const cpp_int chunk("1000000000000000000");
    std::string digits;
    do {
        const auto low = static_cast<unsigned long long>(value % chunk);
        value /= chunk;
        std::string part = std::to_string(low);
        if (value > 0)
            part.insert(0, 18 - part.size(), '0');
        digits.insert(0, part);
    } while (value > 0);
    return digits;
}

} // namespace

QString intervalLabel(const QString &interval) {
    if (interval == kWeekly)
        return QStringLiteral("주봉");
    if (interval == kMonthly)
        return QStringLiteral("월봉");
    return QStringLiteral("일봉");
}

QList<int> periodsOf(const QString &interval) {
    if (interval == kWeekly)
        return {6, 12, 24};
    if (interval == kMonthly)
        return {12, 36, 60};
    return {3, 6, 12};
}

int monthsAfterSwitch(const QString &interval) {
    if (interval == kWeekly)
        return 12;
    if (interval == kMonthly)
        return 36;
    return 6;
}

QList<int> movingAveragePeriods(const QString &interval) {
    if (interval == kMonthly)
        return {3, 6, 12, 24};
    if (interval == kWeekly)
        return {5, 10, 20, 60};
    return {5, 10, 20, 60, 100, 200};
}

QString legendUnit(const QString &interval) {
    if (interval == kWeekly)
        return QStringLiteral("주");
    if (interval == kMonthly)
        return QStringLiteral("월");
    return QStringLiteral("일");
}

QColor movingAverageColor(int index) {
    const auto count = static_cast<int>(kAverageColors.size());
    return QColor::fromRgba(
        kAverageColors[static_cast<std::size_t>(((index % count) + count) % count)]);
}

QString periodLabel(int months) {
    if (months < 12)
        return QString::number(months) + QStringLiteral("개월");
    return QString::number(months / 12) + QStringLiteral("년");
}

QDate cutoffDate(const QDateTime &nowUtc, int months, const QString &interval) {
    const QDate today = nowUtc.toUTC().date();
    const QDate monthStart = QDate(today.year(), today.month(), 1).addMonths(-months);
    const int day = interval == kMonthly ? 1 : std::min(monthStart.daysInMonth(), today.day());
    return {monthStart.year(), monthStart.month(), day};
}

Selection selectionAt(QPointF pos, int count, double width) {
    Selection selection;
    const double plotWidth = width - RadarPlot::left - RadarPlot::rightInset;
    if (count > 0 && plotWidth > 0 && std::isfinite(pos.x())) {
        const double at = std::floor((pos.x() - RadarPlot::left) / plotWidth * count);
        selection.index = static_cast<int>(std::clamp(at, 0.0, double(count - 1)));
    }
    if (pos.y() >= RadarPlot::priceTop && pos.y() <= RadarPlot::priceBottom)
        selection.hoverY = pos.y();
    return selection;
}

QString formatPrice(double value) {
    return market::groupedWhole(value); // the one "#,###" of every page
}

QString formatAmount(const std::optional<QString> &amount) {
    const std::optional<cpp_int> value = parseInteger(amount.value_or(QString()));
    if (!value)
        return QStringLiteral("미제공");
    // Millions of won, half up. A negative text (never a real traded value) is rounded by its
    // size and written with a minus in front, not wrapped into a positive remainder.
    const bool negative = *value < 0;
    const cpp_int size = ((negative ? cpp_int(-*value) : *value) + 500000) / 1000000;
    const auto hundredths = static_cast<int>(size % 100);
    QString text = grouped(decimalDigits(size / 100)) + u'.' +
                   QString::number(hundredths).rightJustified(2, u'0') + QStringLiteral("억 원");
    return negative && size != 0 ? u'-' + text : text;
}

} // namespace velka::desktop::chart
