#pragma once

#include <QObject>
#include <QPointer>

namespace velka::net {

// Whether the object a callback was given for still exists. A null context belongs to nobody
// and never goes away, so its callbacks always run.
class ContextGuard {
public:
    explicit ContextGuard(QObject *context) : context_(context), hasContext_(context != nullptr) {}

    bool alive() const { return !hasContext_ || !context_.isNull(); }

private:
    QPointer<QObject> context_;
    bool hasContext_;
};

} // namespace velka::net
