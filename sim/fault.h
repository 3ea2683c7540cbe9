#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace velka::sim {

// One endpoint's injected misbehaviour. Several kinds combine ("delay:500,status:503").
struct Fault {
    int delayMs = 0; // before the head (for the feed: before the handshake answer)
    int status = 0;  // answer this status instead of running the handler
    bool malformed = false;
    bool truncate = false;
    bool noLength = false;
    int stallMs = 0;   // pause between body chunks
    bool drop = false; // close without answering
    // Feed only.
    bool silence = false;
    bool ignorePings = false;
    bool invalidUtf8 = false; // text frames whose bytes are not UTF-8
    int closeCode = 0;        // send a close frame with this code
    int remaining = -1;       // requests left before the fault clears itself; -1: until reset

    bool isFeedOnly() const { return silence || ignorePings || invalidUtf8 || closeCode != 0; }
    QString describe() const;
};

// Parses "delay:1500,status:503,count:2"; nullopt with a message on bad input.
std::optional<Fault> parseFault(const QString &text, QString *error);

// The faults currently set, by endpoint name.
class FaultTable {
public:
    static const QStringList &endpointNames();
    static bool isKnownEndpoint(const QString &name);

    bool set(const QString &endpoint, const QString &text, QString *error);
    void clear(const QString &endpoint) { faults_.remove(endpoint); }
    void reset() { faults_.clear(); }

    // The fault for one request to an endpoint, counting it down; aliases are the broader
    // names that also cover the endpoint ("update-archive" for the primary archive), tried
    // after the endpoint's own name and before "*". When a counted fault runs out, *cleared
    // names the entry that went, so the caller can tell whoever applied it.
    std::optional<Fault> take(const QString &endpoint, const QStringList &aliases = {},
                              QString *cleared = nullptr);
    // The fault of a running feed connection, without counting it down.
    std::optional<Fault> peek(const QString &endpoint, const QStringList &aliases = {}) const;
    QHash<QString, Fault> all() const { return faults_; }

private:
    // The name of the entry that covers the endpoint; empty when none does.
    QString lookup(const QString &endpoint, const QStringList &aliases) const;

    QHash<QString, Fault> faults_;
};

} // namespace velka::sim
