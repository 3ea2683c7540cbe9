// The stored session on Linux, run by CTest with a real Secret Service (gnome-keyring on a
// private bus) and with no session bus at all, where the store must fail closed. A few cases
// also run where D-Bus starts a Secret Service that never answers: the store must give up on
// it in bounded time and fail closed as if there were none.
#include "auth_test_support.h"
#include "services/auth_service.h"
#include "services/session_store.h"

#include <QRandomGenerator>

using velka::services::AuthService;
using velka::services::SessionStore;
using velka::services::UserInfo;
using namespace auth_test;

namespace {

// Compared whole with the captured console lines, so the text here must match the store's notice
// character for character.
const QString memoryOnlyLine =
    QStringLiteral("⚠️ [세션 저장] 보안 저장소를 사용할 수 없어 "
                   "로그인 정보를 이번 실행 동안만 "
                   "메모리에 보관합니다");
// Also the needle that clearForms turns into search patterns, so it has to be long enough not to
// turn up in a file by chance.
const QString sampleToken =
    QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0MiIsImV4cCI6NDEwMjQ0NDgwMH0."
                   "dmVsa2Etc2Vzc2lvbi1zaWduYXR1cmU");

// The outer optional is empty when no answer came, the inner one when the answer was "no token".
// Tests therefore check QVERIFY(token) before they dereference it; comparing *token with
// std::nullopt then means a real answer that nothing is stored.
std::optional<std::optional<QString>> getToken() {
    return await<std::optional<QString>>([](auto done) { AuthService::getToken(nullptr, done); });
}

// Waits for the save's callback, so what follows sees its outcome. Tests about overlapping
// requests call AuthService::saveToken directly instead.
bool saveToken(const QString &token) {
    return awaitDone([&](auto done) { AuthService::saveToken(token, nullptr, done); });
}

// The forms a token could take if it were written without protection.
QList<QByteArray> clearForms(const QString &token) {
    const QByteArray utf8 = token.toUtf8();
    // Two bytes for each UTF-16 code unit, in the machine's own byte order: the form a raw dump of
    // a QString would leave on disk.
    QByteArray utf16(reinterpret_cast<const char *>(token.utf16()), token.size() * 2);
    return {utf8, utf8.toBase64(), utf8.toBase64(QByteArray::Base64UrlEncoding), utf16};
}

} // namespace

// Each test runs in whichever mode the process was started in, and keyringMode() picks the
// expected outcome or skips the case. Saves and reads go through AuthService, while preferences(),
// filesContaining and secretTool look at what was really left behind. The key in the Secret
// Service outlives resetSharedForTests and is not cleared by init, so one test's key can still be
// there for the next.
class SessionStoreTest : public QObject {
    Q_OBJECT

private slots:
    // When this fails, Qt Test runs none of the test functions, nor init. That matters because
    // init clears the preferences, which must not happen in a real home folder.
    void initTestCase() {
        QVERIFY2(homeIsIsolated(), "run through CTest (tests/auth/run_in_session.sh)");
        QVERIFY(mode() == QLatin1String("keyring") || mode() == QLatin1String("no-bus") ||
                mode() == QLatin1String("keyring-stuck"));
    }

    // Qt Test calls this before every test function and every data row, so each starts with a new
    // store and empty preferences. The sync writes the emptied settings to disk, where
    // filesContaining looks.
    void init() {
        SessionStore::resetSharedForTests();
        QSettings settings = preferences();
        settings.clear();
        settings.sync();
    }

