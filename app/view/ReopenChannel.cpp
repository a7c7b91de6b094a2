#include "app/view/ReopenChannel.h"

#include <unistd.h>
#include <QLocalSocket>

namespace pennik {

QString ReopenChannel::defaultName(const QString& session) {
    QString name = QStringLiteral("app.pennik.Pennik-%1").arg(getuid());
    // A socket name: keep letters, digits and dots of the session only.
    QString tag;
    for (QChar c : session) tag += c.isLetterOrNumber() || c == u'.' ? c : u'_';
    if (!tag.isEmpty()) name += u'-' + tag;
    return name;
}

bool ReopenChannel::askRunning(const QString& name, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs)) return false;
    // The connection is the request; nothing sent is ever read as a command.
    socket.write("reopen\n");
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

ReopenChannel::ReopenChannel(const QString& name, std::function<void()> onReopen)
    : onReopen_(std::move(onReopen)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered askRunning: a socket left by a copy that crashed.
    if (!server_.listen(name) && server_.serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name);
        server_.listen(name);
    }
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            peer->disconnectFromServer();
            if (onReopen_) onReopen_();
        }
    });
}

}  // namespace pennik
