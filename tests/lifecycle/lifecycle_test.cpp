// The program's life cycle, run for real: background start, foreground run,
// terminate, pause and resume, taken ports, a crashed run's socket,
// installation and the control socket's owner-only access.
#include "service_process.h"

#include "generous_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lifecycle;

namespace {

const std::string kSplit = "\xEF\xBF\xBA";   // U+FFFA in UTF-8
constexpr int kWaitMs = testbounds::kGenerousWaitMs;

// "Ver" with the client scripts' initial header; needs no reader.
std::string verRequest()
{
    std::string msg = "Ver:";
    for (const char *v : {"1", "0", "1", "0", "FFFFFFFFFFFF", "0", "0", "1", "0", "0", "0", "0", "", "0", "14"})
        msg += std::string(v) + kSplit;
    return msg;
}

bool commandsAnswered()
{
    return commandExchange(verRequest(), kWaitMs).rfind("14" + kSplit + "1" + kSplit, 0) == 0;
}

bool scriptsServed()
{
    bool closed = false;
    const std::string answer = httpExchange("GET /KIVOCloudRFIDReader.js HTTP/1.1\r\n\r\n", &closed);
    return answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0 && answer.find("KIVORFIDReader") != std::string::npos;
}

bool reportsRunning()
{
    return runCardgate({"-v"}).output.find("running: yes") != std::string::npos;
}

// True once no process of the service is left (within the generous bound).
bool noServiceLeft()
{
    for (int waited = 0; waited <= kWaitMs; waited += 20) {
        if (cardgateProcesses().empty())
            return true;
        usleep(20 * 1000);
    }
    return false;
}

class Lifecycle : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Leave no service behind for the next test.
        if (reportsRunning())
            runCardgate({"-t"});
        if (child_ > 0)
            waitChild(child_, kWaitMs);
        waitForPort(kScriptPort, false, kWaitMs);
        waitForPort(kCommandPort, false, kWaitMs);
    }

    void startForeground()
    {
        child_ = spawnCardgate({"-e"});
        ASSERT_GT(child_, 0);
        ASSERT_TRUE(waitForPort(kCommandPort, true, kWaitMs));
        ASSERT_TRUE(reportsRunning());
    }

    PrivateDirs dirs_;
    pid_t child_ = -1;
};

TEST_F(Lifecycle, NoArgumentStartsTheServiceInTheBackground)
{
    const RunResult start = runCardgate({});
    ASSERT_EQ(start.exitCode, 0) << start.output;
    // The command has returned, and the service it left behind serves.
    EXPECT_TRUE(reportsRunning());
    EXPECT_TRUE(scriptsServed());
    EXPECT_TRUE(commandsAnswered());

    const RunResult again = runCardgate({});
    EXPECT_NE(again.exitCode, 0) << "a second start must not start a second service";

    const RunResult stop = runCardgate({"-t"});
    EXPECT_EQ(stop.exitCode, 0) << stop.output;
    EXPECT_TRUE(waitForPort(kScriptPort, false, kWaitMs));
    EXPECT_TRUE(waitForPort(kCommandPort, false, kWaitMs));
    EXPECT_FALSE(reportsRunning());
}

TEST_F(Lifecycle, ExecRunsInTheForegroundUntilTerminated)
{
    startForeground();
    EXPECT_TRUE(processAlive(child_));
    EXPECT_TRUE(scriptsServed());
    EXPECT_TRUE(commandsAnswered());

    const RunResult stop = runCardgate({"-t"});
    EXPECT_EQ(stop.exitCode, 0) << stop.output;
    EXPECT_EQ(waitChild(child_, kWaitMs), 0);
    child_ = -1;
    EXPECT_FALSE(reportsRunning());
    EXPECT_NE(runCardgate({"-t"}).exitCode, 0) << "terminating a stopped service must fail";
}