    void savedTokenNeverLandsInTheClear() {
        ConsoleCapture console;
        QVERIFY(saveToken(sampleToken));
        const auto token = getToken();
        QVERIFY(token);
        QCOMPARE(*token, std::optional<QString>(sampleToken));

        // Checked in both modes. The read above has shown that the token is really held, so
        // finding nothing here cannot come from a save that did nothing.
        for (const QByteArray &form : clearForms(sampleToken))
            QCOMPARE(filesContaining(form), QStringList());

        QSettings settings = preferences();
        if (keyringMode()) {
            const QVariant stored = settings.value(SessionStore::tokenKey);
            QCOMPARE(stored.typeId(), QMetaType::QString);
            // By default Qt skips characters that are not Base64; with this option a single one
            // makes the result false.
            const auto sealed = QByteArray::fromBase64Encoding(
                stored.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            QVERIFY(sealed);
            // Version byte, nonce and tag around a box as long as the token.
            QCOMPARE(sealed.decoded.size(), 1 + 24 + 16 + sampleToken.toUtf8().size());
            // The key itself lives in the Secret Service, as its own tool sees it.
            int exitCode = -1;
            const QByteArray key =
                secretTool(QStringList{QStringLiteral("lookup")} + keyAttributes, &exitCode);
            QCOMPARE(exitCode, 0);
            // The secret is kept as Base64 text, which must decode to a key of 32 bytes.
            QCOMPARE(QByteArray::fromBase64(key.trimmed()).size(), 32);
            QVERIFY(!console.lines.contains(memoryOnlyLine));
        } else {
            // The read above still returned the token, so here it came from memory and the
            // preferences must hold no trace of it.
            QVERIFY(!settings.contains(SessionStore::tokenKey));
        }
    }

    void sessionSurvivesARestartOnlyWhenProtected() {
        QVERIFY(saveToken(sampleToken));
        // Stands in for a restart: the store's memory is gone, while the preferences and the
        // keyring stay as they were.
        SessionStore::resetSharedForTests();
        const auto token = getToken();
        QVERIFY(token);
        if (keyringMode())
            QCOMPARE(*token, std::optional<QString>(sampleToken));
        else
            QCOMPARE(*token, std::nullopt);
    }

    void failingClosedIsSaidOnce() {
        ConsoleCapture console;
        QVERIFY(saveToken(QStringLiteral("first")));
        QVERIFY(saveToken(QStringLiteral("second")));
        const auto token = getToken();
        QVERIFY(token);
        QCOMPARE(*token, std::optional<QString>(QStringLiteral("second")));
        QVERIFY(getToken());
        // Two saves and two reads share one notice. The size check after it also rules out any
        // other line, and with a keyring it requires silence.
        QCOMPARE(console.lines.count(memoryOnlyLine), keyringMode() ? 0 : 1);
        QCOMPARE(console.lines.size(), keyringMode() ? 0 : 1);
    }

    void failingClosedDropsAnOlderStoredSession() {
        if (keyringMode())
            QSKIP("only without a Secret Service");
        QSettings settings = preferences();
        // Sixty letters are valid Base64 for 45 bytes. The save below falls back to memory and
        // must still remove this entry, or an older session would outlast the newer one.
        settings.setValue(SessionStore::tokenKey, QString::fromLatin1(QByteArray(60, 'A')));
        settings.sync();
        QVERIFY(saveToken(sampleToken));
        // This object was made before the save, so it syncs to pick up changes written since.
        settings.sync();
        QVERIFY(!settings.contains(SessionStore::tokenKey));
    }

    void storedSessionWithoutAnAnswerFailsClosed() {
        if (keyringMode())
            QSKIP("only without a Secret Service that answers");
        // A session sealed on an earlier run, while the keyring still answered.
        const QByteArray sealed = QByteArray(1, '\x01') + QByteArray(24 + 16 + 20, '\x5a');
        QSettings settings = preferences();
        settings.setValue(SessionStore::tokenKey, QString::fromLatin1(sealed.toBase64()));
        settings.sync();
        // The value just written is 1 + 24 + 16 + 20 = 61 bytes, laid out like a sealed token.
        // After the reset the store meets it as it would at start-up.
        SessionStore::resetSharedForTests();

        ConsoleCapture console;
        auto token = getToken();
        // With a Secret Service that never answers, this is the bounded-time check: the read must
        // finish, and then report no token.
        QVERIFY(token);
        QCOMPARE(*token, std::nullopt);
        // The failed read alone has to switch the store to memory; no save has happened yet.
        QVERIFY(SessionStore::shared().memoryOnly());

        // The next sign-in lives in memory and replaces what the earlier run left.
        QVERIFY(saveToken(sampleToken));
        token = getToken();
        QVERIFY(token);
        QCOMPARE(*token, std::optional<QString>(sampleToken));
        settings.sync();
        QVERIFY(!settings.contains(SessionStore::tokenKey));
        // One notice for the whole run of read, save and read, and nothing else on the console.
        QCOMPARE(console.lines, QStringList{memoryOnlyLine});
    }

    void clearAuthRemovesBothKeys() {
        QVERIFY(saveToken(sampleToken));
        UserInfo user;
        user.id = 42;
        user.email = QStringLiteral("user@example.test");
        QVERIFY(awaitDone([&](auto done) { AuthService::saveUserInfo(user, nullptr, done); }));
        // Makes sure there is something to remove, so that the checks after clearAuth mean
        // something.
        QVERIFY(preferences().contains(SessionStore::userInfoKey));

        QVERIFY(awaitDone([](auto done) { AuthService::clearAuth(nullptr, done); }));
        QSettings settings = preferences();
        QVERIFY(!settings.contains(SessionStore::tokenKey));
        QVERIFY(!settings.contains(SessionStore::userInfoKey));
        // Searches for the key names, not the values, so an entry left behind with an empty value
        // would be found too.
        QCOMPARE(filesContaining("jwt_token"), QStringList());
        QCOMPARE(filesContaining("user_info"), QStringList());
        const auto token = getToken();
        QVERIFY(token);
        QCOMPARE(*token, std::nullopt);
        const auto info = await<velka::services::ServiceResult<std::optional<UserInfo>>>(
            [](auto done) { AuthService::getUserInfo(nullptr, done); });
        // Missing user info is a success holding nothing; only a stored value that cannot be read
        // is an error, as unreadableUserInfoFails checks.
        QVERIFY(info && info->ok());
        QCOMPARE(info->value(), std::nullopt);
    }

    // Each row names one change that the test applies to a sealed value. "untouched" is the
    // control: with a keyring it must still give the token, which shows that the other rows fail
    // because of their change.
    void tamperedValueReadsAsNoToken_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("untouched") << "untouched";
        QTest::newRow("box byte flipped") << "flip-box";
        QTest::newRow("nonce byte flipped") << "flip-nonce";
        QTest::newRow("tag byte flipped") << "flip-tag";
        QTest::newRow("last byte cut") << "truncate";
        QTest::newRow("only the header left") << "header-only";
        QTest::newRow("byte appended") << "append";
        QTest::newRow("other version") << "version";
        QTest::newRow("random bytes") << "random";
        QTest::newRow("not base64") << "not-base64";
        QTest::newRow("empty") << "empty";
        QTest::newRow("not text") << "list";
    }
    void tamperedValueReadsAsNoToken() {
        QFETCH(QString, change);
        QByteArray sealed;
        if (keyringMode()) {
            QVERIFY(saveToken(sampleToken));
            sealed = QByteArray::fromBase64(
                preferences().value(SessionStore::tokenKey).toString().toLatin1());
        } else {
            // Nothing protected can be written here; a value left by an earlier run stands in.
            sealed = QByteArray(1, '\x01') + QByteArray(24 + 16 + 20, '\x5a');
        }
        // 41 is version, nonce and tag (1 + 24 + 16), so at least one byte of box must follow.
        QVERIFY(sealed.size() > 41);

        QVariant stored;
        // Byte 0 is the version, 1 to 24 the nonce, 25 to 40 the tag, and the box starts at 41.
        // Index 5 thus falls in the nonce and 1 + 24 + 2 = 27 in the tag; in a value of 61 bytes,
        // size - 3 = 58 falls in the box. XOR with a single bit always changes the byte, which
        // writing a fixed value would not guarantee.
        if (change == "flip-box")
            sealed[sealed.size() - 3] = char(sealed[sealed.size() - 3] ^ 0x01);
        else if (change == "flip-nonce")
            sealed[5] = char(sealed[5] ^ 0x80);
        else if (change == "flip-tag")
            sealed[1 + 24 + 2] = char(sealed[1 + 24 + 2] ^ 0x10);
        else if (change == "truncate")
            sealed.chop(1);
        else if (change == "header-only")
            sealed.truncate(1 + 24 + 16);
        else if (change == "append")
            sealed.append('\0');
        else if (change == "version")
            sealed[0] = '\x02';
        else if (change == "random") {
            // Starts at 1 to keep the version byte, so the value cannot be refused for its version
            // alone.
            for (qsizetype i = 1; i < sealed.size(); ++i)
                sealed[i] = char(QRandomGenerator::global()->bounded(256));
        }
        // These three rows ignore the sealed bytes and store something else altogether; the rest
        // store the changed bytes as Base64 again.
        if (change == "not-base64")
            stored = QStringLiteral("@@not base64, 토큰@@");
        else if (change == "empty")
            stored = QString();
        else if (change == "list")
            stored = QStringList{QStringLiteral("a"), QStringLiteral("b")};
        else
            stored = QString::fromLatin1(sealed.toBase64());

        QSettings settings = preferences();
        settings.setValue(SessionStore::tokenKey, stored);
        settings.sync();
        // Without the reset, a token still held from the save above could answer in place of the
        // changed value.
        SessionStore::resetSharedForTests();

        const auto token = getToken();
        QVERIFY(token);
        // Without a keyring even the untouched value must read as no token, since there is no key
        // to open it with.
        if (change == "untouched" && keyringMode())
            QCOMPARE(*token, std::optional<QString>(sampleToken));
        else
            QCOMPARE(*token, std::nullopt);
    }

