/*
 * Turns the text of an HTTP/1.x head into an HttpRequest, and builds answers and their heads.
 * parseRequestHead() fills in everything but the body and the peer, which the connection adds once
 * contentLength() bytes have arrived. Headers stay in a list that keeps their order and repeats,
 * and lookups compare names without regard to case. The response builders set only what belongs to
 * the answer itself; responseHead() adds the length and connection headers when it is written.
 */
#include "http_message.h"

#include "json_value.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>

namespace velka::sim {

std::optional<QByteArray> findHeader(const HeaderList &headers, const QByteArray &name) {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// A literal plus sign arrives as %2B and is not touched: "a+b%2Bc" becomes "a%20b%2Bc", which
// queryValue() reads as "a b+c". Replacing after decoding would turn both into spaces.
QUrlQuery formQuery(QByteArray form) {
    form.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(form));
}

// A missing key and an empty value both come back as an empty string.
QString queryValue(const QUrlQuery &query, const QString &key) {
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QByteArray HttpRequest::header(const QByteArray &name) const {
    return findHeader(headers, name).value_or(QByteArray());
}

bool HttpRequest::hasHeader(const QByteArray &name) const {
    return findHeader(headers, name).has_value();
}

// Looks through every line of that name and compares whole list items: "keep-alive, Upgrade" holds
// "upgrade", but "closed" does not hold "close".
bool HttpRequest::headerHasToken(const QByteArray &name, const QByteArray &token) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &part : value.split(',')) {
            if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// A value such as "12abc", a negative one or one too big for 64 bits gives -1 just like a missing
// header, so the connection also asks hasHeader() before it treats -1 as no body.
qint64 HttpRequest::contentLength() const {
    if (!hasHeader("Content-Length"))
        return -1;
    bool ok = false;
    const qint64 length = header("Content-Length").trimmed().toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

// "close" wins over any other token. HTTP/1.0 closes unless the client asks to keep the
// connection; later versions keep it unless told otherwise.
bool HttpRequest::keepAlive() const {
    if (headerHasToken("Connection", "close"))
        return false;
    if (version == "HTTP/1.0")
        return headerHasToken("Connection", "keep-alive");
    return true;
}

// Empty segments are dropped, so "/a%2Fb//c/" gives "a/b" and "c", and "/" gives an empty list.
QStringList HttpRequest::segments() const {
    QStringList parts;
    for (const QByteArray &segment : rawPath.split('/')) {
        if (!segment.isEmpty())
            parts << QUrl::fromPercentEncoding(segment);
    }
    return parts;
}

HttpResponse HttpResponse::json(int status, const QByteArray &text) {
    HttpResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    response.body = text;
    return response;
}

HttpResponse HttpResponse::html(int status, const QString &page) {
    HttpResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    response.body = page.toUtf8();
    return response;
}

// The location is sent as given, so the caller encodes it first. no-store keeps caches from
// repeating a redirect made for one request.
HttpResponse HttpResponse::redirect(const QString &location) {
    HttpResponse response;
    response.status = 302;
    response.headers = {{"Location", location.toUtf8()}, {"Cache-Control", "no-store"}};
    return response;
}

HttpResponse HttpResponse::error(int status, const QString &code, const QString &message) {
    Json body = Json::object();
    body.set("statusCode", status).set("code", code).set("message", message);
    return json(status, body.toText());
}

// Appends without replacing: a name already set is then sent twice, and findHeader() still returns
// the first.
HttpResponse &HttpResponse::withHeader(const QByteArray &name, const QByteArray &value) {
    headers.append({name, value});
    return *this;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 426:
        return "Upgrade Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

// On Bad the request may be half filled and must not be used. Lines may end in CRLF or in a bare
// LF.
HeadParse parseRequestHead(const QByteArray &head, HttpRequest *request) {
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // Exactly two single spaces are needed, since a doubled space makes a fourth, empty part. A
    // target that is a full URL or "*" fails the "/" test.
    const QList<QByteArray> first = lines.value(0).split(' ');
    if (first.size() != 3 || first[0].isEmpty() || !first[1].startsWith('/') ||
        !first[2].startsWith("HTTP/1."))
        return HeadParse::Bad;
    for (const char c : first[0]) {
        if (c < 'A' || c > 'Z')
            return HeadParse::Bad;
    }
    request->method = first[0];
    request->target = first[1];
    request->version = first[2];
    // Split before decoding, so an encoded question mark stays in the path: "/a%3Fb?x=1" gives the
    // path "/a?b" and the query x=1.
    const qsizetype question = request->target.indexOf('?');
    request->rawPath = question < 0 ? request->target : request->target.left(question);
    request->path = QUrl::fromPercentEncoding(request->rawPath);
    request->query = question >= 0 ? formQuery(request->target.mid(question + 1)) : QUrlQuery();
    request->headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const qsizetype colon = lines[i].indexOf(':');
        // Refuses a line without a colon (-1), an empty name (0) and a space in the name, which
        // includes continuation lines indented with a space. Only the first colon splits, so
        // "Host: a:80" keeps its port.
        if (colon <= 0 || lines[i].left(colon).contains(' '))
            return HeadParse::Bad;
        request->headers.append({lines[i].left(colon), lines[i].mid(colon + 1).trimmed()});
    }
    return HeadParse::Ok;
}

QByteArray responseHead(int status, const HeaderList &headers, std::optional<qint64> length,
                        bool keepAlive) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    // Without a length the client can find the end of the body only when the connection closes, so
    // respond() closes after such an answer.
    if (length)
        head += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    // The C locale keeps day and month names in English, as HTTP dates require, whatever the
    // machine's language.
    head += "Date: " +
            QLocale::c()
                .toString(QDateTime::currentDateTimeUtc(), "ddd, dd MMM yyyy HH:mm:ss 'GMT'")
                .toLatin1() +
            "\r\n";
    head += "Server: velka-sim\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    head += "\r\n";
    return head;
}

} // namespace velka::sim
