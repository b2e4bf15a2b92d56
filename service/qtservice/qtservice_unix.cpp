// Platform side of the service layer: paths, the installed-service
// registration, the control socket's client and the detached start.
#include "qtservice_p.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qtservice {

const char kAlive[] = "alive";
const char kTerminate[] = "terminate";
const char kPause[] = "pause";
const char kResume[] = "resume";
const char kCommandPrefix[] = "num:";
const char kStatus[] = "status";

namespace {

constexpr int kStartTimeoutMs = 10000;
// How often a client looks again at a service that takes no connection.
constexpr int kRetryMs = 50;

// Set in the environment of a service started in the background, to the
// descriptor on which it says that it is up; its standard error is the
// starter's pipe until then.
const char kDetachedVariable[] = "QTSERVICE_DETACHED_START";
// What the service writes on that descriptor once it serves, or when it
// found another service running.
const char kReady = '1';
const char kAlreadyRunning = '2';

const char kSettingsOrganization[] = "cardgate";
const char kSettingsFile[] = "services";

QSettings registrationSettings()
{
    // Ours alone, never the system-wide scope.
    return QSettings(QSettings::IniFormat, QSettings::UserScope,
                     QLatin1String(kSettingsOrganization), QLatin1String(kSettingsFile));
}

// The directory must be ours and closed to everybody else, so that nobody
// else can reach, replace or pre-place the control socket.
bool checkPrivateDirectory(const QByteArray &dir, bool create, QString *error)
{
    struct stat st;
    if (lstat(dir.constData(), &st) != 0) {
        if (errno != ENOENT || !create || mkdir(dir.constData(), 0700) != 0
            || lstat(dir.constData(), &st) != 0) {
            *error = QStringLiteral("cannot use directory %1: %2")
                         .arg(QString::fromLocal8Bit(dir), QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        *error = QStringLiteral("directory %1 is not private to this user")
                     .arg(QString::fromLocal8Bit(dir));
        return false;
    }
    return true;
}

int connectTo(const QString &socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    struct sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= int(sizeof addr.sun_path))
        return -1;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const QByteArray &data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

enum class ReadEnd {
    Complete,   // the line, or in to-end mode the end of the stream
    Closed,     // the stream ended (or failed) before the line
    TimedOut,
};

// Reads until a newline (line mode) or the end of the stream, appending to
// `data` up to about `maxBytes`; what follows the first line is kept too.
ReadEnd readUntil(int fd, bool toEnd, QByteArray *data, const QDeadlineTimer &deadline,
                  int maxBytes = kMaxRequestBytes)
{
    char buf[256];
    for (;;) {
        if (!toEnd && data->contains('\n'))
            return ReadEnd::Complete;
        struct pollfd p = {fd, POLLIN, 0};
        const int r = poll(&p, 1, int(deadline.remainingTime()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            return ReadEnd::TimedOut;
        if (r < 0)
            return ReadEnd::Closed;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return toEnd && n == 0 ? ReadEnd::Complete : ReadEnd::Closed;
        if (data->size() <= maxBytes)
            data->append(buf, int(n));
    }
}

// The lock file's bytes: the first is locked for the service's whole life,
// the second from when it begins to stop, so that a start or -t can tell a
// service that stops from one that runs on, when neither answers.
constexpr off_t kLifeByte = 0;
constexpr off_t kStoppingByte = 1;

// One byte of the lock file, for a lock of `type`.
struct flock lockByte(short type, off_t byte)
{
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;
    return range;
}

QByteArray lockFileIn(const QString &dir, const QString &serviceName)
{
    return QFile::encodeName(dir + QLatin1Char('/') + serviceName + QLatin1String(".lock"));
}

QByteArray lockFilePath(const QString &serviceName, QString *error)
{
    const QString dir = controlDirectory(error);
    return dir.isEmpty() ? QByteArray() : lockFileIn(dir, serviceName);
}

QString notRegularFile(const QByteArray &path)
{
    return QStringLiteral("lock file %1 is not a regular file").arg(QFile::decodeName(path));
}

// Opens the lock file with `flags`; -1 with `error` set when it cannot be
// opened or is no regular file. Never waits, not even on a FIFO put there.
int openLockFile(const QByteArray &path, int flags, QString *error)
{
    const int fd = open(path.constData(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1: %2")
                     .arg(QFile::decodeName(path), QString::fromLocal8Bit(strerror(errno)));
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = notRegularFile(path);
        return -1;
    }
    return fd;
}

// The lock file's descriptor in the process that holds the service's lock.
int g_heldLock = -1;

// Whether some process holds `byte` of the service's lock file; asked
// without taking it.
bool byteLocked(const QString &serviceName, off_t byte)
{
    QString error;
    const QByteArray path = lockFilePath(serviceName, &error);
    if (path.isEmpty())
        return false;
    const int fd = openLockFile(path, O_RDONLY, &error);
    if (fd < 0)
        return false;
    struct flock probe = lockByte(F_WRLCK, byte);
    const bool held = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    close(fd);
    return held;
}

// Says `what` on the descriptor a detached start waits on, and closes it.
void tellStarter(int readyFd, char what)
{
    while (write(readyFd, &what, 1) < 0 && errno == EINTR) {
    }
    close(readyFd);
}

// A description of the pipe or terminal behind `fd` of this process's own,
// which may be made non-blocking without changing the one it shares with
// others; -1 for other files, or when none can be had.
int ownNonBlockingDescription(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)))
        return -1;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

const int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Set before the handler is installed; only read after.
sigset_t g_caughtStopSignals;
int g_stopSignalWrite = -1;
// Set by the handler itself, so that the worker starts nothing more even
// while the event loop is held up and has not read the pipe yet.
std::atomic<bool> g_stopSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");

extern "C" void onStopSignal(int)
{
    const int savedErrno = errno;
    g_stopSignalled = true;
    // A full pipe already holds a stop.
    const char stop = 1;
    while (write(g_stopSignalWrite, &stop, 1) < 0 && errno == EINTR) {
    }
    errno = savedErrno;
}

} // namespace

QString controlDirectory(QString *error)
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        const QByteArray dir(runtime);
        return checkPrivateDirectory(dir, false, error) ? QFile::decodeName(dir) : QString();
    }
    const QByteArray dir = "/tmp/cardgate-" + QByteArray::number(uint(geteuid()));
    return checkPrivateDirectory(dir, true, error) ? QFile::decodeName(dir) : QString();
}

QString controlSocketPath(const QString &serviceName, QString *error)
{
    const QString dir = controlDirectory(error);
    if (dir.isEmpty())
        return QString();
    const QString path = dir + QLatin1Char('/') + serviceName + QLatin1String(".ctl");
    if (QFile::encodeName(path).size() >= int(sizeof(sockaddr_un::sun_path))) {
        *error = QStringLiteral("control socket path %1 is too long").arg(path);
        return QString();
    }
    const QByteArray lock = lockFileIn(dir, serviceName);
    struct stat st;
    if (lstat(lock.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *error = notRegularFile(lock);
        return QString();
    }
    return path;
}

Lock holdServiceLock(const QString &serviceName, QString *error)
{
    // The file itself stays: removing it would let two starters lock two
    // different files of the same name.
    const QByteArray path = lockFilePath(serviceName, error);
    if (path.isEmpty())
        return Lock::Unusable;
    const int fd = openLockFile(path, O_RDWR | O_CREAT, error);
    if (fd < 0)
        return Lock::Unusable;
    // An open file description's lock, as flock's, goes only when the
    // process ends; unlike flock's, another process can ask about it without
    // taking it (lockHeld).
    struct flock life = lockByte(F_WRLCK, kLifeByte);
    int r;
    while ((r = fcntl(fd, F_OFD_SETLK, &life)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        const int err = errno;
        close(fd);
        if (err == EAGAIN || err == EACCES) {
            *error = QStringLiteral("the service is already running");
            return Lock::HeldElsewhere;
        }
        *error = QStringLiteral("cannot lock %1: %2")
                     .arg(QFile::decodeName(path), QString::fromLocal8Bit(strerror(err)));
        return Lock::Unusable;
    }
    g_heldLock = fd;   // open until the process ends
    return Lock::Held;
}

void markStopping()
{
    struct flock stopping = lockByte(F_WRLCK, kStoppingByte);
    if (g_heldLock >= 0)
        fcntl(g_heldLock, F_OFD_SETLK, &stopping);
}

bool isInstalled(const QString &serviceName)
{
    QSettings settings = registrationSettings();
    return settings.childGroups().contains(serviceName);
}

bool install(const QString &serviceName, const QString &description, QString *error)
{
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        *error = QStringLiteral("cannot find the program's path");
        return false;
    }
    exe[n] = '\0';
    QSettings settings = registrationSettings();
    settings.beginGroup(serviceName);
    settings.setValue(QStringLiteral("path"), QFile::decodeName(exe));
    settings.setValue(QStringLiteral("description"), description);
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        *error = QStringLiteral("cannot write %1").arg(settings.fileName());
        return false;
    }
    return true;
}

bool uninstall(const QString &serviceName, QString *error)
{
    QSettings settings = registrationSettings();
    settings.remove(serviceName);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        *error = QStringLiteral("cannot write %1").arg(settings.fileName());
        return false;
    }
    return true;
}