TEST_F(Lifecycle, PauseAndResumeLeaveEverythingServing)
{
    startForeground();
    const RunResult pause = runCardgate({"-p"});
    EXPECT_EQ(pause.exitCode, 0) << pause.output;
    EXPECT_TRUE(scriptsServed());
    EXPECT_TRUE(commandsAnswered());
    const RunResult resume = runCardgate({"-r"});
    EXPECT_EQ(resume.exitCode, 0) << resume.output;
    EXPECT_TRUE(scriptsServed());
    EXPECT_TRUE(commandsAnswered());
    EXPECT_EQ(runCardgate({"-c", "7"}).exitCode, 0);
    EXPECT_TRUE(processAlive(child_));
}

TEST_F(Lifecycle, TheForegroundRunSaysOnceWhereItServesAndNothingPerRequest)
{
    const std::string log = dirs_.runtimeDir + "/output";
    child_ = spawnCardgate({"-e"}, log);
    ASSERT_GT(child_, 0);
    ASSERT_TRUE(waitForPort(kCommandPort, true, kWaitMs));
    EXPECT_TRUE(commandsAnswered());
    EXPECT_TRUE(scriptsServed());
    EXPECT_TRUE(commandsAnswered());
    EXPECT_EQ(readFile(log),
              "cardgate: commands on ws://127.0.0.1:8009/KIVORFIDReader\n"
              "cardgate: scripts on http://127.0.0.1:8008/\n");
    const std::string status = runCardgate({"-v"}).output;
    EXPECT_NE(status.find("command port 8009: listening\n"), std::string::npos) << status;
    EXPECT_NE(status.find("script port 8008: listening\n"), std::string::npos) << status;
}

// Without a service, -v tells a free port from one another program holds.
TEST_F(Lifecycle, VersionWithoutAServiceNamesAPortAnotherProgramHolds)
{
    const struct {
        int heldPort;   // 0: none
        const char *command, *script;
    } rows[] = {
        {0, "command port 8009: not listening\n", "script port 8008: not listening\n"},
        {kCommandPort, "command port 8009: not listening (held by another program)\n",
         "script port 8008: not listening\n"},
        {kScriptPort, "command port 8009: not listening\n",
         "script port 8008: not listening (held by another program)\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.heldPort);
        std::unique_ptr<PortBlocker> other;
        if (row.heldPort != 0) {
            other = std::make_unique<PortBlocker>(row.heldPort);
            ASSERT_TRUE(other->ok());
        }
        const std::string status = runCardgate({"-v"}).output;
        EXPECT_NE(status.find("running: no"), std::string::npos) << status;
        EXPECT_NE(status.find(row.command), std::string::npos) << status;
        EXPECT_NE(status.find(row.script), std::string::npos) << status;
    }
}

// With the script port held by another socket: the foreground and the
// background start both say so, naming the port and why, and serve commands.
TEST_F(Lifecycle, WithTheScriptPortTakenItSaysSoAndCommandsStillWork)
{
    PortBlocker blocker(kScriptPort);
    ASSERT_TRUE(blocker.ok());
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background start" : "foreground run");
        std::string said;
        if (background) {
            const RunResult start = runCardgate({});
            ASSERT_EQ(start.exitCode, 0) << start.output;
            said = start.output;
        } else {
            const std::string log = dirs_.runtimeDir + "/output";
            child_ = spawnCardgate({"-e"}, log);
            ASSERT_TRUE(waitForPort(kCommandPort, true, kWaitMs));
            EXPECT_TRUE(commandsAnswered());
            said = readFile(log);
        }
        EXPECT_NE(said.find("port 8008"), std::string::npos) << said;
        EXPECT_NE(said.find("in use"), std::string::npos) << said;
        EXPECT_EQ(said.find("scripts on"), std::string::npos) << said;
        EXPECT_TRUE(commandsAnswered());
        const std::string status = runCardgate({"-v"}).output;
        EXPECT_NE(status.find("command port 8009: listening\n"), std::string::npos) << status;
        EXPECT_NE(status.find("script port 8008: not listening ("), std::string::npos) << status;
        EXPECT_EQ(runCardgate({"-t"}).exitCode, 0);
        if (child_ > 0) {
            EXPECT_EQ(waitChild(child_, kWaitMs), 0);
            child_ = -1;
        }
        ASSERT_TRUE(waitForPort(kCommandPort, false, kWaitMs));
    }
}

