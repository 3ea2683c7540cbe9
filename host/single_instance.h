#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

class QLocalSocket;

namespace velka::host {

// One running copy per user, session and settings file. A start that meets a live copy asks
// it to come to the front and ends; a start that meets none (or only a crashed copy's socket)
// serves from then on.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,       // no live copy: this one now serves
        HandedOver,  // a live copy answered and comes to the front
        NoAnswer,    // a copy accepted the connection but did not answer in time
        Unavailable, // no private place for the socket, or its lock not had in time
    };

    static constexpr int kAnswerMs = 10000;
    static constexpr int kLockMs = 10000;

    // serverPath: where the socket lives, inside a folder only this user can enter.
    explicit SingleInstance(QString serverPath, QObject *parent = nullptr);

    Claim claim();
    QString serverPath() const { return path_; }

signals:
    void activationRequested();

private:
    void serve(QLocalSocket *socket);

    QString path_;
    QLocalServer server_;
};

// The folder for the socket: $XDG_RUNTIME_DIR when it is this user's own and closed to others,
// else "velka-<uid>" in the temporary folder, made (or kept) private. Empty when neither is
// safe.
QString privateRuntimeFolder();

// The server's path for this session (display) and settings file, in privateRuntimeFolder();
// empty when there is no such folder.
QString singleInstanceServerPath(const QString &settingsFile);

} // namespace velka::host
