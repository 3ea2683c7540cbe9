#include "chart_request.h"

namespace velka::desktop::board {

namespace {

ChartOpener &opener() {
    static ChartOpener registered;
    return registered;
}

} // namespace

void setChartOpener(ChartOpener chartOpener) {
    opener() = std::move(chartOpener);
}

void showChartPanel(QWidget *context, const QString &code, const QString &name, double changeRate,
                    double close) {
    if (opener())
        opener()(context, code, name, changeRate, close);
}

} // namespace velka::desktop::board
