#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace velka::desktop::night {

// "#,##0.00": 2350.5 → "2,350.50".
QString formatPrice(double value);
// A plus before a positive value, the minus kept on a negative one: 1.25 → "+1.25",
// -0.5 → "-0.50", 0 → "0.00".
QString formatSigned(double value);
// The Korea Standard Time wall clock of time (UTC + 9 hours) in pattern, whatever the
// machine's zone; "—" without a time.
QString kstText(const std::optional<QDateTime> &time, const QString &pattern);

} // namespace velka::desktop::night