// With the command port held the service cannot work: both ways of starting
// it fail, naming the port and why, and leave nothing running.
TEST_F(Lifecycle, WithTheCommandPortTakenItFailsAndSaysWhy)
{
    PortBlocker blocker(kCommandPort);
    ASSERT_TRUE(blocker.ok());
    for (const std::vector<std::string> &args : {std::vector<std::string>{"-e"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(args.empty() ? "background start" : "foreground run");
        const RunResult start = runCardgate(args);
        EXPECT_NE(start.exitCode, 0) << start.output;
        EXPECT_NE(start.output.find("port 8009"), std::string::npos) << start.output;
        EXPECT_NE(start.output.find("in use"), std::string::npos) << start.output;
        EXPECT_FALSE(reportsRunning());
        EXPECT_TRUE(waitForPort(kScriptPort, false, kWaitMs)) << "nothing is left serving scripts";
    }
}

TEST_F(Lifecycle, ASocketLeftByACrashedRunDoesNotStopANewStart)
{
    startForeground();
    kill(child_, SIGKILL);
    waitChild(child_, kWaitMs);
    child_ = -1;
    struct stat st;
    ASSERT_EQ(stat((dirs_.runtimeDir + "/kivoreadercloud.ctl").c_str(), &st), 0)
        << "the killed run should have left its socket behind";
    ASSERT_TRUE(waitForPort(kCommandPort, false, kWaitMs));

    const RunResult start = runCardgate({});
    EXPECT_EQ(start.exitCode, 0) << start.output;
    EXPECT_TRUE(reportsRunning());
    EXPECT_TRUE(commandsAnswered());
}

// Starts racing each other: whichever wins, exactly one service runs, its
// control socket stays in place, and -v and -t reach it.
TEST_F(Lifecycle, SimultaneousStartsLeaveOneServiceThatStops)
{
    constexpr int kRounds = 15;
    const std::string socketPath = dirs_.runtimeDir + "/kivoreadercloud.ctl";
    const auto killLeftovers = [] {
        for (const pid_t pid : cardgateProcesses())
            kill(pid, SIGKILL);
    };
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string logA = dirs_.runtimeDir + "/start-a", logB = dirs_.runtimeDir + "/start-b";
        const pid_t a = spawnCardgate({}, logA);
        const pid_t b = spawnCardgate({}, logB);
        ASSERT_GT(a, 0);
        ASSERT_GT(b, 0);
        const int codeA = waitChild(a, kWaitMs), codeB = waitChild(b, kWaitMs);
        const std::string said = readFile(logA) + readFile(logB);
        EXPECT_TRUE((codeA == 0) != (codeB == 0))
            << "exactly one start says it started: " << codeA << ", " << codeB << "\n" << said;
        EXPECT_EQ(readFile(codeA == 0 ? logB : logA), "The service kivoreadercloud is already running.\n")
            << "the loser says what a second start says, once";
        EXPECT_EQ(cardgateProcesses().size(), 1u) << said;
        struct stat st;
        EXPECT_TRUE(stat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) << "control socket gone";
        EXPECT_TRUE(reportsRunning());
        EXPECT_TRUE(commandsAnswered());

        const RunResult stop = runCardgate({"-t"});
        EXPECT_EQ(stop.exitCode, 0) << stop.output;
        EXPECT_TRUE(noServiceLeft()) << "-t left a service running";
        EXPECT_NE(stat(socketPath.c_str(), &st), 0) << "the stopped service leaves no socket";
        if (HasFailure()) {
            killLeftovers();
            return;
        }
        ASSERT_TRUE(waitForPort(kCommandPort, false, kWaitMs));
    }
}

// Starts racing each other while another program holds the command port:
// none can serve, so each says why, and none says that the service is
// already running, which none is, not even one still starting.
TEST_F(Lifecycle, RacingStartsWithTheCommandPortTakenEachSayWhyAndNoneSaysAlreadyRunning)
{
    PortBlocker blocker(kCommandPort);
    ASSERT_TRUE(blocker.ok());
    constexpr int kRounds = 5;
    const std::vector<std::string> starts[] = {{}, {}, {}, {}, {"-e"}, {"-e"}};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<pid_t> pids;
        for (std::size_t i = 0; i < std::size(starts); ++i)
            pids.push_back(spawnCardgate(starts[i], dirs_.runtimeDir + "/start-" + std::to_string(i)));
        for (std::size_t i = 0; i < std::size(starts); ++i) {
            SCOPED_TRACE(starts[i].empty() ? "background start " + std::to_string(i) : "foreground run");
            ASSERT_GT(pids[i], 0);
            const int code = waitChild(pids[i], kWaitMs);
            const std::string said = readFile(dirs_.runtimeDir + "/start-" + std::to_string(i));
            EXPECT_EQ(code, 1) << said;
            EXPECT_EQ(said.find("already running"), std::string::npos) << said;
            EXPECT_NE(said.find("cannot listen on port 8009"), std::string::npos) << said;
        }
        EXPECT_TRUE(noServiceLeft());
        if (HasFailure())
            return;
    }
}