bool lockHeld(const QString &serviceName)
{
    return byteLocked(serviceName, kLifeByte);
}

bool awaitUnlocked(const QString &serviceName, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (lockHeld(serviceName)) {
        if (deadline.hasExpired())
            return false;
        usleep(useconds_t(std::min<qint64>(kRetryMs, deadline.remainingTime())) * 1000);
    }
    return true;
}

ControlClient::ControlClient(const QString &serviceName, const QString &socketPath, const QByteArray &request)
    : serviceName_(serviceName), socketPath_(socketPath), request_(request)
{
}

ControlClient::~ControlClient() { disconnect(); }

bool ControlClient::connectAndSend()
{
    fd_ = connectTo(socketPath_);
    if (fd_ >= 0 && writeAll(fd_, request_ + '\n'))
        return true;
    disconnect();
    return false;
}

void ControlClient::disconnect()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    received_.clear();
}

Reach ControlClient::answer(int timeoutMs, QByteArray *line, int maxBytes)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (fd_ >= 0 || connectAndSend()) {
            switch (readUntil(fd_, false, &received_, deadline, maxBytes)) {
            case ReadEnd::Complete:
                *line = received_.left(received_.indexOf('\n'));
                return Reach::Answered;
            case ReadEnd::TimedOut:
                return Reach::Busy;
            case ReadEnd::Closed:
                // Gone without answering: ended, or ending.
                disconnect();
                unanswered_ = true;
                break;
            }
        }
        if (serviceName_.isEmpty())
            return Reach::Stopped;
        if (!lockHeld(serviceName_))
            return unanswered_ ? Reach::Stopping : Reach::Stopped;
        if (byteLocked(serviceName_, kStoppingByte))
            return Reach::Stopping;
        if (deadline.hasExpired())
            return Reach::Busy;
        usleep(useconds_t(std::min<qint64>(kRetryMs, deadline.remainingTime())) * 1000);
    }
}

