/*
 * Runs the service program as child processes for lifecycle tests and observes it from outside.
 * `PrivateDirs` points HOME and XDG_RUNTIME_DIR at fresh temporary directories, and it must exist
 * before any spawn so that children inherit them. `runCardgate` runs a command to completion and
 * captures its output; `spawnCardgate` starts one in the background, and `waitChild` and
 * `processAlive` follow it. `cardgateProcesses`, `waitingIn` and `waitForPort` inspect /proc and
 * the loopback ports. `httpExchange` and `commandExchange` each make one exchange with the running
 * service, and `PortBlocker` holds a port so the service cannot bind it.
 */
#include "service_process.h"

#include "generous_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <dirent.h>
#include <ftw.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lifecycle {

namespace {

// Both bounds apply to each single poll, not to the whole call.
constexpr int kRunTimeoutMs = testbounds::kGenerousWaitMs;
constexpr int kHttpTimeoutMs = testbounds::kGenerousWaitMs;

std::string makeTempDir(const char *tag)
{
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable,
    // NUL-terminated buffer; an empty string means creation failed.
    std::string pattern = std::string("/tmp/cardgate-test-") + tag + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const char *dir = mkdtemp(buf.data());
    return dir ? std::string(dir) : std::string();
}

// Used by nftw with FTW_DEPTH, which visits a directory's contents before the directory, so remove
// finds each directory already emptied; FTW_PHYS keeps symlinks from being followed.
int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

void sleepMs(int ms) { usleep(useconds_t(ms) * 1000); }

[[noreturn]] void execCardgate(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(CARDGATE_PROGRAM));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // _exit(127) is reached only when execv fails; _exit skips the atexit handlers and buffer
    // flushes the child copied from the test process.
    execv(CARDGATE_PROGRAM, argv.data());
    _exit(127);
}

int connectLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

PrivateDirs::PrivateDirs()
    : runtimeDir(makeTempDir("run")), homeDir(makeTempDir("home"))
{
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    setenv("HOME", homeDir.c_str(), 1);
    // With XDG_CONFIG_HOME unset, configuration falls back under the private HOME.
    unsetenv("XDG_CONFIG_HOME");
}

PrivateDirs::~PrivateDirs()
{
    nftw(runtimeDir.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
    nftw(homeDir.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
}

RunResult runCardgate(const std::vector<std::string> &args)
{
    RunResult result;
    int pipeFd[2];
    if (pipe2(pipeFd, O_CLOEXEC) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0) {
        // dup2 clears close-on-exec on fds 1 and 2, so the program keeps them while both original
        // pipe ends close at exec.
        dup2(pipeFd[1], 1);
        dup2(pipeFd[1], 2);
        execCardgate(args);
    }
    // The parent's write end must be closed, or read would never see end of file.
    close(pipeFd[1]);
    // The background start leaves the service holding no copy of the pipe
    // (its output goes to /dev/null), so the end of output comes with the
    // end of the command itself.
    char buf[512];
    for (;;) {
        pollfd p = {pipeFd[0], POLLIN, 0};
        if (poll(&p, 1, kRunTimeoutMs) <= 0)
            break;
        const ssize_t n = read(pipeFd[0], buf, sizeof buf);
        // End of file or an error ends capture, as does a poll timeout.
        if (n <= 0)
            break;
        result.output.append(buf, size_t(n));
    }
    close(pipeFd[0]);
    result.exitCode = waitChild(pid, kRunTimeoutMs);
    return result;
}

pid_t spawnCardgate(const std::vector<std::string> &args, const std::string &outputFile)
{
    if (outputFile.empty())
        return spawnCardgateWithOutput(args, 1, 2);
    // The parent closes its copy after forking, since the child already holds duplicates on fds 1
    // and 2.
    const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    const pid_t pid = spawnCardgateWithOutput(args, fd, fd);
    close(fd);
    return pid;
}

pid_t spawnCardgateWithOutput(const std::vector<std::string> &args, int outFd, int errFd)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0)
            _exit(127);
        execCardgate(args);
    }
    return pid;
}

