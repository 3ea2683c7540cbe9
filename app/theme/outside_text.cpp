#include "outside_text.h"

#include <QTextDocument>

#include <algorithm>

namespace velka::theme {

namespace {

constexpr QChar kEllipsis = u'\u2026';

bool isLineBreak(QChar character) {
    switch (character.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case u'\u0085':
    case u'\u2028':
    case u'\u2029':
        return true;
    default:
        return false;
    }
}

QString cut(const QString &text) {
    if (text.size() <= kMaxShownLength)
        return text;
    qsizetype end = kMaxShownLength;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + kEllipsis;
}

} // namespace

QString oneParagraph(const QString &text) {
    const QString shown = cut(text);
    if (std::none_of(shown.cbegin(), shown.cend(), isLineBreak))
        return shown;
    QString line;
    line.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar character = shown.at(i);
        if (!isLineBreak(character))
            line += character;
        else if (!(character == u'\r' && i + 1 < shown.size() && shown.at(i + 1) == u'\n'))
            line += u' ';
    }
    return line;
}

QString plainToolTip(const QString &text) {
    // WhiteSpaceNormal, so that a long name wraps in the tip rather than running off the screen.
    QString tip = Qt::convertFromPlainText(cut(text), Qt::WhiteSpaceNormal);
    // Every "<p>" is one the conversion wrote (the text's own "<" is escaped by now): each
    // paragraph left to right, whatever its first letter.
    return tip.replace(QStringLiteral("<p>"), QStringLiteral("<p dir=\"ltr\">"));
}

} // namespace velka::theme
