// The command line against a busy service: the real cardgate program on a
// slow emulated reader, whose worker holds the queue lock for a whole
// command, so that a second page's request makes its main thread wait.
// Also what a stop does to the commands of pages: it lets the running one
// finish and answer, starts none that waits, and is dropped when whoever
// asked for it has gone; a stop signal does the same as -t.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <string>
#include <sys/syscall.h>
#include <vector>

#include "control_client.h"
#include "service_process.h"
#include "typea_web.h"

namespace {

using servicetest::kSplit;
using servicetest::Request;
using servicetest::kWaitMs;
using servicetest::show;
using typeaweb::tagReq;

// Each reply of the reader comes this late, within the library's 2 s wait.
constexpr int kReplyDelayMs = 1800;
// The same for the stop scenes: a block read takes five frames, the last
// its read of the block (command 0x29), so a stop sent during the first
// ones meets the read still running, with six seconds to spare for even a
// slow start of -t on a busy machine.
constexpr int kSlowReplyMs = 1500;

class BusyService : public servicetest::ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        // The command line finds the service by this directory.
        setenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit().constData(), 1);
    }

    // Whether the service's main thread is inside a futex wait, which in
    // these tests is the wait for the queue lock.
    bool mainThreadWaitsOnALock() { return lifecycle::waitingIn(proc_.processId()) == SYS_futex; }

    // Starts `read` from `page` on a card whose reader answers each frame
    // `delayMs` late; true once the reader has its first frame.
    bool beginSlowRead(QWebSocket *page, const Request &read, int delayMs = kSlowReplyMs)
    {
        ctl("place hf 0 mifare1k uid=01020304");
        ctl("delay hf 0 " + std::to_string(delayMs));
        page->sendTextMessage(read.message());
        return waitFor([&] { return !requestFrames("hf 0").empty(); });
    }

    // Sends `request` from `page` while a command runs; true once the
    // service's main thread waits with it for the queue lock.
    bool queueBehind(QWebSocket *page, const Request &request)
    {
        page->sendTextMessage(request.message());
        page->flush();
        return waitFor([&] { return mainThreadWaitsOnALock(); });
    }

    // Starts `cardgate -t`; its pid once it waits for the service's answer,
    // having sent its request, else -1.
    pid_t sendStop()
    {
        const pid_t stop = lifecycle::spawnCardgate({"-t"});
        const bool waits = waitFor([&] {
            const long call = lifecycle::waitingIn(stop);
            return call == SYS_poll || call == SYS_ppoll;
        });
        return waits ? stop : -1;
    }

    // What a page sees, in order: each reply's FunctionID and Result
    // ("5|1"), and "closed" with the close code ("closed 1001") when its
    // connection closes.
    const std::vector<std::string> &watch(QWebSocket *page)
    {
        std::vector<std::string> &seen = seen_.emplace_back();
        QObject::connect(page, &QWebSocket::textMessageReceived, page, [&seen](const QString &reply) {
            seen.push_back(show(reply.section(kSplit, 0, 1)));
        });
        QObject::connect(page, &QWebSocket::disconnected, page, [&seen, page] {
            seen.push_back("closed " + std::to_string(page->closeCode()));
        });
        return seen;
    }

    // Whether the service ended by itself with success. Stopped with pages
    // connected and requests queued, it frees what they held: under the
    // leak checker, anything left fails the exit code.
    bool endedCleanly()
    {
        return (proc_.state() == QProcess::NotRunning || proc_.waitForFinished(kWaitMs))
               && proc_.exitStatus() == QProcess::NormalExit && proc_.exitCode() == 0;
    }

    static bool closed(const std::vector<std::string> &seen)
    {
        return !seen.empty() && seen.back().rfind("closed", 0) == 0;
    }

    std::deque<std::vector<std::string>> seen_;
};

