// HTTP script server: hands the two client scripts to web pages on port
// 8008. One read, one answer, then the connection closes; it is not an HTTP
// implementation and looks at nothing but the script names.
#ifndef WEBJSSVR_H
#define WEBJSSVR_H

#include <QByteArray>
#include <QString>
#include <QTcpServer>

class httpserver : public QTcpServer
{
    Q_OBJECT
public slots:
    void readClient();
    QByteArray readfile(QString filename);

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};

class webjssvr
{
public:
    webjssvr();
    void start();

private:
    httpserver scriptServer;
};

#endif