int waitChild(pid_t pid, int timeoutMs)
{
    int status = 0;
    // `waited` counts sleeps, not clock time; with timeoutMs 100 the child is polled at 0, 20,
    // ..., 100 and then killed.
    for (int waited = 0;; waited += 20) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // Death by a signal returns -1, the same as a timeout or a waitpid error.
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0)
            return -1;
        if (waited >= timeoutMs) {
            // The killed child is reaped so that no zombie is left behind.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        sleepMs(20);
    }
}

bool processAlive(pid_t pid)
{
    int status = 0;
    // Reaping here means an exited child counts as gone rather than lingering as a zombie that
    // kill would still find.
    if (waitpid(pid, &status, WNOHANG) == pid)
        return false;
    return kill(pid, 0) == 0;
}

long waitingIn(pid_t pid)
{
    // "running" while it runs, else the call's number and its arguments.
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    // When the file says "running", or the process is gone, extraction fails and -1 is returned.
    return in >> number ? number : -1;
}

std::vector<pid_t> cardgateProcesses()
{
    const auto link = [](const std::string &path) {
        char buf[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
        // readlink does not NUL-terminate, so the string is built from the returned length.
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    };
    const std::string ownNet = link("/proc/self/ns/net");
    char program[PATH_MAX];
    // The exe links in /proc are resolved paths, so the program path is resolved the same way
    // before comparing; if it cannot be resolved, the raw path is used.
    const std::string cardgate = realpath(CARDGATE_PROGRAM, program) ? program : CARDGATE_PROGRAM;
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    if (!proc)
        return found;
    while (const dirent *entry = readdir(proc)) {
        // Non-numeric entries such as "self" parse as 0 and are skipped.
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        // A zombie has no executable left, so it is not counted.
        if (link(dir + "/exe") == cardgate && link(dir + "/ns/net") == ownNet)
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

bool waitForPort(int port, bool open, int timeoutMs)
{
    // Each try opens and closes a connection; `open` false waits for connection refusal instead,
    // e.g. timeoutMs 1000 allows up to 51 tries.
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        const int fd = connectLoopback(port);
        if (fd >= 0)
            close(fd);
        if ((fd >= 0) == open)
            return true;
        sleepMs(20);
    }
    return false;
}

std::string httpExchange(const std::string &request, bool *closed, int port)
{
    *closed = false;
    const int fd = connectLoopback(port);
    if (fd < 0)
        return std::string();
    // An empty request only collects what the server sends unasked.
    if (!request.empty())
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buf[4096];
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, kHttpTimeoutMs) <= 0)
            break;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        // `*closed` is set only on an orderly close; a receive error leaves it false.
        if (n <= 0) {
            *closed = n == 0;
            break;
        }
        answer.append(buf, size_t(n));
    }
    close(fd);
    return answer;
}

std::string commandExchange(const std::string &message, int timeoutMs)
{
    QWebSocket socket;
    QString reply;
    QEventLoop loop;
    QObject::connect(&socket, &QWebSocket::connected, [&] {
        socket.sendTextMessage(QString::fromStdString(message));
    });
    // The first text message ends the loop; a disconnect or the timer ends it with `reply` still
    // empty.
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &text) {
        reply = text;
        loop.quit();
    });
    QObject::connect(&socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/KIVORFIDReader").arg(kCommandPort)));
    loop.exec();
    // abort drops the connection without a closing handshake.
    socket.abort();
    return reply.toStdString();
}

PortBlocker::PortBlocker(int port)
{
    fd_ = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    const int off = 0;
    // Turning IPV6_V6ONLY off makes the one socket hold the port for IPv4 as well.
    setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    // Connections of earlier tests may linger in TIME_WAIT on this port.
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(uint16_t(port));
    addr.sin6_addr = in6addr_any;
    if (bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(fd_, 8) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

PortBlocker::~PortBlocker()
{
    if (fd_ >= 0)
        close(fd_);
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened yields no characters, so the result is an empty string.
    out << in.rdbuf();
    return out.str();
}

} // namespace lifecycle
