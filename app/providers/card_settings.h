#pragma once

#include <QObject>
#include <QStringView>

#include <array>

namespace velka::providers {

// One step of the text size: what the settings show and the factor the text scale applies.
struct TextSizeStep {
    QStringView label;
    double scale;
};

// How many stocks each theme card lists and how large text is drawn, kept in the preferences
// store under "desktop_stocks_per_card" and "desktop_text_size".
class CardSettings : public QObject {
    Q_OBJECT

public:
    static constexpr char kStocksPerCardKey[] = "desktop_stocks_per_card";
    static constexpr char kTextSizeKey[] = "desktop_text_size";
    static constexpr int kDefaultStocksPerCard = 4;
    static constexpr int kDefaultTextSize = 2;
    static constexpr int kMinStocksPerCard = 3;
    static constexpr int kMaxStocksPerCard = 5;

    static constexpr std::array<TextSizeStep, 5> textSizeSteps{{
        {u"아주 작게", 0.85},
        {u"작게", 0.92},
        {u"보통", 1.0},
        {u"크게", 1.12},
        {u"아주 크게", 1.25},
    }};

    // Starts with the defaults and loads the stored values once the event loop runs.
    explicit CardSettings(QObject *parent = nullptr);

    [[nodiscard]] int stocksPerCard() const { return stocksPerCard_; }
    [[nodiscard]] int textSize() const { return textSize_; }
    [[nodiscard]] const TextSizeStep &textSizeStep() const {
        return textSizeSteps[static_cast<size_t>(textSize_)];
    }

    // 3, 4 or 5; anything else, or the current count, is ignored. Notifies, then stores.
    void setStocksPerCard(int count);
    // 0 to 4; anything else, or the current index, is ignored. Notifies, then stores.
    void setTextSize(int index);

    static bool isValidStocksPerCard(int count) {
        return count >= kMinStocksPerCard && count <= kMaxStocksPerCard;
    }
    static bool isValidTextSize(int index) {
        return index >= 0 && index < static_cast<int>(textSizeSteps.size());
    }

    static CardSettings *of(const QObject *node);
    void publishOn(QObject *owner);

signals:
    void changed();

private:
    void load();
    void store(const char *key, int value);

    int stocksPerCard_ = kDefaultStocksPerCard;
    int textSize_ = kDefaultTextSize;
};

} // namespace velka::providers
