#pragma once

#include "services/session_token_protector.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace velka::services {

// The session on this PC: the protected token under "jwt_token" and the user's JSON under
// "user_info" in the preferences. Requests run one after another in the order they were
// made, so a clear is never overtaken by a save asked for before it. Callbacks always run
// later on this object's thread, never inside the call.
//
// When the platform's protection does not answer, the store fails closed: the token lives in
// memory for this run only and nothing readable is written.
class SessionStore : public QObject {
    Q_OBJECT
public:
    static inline const QString tokenKey = QStringLiteral("jwt_token");
    static inline const QString userInfoKey = QStringLiteral("user_info");

    explicit SessionStore(std::unique_ptr<TokenProtector> protector, QObject *parent = nullptr);
    ~SessionStore() override;

    // The application's store, created on first use with the platform's protection.
    static SessionStore &shared();
    // Forgets the shared store as a restart would (memory-only session included).
    static void resetSharedForTests();

    // None when nothing is stored or the stored value cannot be unprotected.
    void readToken(std::function<void(std::optional<QString>)> done);
    void writeToken(const QString &token, std::function<void()> done);
    // None when absent; a stored value that is not text reads as "".
    void readUserInfo(std::function<void(std::optional<QString>)> done);
    void writeUserInfo(const QByteArray &json, std::function<void()> done);
    // Removes "jwt_token", then "user_info".
    void clear(std::function<void()> done);
    // Clears as clear() does, but only when the stored token is still token; the read and the
    // clear are one request, so a save asked for meanwhile is never lost.
    void clearIfToken(const QString &token, std::function<void(bool cleared)> done);

    // True once the protection failed to answer this run.
    bool memoryOnly() const { return memoryOnly_; }

private:
    using Finished = std::function<void()>;
    using Job = std::function<void(Finished)>;

    void enqueue(Job job);
    void scheduleNext();
    void runNext();
    void onWorker(std::function<TokenProtector::Result(TokenProtector &)> work,
                  std::function<void(const TokenProtector::Result &)> then);
    void enterMemoryOnly();
    // Inside a job: the stored token, as readToken answers it.
    void loadToken(std::function<void(std::optional<QString>)> answer);
    void removeSession();

    std::unique_ptr<TokenProtector> protector_;
    QThreadPool worker_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool memoryOnly_ = false;
    std::optional<QString> memoryToken_;
};

} // namespace velka::services
