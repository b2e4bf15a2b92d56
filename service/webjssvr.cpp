#include "webjssvr.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include "readerwebsocketsvr.h"

namespace {

// Limits that keep the script port from holding descriptors the command
// port needs. A page loads the two scripts once each. A script request
// carries the host's cookies, as the page's handshake does, so it gets the
// same room.
constexpr int kMaxConnections = 64;
constexpr int kMaxRequestBytes = int(readerwebsocketsvr::kMaxHandshakeBytes);
// A client gets this long for its request and our answer together: a
// legitimate one needs milliseconds on loopback.
constexpr int kConnectionDeadlineMs = 5000;

// Request text to look for, and the resource that answers it. The callback
// style name comes first: it is not a part of the promise style name.
struct Script {
    const char *requestName;
    const char *resource;
};
const Script kScripts[] = {
    {"KIVOCloudRFIDReader.js", ":/js/KIVOCloudRFIDReader.js1"},
    {"KIVOCloudRFIDReaderAsync.js", ":/js/KIVOCloudRFIDReaderAsync.js1"},
};

const char kNoScript[] = "none";

const char kHeader[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %1\r\n\r\n";

// Where the header block ends (just past its empty line), or -1. Lines end
// in CRLF; a bare LF is taken too, as HTTP allows a recipient to.
int headerBlockEnd(const QByteArray &bytes)
{
    const int bare = bytes.indexOf("\n\n");
    const int crlf = bytes.indexOf("\n\r\n");
    if (crlf >= 0 && (bare < 0 || crlf < bare))
        return crlf + 3;
    return bare >= 0 ? bare + 2 : -1;
}

void dropConnection(QTcpSocket *socket)
{
    socket->abort();
    socket->deleteLater();
}

} // namespace

ScriptRequest readScriptRequest(const QByteArray &received)
{
    ScriptRequest request;
    const QByteArray head = QByteArray::fromRawData(received.constData(),
                                                    qMin(received.size(), kMaxRequestBytes));
    const int end = headerBlockEnd(head);
    if (end < 0) {
        if (head.size() >= kMaxRequestBytes)
            request.status = ScriptRequest::Bad;
        return request;
    }
    request.status = ScriptRequest::Complete;
    // The text ends at a zero byte: a name behind one does not count.
    const int zero = head.indexOf('\0');
    const QByteArray text = head.left(zero >= 0 && zero < end ? zero : end);
    for (const Script &script : kScripts) {
        if (text.contains(script.requestName)) {
            request.resource = script.resource;
            break;
        }
    }
    return request;
}

httpserver::httpserver(httpserver *servedBy)
    : QTcpServer(nullptr), servedBy(servedBy ? servedBy : this)
{
}

void httpserver::incomingConnection(qintptr socketDescriptor)
{
    servedBy->serve(socketDescriptor);
}

void httpserver::serve(qintptr socketDescriptor)
{
    if (findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly).size() >= kMaxConnections) {
        QTcpSocket refused;
        refused.setSocketDescriptor(socketDescriptor);
        refused.abort();
        return;
    }
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    // The request waits in the socket's own buffer until it is whole; one
    // that fills the buffer without ending is refused.
    socket->setReadBufferSize(kMaxRequestBytes);
    connect(socket, &QTcpSocket::readyRead, this, &httpserver::readClient, Qt::DirectConnection);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Counted from the accept, not from the last byte, so that trickling a
    // request does not keep the connection either.
    QTimer::singleShot(kConnectionDeadlineMs, socket, [socket] { dropConnection(socket); });
}

void httpserver::readClient()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    const ScriptRequest request = readScriptRequest(socket->peek(kMaxRequestBytes));
    if (request.status == ScriptRequest::NeedMore)
        return;
    // One answer per connection: anything sent after the request is ignored.
    disconnect(socket, &QTcpSocket::readyRead, this, &httpserver::readClient);
    if (request.status == ScriptRequest::Bad) {
        dropConnection(socket);
        return;
    }

    const QByteArray body = request.resource ? readfile(QLatin1String(request.resource))
                                             : QByteArray(kNoScript);
    if (body.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    const QString header = QString::fromLatin1(kHeader).arg(body.size());
    socket->write(header.toUtf8());
    socket->write(body);
    socket->flush();
    socket->disconnectFromHost();
}

QByteArray httpserver::readfile(QString filename)
{
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray content = file.readAll();
    file.close();
    return content;
}

webjssvr::webjssvr() = default;

bool webjssvr::start()
{
    // Pages load the scripts from this machine; no other host needs them.
    // A taken port leaves the service running without scripts.
    if (!scriptServer.listen(QHostAddress::LocalHost, kPort))
        return false;
    // Without IPv6 on the machine, IPv4 loopback alone serves.
    scriptServer6.listen(QHostAddress::LocalHostIPv6, kPort);
    return true;
}

bool webjssvr::isListening() const
{
    return scriptServer.isListening();
}

QString webjssvr::errorString() const
{
    return scriptServer.errorString();
}
