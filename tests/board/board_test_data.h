#pragma once

// Themes and stocks for the board's UI tests, and a root that paints them: the real
// application root, with its theme, text scale, card settings and overlay host.

#include "desktop_app.h"
#include "models/desktop_theme.h"
#include "providers/card_settings.h"
#include "providers/starred_themes.h"
#include "providers/theme_mode_provider.h"
#include "theme/desktop_text_scale.h"
#include "theme/theme_scope.h"
#include "themed_root.h"
#include "widgets/overlay_host.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace board_test {

inline velka::models::DesktopStock stock(const QString &code, const QString &name,
                                         double changeRate, double amount = 5e10) {
    velka::models::DesktopStock stock;
    stock.code = code;
    stock.name = name;
    const double previous = 10000;
    stock.close = previous * (1 + changeRate / 100);
    stock.changeRate = changeRate;
    stock.open = previous * (1 + changeRate / 200);
    stock.high = stock.close * 1.01;
    stock.low = previous * 0.99;
    stock.amount = amount;
    stock.registeredThemes = QStringList{QStringLiteral("반도체"), QStringLiteral("HBM")};
    return stock;
}

// A theme whose stocks are named after it: <name>1, <name>2, ...
inline velka::models::DesktopTheme theme(std::optional<qint64> id, const QString &name,
                                         const QList<double> &rates) {
    velka::models::DesktopTheme theme;
    theme.themeId = id;
    theme.themeName = name;
    int index = 0;
    for (const double rate : rates) {
        ++index;
        theme.stocks << stock(
            QStringLiteral("%1%2").arg(id.value_or(999)).arg(index, 2, 10, QLatin1Char('0')),
            name + QString::number(index), rate);
    }
    return theme;
}

// Forty themes of five stocks, as a busy session's board holds them.
inline QList<velka::models::DesktopTheme> busyBoard(int themes = 40) {
    static const QStringList names = {QStringLiteral("2차전지"),    QStringLiteral("HBM"),
                                      QStringLiteral("원자력발전"), QStringLiteral("조선"),
                                      QStringLiteral("로봇"),       QStringLiteral("방산")};
    QList<velka::models::DesktopTheme> board;
    for (int index = 0; index < themes; ++index)
        board << theme(100 + index, names.at(index % names.size()) + QString::number(index),
                       {12.5 - index * 0.1, 8.3, 5.1, -1.2, 0.0});
    return board;
}

// The real root, shown at size, preferences kept in a scratch folder, panels without
// transitions, the card settings at their defaults and no theme starred.
struct ShownRoot {
    std::unique_ptr<QTemporaryDir> preferences = std::make_unique<QTemporaryDir>();
    std::unique_ptr<velka::app::VelkaDesktopApp> root;

    bool show(QSize size, velka::theme::Brightness brightness = velka::theme::Brightness::Light,
              qreal textScale = 1.0) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences->path());
        root = showThemedRoot(size, brightness);
        if (root == nullptr)
            return false;
        // The preferences object outlives one scratch folder; every root starts from defaults.
        root->cardSettings()->setStocksPerCard(
            velka::providers::CardSettings::kDefaultStocksPerCard);
        root->cardSettings()->setTextSize(velka::providers::CardSettings::kDefaultTextSize);
        for (const qint64 id : root->starredThemes()->ids())
            root->starredThemes()->setStarred(id, QString(), false);
        root->textScale()->setAmbientFactor(textScale);
        return true;
    }
};

} // namespace board_test