// While a long read holds the queue lock and a second page's request waits
// for it, -v says that the service runs and is busy, and claims no port for
// another program; -t never calls the service not running: it stops it once
// the command ends, or says that it is busy.
TEST_F(BusyService, VersionAndTerminateTellABusyServiceFromAStoppedOne)
{
    QWebSocket *reading = connectClient();
    QWebSocket *asking = connectClient();
    ASSERT_TRUE(reading && asking);
    ASSERT_TRUE(beginSlowRead(reading, tagReq("M1ReadSector", 7, {"1", "0"}), kReplyDelayMs))
        << "the read did not begin";
    ASSERT_TRUE(queueBehind(asking, tagReq("ver", 14))) << "the request did not wait";

    const lifecycle::RunResult status = lifecycle::runCardgate({"-v"});
    EXPECT_EQ(status.exitCode, 0) << status.output;
    EXPECT_NE(status.output.find("running: yes, busy"), std::string::npos) << status.output;
    EXPECT_EQ(status.output.find("another program"), std::string::npos) << status.output;

    const lifecycle::RunResult stop = lifecycle::runCardgate({"-t"});
    EXPECT_EQ(stop.output.find("not running"), std::string::npos) << stop.output;
    if (stop.exitCode == 0) {
        EXPECT_TRUE(lifecycle::cardgateProcesses().empty()) << "-t said it stopped a service that runs on";
    } else {
        EXPECT_NE(stop.output.find("busy"), std::string::npos) << stop.output;
        ASSERT_TRUE(waitFor([&] { return spyOf(reading).count() > 0; })) << "the read never ended";
        EXPECT_EQ(lifecycle::runCardgate({"-t"}).exitCode, 0);
    }
    EXPECT_TRUE(endedCleanly());
    EXPECT_TRUE(lifecycle::cardgateProcesses().empty()) << "a service is left behind";
}

// A write queued behind a read when -t comes never runs: the stop lets the
// read finish and answer its page, then closes the connection.
TEST_F(BusyService, AStopStartsNoCommandThatWaits)
{
    QWebSocket *page = connectClient();
    ASSERT_TRUE(page);
    const std::vector<std::string> &saw = watch(page);
    ASSERT_TRUE(beginSlowRead(page, tagReq("M1ReadBlock", 5, {"4", "0"}))) << "the read did not begin";
    ASSERT_TRUE(queueBehind(page, tagReq("M1WriteSector", 8, {"1", QString(96, 'e'), "0"})))
        << "the write was not queued";
    const pid_t stop = sendStop();
    ASSERT_GT(stop, 0) << "-t sent no request";
    // So the service finds the stop as soon as it has queued the write.
    ASSERT_TRUE(frameData("hf 0", "29").empty()) << "the read ended before -t asked: too fast a reader for this machine";

    // The worker ends before the page's connection closes, so a write that
    // started shows in the frame log, which is read until then.
    bool wrote = false;
    ASSERT_TRUE(waitFor([&] {
        wrote = wrote || !frameData("hf 0", "2a").empty();
        return closed(saw);
    })) << "the page was not closed";
    EXPECT_FALSE(wrote) << "the write ran after the stop was accepted";
    EXPECT_EQ(saw, (std::vector<std::string>{"5|1", "closed 1001"}));
    EXPECT_EQ(lifecycle::waitChild(stop, kWaitMs), 0);
    EXPECT_TRUE(endedCleanly());
}

// -t during a command: the command finishes, its page gets the reply, then
// the close, and -t reports success.
TEST_F(BusyService, AStopAnswersTheRunningCommandBeforeClosing)
{
    QWebSocket *page = connectClient();
    ASSERT_TRUE(page);
    const std::vector<std::string> &saw = watch(page);
    ASSERT_TRUE(beginSlowRead(page, tagReq("M1ReadSector", 7, {"1", "0"}))) << "the read did not begin";
    const pid_t stop = lifecycle::spawnCardgate({"-t"});
    // The control socket goes once a stop is accepted.
    const QString controlSocket = dir_.filePath("kivoreadercloud.ctl");
    ASSERT_TRUE(waitFor([&] { return !QFile::exists(controlSocket); })) << "the stop was not accepted";
    ASSERT_LT(frameData("hf 0", "29").size(), 3u) << "the read ended before the stop: too fast a reader for this machine";

    EXPECT_EQ(lifecycle::waitChild(stop, kWaitMs), 0);
    ASSERT_TRUE(waitFor([&] { return closed(saw); })) << "the page was not closed";
    EXPECT_EQ(saw, (std::vector<std::string>{"7|1", "closed 1001"}));
    EXPECT_TRUE(endedCleanly());
}

