/*
 * Turns short texts such as "delay:500,status:503" into Fault values and holds at most one per
 * endpoint name. Setting a fault parses and checks the text before storing it; a request then asks
 * for the fault that covers it, by its own name, a broader alias or "*". Asking with take() uses
 * up a counted fault, while peek() leaves it alone. The code here only stores and hands out
 * faults; acting on them is up to the caller.
 */
#include "fault.h"

namespace velka::sim {

namespace {

// Both bounds are inclusive. *value is written only on success, so a failed read leaves the field
// as it was.
bool readNumber(const QString &text, int minimum, int maximum, int *value) {
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < minimum || number > maximum)
        return false;
    *value = number;
    return true;
}

} // namespace

// Writes the parts in a fixed order, whatever order they were set in: "status:503,delay:500" comes
// back as "delay:500,status:503". Fields at their neutral value are left out.
QString Fault::describe() const {
    QStringList parts;
    if (delayMs)
        parts << QStringLiteral("delay:%1").arg(delayMs);
    if (status)
        parts << QStringLiteral("status:%1").arg(status);
    if (malformed)
        parts << QStringLiteral("malformed");
    if (truncate)
        parts << QStringLiteral("truncate");
    if (noLength)
        parts << QStringLiteral("no-length");
    if (stallMs)
        parts << QStringLiteral("stall:%1").arg(stallMs);
    if (drop)
        parts << QStringLiteral("drop");
    if (silence)
        parts << QStringLiteral("silence");
    if (ignorePings)
        parts << QStringLiteral("ignore-pings");
    if (invalidUtf8)
        parts << QStringLiteral("invalid-utf8");
    if (closeCode)
        parts << QStringLiteral("close:%1").arg(closeCode);
    // Tested against zero, not for truth, because -1 means uncounted and would otherwise be
    // printed.
    if (remaining >= 0)
        parts << QStringLiteral("count:%1").arg(remaining);
    return parts.join(',');
}

// Parts are read left to right, so a repeated kind takes its last value. The first bad part
// rejects the whole text, and the half-filled fault is dropped.
std::optional<Fault> parseFault(const QString &text, QString *error) {
    Fault fault;
    // Returns nullopt so that a caller can report and leave in one statement; error may be null.
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return std::nullopt;
    };
    // Empty parts are skipped, so a trailing comma does no harm, but "" and "," leave nothing and
    // are refused.
    const QStringList parts = text.split(',', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return fail(QStringLiteral("empty fault"));
    for (const QString &rawPart : parts) {
        const QString part = rawPart.trimmed();
        const QString kind = part.section(':', 0, 0);
        // Takes everything after the first colon: "delay:5:6" gives "5:6", which is no number and
        // is refused. Without a colon the argument is empty, so a bare "delay" fails too.
        const QString argument = part.section(':', 1);
        const bool hasArgument = part.contains(':');
        constexpr int maxMs = 600000;
        if (kind == u"delay") {
            if (!readNumber(argument, 0, maxMs, &fault.delayMs))
                return fail(QStringLiteral("delay needs milliseconds: %1").arg(part));
        } else if (kind == u"status") {
            if (!readNumber(argument, 100, 599, &fault.status))
                return fail(QStringLiteral("status needs a code from 100 to 599: %1").arg(part));
        } else if (kind == u"stall") {
            if (!readNumber(argument, 1, maxMs, &fault.stallMs))
                return fail(QStringLiteral("stall needs milliseconds: %1").arg(part));
        } else if (kind == u"count") {
            if (!readNumber(argument, 1, 1000000, &fault.remaining))
                return fail(QStringLiteral("count needs a number of requests: %1").arg(part));
        } else if (kind == u"close") {
            // The default for a bare "close". "close:" does have a colon, so its empty argument is
            // read as a number and refused.
            fault.closeCode = 1011;
            if (hasArgument && !readNumber(argument, 1000, 4999, &fault.closeCode))
                return fail(QStringLiteral("close takes a code from 1000 to 4999: %1").arg(part));
        } else if (hasArgument) {
            // Stands after the kinds that take a number and before the plain flags, so one test
            // refuses "drop:1" and the like for all the flags.
            return fail(QStringLiteral("%1 takes no value").arg(kind));
        } else if (kind == u"malformed") {
            fault.malformed = true;
        } else if (kind == u"truncate") {
            fault.truncate = true;
        } else if (kind == u"no-length") {
            fault.noLength = true;
        } else if (kind == u"drop") {
            fault.drop = true;
        } else if (kind == u"silence") {
            fault.silence = true;
        } else if (kind == u"ignore-pings") {
            fault.ignorePings = true;
        } else if (kind == u"invalid-utf8") {
            fault.invalidUtf8 = true;
        } else {
            return fail(QStringLiteral("unknown fault kind: %1").arg(kind));
        }
    }
    return fault;
}

