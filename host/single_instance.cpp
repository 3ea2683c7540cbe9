#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>

#include <utility>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace velka::host {

namespace {

constexpr char kActivate[] = "activate\n";
constexpr char kAnswer[] = "ok\n";
#ifndef Q_OS_WIN
// A socket path must fit sockaddr_un's 108 bytes, with room for Qt's temporary name.
constexpr qsizetype kMaxSocketPath = 90;

// A folder of this user that nobody else may enter; a link is never followed.
bool isPrivateFolder(const QByteArray &path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}
#endif

} // namespace

QString privateRuntimeFolder() {
#ifdef Q_OS_WIN
    // Named pipes: the server's access option keeps other users out.
    return QDir::tempPath();
#else
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return QString::fromLocal8Bit(runtime);

    const QByteArray own =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/velka-%1").arg(::getuid()));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info {};
    if (::lstat(own.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return {};
    // Our own folder that a umask or an earlier hand left open is closed again.
    if ((info.st_mode & 077) != 0 && ::chmod(own.constData(), 0700) != 0)
        return {};
    return isPrivateFolder(own) ? QFile::decodeName(own) : QString();
#endif
}

QString singleInstanceServerPath(const QString &settingsFile) {
    const QString folder = privateRuntimeFolder();
    if (folder.isEmpty())
        return {};
    // Another display or another settings file is another session of the program.
    const QByteArray key = qgetenv("WAYLAND_DISPLAY") + '\n' + qgetenv("DISPLAY") + '\n' +
                           qgetenv("USERNAME") + '\n' + settingsFile.toUtf8();
    const QString name =
        QStringLiteral("velka-pc-") +
        QString::fromLatin1(
            QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
#ifdef Q_OS_WIN
    return name;
#else
    const QString path = folder + QLatin1Char('/') + name;
    return path.size() <= kMaxSocketPath ? path : QString();
#endif
}

SingleInstance::SingleInstance(QString serverPath, QObject *parent)
    : QObject(parent), path_(std::move(serverPath)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server_.nextPendingConnection())
            serve(socket);
    });
}

SingleInstance::Claim SingleInstance::claim() {
    if (path_.isEmpty())
        return Claim::Unavailable;
        // Two starts at the same moment must not both remove and listen.
#ifdef Q_OS_WIN
    QLockFile lock(QDir::temp().filePath(path_ + QStringLiteral(".lock")));
#else
    QLockFile lock(path_ + QStringLiteral(".lock"));
#endif
    if (!lock.tryLock(kLockMs))
        return Claim::Unavailable;

    QLocalSocket peer;
    peer.connectToServer(path_);
    if (peer.waitForConnected(kAnswerMs)) {
        peer.write(kActivate);
        const QDeadlineTimer deadline(kAnswerMs);
        while (!peer.canReadLine() && !deadline.hasExpired() &&
               peer.state() == QLocalSocket::ConnectedState)
            peer.waitForReadyRead(int(deadline.remainingTime()));
        return peer.canReadLine() && peer.readLine() == kAnswer ? Claim::HandedOver
                                                                : Claim::NoAnswer;
    }
    // Nobody listens: what stands there is a crashed copy's socket, inside our private folder.
    QLocalServer::removeServer(path_);
    return server_.listen(path_) ? Claim::First : Claim::Unavailable;
}

void SingleInstance::serve(QLocalSocket *socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // Only a short line is awaited; anything longer is not a start of ours.
        if (!socket->canReadLine() && socket->bytesAvailable() < 64)
            return;
        if (socket->canReadLine() && socket->readLine() == kActivate) {
            socket->write(kAnswer);
            socket->flush();
            emit activationRequested();
        }
        socket->disconnectFromServer();
    });
}

} // namespace velka::host
