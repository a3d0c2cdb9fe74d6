#include "QuorlatCheck/Shell/SingleInstance.h"

#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>

namespace QuorlatCheck {

namespace {
constexpr int waitMilliseconds = 2000;
}

QString SingleInstance::socketPath() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::tempPath();
    return QDir(folder).filePath(QString("quorlat-check-%1.socket").arg(::getuid()));
}

QByteArray SingleInstance::encode(const QStringList& arguments) {
    QByteArray body;
    QDataStream list(&body, QIODevice::WriteOnly);
    list << arguments;
    QByteArray message;
    QDataStream length(&message, QIODevice::WriteOnly);
    length << static_cast<quint32>(body.size());
    return message + body;
}

std::optional<QStringList> SingleInstance::decode(const QByteArray& message) {
    if (message.size() < 4) return std::nullopt;
    quint32 size = 0;
    QDataStream length(message.left(4));
    length >> size;
    if (static_cast<quint64>(message.size()) - 4 < size) return std::nullopt;
    QStringList arguments;
    QDataStream body(message.mid(4, size));
    body >> arguments;
    if (body.status() != QDataStream::Ok) return QStringList{};
    return arguments;
}

QStringList SingleInstance::absoluteArguments(const QStringList& arguments, const QString& workingFolder) {
    const QDir folder(workingFolder);
    QStringList out;
    out.reserve(arguments.size());
    for (const QString& argument : arguments) {
        const bool url = QUrl(argument).scheme().size() > 1 && !QFileInfo::exists(folder.filePath(argument));
        out << (url || argument.isEmpty() ? argument : QDir::cleanPath(folder.absoluteFilePath(argument)));
    }
    return out;
}

bool SingleInstance::handOver(const QStringList& arguments, const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(waitMilliseconds)) return false;
    socket.write(encode(arguments));
    if (!socket.waitForBytesWritten(waitMilliseconds)) return false;
    // The running instance answers once it has taken the arguments.
    return socket.waitForReadyRead(waitMilliseconds) && socket.readAll().startsWith("ok");
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                QByteArray message = socket->property("message").toByteArray() + socket->readAll();
                if (message.size() > 1'000'000) {
                    socket->abort();
                    return;
                }
                socket->setProperty("message", message);
                const std::optional<QStringList> arguments = decode(message);
                if (!arguments) return;  // not whole yet
                socket->setProperty("message", QByteArray());
                socket->write("ok\n");
                socket->flush();
                Q_EMIT received(*arguments);
            });
        }
    });
}

bool SingleInstance::listen(const QString& path) {
    // Asked first: listening with access options replaces whatever is at
    // the path, even the socket of a running instance.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500)) return false;
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

}  // namespace QuorlatCheck
