// The program's life cycle, run for real: background start, foreground run,
// terminate, pause and resume, taken ports, a crashed run's socket,
// installation and the control socket's owner-only access.
#include "service_process.h"

#include "generous_wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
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
        EXPECT_EQ(cardgateProcesses().size(), 1u) << said;
        struct stat st;
        EXPECT_TRUE(stat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) << "control socket gone";
        EXPECT_TRUE(reportsRunning());
        EXPECT_TRUE(commandsAnswered());

        const RunResult stop = runCardgate({"-t"});
        EXPECT_EQ(stop.exitCode, 0) << stop.output;
        bool gone = false;
        for (int waited = 0; !gone && waited <= kWaitMs; waited += 20) {
            gone = cardgateProcesses().empty();
            if (!gone)
                usleep(20 * 1000);
        }
        EXPECT_TRUE(gone) << "-t left a service running";
        EXPECT_NE(stat(socketPath.c_str(), &st), 0) << "the stopped service leaves no socket";
        if (HasFailure()) {
            killLeftovers();
            return;
        }
        ASSERT_TRUE(waitForPort(kCommandPort, false, kWaitMs));
    }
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