// Fills a pipe to the last byte; its descriptor stays as blocking as it was,
// so that a writer then waits until someone reads.
bool fillPipe(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    const std::string block(4096, 'x');
    for (std::size_t size : {block.size(), std::size_t(1)})
        while (write(fd, block.data(), size) > 0) {
        }
    const bool full = errno == EAGAIN;
    return fcntl(fd, F_SETFL, flags) == 0 && full;
}

// Output that nobody reads neither ends the service nor holds it up: with
// both output pipes closed by their reader before it writes, or full and
// never read, and the script port held so that it warns, it serves
// commands, refuses a bad handshake (which Qt reports) and stops cleanly.
TEST_F(Lifecycle, OutputPipesNobodyReadsNeitherEndNorHoldUpTheService)
{
    PortBlocker blocker(kScriptPort);
    ASSERT_TRUE(blocker.ok());
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "pipes full and never read" : "pipes closed by their reader");
        int out[2], err[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        if (full) {
            ASSERT_TRUE(fillPipe(out[1]) && fillPipe(err[1]));
        } else {
            close(out[0]);
            close(err[0]);
        }
        child_ = spawnCardgateWithOutput({"-e"}, out[1], err[1]);
        close(out[1]);
        close(err[1]);
        ASSERT_GT(child_, 0);
        ASSERT_TRUE(waitForPort(kCommandPort, true, kWaitMs)) << "the service ended while starting";
        bool closed = false;
        const std::string refusal = httpExchange(
            "GET /KIVORFIDReader HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
            "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
            "Sec-WebSocket-Version: 12\r\n\r\n", &closed, kCommandPort);
        EXPECT_EQ(refusal.rfind("HTTP/1.1 400", 0), 0u) << refusal;
        EXPECT_TRUE(commandsAnswered());
        EXPECT_TRUE(processAlive(child_));
        const RunResult stop = runCardgate({"-t"});
        EXPECT_EQ(stop.exitCode, 0) << stop.output;
        EXPECT_EQ(waitChild(child_, kWaitMs), 0) << "it should end by -t, with success";
        child_ = -1;
        if (full) {
            close(out[0]);
            close(err[0]);
        }
        if (HasFailure())
            return;
    }
}

// Listens where the service's control socket goes and takes the starting
// service's check for a live one there without answering it: that holds
// the service in its start window, before it serves, until released.
class StartGate {
public:
    explicit StartGate(const std::string &path)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ >= 0 && (bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
                               || listen(listener_, 4) != 0)) {
            close(listener_);
            listener_ = -1;
        }
    }
    ~StartGate() { release(); }
    bool ok() const { return listener_ >= 0; }
    // True once the starting service has asked. The starter asks first
    // whether one runs; it is let go unanswered, which says none does.
    bool awaitService(pid_t starter, int timeoutMs)
    {
        while (held_ < 0) {
            pollfd p = {listener_, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) != 1)
                return false;
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            ucred peer{};
            socklen_t len = sizeof peer;
            if (fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.pid != starter)
                held_ = fd;
            else if (fd >= 0)
                close(fd);
        }
        return true;
    }
    // Closing the check's connection unanswered lets the service go on.
    void release()
    {
        for (int *fd : {&held_, &listener_}) {
            if (*fd >= 0)
                close(*fd);
            *fd = -1;
        }
    }

