#include "readerwebsocketsvr.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketServer>

#include "execmdthread.h"

#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <algorithm>

namespace {

const QString kServerName = QStringLiteral("KIVORFIDReader");
// Where the library sees a handshake request end.
const QByteArray kHandshakeEnd = QByteArrayLiteral("\r\n\r\n");

}  // namespace

const QStringList &readerwebsocketsvr::CommandTable()
{
    static const QStringList names = {
        "requesttypeacardno", "requesttypebcardno", "request15693carduid",
        "requestchinaidcardno", "requestcardno", "m1readblock", "m1writeblock",
        "m1readsector", "m1writesector", "m1intialvalue", "m1getvalue",
        "m1increasevalue", "m1decreasevalue", "beep", "ver", "tick", "led",
        "typeacpureset", "typebcpureset", "cpucos", "samreset", "samcos", "des",
        "g2_inventory", "g2_read", "g2_write", "g2_writeepc", "g2_killtag",
        "g2_setprotected", "g2_earse", "g2_setreadprotected",
        "g2_setunlockreadprotected", "g2_seteasalert", "g2_lockuser",
        "sinopeccard_getinfo", "sinopeccard_getbalance", "sinopeccard_getrecord",
        "iso15693readblock", "iso15693writeblock", "iso15693lockblock",
        "iso15693writeafi", "iso15693lockafi", "iso15693writedsfid",
        "iso15693lockdsfid", "iso15693getinformation", "downkey", "ntag_auth",
        "ntag_read", "ntag_write", "ntag_counter", "ntag_sign", "ndef_addrecord",
        "ndef_clearallrecords", "ndef_write", "ndef_read", "vetra_rquestcardno",
        "vetra_getpublicinfo", "vetra_setpublicinfo", "vetra_getholderinfo",
        "vetra_setholderinfo", "vetra_readuserfile", "vetra_writeuserfile",
        "vetra_getvalue", "vetra_increasevalue", "vetra_decreasevalue",
        "vetra_getrecords", "vetra_changekey", "getteminatecode", "showimage",
        "showtext", "multiinventory15693start", "multiinventory15693stop",
        "iso15693writemultiblock", "uhfinventory", "uhfstop", "getlfcarduid",
        "carduidformat",
    };
    return names;
}

readerwebsocketsvr::readerwebsocketsvr()
    : QObject(nullptr), splitChar(0xFFFA), commandNames(CommandTable()), tcpListener(nullptr),
      wsListener(nullptr), trimTimer(nullptr), executor(nullptr)
{
}

readerwebsocketsvr::~readerwebsocketsvr()
{
    if (tcpListener)
        tcpListener->close();
    if (executor) {
        // The worker finishes its command first. Its reply was queued to an
        // event loop that has ended, so it is handed to its connection here,
        // before the connections are deleted below.
        executor->stopCommands();
        executor->wait();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        delete executor;
        executor = nullptr;
    }
    for (QWebSocket *client : qAsConst(clients)) {
        client->disconnect(this);
        // No event loop writes anything from now on: QWebSocket's own
        // destructor sends the going-away close and writes out all it
        // holds, the reply ahead of the close.
        delete client;
    }
    clients.clear();
}

void readerwebsocketsvr::stop()
{
    if (executor)
        executor->stopCommands();
}

int readerwebsocketsvr::RaiseDescriptorLimit(int requested)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    const rlim_t spare = limit.rlim_cur > rlim_t(kReservedDescriptors)
                             ? limit.rlim_cur - rlim_t(kReservedDescriptors)
                             : 1;
    int cap = int(std::min(spare, rlim_t(kMaxConnections)));
    if (requested > 0)
        cap = std::min(cap, requested);
    return cap;
}

