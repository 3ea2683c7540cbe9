#pragma once

#include <QDateTime>
#include <QStringView>

#include <optional>

namespace velka::net {

// The one reader for the times servers send: a date, "T" or a space, hours and minutes with
// optional seconds and fraction, then "Z", "+09:00", "+0900", "+09" or nothing. A time with a
// zone is converted to local time; one without is taken as local time. None when the text is
// not such a time or names a day or hour that does not exist.
std::optional<QDateTime> parseIsoDateTime(QStringView text);

} // namespace velka::net