// The closed list of names that set() accepts. "*" is one of them and acts as the fallback in
// lookup(); a new endpoint must be added here before it can be given a fault.
const QStringList &FaultTable::endpointNames() {
    static const QStringList names{"verify-token",
                                   "social-login",
                                   "logout",
                                   "realtime-access",
                                   "theme-leaders",
                                   "theme-stocks",
                                   "feed",
                                   "news",
                                   "night-futures",
                                   "us-indices",
                                   "stock-daily",
                                   "stock-weekly",
                                   "stock-monthly",
                                   "google-auth",
                                   "google-token",
                                   "update-manifest",
                                   "update-archive",
                                   "update-primary-manifest",
                                   "update-primary-archive",
                                   "update-secondary-manifest",
                                   "update-secondary-archive",
                                   "web",
                                   "*"};
    return names;
}

bool FaultTable::isKnownEndpoint(const QString &name) {
    return endpointNames().contains(name);
}

// On failure the endpoint keeps the fault it had, as nothing is stored until the checks have
// passed.
bool FaultTable::set(const QString &endpoint, const QString &text, QString *error) {
    if (!isKnownEndpoint(endpoint)) {
        if (error)
            *error = QStringLiteral("unknown endpoint: %1").arg(endpoint);
        return false;
    }
    const std::optional<Fault> fault = parseFault(text, error);
    if (!fault)
        return false;
    // "*" is refused here as well, although it also covers the feed, because it would reach the
    // other endpoints too.
    if (fault->isFeedOnly() && endpoint != u"feed") {
        if (error)
            *error = QStringLiteral(
                "silence, ignore-pings, invalid-utf8 and close apply to the feed only");
        return false;
    }
    // Replaces an earlier fault whole, without merging kinds, and so also restarts its count.
    faults_.insert(endpoint, *fault);
    return true;
}

// The narrowest name wins. For "update-primary-archive" with the alias "update-archive", the first
// is tried, then the second, then "*". An empty result can mean "none" because no endpoint has an
// empty name.
QString FaultTable::lookup(const QString &endpoint, const QStringList &aliases) const {
    if (faults_.contains(endpoint))
        return endpoint;
    for (const QString &alias : aliases) {
        if (faults_.contains(alias))
            return alias;
    }
    return faults_.contains(QStringLiteral("*")) ? QStringLiteral("*") : QString();
}

std::optional<Fault> FaultTable::take(const QString &endpoint, const QStringList &aliases,
                                      QString *cleared) {
    const QString name = lookup(endpoint, aliases);
    if (name.isEmpty())
        return std::nullopt;
    const auto it = faults_.find(name);
    // Copied before the countdown, as the entry may be erased below. The copy's remaining
    // therefore still includes this request.
    const Fault fault = *it;
    // With "count:2" the first take leaves 1; the second brings it to 0, erases the entry and
    // still returns the fault. An uncounted fault, at -1, skips this. Under an alias or "*" the
    // count is shared by all the endpoints that fall back to it.
    if (it->remaining > 0 && --it->remaining == 0) {
        faults_.erase(it);
        if (cleared)
            *cleared = name;
    }
    return fault;
}

std::optional<Fault> FaultTable::peek(const QString &endpoint, const QStringList &aliases) const {
    const QString name = lookup(endpoint, aliases);
    if (name.isEmpty())
        return std::nullopt;
    return faults_.value(name);
}

} // namespace velka::sim