// A -t interrupted while it waits for a busy service has its stop dropped:
// once the running command ends, the service serves on.
TEST_F(BusyService, AStopWhoseSenderHasGoneIsDropped)
{
    QWebSocket *reading = connectClient();
    QWebSocket *asking = connectClient();
    ASSERT_TRUE(reading && asking);
    ASSERT_TRUE(beginSlowRead(reading, tagReq("M1ReadBlock", 5, {"4", "0"}))) << "the read did not begin";
    ASSERT_TRUE(queueBehind(asking, tagReq("ver", 14))) << "the request did not wait";
    const pid_t stop = sendStop();
    ASSERT_GT(stop, 0) << "-t sent no request";
    kill(stop, SIGINT);   // Ctrl-C
    EXPECT_EQ(lifecycle::waitChild(stop, kWaitMs), -1);
    // So -t was gone before the service could read its request.
    ASSERT_TRUE(frameData("hf 0", "29").empty()) << "the read ended before -t was gone: too fast a reader for this machine";

    ASSERT_TRUE(waitFor([&] { return spyOf(reading).count() > 0; })) << "the read was not answered";
    const lifecycle::RunResult status = lifecycle::runCardgate({"-v"});
    ASSERT_NE(status.output.find("running: yes\n"), std::string::npos) << status.output;
    EXPECT_EQ(show(sendText(tagReq("ver", 14).message(), asking)).rfind("14|1|", 0), 0u);
    ASSERT_EQ(proc_.state(), QProcess::Running);
    // A -t that waits is carried out as ever.
    EXPECT_EQ(lifecycle::runCardgate({"-t"}).exitCode, 0);
    EXPECT_TRUE(endedCleanly());
}

// A -t that has its request in when the service stops, or that meets the
// service stopping, reports the stop: a -t waiting on a busy service when a
// SIGTERM stops it, and -t sent three times at once (the service held while
// they are sent, so that all three are in before it reads any).
TEST_F(BusyService, EveryStopRequestInWhenTheServiceStopsReportsTheStop)
{
    QWebSocket *reading = connectClient();
    QWebSocket *asking = connectClient();
    ASSERT_TRUE(reading && asking);
    const std::vector<std::string> &saw = watch(reading);
    ASSERT_TRUE(beginSlowRead(reading, tagReq("M1ReadBlock", 5, {"4", "0"}))) << "the read did not begin";
    ASSERT_TRUE(queueBehind(asking, tagReq("ver", 14))) << "the request did not wait";
    const pid_t waiting = sendStop();
    ASSERT_GT(waiting, 0) << "-t sent no request";
    ASSERT_EQ(kill(proc_.processId(), SIGTERM), 0);
    EXPECT_EQ(lifecycle::waitChild(waiting, kWaitMs), 0) << "-t waiting on a busy service";
    ASSERT_TRUE(waitFor([&] { return closed(saw); })) << "the page was not closed";
    EXPECT_EQ(saw, (std::vector<std::string>{"5|1", "closed 1001"}));
    EXPECT_TRUE(endedCleanly());
}

TEST_F(BusyService, StopRequestsSentTogetherAllReportTheStop)
{
    ASSERT_TRUE(connectClient());
    ASSERT_EQ(kill(proc_.processId(), SIGSTOP), 0);
    std::vector<pid_t> stops;
    for (int i = 0; i < 3; ++i) {
        stops.push_back(sendStop());
        ASSERT_GT(stops.back(), 0) << "-t sent no request";
    }
    ASSERT_EQ(kill(proc_.processId(), SIGCONT), 0);
    for (const pid_t stop : stops)
        EXPECT_EQ(lifecycle::waitChild(stop, kWaitMs), 0);
    EXPECT_TRUE(endedCleanly());
}

}  // namespace

