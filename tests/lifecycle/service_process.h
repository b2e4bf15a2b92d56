// Helpers for tests that run the real cardgate program: starting it,
// running its command line, and talking to its ports like a client would.
#ifndef LIFECYCLE_SERVICE_PROCESS_H
#define LIFECYCLE_SERVICE_PROCESS_H

#include <string>
#include <sys/types.h>
#include <vector>

namespace lifecycle {

constexpr int kScriptPort = 8008;
constexpr int kCommandPort = 8009;

// A private XDG_RUNTIME_DIR and HOME for this process and the programs it
// starts, so that tests never meet another run's control socket or
// registration. Removed again on destruction.
class PrivateDirs {
public:
    PrivateDirs();
    ~PrivateDirs();
    std::string runtimeDir;
    std::string homeDir;
};

struct RunResult {
    int exitCode = -1;   // -1: did not end normally
    std::string output;  // stdout and stderr
};

// Runs `cardgate args...` to its end.
RunResult runCardgate(const std::vector<std::string> &args);
// Starts `cardgate args...` as a child and returns its pid. With
// `outputFile`, its stdout and stderr go to that file.
pid_t spawnCardgate(const std::vector<std::string> &args, const std::string &outputFile = "");
// The same with its stdout and stderr on the descriptors given.
pid_t spawnCardgateWithOutput(const std::vector<std::string> &args, int outFd, int errFd);
// Waits for a child to end; its exit code, or -1 when it did not end
// normally or not in time (it is killed then).
int waitChild(pid_t pid, int timeoutMs);
bool processAlive(pid_t pid);
// The number of the system call in which the process's main thread waits;
// -1 while it runs, or when it is gone.
long waitingIn(pid_t pid);
// The cardgate processes alive in this process's network namespace, which
// are those this test started, whoever their parent is now.
std::vector<pid_t> cardgateProcesses();

// True once a TCP connection to 127.0.0.1:port is accepted (or refused,
// when `open` is false) within the time given.
bool waitForPort(int port, bool open, int timeoutMs);

// Sends `request` on a fresh connection to `port` and reads until the
// server closes it. `closed` tells whether it did within the time.
std::string httpExchange(const std::string &request, bool *closed, int port = kScriptPort);

// Sends one WebSocket text message to the command port and returns the
// first reply, or "" when none came.
std::string commandExchange(const std::string &message, int timeoutMs);

// Holds a TCP port on all addresses, so the service cannot have it.
class PortBlocker {
public:
    explicit PortBlocker(int port);
    ~PortBlocker();
    bool ok() const { return fd_ >= 0; }
private:
    int fd_ = -1;
};

std::string readFile(const std::string &path);

} // namespace lifecycle

#endif