bool ControlClient::awaitEnd(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The service closes the connection when its event loop has ended, and
    // lets go of its lock when the process ends.
    QByteArray rest;
    if (fd_ >= 0 && readUntil(fd_, true, &rest, deadline) == ReadEnd::TimedOut)
        return false;
    disconnect();
    return awaitUnlocked(serviceName_, int(deadline.remainingTime()));
}

bool isRunning(const QString &socketPath)
{
    ControlClient client(QString(), socketPath, kAlive);
    QByteArray line;
    return client.answer(kAnswerTimeoutMs, &line) == Reach::Answered && line == "true";
}

Reach reachService(const QString &serviceName, const QString &socketPath)
{
    ControlClient client(serviceName, socketPath, kAlive);
    QByteArray line;
    return client.answer(kAnswerTimeoutMs, &line);
}

int takeDetachedMark()
{
    const char *value = std::getenv(kDetachedVariable);
    char *end = nullptr;
    const long fd = value ? std::strtol(value, &end, 10) : -1;
    const bool valid = value && end != value && *end == '\0' && fd > 2 && fd < INT_MAX;
    unsetenv(kDetachedVariable);
    if (!valid)
        return -1;
    // Not to be inherited by whatever the service itself may start.
    fcntl(int(fd), F_SETFD, FD_CLOEXEC);
    return int(fd);
}