bool readerwebsocketsvr::start(const std::atomic<bool> *stopSignal)
{
    // The allocator keeps what a burst of connections freed unless asked;
    // asked once things are quiet, so that a flood leaves no lasting growth.
    trimTimer = new QTimer(this);
    trimTimer->setSingleShot(true);
    trimTimer->setInterval(kTrimDelayMs);
#if defined(__GLIBC__)
    connect(trimTimer, &QTimer::timeout, trimTimer, [] { malloc_trim(0); });
#endif
    connectionCap_ = RaiseDescriptorLimit(qEnvironmentVariableIntValue(kConnectionCapVariable));
    tcpListener = new QTcpServer(this);
    wsListener = new QWebSocketServer(kServerName, QWebSocketServer::NonSecureMode, this);
    connect(wsListener, &QWebSocketServer::serverError, this, &readerwebsocketsvr::serverError);
    // Pages reach us from the same machine only; nothing else needs the port.
    if (!tcpListener->listen(QHostAddress::LocalHost, kPort))
        return false;
    connect(tcpListener, &QTcpServer::newConnection, this,
            &readerwebsocketsvr::acceptConnections);
    connect(wsListener, &QWebSocketServer::newConnection, this,
            &readerwebsocketsvr::newCilentConnect);
    executor = new execmdthread(stopSignal);
    connect(executor, &execmdthread::needsend, this, &readerwebsocketsvr::socketsend);
    executor->start(QThread::InheritPriority);
    return true;
}

QString readerwebsocketsvr::errorString() const
{
    return tcpListener ? tcpListener->errorString() : QString();
}

bool readerwebsocketsvr::isListening() const
{
    return tcpListener && tcpListener->isListening();
}

void readerwebsocketsvr::acceptConnections()
{
    while (QTcpSocket *socket = tcpListener->nextPendingConnection()) {
        if (openSockets >= connectionCap_) {
            // Closed unanswered: a page sees the failure at once, not a hang.
            socket->abort();
            delete socket;
            continue;
        }
        ++openSockets;
        watchHandshake(socket);
        // Qt answers pings by itself, so a backlog can grow without a reply
        // of ours. Checked after every read: each adds at most one read
        // buffer's worth of pongs, so no peer can outrun it.
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            if (socket->bytesToWrite() > kMaxReplyBacklogBytes)
                socket->abort();
        }, Qt::QueuedConnection);
        wsListener->handleConnection(socket);
    }
}

void readerwebsocketsvr::watchHandshake(QTcpSocket *socket)
{
    const Peer peer(socket->peerAddress().toString(), socket->peerPort());
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    // A coarse timer may fire up to 5 % early.
    deadline->setTimerType(Qt::PreciseTimer);
    handshaking.insert(peer, {socket, deadline});
    connect(socket, &QTcpSocket::disconnected, this, [this, peer, socket] {
        --openSockets;
        if (handshaking.value(peer).socket == socket)
            handshaking.remove(peer);
        // Handshakes that never finished free memory too.
        trimTimer->start();
    });
    // Queued, the verdict waits for what the loop has read by the time the
    // deadline fires, however busy it was, and for the library's queued
    // handling of it: a handshake finished by that deletes the deadline,
    // which cancels the verdict. Nothing later is waited for.
    const auto close = [socket, deadline] {
        QMetaObject::invokeMethod(deadline, [socket] { socket->abort(); }, Qt::QueuedConnection);
    };
    connect(deadline, &QTimer::timeout, socket, close);
    deadline->start(kHandshakeTimeoutMs);
    // Taken in no further than the cap, so an unfinished handshake holds no
    // more here; once that much has come without the request's end, the
    // request is over the cap.
    socket->setReadBufferSize(kMaxHandshakeBytes);
    connect(socket, &QTcpSocket::readyRead, deadline, [socket, close] {
        if (socket->bytesAvailable() >= kMaxHandshakeBytes
            && !socket->peek(kMaxHandshakeBytes).contains(kHandshakeEnd))
            close();
    }, Qt::QueuedConnection);
}

