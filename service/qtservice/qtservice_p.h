// Internals of the service layer: where the control socket and the
// registration live, the control socket's server side (inside the running
// service) and its client side (in a later invocation of the program).
#ifndef QTSERVICE_P_H
#define QTSERVICE_P_H

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>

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
// A status answer is a few short lines; a control answer is one word.
constexpr int kMaxStatusBytes = 4096;
// A service that has not answered within this time counts as busy: its
// main thread is held up, as while it waits for a long reader command.
constexpr int kAnswerTimeoutMs = 5000;
// How long a request waits for a busy service before giving up on it.
constexpr int kBusyWaitMs = 120000;

// The private directory that holds the control socket: $XDG_RUNTIME_DIR when
// set, else /tmp/cardgate-<uid>, created owner-only. Empty with `error` set
// when the directory is missing, not ours or open to others.
QString controlDirectory(QString *error);
// The same, and empty too when the service's lock file there is something
// other than a regular file: no command can use the service's place then.
QString controlSocketPath(const QString &serviceName, QString *error);

// The lock a running service holds for its whole life, in the control
// socket's directory. Whoever holds it alone may replace or remove the
// control socket, so racing starts leave exactly one service and never take
// the socket of a live one. The process never gives it back itself: the
// kernel lets go of it when the process ends, however it ends, and only
// then are the service's ports and worker gone too, so that whoever finds
// it free may start anew. Never waits.
enum class Lock {
    Held,           // by this process, from now on
    HeldElsewhere,  // by another process: the service runs
    Unusable,       // the lock file cannot be used; `error` says why
};
Lock holdServiceLock(const QString &serviceName, QString *error);
// In the process that holds the lock: marks it as the lock of a service that
// has begun to stop, for whoever asks until the process ends.
void markStopping();

// The registration of installed services (an INI file in the user's
// configuration directory).
bool isInstalled(const QString &serviceName);
bool install(const QString &serviceName, const QString &description, QString *error);
bool uninstall(const QString &serviceName, QString *error);

// Whether a process holds the service's lock, that is whether the service
// runs (or is starting or stopping), asked without taking the lock, so that
// asking never makes a start fail.
bool lockHeld(const QString &serviceName);
// True once nobody holds the service's lock, within `timeoutMs`.
bool awaitUnlocked(const QString &serviceName, int timeoutMs);

// What a later invocation of the program finds of the service.
enum class Reach {
    Stopped,    // nothing answers and nobody holds the service's lock
    Answered,   // it answered the request
    Busy,       // it runs but has not answered yet
    Stopping,   // it has begun to stop, or it ended with the request unanswered
};

// Client side: one request to the running service. A control socket that
// takes the request but does not answer, or none that takes it while the
// service's lock is held (starting), is a busy service, never a stopped
// one; the request is sent again when a connection closes unanswered while
// the lock is held. A service that has marked its lock as stopping, or that
// ended after taking the request without answering, is stopping.
class ControlClient
{
public:
    // Without `serviceName` the lock is not asked: only an answer counts.
    ControlClient(const QString &serviceName, const QString &socketPath, const QByteArray &request);
    ~ControlClient();
    ControlClient(const ControlClient &) = delete;
    ControlClient &operator=(const ControlClient &) = delete;

    // Waits up to `timeoutMs` more for the answer's first line (without the
    // newline); may be called again after Busy to wait longer.
    Reach answer(int timeoutMs, QByteArray *line, int maxBytes = kMaxRequestBytes);
    // After an answered terminate: true once the service has ended (its
    // connection closed and its lock let go) within `timeoutMs`.
    bool awaitEnd(int timeoutMs);

private:
    bool connectAndSend();
    void disconnect();

    QString serviceName_;
    QString socketPath_;
    QByteArray request_;
    QByteArray received_;
    int fd_ = -1;
    // A connection that had the request closed without answering.
    bool unanswered_ = false;
};

// True when a service answers "true" on the socket within kAnswerTimeoutMs.
bool isRunning(const QString &socketPath);
// What a start finds of the service, asked within kAnswerTimeoutMs: it
// answers, or holds its lock and has not answered (busy), or stops, or none
// runs. One that is still starting is waited for, since it may yet fail
// (its port taken) and end.
Reach reachService(const QString &serviceName, const QString &socketPath);

// Starts `-e` of this program as a detached process in a session of its own
// and waits until it has started or failed. What it says on standard error
// while starting is passed on to ours, so the starting command sees why.
enum class Start {
    Started,
    AlreadyRunning,   // it found another service running, and said nothing
    Failed,           // `error` says why
};
Start startDetached(const QString &socketPath, QString *error);

// In a process started by startDetached: the descriptor on which it tells
// the starter that it is up, once; -1 otherwise. From then on the
// environment no longer marks the process (its own children are not).
int takeDetachedMark();
// Ends the start: says so on `readyFd`, then standard error goes to
// /dev/null, which ends the starter's wait.
void finishDetachedStart(int readyFd);
// Tells the starter, in place of a start, that another service runs; the
// starter says so in its own words.
void refuseDetachedStart(int readyFd);

// The signals that end a process (SIGTERM, SIGINT, SIGHUP) stop the service
// as -t does instead: each one caught sets stopSignalled() and writes a byte
// to the descriptor returned, which the event loop reads. A signal the
// process was started with ignored (nohup) stays ignored. Blocked in this
// thread, and so in the threads it starts, until acceptStopSignals(): then
// only this one runs the handler, and no reader wait is interrupted.
// -1 when no pipe can be had; the signals then end the process as ever.
int catchStopSignals();
void acceptStopSignals();
// Whether a stop signal came; any thread may ask.
const std::atomic<bool> &stopSignalled();
// The event loop has read the pipe and stops: signals that came before
// joined this stop, and from now on one ends the process as by default, so
// that a further one cuts the stop short.
void stopSignalTaken();

// Writes `line` and a newline to descriptor `fd` as far as it takes them
// without waiting; the rest is dropped, and the line so cut short is ended
// before the next message to the same pipe, terminal or file, through
// whichever descriptor. Never blocks, whatever `fd` is.
void writeWithoutWaiting(int fd, const QByteArray &line);

} // namespace qtservice

// Server side of the control socket, on the service's event loop.
class QtServiceControl : public QObject
{
    Q_OBJECT
public:
    // `stopSignals`: the descriptor of catchStopSignals(), or -1.
    QtServiceControl(QtServiceBase *service, int stopSignals);
    ~QtServiceControl() override;

    // Listens on `path`; a socket left by a crashed run is replaced, a live
    // service on it makes this fail.
    bool listen(const QString &path, QString *error);

private slots:
    void acceptClients();
    void readRequest();

private:
    QByteArray handle(const QByteArray &request);
    // What an accepted terminate and a stop signal do: nothing starts from
    // now on, and the event loop ends.
    void stopService();

    QtServiceBase *service_;
    QLocalServer *server_;
};

#endif
