/*
 * Picks a fixed pill colour by sign; NaN fails both comparisons and ends up grey.
 */
#include "market_colors.h"

namespace velka::theme {

QRgb changePillColor(double change) {
    if (change > 0)
        return kFixedRise;
    if (change < 0)
        return kFixedFall;
    return kFixedUnchanged;
}

} // namespace velka::theme
