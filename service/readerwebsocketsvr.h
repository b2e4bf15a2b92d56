// The WebSocket command endpoint: accepts client connections, parses each
// text message into a ReaderTask for the executor and sends back the replies
// the executor produces. Runs on the main thread.
#ifndef READERWEBSOCKETSVR_H
#define READERWEBSOCKETSVR_H

#include <QAbstractSocket>
#include <QChar>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QtWebSockets/QWebSocketProtocol>
#include <atomic>

#include "readertask.h"

class QTcpServer;
class QTcpSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;
class execmdthread;

class readerwebsocketsvr : public QObject {
public:
    static constexpr quint16 kPort = 8009;
    static constexpr int kHeaderFields = 15;
    // The largest message, and frame, a connection may send: far above the
    // largest request (an APDU or DES text of a few KiB). A larger one
    // closes that connection before it is taken in whole.
    static constexpr quint64 kMaxIncomingBytes = 256 * 1024;
    // What is read from one connection ahead of parsing. Frames are taken
    // in whole, so it holds the largest one and a little more; it also
    // bounds how many messages one read turn queues for parsing, and so
    // the memory a flood of small messages can take.
    static constexpr qint64 kReadBufferBytes = kMaxIncomingBytes + 16 * 1024;
    // Replies a connection has left unread beyond what the system's socket
    // buffers hold, in bytes; past that the connection is closed, since a
    // client that never reads would otherwise have them all kept here.
    // Everything the service sends counts, pongs included.
    static constexpr qint64 kMaxReplyBacklogBytes = 256 * 1024;
    // Open command-port connections, handshakes in progress included: far
    // above what pages use together. Lower when the descriptor limit is
    // too small to leave kReservedDescriptors beside them, or when
    // kConnectionCapVariable names a lower number.
    static constexpr int kMaxConnections = 512;
    // The script port's connections, the listeners, the reader and Qt's own.
    static constexpr int kReservedDescriptors = 128;
    static constexpr const char *kConnectionCapVariable = "CARDGATE_MAX_CONNECTIONS";
    // A connection still in its handshake this long after it was accepted
    // is closed, whatever it sent: else stalled ones could hold every place.
    // What reached the service by then is taken in first, however busy it
    // was, so a handshake finished in time is never closed.
    static constexpr int kHandshakeTimeoutMs = 10000;
    // The largest handshake request, header block and all; a larger one
    // closes its connection unanswered. The WebSocket library takes header
    // lines of up to 8,192 UTF-16 units (measured), and a browser sends all
    // its cookies on one line as UTF-8: at most 3 bytes a unit, a 4-byte
    // character counting as two. 8 KiB more hold a browser's other headers
    // many times over (Chromium's take some 500 bytes).
    static constexpr qint64 kMaxHandshakeBytes = 3 * 8192 + 8 * 1024;
    // Quiet time after the last connection closed before freed memory is
    // handed back to the system.
    static constexpr int kTrimDelayMs = 500;

    readerwebsocketsvr();
    ~readerwebsocketsvr() override;

    // Listens and, only when that succeeds, starts the executor; false,
    // with the reason in errorString(), when the port cannot be had.
    // `stopSignal`: see execmdthread's constructor.
    bool start(const std::atomic<bool> *stopSignal = nullptr);
    // The service stops: no command starts from now on. The one that runs
    // finishes, and its reply goes out before the connections close.
    void stop();
    QString errorString() const;

    // Message -> task: false when the message is to be dropped unanswered.
    bool ParseMessage(const QString &message, ClientId client, ReaderTask &task) const;
    bool DivideMsg(const QString &message, QString &name, QStringList &fields) const;
    int GetFunIndex(const QString &name) const;
    static int TryToInt(const QString &text);

    // The command names; position = FunctionID.
    static const QStringList &CommandTable();

    bool isListening() const;
    // The cap start() settled on (0 before).
    int connectionCap() const { return connectionCap_; }

    // Raises the soft descriptor limit to the hard one; returns the cap that
    // leaves the reserve free under it, lowered to a positive `requested`.
    static int RaiseDescriptorLimit(int requested);

private:
    // Refuses a connection beyond the cap before its handshake; hands the
    // others to the WebSocket server.
    void acceptConnections();
    // Closes the socket unless its handshake finishes in time, and within
    // kMaxHandshakeBytes.
    void watchHandshake(QTcpSocket *socket);
    void newCilentConnect();
    void onTextMessageReceived(ClientId client, const QString &message);
    // Frees the connection and everything tied to it; a second call for the
    // same connection does nothing.
    void onDisconnected(ClientId client);
    void OnStateChanged(ClientId client, QAbstractSocket::SocketState state);
    void socketsend(ClientId client, const QString &msg);
    void serverError(QWebSocketProtocol::CloseCode closeCode);

    QChar splitChar;
    QStringList commandNames;
    QTcpServer *tcpListener;
    QWebSocketServer *wsListener;
    QTimer *trimTimer;
    int connectionCap_ = 0;
    int openSockets = 0;   // accepted and not yet disconnected
    execmdthread *executor;
    QHash<quint64, QWebSocket *> clients;   // open connections by serial, freed as they close
    // Connections accepted and still in their handshake, by peer address and
    // port: the WebSocket server hands over a finished one without its
    // socket. Each entry goes when its handshake finishes or its socket
    // disconnects; the deadline is the socket's child, so goes with it.
    using Peer = QPair<QString, quint16>;
    struct Handshake {
        QTcpSocket *socket = nullptr;
        QTimer *deadline = nullptr;
    };
    QHash<Peer, Handshake> handshaking;
    quint64 lastSerial = 0;
};

#endif
