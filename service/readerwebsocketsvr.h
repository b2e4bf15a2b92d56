// The WebSocket command endpoint: accepts client connections, parses each
// text message into a ReaderTask for the executor and sends back the replies
// the executor produces. Runs on the main thread.
#ifndef READERWEBSOCKETSVR_H
#define READERWEBSOCKETSVR_H

#include <QAbstractSocket>
#include <QChar>
#include <QObject>
#include <QStringList>
#include <QtWebSockets/QWebSocketProtocol>

#include "readertask.h"

class QWebSocket;
class QWebSocketServer;
class execmdthread;

class readerwebsocketsvr : public QObject {
public:
    static constexpr quint16 kPort = 8009;
    static constexpr int kHeaderFields = 15;

    readerwebsocketsvr();
    ~readerwebsocketsvr() override;

    // Listens and, only when that succeeds, starts the executor.
    void start();

    // Message -> task: false when the message is to be dropped unanswered.
    bool ParseMessage(const QString &message, QWebSocket *client, ReaderTask &task) const;
    bool DivideMsg(const QString &message, QString &name, QStringList &fields) const;
    int GetFunIndex(const QString &name) const;
    static int TryToInt(const QString &text);

    // The command names; position = FunctionID.
    static const QStringList &CommandTable();

    bool isListening() const;

private:
    void newCilentConnect();
    void onTextMessageReceived(const QString &message);
    void onDisconnected();
    void OnStateChanged(QAbstractSocket::SocketState state);
    void socketsend(QWebSocket *client, const QString &msg);
    void serverError(QWebSocketProtocol::CloseCode closeCode);

    QChar splitChar;
    QStringList commandNames;
    QWebSocketServer *wsListener;
    execmdthread *executor;
};

#endif
