/*
 * Passes each chart request to the opener that was set, or to the chart sheet when there is none.
 */
#include "chart_request.h"

#include "desktop/chart/chart_sheet.h"

namespace velka::desktop::board {

namespace {

// Built on first use, so it does not depend on the initialisation order of other statics.
ChartOpener &replacement() {
    static ChartOpener opener;
    return opener;
}

} // namespace

void setChartOpener(ChartOpener chartOpener) {
    replacement() = std::move(chartOpener);
}

void showChartPanel(QWidget *context, const QString &code, const QString &name, double changeRate,
                    double close) {
    if (replacement())
        replacement()(context, code, name, changeRate, close);
    else
        chart::showChartSheet(context, code, name, changeRate, close);
}

} // namespace velka::desktop::board