    void keyGoneFromTheKeyringReadsAsNoToken() {
        if (!keyringMode())
            QSKIP("needs the Secret Service");
        QVERIFY(saveToken(sampleToken));
        const QByteArray firstKey =
            secretTool(QStringList{QStringLiteral("lookup")} + keyAttributes);
        int exitCode = -1;
        // Removes only the key, from outside the store. The sealed token stays in the preferences,
        // where nothing can open it any more.
        secretTool(QStringList{QStringLiteral("clear")} + keyAttributes, &exitCode);
        QCOMPARE(exitCode, 0);

        SessionStore::resetSharedForTests();
        auto token = getToken();
        QVERIFY(token);
        QCOMPARE(*token, std::nullopt);

        // The next sign-in makes a new key and works as before.
        QVERIFY(saveToken(QStringLiteral("after-reset")));
        // Forces the next read to use the stored value and the new key instead of memory.
        SessionStore::resetSharedForTests();
        token = getToken();
        QVERIFY(token);
        QCOMPARE(*token, std::optional<QString>(QStringLiteral("after-reset")));
        const QByteArray secondKey =
            secretTool(QStringList{QStringLiteral("lookup")} + keyAttributes);
        // Needed before the comparison: an empty answer from a failed lookup would also differ
        // from the first key.
        QVERIFY(!secondKey.isEmpty());
        QVERIFY(secondKey != firstKey);
    }

