#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <optional>

namespace velka::sim {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method;
    QByteArray target;  // as sent: path and query, still encoded
    QString path;       // percent-decoded path
    QByteArray rawPath; // encoded path, for splitting into segments before decoding
    QUrlQuery query;
    QByteArray version; // "HTTP/1.1"
    HeaderList headers;
    QByteArray body;
    QHostAddress peer;

    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // True when a comma-separated header (Connection, Upgrade) holds the token.
    bool headerHasToken(const QByteArray &name, const QByteArray &token) const;
    qint64 contentLength() const; // -1 when absent or not a number
    bool keepAlive() const;
    // The path split at "/" with each segment percent-decoded on its own, so an encoded
    // slash stays inside its segment.
    QStringList segments() const;
};

struct HttpResponse {
    int status = 200;
    HeaderList headers; // besides Content-Length, Date and Connection, which the writer adds
    QByteArray body;
    bool binary = false; // a corrupted binary body keeps its length (malformed fault)

    static HttpResponse json(int status, const QByteArray &text);
    static HttpResponse html(int status, const QString &page);
    static HttpResponse redirect(const QString &location);
    static HttpResponse error(int status, const QString &code, const QString &message);
    HttpResponse &withHeader(const QByteArray &name, const QByteArray &value);
};

// The first value of a header, by case-insensitive name.
std::optional<QByteArray> findHeader(const HeaderList &headers, const QByteArray &name);

// A form body or query string: "+" is a space there, which QUrlQuery does not decode.
QUrlQuery formQuery(QByteArray form);
QString queryValue(const QUrlQuery &query, const QString &key); // fully decoded

QByteArray reasonPhrase(int status);

// The head of a request: its request line and header lines, up to the blank line.
enum class HeadParse { Ok, Bad };
HeadParse parseRequestHead(const QByteArray &head, HttpRequest *request);

// The head of an answer.
QByteArray responseHead(int status, const HeaderList &headers, std::optional<qint64> length,
                        bool keepAlive);

} // namespace velka::sim
