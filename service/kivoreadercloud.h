// The service object: owns the HTTP script server and the WebSocket command
// server and starts them, in that order, when the service starts.
#ifndef KIVOREADERCLOUD_H
#define KIVOREADERCLOUD_H

#include <QCoreApplication>
#include <QObject>

#include "qtservice/qtservice.h"
#include "readerwebsocketsvr.h"
#include "webjssvr.h"

class kivoreadercloud : public QObject, public QtService<QCoreApplication>
{
    Q_OBJECT
public:
    kivoreadercloud(int argc, char **argv);
    ~kivoreadercloud() override;

protected:
    bool start() override;
    QStringList statusLines() const override;
    void stop() override;
    void pause() override;
    void resume() override;

private:
    // Declared in this order so that wsServer is destroyed before jsServer.
    webjssvr jsServer;
    readerwebsocketsvr wsServer;
};

#endif