void readerwebsocketsvr::newCilentConnect()
{
    QWebSocket *client = wsListener->nextPendingConnection();
    if (!client)
        return;
    delete handshaking.take(Peer(client->peerAddress().toString(), client->peerPort())).deadline;
    const ClientId id(++lastSerial);
    clients.insert(id.serial(), client);
    client->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
    client->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
    client->setReadBufferSize(kReadBufferBytes);
    // The serial, not the object, travels with every message and reply: the
    // object is gone once its connection closes.
    connect(client, &QWebSocket::textMessageReceived, this,
            [this, id](const QString &message) { onTextMessageReceived(id, message); });
    connect(client, &QWebSocket::disconnected, this, [this, id] { onDisconnected(id); });
    connect(client, &QWebSocket::stateChanged, this,
            [this, id](QAbstractSocket::SocketState state) { OnStateChanged(id, state); });
    // A peer that left during the handshake has no disconnect left to come.
    if (client->state() != QAbstractSocket::ConnectedState)
        onDisconnected(id);
}

void readerwebsocketsvr::onTextMessageReceived(ClientId client, const QString &message)
{
    const QWebSocket *socket = clients.value(client.serial());
    // Parsed as they arrive: a copy of each waiting for a later turn would
    // let many flooding connections hold a read buffer's worth of messages
    // each. One that comes while its connection is closing would slip past
    // the purge of that connection's tasks, and its reply could not be sent.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    ReaderTask task;
    if (!executor || !ParseMessage(message, client, task))
        return;
    executor->addnewtask(task);
}

void readerwebsocketsvr::onDisconnected(ClientId client)
{
    QWebSocket *socket = clients.take(client.serial());
    if (!socket)
        return;
    if (executor)
        executor->stopclient(client);
    socket->deleteLater();
}

void readerwebsocketsvr::OnStateChanged(ClientId client, QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::ClosingState && executor)
        executor->stopclient(client);
}

void readerwebsocketsvr::socketsend(ClientId client, const QString &msg)
{
    QWebSocket *socket = clients.value(client.serial());
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->sendTextMessage(msg);
    if (socket->bytesToWrite() > kMaxReplyBacklogBytes) {
        // No close handshake: a peer that reads nothing would never finish it.
        socket->abort();
        onDisconnected(client);
    }
}

void readerwebsocketsvr::serverError(QWebSocketProtocol::CloseCode closeCode)
{
    qDebug() << "serverError,closeCode=" << static_cast<int>(closeCode);
}

bool readerwebsocketsvr::DivideMsg(const QString &message, QString &name,
                                   QStringList &fields) const
{
    const int colon = message.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    name = message.left(colon);
    fields = message.mid(colon + 1).split(splitChar, Qt::KeepEmptyParts);
    return true;
}

int readerwebsocketsvr::GetFunIndex(const QString &name) const
{
    return commandNames.indexOf(name.toLower());
}

int readerwebsocketsvr::TryToInt(const QString &text)
{
    return text.toInt(nullptr, 10);
}

bool readerwebsocketsvr::ParseMessage(const QString &message, ClientId client,
                                      ReaderTask &task) const
{
    QString name;
    QStringList fields;
    if (!DivideMsg(message, name, fields) || GetFunIndex(name) < 0)
        return false;
    // A header cut short is unusable: reading absent fields is not an option.
    if (fields.size() < kHeaderFields)
        return false;
    task.client = client;
    task.ReaderID = TryToInt(fields.at(0));
    task.UID = TryToInt(fields.at(1));
    task.RequestActive = TryToInt(fields.at(2));
    task.KeyMode = TryToInt(fields.at(3));
    task.KeyString = fields.at(4);
    task.KeyStringMode = TryToInt(fields.at(5));
    task.Repeat = TryToInt(fields.at(6));
    task.BeepOnSuccess = TryToInt(fields.at(7));
    task.BeepOnFail = TryToInt(fields.at(8));
    task.HaltAfterSuccess = TryToInt(fields.at(9));
    task.DesDir = TryToInt(fields.at(10));
    task.DesMode = TryToInt(fields.at(11));
    task.DesKey = fields.at(12);
    task.DesKeyMode = TryToInt(fields.at(13));
    task.FunctionID = TryToInt(fields.at(14));
    task.Params = fields.mid(kHeaderFields);
    return true;
}
