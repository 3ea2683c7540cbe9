#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace velka::sim {

// Listed stocks and market themes the simulator trades: real-looking names and six-digit codes.
struct CatalogStock {
    QString code;
    QString name;
    QString market;     // "KOSPI" or "KOSDAQ"
    int basePrice;      // a typical price level, won
    int dailyAmountEok; // a typical day's traded value, in 억 (10^8 won)
    bool isNew;         // newly added to the theme lists
};

struct CatalogTheme {
    qint64 id;
    QString name;
    QStringList codes;    // its stocks
    QStringList keywords; // words its news titles use
};

class MarketCatalog {
public:
    static const QList<CatalogStock> &stocks();
    static const QList<CatalogTheme> &themes();
    // Made-up themes over the same stocks, for boards longer than a real day gives (--themes);
    // fixed from one seed, so every run and test sees the same ones.
    static const QList<CatalogTheme> &syntheticThemes();
    static constexpr int maxBoardThemes = 40; // real and made-up themes together
    static const CatalogStock *stock(const QString &code);
    // Either kind of theme.
    static const CatalogTheme *theme(qint64 id);
    // Names of every theme the stock belongs to, in theme order.
    static const QStringList &themeNamesOf(const QString &code);
    static QStringList newsPublishers();
};

} // namespace velka::sim
