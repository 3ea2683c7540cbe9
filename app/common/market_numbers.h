#pragma once

#include <QString>

// How the market's numbers read wherever a page shows them: one rule each, so that a card, a
// panel, the chart sheet and the night page never disagree about the same value.
namespace velka::market {

// A change in percent (`_signed`): "+" above zero, the value's own minus below it, two
// decimals and "%": 1.234 gives "+1.23%", -0.5 gives "-0.50%", 0.004 gives "+0.00%". Only an
// exact zero, either sign of it, reads "0.00%"; "-" for a value that is not a finite number.
QString signedPercent(double value);

// "#,###": rounded half away from zero, grouped by three with commas, every digit of a large
// value; a value that rounds to zero reads "0"; "-" for a value that is not a finite number.
QString groupedWhole(double value);

} // namespace velka::market
