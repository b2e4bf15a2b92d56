// HTTP script server: hands the two client scripts to web pages on port
// 8008 of this machine's loopback addresses. One request, one answer, then
// the connection closes; it is not an HTTP implementation and looks at
// nothing but the end of the request's header block and the script names.
#ifndef WEBJSSVR_H
#define WEBJSSVR_H

#include <QByteArray>
#include <QString>
#include <QTcpServer>

// What the bytes a client has sent so far amount to.
struct ScriptRequest {
    enum Status {
        NeedMore, // the header block has not ended yet
        Complete, // it has; `resource` answers it
        Bad,      // it grew past the size we accept without ending
    };
    Status status = NeedMore;
    // With Complete: the resource that holds the script named, or nullptr
    // when the request names none.
    const char *resource = nullptr;
};

// Reads a request from the bytes received on a connection so far. Pure: no
// I/O, any bytes at all are valid input.
ScriptRequest readScriptRequest(const QByteArray &received);

class httpserver : public QTcpServer
{
    Q_OBJECT
public:
    // A listener given `servedBy` hands its connections to that one, so a
    // single limit on connections covers every address we listen on.
    explicit httpserver(httpserver *servedBy = nullptr);

public slots:
    void readClient();
    QByteArray readfile(QString filename);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void serve(qintptr socketDescriptor);

    httpserver *const servedBy;
};

class webjssvr
{
public:
    static constexpr quint16 kPort = 8008;

    webjssvr();
    // Listens on the loopback addresses; false, with the reason in
    // errorString(), when the IPv4 one cannot be had.
    bool start();
    bool isListening() const;
    QString errorString() const;

private:
    httpserver scriptServer;
    httpserver scriptServer6{&scriptServer};
};

#endif
