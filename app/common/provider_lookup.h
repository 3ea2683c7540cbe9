#pragma once

#include <QList>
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

// The instances of T alive now, newest last. An object that keeps itself here (adding itself
// when made, removing itself when destroyed) is what a widget outside any root, such as a
// tool tip or a menu, follows.
template <class T> QList<T *> &liveInstances() {
    static QList<T *> instances;
    return instances;
}

// The nearest published T above node, else the newest live one.
template <class T> T *lookUpOrNewest(const QObject *node, const char *property) {
    if (T *found = lookUp<T>(node, property))
        return found;
    return liveInstances<T>().isEmpty() ? nullptr : liveInstances<T>().last();
}

} // namespace velka::providers
