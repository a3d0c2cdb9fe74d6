#include "QuorlatCheck/Shell/SingleInstance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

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
    QByteArray message;
    for (const QString& argument : arguments) {
        QString line = argument;
        line.remove('\n');
        message += line.toUtf8() + '\n';
    }
    return message;
}

QStringList SingleInstance::decode(const QByteArray& message) {
    QStringList arguments;
    for (const QByteArray& line : message.split('\n'))
        if (!line.isEmpty()) arguments << QString::fromUtf8(line);
    return arguments;
}

bool SingleInstance::handOver(const QStringList& arguments, const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(waitMilliseconds)) return false;
    // An empty line ends the message, so that the server knows it is whole.
    socket.write(encode(arguments) + '\n');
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
                if (!message.endsWith("\n\n") && message != "\n") return;
                socket->write("ok\n");
                socket->flush();
                emit received(decode(message));
            });
        }
    });
}

bool SingleInstance::listen(const QString& path) {
    if (server_->listen(path)) return true;
    // Nobody answers on it: a stale socket of a process that is gone.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(200)) return false;
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

}  // namespace QuorlatCheck