void finishDetachedStart(int readyFd)
{
    // A starter that is gone reads nothing: the byte is dropped, and the
    // service serves on all the same (-t reaches it).
    if (readyFd >= 0)
        tellStarter(readyFd, kReady);
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull < 0)
        return;
    dup2(devnull, 2);
    if (devnull != 2)
        close(devnull);
}

void refuseDetachedStart(int readyFd)
{
    tellStarter(readyFd, kAlreadyRunning);
}

Start startDetached(const QString &socketPath, QString *error)
{
    char exe[PATH_MAX];
    const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (len <= 0) {
        *error = QStringLiteral("cannot find the program's path");
        return Start::Failed;
    }
    exe[len] = '\0';
    // The service's standard error while it starts: it closes its end once
    // serving, or by ending, so the end of this pipe marks either. Which of
    // the two it was, it says on the ready pipe first: a service that lost a
    // race to another one ends, and that one's socket must not pass for it.
    int startPipe[2], readyPipe[2];
    if (pipe2(startPipe, O_CLOEXEC) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return Start::Failed;
    }
    if (pipe2(readyPipe, O_CLOEXEC) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        close(startPipe[0]);
        close(startPipe[1]);
        return Start::Failed;
    }
    const pid_t child = fork();
    if (child < 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        for (const int fd : {startPipe[0], startPipe[1], readyPipe[0], readyPipe[1]})
            close(fd);
        return Start::Failed;
    }
    if (child == 0) {
        // Own session, then a second fork so the service is no session
        // leader and can never regain a controlling terminal.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0)
            _exit(grandchild < 0 ? 1 : 0);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            if (devnull > 2)
                close(devnull);
        }
        dup2(startPipe[1], 2);
        // A copy without close-on-exec, above the standard descriptors.
        const int ready = fcntl(readyPipe[1], F_DUPFD, 3);
        if (ready < 0)
            _exit(127);
        char number[16];
        std::snprintf(number, sizeof number, "%d", ready);
        setenv(kDetachedVariable, number, 1);
        char exec[] = "-e";
        char *args[] = {exe, exec, nullptr};
        execv(exe, args);
        _exit(127);
    }
    close(startPipe[1]);
    close(readyPipe[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        close(startPipe[0]);
        close(readyPipe[0]);
        *error = QStringLiteral("cannot fork");
        return Start::Failed;
    }
    QByteArray said;
    const bool ended = readUntil(startPipe[0], true, &said, QDeadlineTimer(kStartTimeoutMs), kMaxStatusBytes)
                       == ReadEnd::Complete;
    close(startPipe[0]);
    if (!said.isEmpty())
        std::fwrite(said.constData(), 1, size_t(said.size()), stderr);
    if (!ended) {
        close(readyPipe[0]);
        *error = QStringLiteral("it did not finish starting");
        return Start::Failed;
    }
    // Written before the start pipe ended, so it is there now, or never.
    char ready = 0;
    struct pollfd p = {readyPipe[0], POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || read(readyPipe[0], &ready, 1) != 1)
        ready = 0;
    close(readyPipe[0]);
    if (ready == kAlreadyRunning)
        return Start::AlreadyRunning;
    // The control socket listens before the service starts serving, so a
    // service that said it is up answers on it now.
    if (ready == kReady && isRunning(socketPath))
        return Start::Started;
    *error = QStringLiteral("it ended while starting");
    return Start::Failed;
}

