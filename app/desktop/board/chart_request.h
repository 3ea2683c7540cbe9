#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace velka::desktop::board {

// Opens a stock's chart from any row of the board or its panels: the code, the name, the change
// rate and the close, in that order. The chart sheet opens by default; tests put their own
// opener in, and an empty one back restores the sheet.
using ChartOpener = std::function<void(QWidget *context, const QString &code, const QString &name,
                                       double changeRate, double close)>;

void setChartOpener(ChartOpener opener);
void showChartPanel(QWidget *context, const QString &code, const QString &name, double changeRate,
                    double close);

} // namespace velka::desktop::board
