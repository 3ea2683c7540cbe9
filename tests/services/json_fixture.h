#pragma once

#include <QByteArray>

// JSON fixtures are written with single quotes ({'id':1}): moc misreads raw string literals
// whose quotes do not pair up, and escaped double quotes are hard to read.
inline QByteArray jsonText(QByteArray text) {
    return text.replace('\'', '"');
}