int catchStopSignals()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    g_stopSignalWrite = fds[1];
    sigemptyset(&g_caughtStopSignals);
    for (const int sig : kStopSignals) {
        struct sigaction current = {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&g_caughtStopSignals, sig);
    }
    pthread_sigmask(SIG_BLOCK, &g_caughtStopSignals, nullptr);
    struct sigaction caught = {};
    caught.sa_handler = onStopSignal;
    caught.sa_mask = g_caughtStopSignals;   // one handler at a time
    caught.sa_flags = SA_RESTART;
    for (const int sig : kStopSignals) {
        if (sigismember(&g_caughtStopSignals, sig) == 1)
            sigaction(sig, &caught, nullptr);
    }
    return fds[0];
}

void acceptStopSignals()
{
    pthread_sigmask(SIG_UNBLOCK, &g_caughtStopSignals, nullptr);
}

const std::atomic<bool> &stopSignalled()
{
    return g_stopSignalled;
}

void stopSignalTaken()
{
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    for (const int sig : kStopSignals) {
        if (sigismember(&g_caughtStopSignals, sig) == 1)
            sigaction(sig, &byDefault, nullptr);
    }
}

void writeWithoutWaiting(int fd, const QByteArray &line)
{
    // Whole messages, one at a time, from whichever thread.
    static std::mutex writing;
    // Outputs whose last message went out in part: its line is ended before
    // anything else goes there, so that no message runs into another. Known
    // by the file open behind the descriptor, not by its number: standard
    // output and error are often one terminal or one pipe.
    static std::set<std::pair<dev_t, ino_t>> cut;
    const std::lock_guard<std::mutex> hold(writing);
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;   // nothing open there takes any of it
    const std::pair<dev_t, ino_t> output(st.st_dev, st.st_ino);
    const bool endCut = cut.count(output) != 0;
    const QByteArray text = (endCut ? QByteArray("\n") : QByteArray()) + line + '\n';
    // O_NONBLOCK on `fd` itself would change it for whoever shares it (the
    // shell, the other end of a pipeline), so a pipe or terminal is written
    // through a non-blocking description of our own. Where none can be had
    // (a pipe of another user, no /proc), and for sockets and files, a piece
    // goes only when poll finds room, no more than PIPE_BUF: a pipe poll
    // finds writable has a free page, which takes that much whole as long
    // as no other process writes to it at the same moment; a socket takes
    // far more, and a file does not wait on a reader.
    const int own = ownNonBlockingDescription(fd);
    qint64 done = 0;
    while (done < text.size()) {
        struct pollfd room = {fd, POLLOUT, 0};
        if (own < 0 && (poll(&room, 1, 0) != 1 || !(room.revents & POLLOUT)))
            break;
        const qint64 piece = own < 0 ? std::min<qint64>(text.size() - done, PIPE_BUF) : text.size() - done;
        const ssize_t n = write(own < 0 ? fd : own, text.constData() + done, size_t(piece));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    if (own >= 0)
        close(own);
    // Cut now when part of this message went, or when not even the line
    // end owed went.
    const qint64 owed = endCut ? 1 : 0;
    if ((done > owed && done < text.size()) || (endCut && done == 0))
        cut.insert(output);
    else
        cut.erase(output);
}

} // namespace qtservice
