// Internals of the service layer: where the control socket and the
// registration live, the control socket's server side (inside the running
// service) and its client side (in a later invocation of the program).
#ifndef QTSERVICE_P_H
#define QTSERVICE_P_H

#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QtServiceBase;

namespace qtservice {

// Requests of the control protocol: one line each, answered by "true" or
// "false" and a newline.
extern const char kAlive[];
extern const char kTerminate[];
extern const char kPause[];
extern const char kResume[];
extern const char kCommandPrefix[];   // followed by the decimal command code

// A request line never needs more than this; longer input is refused.
constexpr int kMaxRequestBytes = 64;

// The private directory that holds the control socket: $XDG_RUNTIME_DIR when
// set, else /tmp/cardgate-<uid>, created owner-only. Empty with `error` set
// when the directory is missing, not ours or open to others.
QString controlDirectory(QString *error);
QString controlSocketPath(const QString &serviceName, QString *error);

// The registration of installed services (an INI file in the user's
// configuration directory).
bool isInstalled(const QString &serviceName);
bool install(const QString &serviceName, const QString &description, QString *error);
bool uninstall(const QString &serviceName, QString *error);

// Client side. Sends one request to the running service and returns true
// when it answered "true". With waitForExit, also waits until the service
// closes the connection (it does so when it ends).
bool sendRequest(const QString &socketPath, const QByteArray &request, bool waitForExit);
bool isRunning(const QString &socketPath);

// Starts `-e` of this program as a detached process in a session of its own
// and waits until it answers on `socketPath`.
bool startDetached(const QString &socketPath, QString *error);

} // namespace qtservice

// Server side of the control socket, on the service's event loop.
class QtServiceControl : public QObject
{
    Q_OBJECT
public:
    explicit QtServiceControl(QtServiceBase *service);
    ~QtServiceControl() override;

    // Listens on `path`; a socket left by a crashed run is replaced, a live
    // service on it makes this fail.
    bool listen(const QString &path, QString *error);

private slots:
    void acceptClients();
    void readRequest();

private:
    QByteArray handle(const QByteArray &request);

    QtServiceBase *service_;
    QLocalServer *server_;
};

#endif