private:
    int listener_ = -1, held_ = -1;
};

// Adopts the orphans of this test's processes, so that how each one ended
// can be seen; undone on destruction.
class OrphanReaper {
public:
    OrphanReaper() { ok_ = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
    ~OrphanReaper()
    {
        reap();
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    bool ok() const { return ok_; }
    // Waits until every child has ended and been taken (or the time is up);
    // returns those ended by a signal, other than `allowedPid`, as
    // "pid: signal N".
    std::vector<std::string> reap(pid_t allowedPid = -1, int timeoutMs = 0)
    {
        std::vector<std::string> killed;
        for (int waited = 0;; waited += 10) {
            int status = 0;
            const pid_t pid = waitpid(-1, &status, WNOHANG);
            if (pid > 0 && WIFSIGNALED(status) && pid != allowedPid)
                killed.push_back(std::to_string(pid) + ": signal " + std::to_string(WTERMSIG(status)));
            if (pid < 0 || (pid == 0 && waited >= timeoutMs))
                return killed;
            if (pid == 0)
                usleep(10 * 1000);
        }
    }

private:
    bool ok_ = false;
};

// A background start whose starter is killed in its start window leaves a
// working service that -t stops, or none: never one that a write to the
// gone starter ended, nor one that nothing can stop. The starter is killed
// at several moments; in some rounds while the service is held in its start
// window, so that it is sure to write to the starter's pipes after it went.
TEST_F(Lifecycle, AStarterKilledWhileItsServiceStartsLeavesAWorkingServiceOrNone)
{
    OrphanReaper reaper;
    ASSERT_TRUE(reaper.ok());
    // Held so that the starting service also warns on its start pipe.
    PortBlocker blocker(kScriptPort);
    ASSERT_TRUE(blocker.ok());
    constexpr int kInWindow = -1;
    const int killAfterMs[] = {kInWindow, 0, 2, 5, kInWindow, 10, 20, 50, 100, kInWindow};
    const std::string socketPath = dirs_.runtimeDir + "/kivoreadercloud.ctl";
    const auto started = std::chrono::steady_clock::now();
    const auto answering = [] { return runCardgate({"-v"}).output.find("running: yes\n") != std::string::npos; };
    for (const int delayMs : killAfterMs) {
        if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(4 * kWaitMs))
            break;
        SCOPED_TRACE(delayMs == kInWindow ? std::string("killed in the start window")
                                          : "killed after " + std::to_string(delayMs) + " ms");
        std::unique_ptr<StartGate> gate;
        if (delayMs == kInWindow) {
            gate = std::make_unique<StartGate>(socketPath);
            ASSERT_TRUE(gate->ok());
        }
        const pid_t starter = spawnCardgate({}, dirs_.runtimeDir + "/start");
        ASSERT_GT(starter, 0);
        if (gate) {
            ASSERT_TRUE(gate->awaitService(starter, kWaitMs)) << "the service never started";
        } else {
            usleep(useconds_t(delayMs) * 1000);
        }
        kill(starter, SIGKILL);
        waitChild(starter, kWaitMs);
        gate.reset();

        // Settled: the service answers, or no process of it is left.
        bool settled = false;
        for (int waited = 0; !settled && waited <= kWaitMs; waited += 50) {
            settled = cardgateProcesses().empty() || answering();
            if (!settled)
                usleep(50 * 1000);
        }
        ASSERT_TRUE(settled) << "a service is left that neither answers nor ends";
        const bool working = !cardgateProcesses().empty();
        if (delayMs == kInWindow) {
            EXPECT_TRUE(working) << "the service ended when its starter went";
        }
        if (working) {
            EXPECT_TRUE(commandsAnswered());
            const RunResult stop = runCardgate({"-t"});
            EXPECT_EQ(stop.exitCode, 0) << stop.output;
            EXPECT_TRUE(noServiceLeft()) << "-t left the service running";
        }
        // Every process of this round has ended now, and is taken here.
        const std::vector<std::string> killed = reaper.reap(starter, kWaitMs);
        EXPECT_TRUE(killed.empty()) << "ended by a signal: " << killed.front();
        if (HasFailure()) {
            for (const pid_t pid : cardgateProcesses())
                kill(pid, SIGKILL);
            return;
        }
        ASSERT_TRUE(waitForPort(kCommandPort, false, kWaitMs));
    }
}

// A stop signal ends the service as -t does, with success, whether it runs
// in the foreground or in the background; except a SIGHUP that the service
// was started with ignored (nohup), which it keeps ignoring. The other
// stop signals and what -t does are the busy-service tests' own.
TEST_F(Lifecycle, AStopSignalEndsTheServiceWithSuccessUnlessStartedIgnored)
{
    OrphanReaper reaper;   // so that the background service's end is seen
    ASSERT_TRUE(reaper.ok());
    const struct {
        bool background;
        int sig;
        bool ignoredAtStart;
    } rows[] = {
        {false, SIGHUP, false}, {true, SIGTERM, false}, {true, SIGINT, false},
        {true, SIGHUP, false},  {false, SIGHUP, true},  {true, SIGHUP, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.background ? "background" : "foreground") + ", signal "
                     + std::to_string(row.sig) + (row.ignoredAtStart ? ", started ignoring it" : ""));
        if (row.ignoredAtStart)
            std::signal(row.sig, SIG_IGN);   // inherited by what is started now
        if (row.background)
            ASSERT_EQ(runCardgate({}).exitCode, 0);
        else
            child_ = spawnCardgate({"-e"});
        std::signal(row.sig, SIG_DFL);
        ASSERT_TRUE(waitForPort(kCommandPort, true, kWaitMs));
        ASSERT_TRUE(reportsRunning());
        const std::vector<pid_t> service = cardgateProcesses();
        ASSERT_EQ(service.size(), 1u);
        ASSERT_EQ(kill(service.front(), row.sig), 0);
        if (row.ignoredAtStart) {
            EXPECT_TRUE(commandsAnswered());
            EXPECT_TRUE(reportsRunning());
            EXPECT_EQ(runCardgate({"-t"}).exitCode, 0);
        }
        EXPECT_EQ(waitChild(service.front(), kWaitMs), 0);
        child_ = -1;
        EXPECT_TRUE(waitForPort(kCommandPort, false, kWaitMs));
        if (HasFailure())
            return;
    }
}

