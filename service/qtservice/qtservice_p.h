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
// Answered by "true", then the service's status lines, each after a tab.
extern const char kStatus[];

// A request line never needs more than this; longer input is refused.
constexpr int kMaxRequestBytes = 64;

// The private directory that holds the control socket: $XDG_RUNTIME_DIR when
// set, else /tmp/cardgate-<uid>, created owner-only. Empty with `error` set
// when the directory is missing, not ours or open to others.
QString controlDirectory(QString *error);
QString controlSocketPath(const QString &serviceName, QString *error);

// The lock a running service holds for its whole life, in the control
// socket's directory. Whoever holds it alone may replace or remove the
// control socket, so racing starts leave exactly one service and never take
// the socket of a live one. The kernel lets go of it when the process ends,
// however it ends.
class ServiceLock
{
public:
    ServiceLock() = default;
    ~ServiceLock();
    ServiceLock(const ServiceLock &) = delete;
    ServiceLock &operator=(const ServiceLock &) = delete;

    // False with `error` set when another process holds it or the lock
    // file cannot be used; never waits.
    bool acquire(const QString &serviceName, QString *error);

private:
    int fd_ = -1;
};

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
// Sends `request` and returns the answer's first line (without the newline);
// false when the service could not be asked.
bool query(const QString &socketPath, const QByteArray &request, QByteArray *answer);

// Starts `-e` of this program as a detached process in a session of its own
// and waits until it has started or failed. What it says on standard error
// while starting is passed on to ours, so the starting command sees why.
bool startDetached(const QString &socketPath, QString *error);

// In a process started by startDetached: the descriptor on which it tells
// the starter that it is up, once; -1 otherwise. From then on the
// environment no longer marks the process (its own children are not).
int takeDetachedMark();
// Ends the start: says so on `readyFd`, then standard error goes to
// /dev/null, which ends the starter's wait.
void finishDetachedStart(int readyFd);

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
