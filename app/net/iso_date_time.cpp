/*
 * Reads the fixed date fields of an ISO-style text, then walks one cursor through the optional
 * time, fraction and zone to build a local QDateTime. The digit reader checks bounds and reports a
 * short or malformed field as -1, which lets the parser test several fields together before it
 * indexes a separator. Parsing gives up as soon as a part does not fit, and text left over after
 * the zone fails too.
 */
#include "net/iso_date_time.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

namespace velka::net {

namespace {

// Reads exactly count decimal digits at pos; -1 when they are not all digits.
int digits(QStringView text, qsizetype pos, int count) {
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        // Comparing with ASCII digits turns away signs, spaces and the digits of other scripts.
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

std::optional<QDateTime> parseIsoDateTime(QStringView input) {
    const QStringView text = input.trimmed();
    // yyyy-MM-dd
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    if (year < 0 || month < 0 || day < 0 || text.size() < 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;

    qsizetype pos = 10;
    QTime time(0, 0);
    // A bare date skips this block and stands for midnight local time.
    if (pos < text.size()) {
        if (text[pos] != u'T' && text[pos] != u't' && text[pos] != u' ')
            return std::nullopt;
        ++pos;
        const int hour = digits(text, pos, 2);
        const int minute = digits(text, pos + 3, 2);
        // A minute that was read proves the text reaches pos + 5, so the separator at pos + 2 can
        // be indexed once the first two checks pass.
        if (hour < 0 || minute < 0 || text[pos + 2] != u':')
            return std::nullopt;
        pos += 5;
        int second = 0;
        int millis = 0;
        if (pos < text.size() && text[pos] == u':') {
            second = digits(text, pos + 1, 2);
            if (second < 0)
                return std::nullopt;
            pos += 3;
            if (pos < text.size() && (text[pos] == u'.' || text[pos] == u',')) {
                ++pos;
                const qsizetype start = pos;
                int scale = 100;
                while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
                    // ".5" gives 500 and ".1239" gives 123: from the fourth digit on scale is 0,
                    // so further digits are consumed without rounding.
                    millis += (text[pos].unicode() - u'0') * scale;
                    scale /= 10;
                    ++pos;
                }
                if (pos == start)
                    return std::nullopt;
            }
        }
        time = QTime(hour, minute, second, millis);
        if (!time.isValid())
            return std::nullopt;
    }

    if (pos == text.size()) {
        // A local time that the clocks skip (a daylight-saving gap) names no moment.
        QDateTime local(date, time, Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        return local;
    }

    int offsetSeconds = 0;
    if (text[pos] == u'Z' || text[pos] == u'z') {
        ++pos;
    } else if (text[pos] == u'+' || text[pos] == u'-') {
        const int sign = text[pos] == u'-' ? -1 : 1;
        ++pos;
        const int hours = digits(text, pos, 2);
        if (hours < 0)
            return std::nullopt;
        pos += 2;
        int minutes = 0;
        // "+09" leaves the minutes at 0, while "+09:" fails because two digits must follow the
        // colon.
        if (pos < text.size()) {
            if (text[pos] == u':')
                ++pos;
            minutes = digits(text, pos, 2);
            if (minutes < 0)
                return std::nullopt;
            pos += 2;
        }
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // "-03:30" becomes -(3 * 3600 + 30 * 60) = -12600 seconds; the sign covers the minutes
        // too.
        offsetSeconds = sign * (hours * 3600 + minutes * 60);
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toLocalTime();
}

} // namespace velka::net