    void requestsRunInTheOrderAsked() {
        // Nothing waits in between: a clear asked after a save must win, and the other way round.
        AuthService::saveToken(QStringLiteral("a"), nullptr);
        AuthService::clearAuth(nullptr);
        // Only this read is waited for. It is asked last, so its answer shows the state both
        // earlier requests left.
        auto token = getToken();
        QVERIFY(token);
        QCOMPARE(*token, std::nullopt);

        // The other way round, starting from the empty state above: the clear must not remove the
        // saves asked after it, and the later save, "c", replaces "b".
        AuthService::clearAuth(nullptr);
        AuthService::saveToken(QStringLiteral("b"), nullptr);
        AuthService::saveToken(QStringLiteral("c"), nullptr);
        token = getToken();
        QVERIFY(token);
        QCOMPARE(*token, std::optional<QString>(QStringLiteral("c")));
    }

    void clearIfTokenClearsOnlyThatToken_data() {
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("same token") << "old"
                                    << "old" << true;
        QTest::newRow("newer token") << "new"
                                     << "old" << false;
        QTest::newRow("nothing stored") << ""
                                        << "old" << false;
    }
    // User info is saved in every row as a witness: it must go together with the token when the
    // tokens match, and stay otherwise, even when no token was stored at all.
    void clearIfTokenClearsOnlyThatToken() {
        QFETCH(QString, stored);
        QFETCH(QString, asked);
        QFETCH(bool, cleared);
        if (!stored.isEmpty())
            QVERIFY(saveToken(stored));
        UserInfo user;
        user.id = 42;
        QVERIFY(awaitDone([&](auto done) { AuthService::saveUserInfo(user, nullptr, done); }));

        const auto answer =
            await<bool>([&](auto done) { SessionStore::shared().clearIfToken(asked, done); });
        // Comparing optionals tells an answer of false from no answer.
        QCOMPARE(answer, std::optional<bool>(cleared));
        QCOMPARE(preferences().contains(SessionStore::userInfoKey), !cleared);
        const auto token = getToken();
        QVERIFY(token);
        // The || binds before the ?:, so no token is expected after a clear or when none was
        // stored. In the "newer token" row "new" must still be there.
        QCOMPARE(*token,
                 cleared || stored.isEmpty() ? std::nullopt : std::optional<QString>(stored));
    }

