/*
 * Keeps the session token, protected, and the user's JSON in the preferences, falling back to
 * memory for the token when it cannot be protected. Each public operation is a job in one queue,
 * and the next starts only after the current one calls finished, even if it waited for the worker
 * thread. Reads, writes and removals therefore never interleave. Protector calls run on the
 * worker; settings, callbacks and the fields are handled on the store's own thread.
 */
#include "services/session_store.h"

#include "console_log.h"
#include "net/body_decoding.h"
#include "providers/preferences_store.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QTimer>

namespace velka::services {

namespace {

const QString memoryOnlyLine =
    QStringLiteral("⚠️ [세션 저장] 보안 저장소를 사용할 수 없어 "
                   "로그인 정보를 이번 실행 동안만 "
                   "메모리에 보관합니다");

// None means the key is absent. A value of another type reads as empty text, so it still counts as
// present.
std::optional<QString> storedText(const QSettings &settings, const QString &key) {
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        return QString();
    return value.toString();
}

// The application owns the store and deletes it as its child; the QPointer then becomes null, and
// shared() makes a new store instead of returning a dangling one.
QPointer<SessionStore> &sharedStore() {
    static QPointer<SessionStore> store;
    return store;
}

} // namespace

SessionStore::SessionStore(std::unique_ptr<TokenProtector> protector, QObject *parent)
    : QObject(parent), protector_(std::move(protector)) {
    // One thread, kept: keyring calls stay in order and on the same thread.
    worker_.setMaxThreadCount(1);
    worker_.setExpiryTimeout(-1);
}

// Answers posted but not yet delivered, and jobs still queued, are dropped with the object; their
// callbacks never run.
SessionStore::~SessionStore() {
    // A protector call still running posts back to this object; let it finish first.
    worker_.waitForDone();
}

SessionStore &SessionStore::shared() {
    QPointer<SessionStore> &store = sharedStore();
    if (!store)
        store = new SessionStore(makePlatformTokenProtector(), QCoreApplication::instance());
    return *store;
}

void SessionStore::resetSharedForTests() {
    delete sharedStore().data();
}

void SessionStore::enqueue(Job job) {
    jobs_.push_back(std::move(job));
    if (!busy_)
        scheduleNext();
}

// Going through the event loop means a job never runs inside the call that queued it, and a row of
// jobs that finish at once does not nest on the stack.
void SessionStore::scheduleNext() {
    busy_ = true;
    QTimer::singleShot(0, this, [this] { runNext(); });
}

// busy_ stays true from the first scheduling until the queue is found empty here, so enqueue never
// starts a second chain. A job must call finished exactly once: without it the queue stops, and
// twice would let two jobs overlap.
void SessionStore::runNext() {
    if (jobs_.empty()) {
        busy_ = false;
        return;
    }
    // Taken off the queue before it runs, since its callbacks may enqueue more jobs.
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    job([this] { scheduleNext(); });
}

// work runs on the pool thread and must touch only the protector; then is posted back to this
// object's thread, where it may use the fields and settings.
void SessionStore::onWorker(std::function<TokenProtector::Result(TokenProtector &)> work,
                            std::function<void(const TokenProtector::Result &)> then) {
    TokenProtector *protector = protector_.get();
    worker_.start([this, protector, work = std::move(work), then = std::move(then)]() mutable {
        TokenProtector::Result result = work(*protector);
        QMetaObject::invokeMethod(
            this, [then = std::move(then), result = std::move(result)] { then(result); },
            Qt::QueuedConnection);
    });
}

void SessionStore::enterMemoryOnly() {
    if (memoryOnly_)
        return;
    memoryOnly_ = true;
    consoleLine(memoryOnlyLine);
}

// answer may run before this returns or later, after the worker, so callers finish their job
// inside it.
void SessionStore::loadToken(std::function<void(std::optional<QString>)> answer) {
    // In memory-only mode the preferences are not consulted, even when no token is held.
    if (memoryToken_ || memoryOnly_)
        return answer(memoryToken_);

    const std::optional<QString> stored = storedText(providers::openPreferences(), tokenKey);
    if (!stored)
        return answer(std::nullopt);
    const auto decoded =
        QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return answer(std::nullopt);

    onWorker([sealed = *decoded](TokenProtector &p) { return p.unprotect(sealed); },
             [this, answer = std::move(answer)](const TokenProtector::Result &result) {
                 if (result.status == TokenProtector::Status::Done)
                     return answer(net::decodeBody(result.bytes, {}, net::BodyReading::Utf8Bytes));
                 // Only an unavailable protector changes the mode. Any other failure just answers
                 // none, and in both cases the stored text is left in place.
                 if (result.status == TokenProtector::Status::Unavailable)
                     enterMemoryOnly();
                 answer(std::nullopt);
             });
}

// Clears the token and the user but not memoryOnly_, so the next sign-in after a fallback is kept
// in memory as well.
void SessionStore::removeSession() {
    memoryToken_.reset();
    QSettings settings = providers::openPreferences();
    settings.remove(tokenKey);
    settings.remove(userInfoKey);
    settings.sync();
}

void SessionStore::readToken(std::function<void(std::optional<QString>)> done) {
    enqueue([this, done = std::move(done)](Finished finished) {
        loadToken([done, finished](std::optional<QString> token) {
            done(std::move(token));
            finished();
        });
    });
}

void SessionStore::writeToken(const QString &token, std::function<void()> done) {
    enqueue([this, token, done = std::move(done)](Finished finished) {
        // Shared by both ways into the fallback: the mode already set, or a protect call that just
        // failed.
        auto keepInMemory = [this, token, done, finished] {
            enterMemoryOnly();
            memoryToken_ = token;
            // An older protected session must not come back on the next run.
            QSettings settings = providers::openPreferences();
            settings.remove(tokenKey);
            settings.sync();
            done();
            finished();
        };
        if (memoryOnly_)
            return keepInMemory();

        onWorker([plain = token.toUtf8()](TokenProtector &p) { return p.protect(plain); },
                 [this, done, finished, keepInMemory](const TokenProtector::Result &result) {
                     // Stricter than reading: whatever the reason protection failed, the token
                     // goes to memory and is not written out unprotected.
                     if (result.status != TokenProtector::Status::Done)
                         return keepInMemory();
                     // loadToken prefers memoryToken_, so it has to be empty for the newly stored
                     // token to be the one read.
                     memoryToken_.reset();
                     QSettings settings = providers::openPreferences();
                     settings.setValue(tokenKey, QString::fromLatin1(result.bytes.toBase64()));
                     settings.sync();
                     done();
                     finished();
                 });
    });
}

void SessionStore::readUserInfo(std::function<void(std::optional<QString>)> done) {
    enqueue([done = std::move(done)](Finished finished) {
        done(storedText(providers::openPreferences(), userInfoKey));
        finished();
    });
}

void SessionStore::writeUserInfo(const QByteArray &json, std::function<void()> done) {
    enqueue([json, done = std::move(done)](Finished finished) {
        QSettings settings = providers::openPreferences();
        settings.setValue(userInfoKey, QString::fromUtf8(json));
        settings.sync();
        done();
        finished();
    });
}

void SessionStore::clear(std::function<void()> done) {
    enqueue([this, done = std::move(done)](Finished finished) {
        removeSession();
        done();
        finished();
    });
}

// Comparing and removing happen in one job, so no other write can slip in between. If a logout of
// token A runs after a sign-in stored B, the two differ, B stays and done gets false.
void SessionStore::clearIfToken(const QString &token, std::function<void(bool cleared)> done) {
    enqueue([this, token, done = std::move(done)](Finished finished) {
        loadToken([this, token, done, finished](const std::optional<QString> &stored) {
            // A token that cannot be read is not known to be this one: keep it.
            const bool same = stored == token;
            if (same)
                removeSession();
            done(same);
            finished();
        });
    });
}

} // namespace velka::services
