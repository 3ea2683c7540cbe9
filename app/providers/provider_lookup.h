#pragma once

#include <QObject>
#include <QVariant>

namespace velka::providers {

// The root publishes each shared object as a property of itself; anything below it finds the
// nearest one by walking up its parents, as a screen looks up what its ancestors provide.
template <class T> void publish(QObject *owner, const char *property, T *object) {
    owner->setProperty(property, QVariant::fromValue(static_cast<QObject *>(object)));
}

template <class T> T *lookUp(const QObject *node, const char *property) {
    for (const QObject *at = node; at != nullptr; at = at->parent()) {
        const QVariant value = at->property(property);
        if (value.isValid())
            if (auto *found = qobject_cast<T *>(value.value<QObject *>()))
                return found;
    }
    return nullptr;
}

} // namespace velka::providers