// A runtime folder open to others, or a lock file that is no regular file,
// is refused by every command with the same reason, and waited on by none.
TEST_F(Lifecycle, AnUnusableRuntimeFolderOrLockFileIsRefusedWithItsReason)
{
    const std::string &dir = dirs_.runtimeDir;
    const std::string lock = dir + "/kivoreadercloud.lock";
    const struct {
        const char *what;
        bool (*spoil)(const std::string &dir, const std::string &lock);
        void (*mend)(const std::string &dir, const std::string &lock);
        std::string reason;
    } rows[] = {
        {"a folder open to others",
         [](const std::string &d, const std::string &) { return chmod(d.c_str(), 0755) == 0; },
         [](const std::string &d, const std::string &) { chmod(d.c_str(), 0700); },
         "kivoreadercloud: directory " + dir + " is not private to this user\n"},
        {"a FIFO as the lock file",
         [](const std::string &, const std::string &l) { return mkfifo(l.c_str(), 0600) == 0; },
         [](const std::string &, const std::string &l) { unlink(l.c_str()); },
         "kivoreadercloud: lock file " + lock + " is not a regular file\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(row.spoil(dir, lock));
        for (const std::vector<std::string> &args : {std::vector<std::string>{"-v"}, {"-t"}, {}, {"-e"}}) {
            SCOPED_TRACE(args.empty() ? "start" : args.front());
            const RunResult run = runCardgate(args);
            EXPECT_EQ(run.exitCode, 1) << run.output;
            EXPECT_NE(run.output.find(row.reason), std::string::npos) << run.output;
            EXPECT_EQ(run.output.find("running: no\n"), std::string::npos) << run.output;
        }
        row.mend(dir, lock);
    }
    EXPECT_TRUE(cardgateProcesses().empty()) << "a refused start left a service";
}

TEST_F(Lifecycle, ASecondForegroundRunIsRefusedAndLeavesTheFirstAlone)
{
    startForeground();
    const RunResult second = runCardgate({"-e"});
    EXPECT_NE(second.exitCode, 0);
    EXPECT_TRUE(processAlive(child_));
    EXPECT_TRUE(reportsRunning());
}

TEST_F(Lifecycle, TheControlSocketIsTheOwnersOnly)
{
    startForeground();
    struct stat st;
    ASSERT_EQ(stat(dirs_.runtimeDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    ASSERT_EQ(stat((dirs_.runtimeDir + "/kivoreadercloud.ctl").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // Another user, even with the way through the directory opened, can
    // neither connect nor have a terminate request carried out.
    chmod(dirs_.runtimeDir.c_str(), 0711);
    const std::string path = dirs_.runtimeDir + "/kivoreadercloud.ctl";
    const pid_t other = fork();
    if (other == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(99);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            _exit(1);
        const char request[] = "terminate\n";
        send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        char reply[8] = {};
        _exit(recv(fd, reply, sizeof reply - 1, 0) > 0 && std::string(reply) == "true\n" ? 0 : 2);
    }
    const int status = waitChild(other, kWaitMs);
    chmod(dirs_.runtimeDir.c_str(), 0700);
    // In a user namespace (tests/netns-run as an ordinary user) root is
    // mapped alone, and there is no other user to become.
    if (status == 99)
        GTEST_SKIP() << "no other user to switch to";
    EXPECT_NE(status, 0);
    EXPECT_TRUE(processAlive(child_));
    EXPECT_TRUE(reportsRunning());
}

TEST_F(Lifecycle, InstallAndUninstallKeepARegistration)
{
    const std::string settings = dirs_.homeDir + "/.config/cardgate/services.ini";
    EXPECT_NE(runCardgate({"-v"}).output.find("installed: no"), std::string::npos);
    EXPECT_NE(runCardgate({"-u"}).exitCode, 0) << "nothing to uninstall yet";

    const RunResult install = runCardgate({"-i"});
    ASSERT_EQ(install.exitCode, 0) << install.output;
    const std::string ini = readFile(settings);
    EXPECT_NE(ini.find("[kivoreadercloud]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("description=kivoreader service for web"), std::string::npos) << ini;
    EXPECT_NE(ini.find(std::string("path=") + CARDGATE_PROGRAM), std::string::npos) << ini;
    EXPECT_NE(runCardgate({"-v"}).output.find("installed: yes"), std::string::npos);
    EXPECT_NE(runCardgate({"-i"}).exitCode, 0) << "already installed";

    EXPECT_EQ(runCardgate({"-u"}).exitCode, 0);
    EXPECT_EQ(readFile(settings).find("[kivoreadercloud]"), std::string::npos);
    EXPECT_NE(runCardgate({"-v"}).output.find("installed: no"), std::string::npos);
}

TEST_F(Lifecycle, TheCommandLineRefusesWhatItDoesNotKnow)
{
    const RunResult help = runCardgate({"-h"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("-terminate"), std::string::npos);
    EXPECT_EQ(runCardgate({"-x"}).exitCode, 2);
    EXPECT_EQ(runCardgate({"-c"}).exitCode, 2);
    EXPECT_EQ(runCardgate({"-c", "seven"}).exitCode, 2);
    // Requests to a service that is not running fail.
    EXPECT_NE(runCardgate({"-p"}).exitCode, 0);
    EXPECT_NE(runCardgate({"-c", "3"}).exitCode, 0);
}

} // namespace
