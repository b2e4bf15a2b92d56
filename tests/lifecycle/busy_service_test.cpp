// The command line against a busy service: the real cardgate program on a
// slow emulated reader, whose worker holds the queue lock for a whole
// command, so that a second page's request makes its main thread wait.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/syscall.h>

#include "service_process.h"
#include "typea_web.h"

namespace {

using servicetest::kWaitMs;
using typeaweb::tagReq;

// Each reply of the reader comes this late, within the library's 2 s wait.
constexpr int kReplyDelayMs = 1800;

class BusyService : public servicetest::ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        // The command line finds the service by this directory.
        setenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit().constData(), 1);
    }

    // Whether the service's main thread is inside a futex wait, which in
    // this test is the wait for the queue lock.
    bool mainThreadWaitsOnALock()
    {
        std::ifstream in("/proc/" + std::to_string(proc_.processId()) + "/syscall");
        long number = -1;
        return in >> number && number == SYS_futex;
    }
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
    ctl("place hf 0 mifare1k uid=01020304");
    ctl("delay hf 0 " + std::to_string(kReplyDelayMs));
    reading->sendTextMessage(tagReq("M1ReadSector", 7, {"1", "0"}).message());
    ASSERT_TRUE(waitFor([&] { return !requestFrames("hf 0").empty(); })) << "the read did not begin";
    asking->sendTextMessage(tagReq("ver", 14).message());
    asking->flush();
    ASSERT_TRUE(waitFor([&] { return mainThreadWaitsOnALock(); })) << "the request did not wait";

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
    EXPECT_TRUE(proc_.state() == QProcess::NotRunning || proc_.waitForFinished(kWaitMs));
    EXPECT_EQ(proc_.exitStatus(), QProcess::NormalExit);
    // Stopped with pages connected and a request queued, it frees what they
    // held (under the leak checker, anything left fails the exit code).
    EXPECT_EQ(proc_.exitCode(), 0);
    EXPECT_TRUE(lifecycle::cardgateProcesses().empty()) << "a service is left behind";
}

}  // namespace
