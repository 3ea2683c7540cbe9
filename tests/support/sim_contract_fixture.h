#pragma once

// For the contract tests of velka-sim itself (tests/sim): the simulator on a free port with
// a fixed clock, and blocking HTTP calls over real loopback sockets (QNetworkAccessManager for
// whole answers, a raw QTcpSocket where the bytes themselves matter). Needs velka_sim only;
// the client's tests use ClientSimFixture (client_sim_fixture.h) instead.

#include "sim_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <memory>

inline constexpr char simApiKey[] = "velka-demo-api-key-000000000000000000000000";

struct HttpResult {
    int status = 0; // 0: no HTTP answer (connection closed, transport error)
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QList<QNetworkReply::RawHeaderPair> headers;

    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QJsonArray array() const { return QJsonDocument::fromJson(body).array(); }
    bool isJson() const {
        QJsonParseError e;
        QJsonDocument::fromJson(body, &e);
        return e.error == QJsonParseError::NoError;
    }
    QByteArray header(const QByteArray &name) const {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// A KST wall-clock time as the simulator's clock.
inline QDateTime kst(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone(9 * 3600)).toUTC();
}

// The simulator alone, spoken to by hand.
struct SimContractFixture {
    velka::sim::SimServer sim;
    QDateTime now = kst(2024, 3, 14, 10, 30); // a Thursday, mid-session
    QNetworkAccessManager network;

    bool start(velka::sim::SimOptions options = {}) {
        options.port = 0;
        options.logRequests = false;
        options.feedIntervalMs = 50;
        if (!options.clock)
            options.clock = [this] { return now; };
        return sim.start(options);
    }

    QUrl url(const QString &path) const { return QUrl(sim.baseUrl() + path); }

    HttpResult send(const QByteArray &method, const QString &path,
                    const QList<QPair<QByteArray, QByteArray>> &headers = {},
                    const QByteArray &body = {}, int timeoutMs = 5000) {
        QNetworkRequest request(url(path));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply *reply = network.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        HttpResult result;
        if (!reply->isFinished())
            reply->abort();
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        result.error = reply->error();
        result.headers = reply->rawHeaderPairs();
        reply->deleteLater();
        return result;
    }

    // A service request with the API key, optionally signed in.
    HttpResult api(const QByteArray &method, const QString &path, const QString &token = {},
                   const QByteArray &body = {}) {
        QList<QPair<QByteArray, QByteArray>> headers{{"x-api-key", simApiKey},
                                                     {"Content-Type", "application/json"}};
        if (!token.isEmpty())
            headers.append({"Authorization", "Bearer " + token.toLatin1()});
        return send(method, path, headers, body);
    }

    HttpResult socialLogin(const QString &idToken) {
        QJsonObject body{{"provider", "google"}, {"token", idToken}};
        return send("POST", "/auth/social-login",
                    {{"Content-Type", "application/json"},
                     {"x-api-key", simApiKey},
                     {"X-Velka-Platform", "windows"}},
                    QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
};

// What a raw socket received, and when each piece arrived (milliseconds after the request).
struct RawExchange {
    QByteArray bytes;
    QList<QPair<qint64, qsizetype>> arrivals; // (time, bytes so far)
    bool closedByPeer = false;

    QByteArray head() const { return bytes.left(bytes.indexOf("\r\n\r\n")); }
    QByteArray body() const {
        const qsizetype at = bytes.indexOf("\r\n\r\n");
        return at < 0 ? QByteArray() : bytes.mid(at + 4);
    }
    qint64 firstByteMs() const { return arrivals.isEmpty() ? -1 : arrivals.first().first; }
    // The longest pause between two arrivals.
    qint64 longestGapMs() const {
        qint64 gap = 0;
        for (qsizetype i = 1; i < arrivals.size(); ++i)
            gap = qMax(gap, arrivals[i].first - arrivals[i - 1].first);
        return gap;
    }
};

// Sends one request with "Connection: close" and reads until the peer closes (or timeout).
inline RawExchange rawRequest(quint16 port, const QByteArray &method, const QByteArray &target,
                              const QByteArray &extraHeaders = {}, int timeoutMs = 5000) {
    RawExchange exchange;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000))
        return exchange;
    socket.write(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nx-api-key: " + simApiKey +
                 "\r\n" + extraHeaders + "Connection: close\r\n\r\n");
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        exchange.bytes += socket.readAll();
        exchange.arrivals.append({clock.elapsed(), exchange.bytes.size()});
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] {
        exchange.closedByPeer = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (socket.state() == QAbstractSocket::ConnectedState)
        loop.exec();
    exchange.bytes += socket.readAll();
    return exchange;
}
