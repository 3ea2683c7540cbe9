#pragma once

// Small boards for the alert tests: a stock is its code and rate, a theme its id and stocks.

#include "models/desktop_theme.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <optional>

using Board = QList<velka::models::DesktopTheme>;

inline velka::models::DesktopStock stock(const QString &code, double rate, bool surge = false) {
    velka::models::DesktopStock s;
    s.code = code;
    s.name = QStringLiteral("종목") + code;
    s.changeRate = rate;
    s.surge = surge;
    return s;
}

// A theme named "테마<id>"; without an id, the board's entry for stocks of no theme.
inline velka::models::DesktopTheme theme(std::optional<qint64> id,
                                         const QList<velka::models::DesktopStock> &stocks = {}) {
    velka::models::DesktopTheme t;
    t.themeId = id;
    t.themeName =
        id ? QStringLiteral("테마") + QString::number(*id) : QStringLiteral("테마 외 급등주");
    t.stocks = stocks;
    return t;
}

// Themes 1..count in rank order, each with one quiet stock of its own.
inline Board ranked(const QList<qint64> &ids) {
    Board board;
    for (const qint64 id : ids)
        board << theme(id, {stock(QStringLiteral("Q%1").arg(id), 1.0)});
    return board;
}

// A moment in Korea time.
inline QDateTime korea(int year, int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone(9 * 3600));
}