namespace {

// Each reply of the reader comes this late in the signal scenes: a sector
// write takes nine frames, three of them its block writes (command 0x2a).
constexpr int kSignalReplyMs = 1000;
const std::string kSector1[] = {"00112233445566778899aabbccddeeff", "0f1e2d3c4b5a69788796a5b4c3d2e1f0",
                                "ffeeddccbbaa99887766554433221100"};

// Signals sent together: the service is held (SIGSTOP) while they are sent,
// so that they are all pending when it goes on, and the kernel hands them
// over lowest number first, as when a service manager sends SIGTERM and
// SIGHUP one right after the other.
using Signals = std::vector<int>;

class StopSignal : public BusyService, public ::testing::WithParamInterface<Signals> {
protected:
    // Blocks 4 to 6 as the card holds them; empty once the service (and with
    // it the emulated reader) is gone.
    std::string sector1()
    {
        std::string blocks;
        for (int block = 4; block <= 6; ++block) {
            const auto answer = emu::control(control_, "get hf 0 0 block." + std::to_string(block));
            if (!emu::controlOk(answer) || answer.size() < 2)
                return std::string();
            blocks += answer[answer.size() - 2];
        }
        return blocks;
    }

    // Starts writing sector 1 from `page`; true once its first block write
    // has reached the reader and its last has not.
    bool beginSlowWrite(QWebSocket *page)
    {
        const QString data = QString::fromStdString(kSector1[0] + kSector1[1] + kSector1[2]);
        if (!beginSlowRead(page, tagReq("M1WriteSector", 8, {"1", data, "0"}), kSignalReplyMs))
            return false;
        return waitFor([&] { return !frameData("hf 0", "2a").empty(); })
               && frameData("hf 0", "2a").size() < 3;
    }

    // Sends the signals, several of them while the service is held.
    bool sendTogether(const Signals &stopSignals)
    {
        const pid_t service = proc_.processId();
        if (stopSignals.size() > 1 && kill(service, SIGSTOP) != 0)
            return false;
        bool ok = true;
        for (const int sig : stopSignals)
            ok = kill(service, sig) == 0 && ok;
        return (stopSignals.size() == 1 || kill(service, SIGCONT) == 0) && ok;
    }
};

// A stop signal (a service manager's SIGTERM, Ctrl-C's SIGINT), or several
// sent together, during a sector write: the write goes on to its last block,
// its page gets the reply and then the going-away close, and the service
// ends with success, as after -t.
TEST_P(StopSignal, LetsTheRunningWriteFinishAnswerAndClose)
{
    QWebSocket *page = connectClient();
    ASSERT_TRUE(page);
    const std::vector<std::string> &saw = watch(page);
    ASSERT_TRUE(beginSlowWrite(page)) << "the write did not begin, or ended at once: too fast a reader";
    ASSERT_TRUE(sendTogether(GetParam()));

    // The card is read until the service has gone: its reader goes with it.
    std::string written;
    ASSERT_TRUE(waitFor([&] {
        const std::string now = sector1();
        written = now.empty() ? written : now;
        return closed(saw);
    })) << "the page was not closed";
    EXPECT_EQ(written, kSector1[0] + kSector1[1] + kSector1[2]);
    EXPECT_EQ(saw, (std::vector<std::string>{"8|1", "closed 1001"}));
    EXPECT_TRUE(endedCleanly());
}

INSTANTIATE_TEST_SUITE_P(BusyService, StopSignal,
                         ::testing::Values(Signals{SIGTERM}, Signals{SIGINT}, Signals{SIGTERM, SIGHUP}),
                         [](const ::testing::TestParamInfo<Signals> &info) {
                             std::string name;
                             for (const int sig : info.param)
                                 name += sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
                             return name;
                         });

const unsigned long long kStopSignalMask =
    (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGHUP - 1));

// The name of thread `tid` of process `pid` and which stop signals it blocks.
std::pair<std::string, unsigned long long> blockedStopSignals(pid_t pid, const QString &tid)
{
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + tid.toStdString();
    const std::string status = lifecycle::readFile(task + "/status");
    const size_t at = status.find("SigBlk:");
    const unsigned long long blocked = at == std::string::npos ? 0 : std::stoull(status.substr(at + 7), nullptr, 16);
    std::string name = lifecycle::readFile(task + "/comm");
    name.erase(name.find_last_not_of('\n') + 1);
    return {name, blocked & kStopSignalMask};
}

