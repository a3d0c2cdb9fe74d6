#pragma once
// One running application per user: the first process listens on a local
// socket in the user's runtime folder; a later one hands its arguments
// (paths and URLs) over that socket and exits.

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QLocalServer;

namespace QuorlatCheck {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket's full path: $XDG_RUNTIME_DIR (else the temporary folder)
    // and a name with the user's id.
    static QString socketPath();

    // The arguments as another process can take them: paths made absolute
    // against `workingFolder` (the folder of the process they were given
    // to) and cleaned of "." and ".." (as the shell's own cd reads them),
    // URLs left as they are. An argument that names an existing file
    // there is a path even when it reads like a URL ("notes:v2.tex").
    static QStringList absoluteArguments(const QStringList& arguments, const QString& workingFolder);

    // Sends `arguments` to a running instance; true when it took them.
    static bool handOver(const QStringList& arguments, const QString& path = socketPath());

    explicit SingleInstance(QObject* parent = nullptr);
    // Starts listening, removing a stale socket left by a process that
    // ended without closing it. False when it cannot listen.
    bool listen(const QString& path = socketPath());

    // Arguments as one message: the length of the rest, then the list.
    static QByteArray encode(const QStringList& arguments);
    // The list of a whole message; nothing while the message is incomplete.
    static std::optional<QStringList> decode(const QByteArray& message);

Q_SIGNALS:
    void received(const QStringList& arguments);

private:
    QLocalServer* server_ = nullptr;
};

}  // namespace QuorlatCheck