    void clearIfTokenIsOneStep() {
        QVERIFY(saveToken(QStringLiteral("old")));
        // Nothing waits in between: a save asked for while the first compare is still reading
        // must not be cleared by it.
        std::optional<bool> first;
        // Started but not waited for. The callback writes to a local by reference, so it has to
        // run before this function returns; waiting below for the second request, asked later,
        // sees to that.
        SessionStore::shared().clearIfToken(QStringLiteral("old"),
                                            [&](bool cleared) { first = cleared; });
        AuthService::saveToken(QStringLiteral("new"), nullptr);
        // Traced in order: the first compare finds "old" and clears it, the save stores "new", and
        // this compare finds "new" instead of "old" and leaves it alone.
        const auto second = await<bool>(
            [](auto done) { SessionStore::shared().clearIfToken(QStringLiteral("old"), done); });
        QCOMPARE(first, std::optional<bool>(true));
        QCOMPARE(second, std::optional<bool>(false));
        const auto token = getToken();
        QVERIFY(token);
        QCOMPARE(*token, std::optional<QString>(QStringLiteral("new")));
    }

    void callbackIsDroppedButTheWriteHappens() {
        auto *context = new QObject;
        bool called = false;
        AuthService::saveToken(sampleToken, context, [&] { called = true; });
        // Deleted before the test waits for anything. The context governs only the callback; the
        // save itself must go on.
        delete context;
        const auto token = getToken();
        QVERIFY(token);
        QCOMPARE(*token, std::optional<QString>(sampleToken));
        // Checked after the read, which was asked later than the save, so a callback that was
        // still delivered would have shown by now.
        QVERIFY(!called);
    }

    void userInfoIsStoredAsPlainJson() {
        UserInfo user;
        user.id = 7;
        user.provider = QStringLiteral("google");
        user.nickname = QStringLiteral("홍길동");
        user.isAdmin = true;
        QVERIFY(awaitDone([&](auto done) { AuthService::saveUserInfo(user, nullptr, done); }));
        // Compares the exact text, so field order matters too. The unset email and profile_image
        // are written as null, the unset role as "user", and the Korean name unescaped.
        QCOMPARE(preferences().value(SessionStore::userInfoKey).toString(),
                 QStringLiteral(R"({"id":7,"provider":"google","email":null,"nickname":"홍길동",)"
                                R"("profile_image":null,"role":"user","isAdmin":true})"));
        // The read below has to rebuild the user from the stored text, not from anything the store
        // remembers.
        SessionStore::resetSharedForTests();
        const auto info = await<velka::services::ServiceResult<std::optional<UserInfo>>>(
            [](auto done) { AuthService::getUserInfo(nullptr, done); });
        QVERIFY(info && info->ok());
        QCOMPARE(info->value(), std::optional<UserInfo>(user));
    }

    // The "empty" row is a key that exists with no text, which must fail, unlike a missing key. In
    // the "not text" row the two list items joined by a comma would make valid JSON,
    // {"id":1,"role":"x"}, so the list has to be refused as such and not glued together.
    void unreadableUserInfoFails_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("not JSON") << QVariant(QStringLiteral("{\"id\":"));
        QTest::newRow("empty") << QVariant(QString());
        QTest::newRow("array") << QVariant(QStringLiteral("[1,2]"));
        QTest::newRow("wrong type") << QVariant(QStringLiteral(R"({"id":"7"})"));
        QTest::newRow("not text") << QVariant(
            QStringList{QStringLiteral("{\"id\":1"), QStringLiteral("\"role\":\"x\"}")});
    }
    void unreadableUserInfoFails() {
        QFETCH(QVariant, stored);
        QSettings settings = preferences();
        settings.setValue(SessionStore::userInfoKey, stored);
        settings.sync();
        const auto info = await<velka::services::ServiceResult<std::optional<UserInfo>>>(
            [](auto done) { AuthService::getUserInfo(nullptr, done); });
        // An answer must arrive, it must be a failure, and the failure must carry a message.
        QVERIFY(info);
        QVERIFY(!info->ok());
        QVERIFY(!info->error().message.isEmpty());
    }
};

// Runs on a QCoreApplication: the callbacks need an event loop but no display. The include after
// it is required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(SessionStoreTest)
#include "test_session_store.moc"