// Only the main thread takes a stop signal: the worker, which waits for the
// reader, blocks them all, so that none cuts such a wait short.
TEST_F(StopSignal, OnlyTheMainThreadTakesThem)
{
    ASSERT_TRUE(connectClient()) << "the service does not serve";
    const pid_t service = proc_.processId();
    EXPECT_EQ(blockedStopSignals(service, QString::number(service)).second, 0u) << "the main thread blocks one";
    bool sawWorker = false;
    for (const QString &tid : QDir(QStringLiteral("/proc/%1/task").arg(service)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto [name, blocked] = blockedStopSignals(service, tid);
        if (name != "execmdthread")
            continue;
        sawWorker = true;
        EXPECT_EQ(blocked, kStopSignalMask) << "the worker takes a stop signal";
    }
    EXPECT_TRUE(sawWorker) << "no worker thread found";
}

// A start, in the background or the foreground, that finds the service
// stopping waits, saying so once, until that one has ended, and then serves.
// The stop lasts the nine frames of a sector write, far longer than a start
// waits for a service that does not answer before it counts it as running.
TEST_F(StopSignal, AStartDuringAStopWaitsForItAndThenServes)
{
    for (const bool background : {true, false}) {
        SCOPED_TRACE(background ? "cardgate" : "cardgate -e");
        if (!background) {
            proc_.start(proc_.program(), proc_.arguments());
            ASSERT_TRUE(proc_.waitForStarted(kWaitMs));
        }
        QWebSocket *page = connectClient();
        ASSERT_TRUE(page);
        const std::vector<std::string> &saw = watch(page);
        const QString data = QString::fromStdString(kSector1[0] + kSector1[1] + kSector1[2]);
        ASSERT_TRUE(beginSlowRead(page, tagReq("M1WriteSector", 8, {"1", data, "0"}), kSignalReplyMs));
        ASSERT_EQ(kill(proc_.processId(), SIGTERM), 0);
        const std::string said = dir_.filePath("start-output").toStdString();
        const pid_t start = lifecycle::spawnCardgate(background ? std::vector<std::string>{} : std::vector<std::string>{"-e"}, said);
        ASSERT_GT(start, 0);

        ASSERT_TRUE(waitFor([&] { return closed(saw); })) << "the page was not closed";
        EXPECT_EQ(saw, (std::vector<std::string>{"8|1", "closed 1001"}));
        EXPECT_TRUE(endedCleanly());
        if (background) {
            EXPECT_EQ(lifecycle::waitChild(start, kWaitMs), 0) << lifecycle::readFile(said);
        }
        QWebSocket *newPage = connectClient();
        ASSERT_TRUE(newPage) << "the new service does not serve";
        EXPECT_EQ(show(sendText(tagReq("ver", 14).message(), newPage)).rfind("14|1|", 0), 0u);
        const std::string output = lifecycle::readFile(said);
        const std::string waitNote = "The service kivoreadercloud is stopping; waiting up to 120 s for it to end.\n";
        EXPECT_EQ(output.find(waitNote), output.rfind(waitNote)) << output;
        EXPECT_NE(output.find(waitNote), std::string::npos) << output;
        EXPECT_EQ(lifecycle::runCardgate({"-t"}).exitCode, 0);
        if (!background) {
            EXPECT_EQ(lifecycle::waitChild(start, kWaitMs), 0) << lifecycle::readFile(said);
        }
        EXPECT_TRUE(lifecycle::cardgateProcesses().empty()) << "a service is left behind";
        if (HasFailure())
            return;
    }
}

// A second signal during the stop ends the service at once, by that signal:
// whoever sends it wants it gone now, the running command cut short or not.
TEST_F(StopSignal, ASecondSignalEndsTheStopAtOnce)
{
    QWebSocket *page = connectClient();
    ASSERT_TRUE(page);
    ASSERT_TRUE(beginSlowWrite(page)) << "the write did not begin, or ended at once: too fast a reader";
    const QString controlSocket = dir_.filePath("kivoreadercloud.ctl");
    ASSERT_EQ(kill(proc_.processId(), SIGINT), 0);
    ASSERT_TRUE(waitFor([&] { return !QFile::exists(controlSocket); })) << "the stop did not begin";
    ASSERT_EQ(kill(proc_.processId(), SIGINT), 0);
    ASSERT_TRUE(proc_.waitForFinished(kWaitMs));
    EXPECT_EQ(proc_.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(proc_.exitCode(), SIGINT);
}

}  // namespace
