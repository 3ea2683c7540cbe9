#pragma once

// Plays the system browser against velka-sim's Google stand-in and the client's loopback
// listener over real sockets: one URL at a time, never following a redirect by itself.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <optional>

// One answer as the browser saw it.
struct Page {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    QByteArray location;
};

// Plays the browser: fetches one URL at a time and never follows a redirect by itself.
class TestBrowser {
public:
    std::optional<Page> fetch(const QUrl &url, const QByteArray &postBody = {}) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = nullptr;
        if (postBody.isNull()) {
            reply = network_.get(request);
        } else {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              "application/x-www-form-urlencoded");
            reply = network_.post(request, postBody);
        }
        const bool finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000);
        reply->deleteLater();
        if (!finished)
            return std::nullopt;
        Page page;
        page.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        page.contentType = reply->rawHeader("Content-Type");
        page.location = reply->rawHeader("Location");
        page.body = reply->readAll();
        return page;
    }

    // The consent page's redirect back to the client, with the stand-in's auto-approval.
    std::optional<QUrl> approve(const QUrl &authorizationUrl) {
        const std::optional<Page> page = fetch(authorizationUrl);
        if (!page || page->status != 302)
            return std::nullopt;
        return authorizationUrl.resolved(QUrl::fromEncoded(page->location));
    }

    // The consent page's "취소": its form posted with the refusal.
    std::optional<QUrl> refuse(const QUrl &authorizationUrl) {
        const std::optional<Page> page = fetch(authorizationUrl);
        if (!page || page->status != 200)
            return std::nullopt;
        const QString html = QString::fromUtf8(page->body);
        const auto action = QRegularExpression(QStringLiteral("action=\"([^\"]+)\"")).match(html);
        const auto id =
            QRegularExpression(QStringLiteral("name=\"request\" value=\"([^\"]+)\"")).match(html);
        if (!action.hasMatch() || !id.hasMatch())
            return std::nullopt;
        const QUrl decision = authorizationUrl.resolved(QUrl(action.captured(1)));
        const std::optional<Page> answer = fetch(
            decision, "request=" + QUrl::toPercentEncoding(id.captured(1)) + "&decision=deny");
        if (!answer || answer->status != 302)
            return std::nullopt;
        return decision.resolved(QUrl::fromEncoded(answer->location));
    }

    // What a browser does with the stand-in's auto-approval: the consent page's redirect,
    // then the client's listener. Whether the listener answered.
    bool follow(const QUrl &authorizationUrl) {
        const std::optional<QUrl> callback = approve(authorizationUrl);
        return callback && fetch(*callback).has_value();
    }

private:
    QNetworkAccessManager network_;
};
