#pragma once

#include "models/desktop_theme.h"
#include "services/service_result.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace velka::services {

// Where a signed-in request gets its session token: AuthService::getToken in the application,
// a fixed token in tests. done gets none when no session is stored.
using TokenSource =
    std::function<void(QObject *context, std::function<void(std::optional<QString>)> done)>;
TokenSource storedSessionToken();

// The board of leading themes and one theme's stocks, both read with the session token.
struct BoardAnswer {
    QList<models::DesktopTheme> themes;
    std::optional<QDateTime> asOf; // local time; none when missing or not a time
};

struct ThemeStocksAnswer {
    QList<models::DesktopStock> stocks;
    std::optional<QDateTime> asOf; // local time; none when missing or not a time
};

class ThemeBoardService {
public:
    ThemeBoardService() = delete;

    static constexpr std::chrono::seconds kDeadline{20};

    // GET /desktop/theme-leaders. A status other than 200 fails with Kind::Status and the
    // status in decimal as the message (401 included: the caller decides what it means); no
    // stored token fails as a transport failure. done runs once, unless context goes first.
    static void getBoard(const TokenSource &token, QObject *context,
                         ServiceCallback<BoardAnswer> done);
    // GET /desktop/theme-leaders/<themeId>/stocks, with the same rules.
    static void getThemeStocks(qint64 themeId, const TokenSource &token, QObject *context,
                               ServiceCallback<ThemeStocksAnswer> done);

    // The bodies of status 200 answers.
    static ServiceResult<BoardAnswer> readBoard(const QByteArray &body);
    static ServiceResult<ThemeStocksAnswer> readThemeStocks(const QByteArray &body);
};

} // namespace velka::services
