#include "webjssvr.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>

namespace {

constexpr quint16 kScriptPort = 8008;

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

} // namespace

void httpserver::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    connect(socket, &QTcpSocket::readyRead, this, &httpserver::readClient, Qt::DirectConnection);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void httpserver::readClient()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    // Only what has arrived so far counts as the request.
    const QByteArray raw = socket->readAll();
    const QString request = QString::fromUtf8(raw.constData(), int(qstrnlen(raw.constData(), uint(raw.size()))));

    QByteArray body;
    bool isScript = false;
    for (const Script &script : kScripts) {
        if (request.contains(QLatin1String(script.requestName))) {
            body = readfile(QLatin1String(script.resource));
            isScript = true;
            break;
        }
    }
    if (!isScript)
        body = kNoScript;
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

void webjssvr::start()
{
    // A taken port leaves the service running without scripts.
    scriptServer.listen(QHostAddress::Any, kScriptPort);
}
