// The real cardgate binary on the emulated reader, driven by a WebSocket
// client as a page would drive it. Runs inside its own network namespace
// (tests/netns-run), so the fixed port is ours.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtWebSockets/QWebSocket>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "service_fixture.h"

// Readable failure output for reply fields.
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}

namespace {

using servicetest::kSplit;
using servicetest::kWaitMs;

QString request(const QString &name, int uid, int functionId, const QStringList &params,
                int repeat = 0, int beepOnSuccess = 0)
{
    QStringList header = {"1", QString::number(uid), "1", "0", "", "0", QString::number(repeat),
                          QString::number(beepOnSuccess), "0", "0", "0", "0", "", "0",
                          QString::number(functionId)};
    // As the client scripts write it: header fields each followed by the
    // split character, then the parameters joined by it.
    return name + ":" + header.join(kSplit) + kSplit + params.join(kSplit);
}

class Service : public servicetest::ServiceFixture {
protected:
    // Frames of the HF reader's log with the given command byte, as hex.
    std::vector<std::string> frames(uint8_t cmd)
    {
        std::vector<std::string> out;
        char tag[3];
        std::snprintf(tag, sizeof tag, "%02x", cmd);
        for (const auto &f : requestFrames("hf 0"))
            if (f.size() > 10 && f.compare(8, 2, tag) == 0)
                out.push_back(f);
        return out;
    }

    // Waits for the n-th reply (1-based) of a client and returns its fields.
    QStringList reply(QWebSocket *ws, int n)
    {
        QSignalSpy &spy = spyOf(ws);
        while (spy.count() < n)
            if (!spy.wait(kWaitMs)) break;
        if (spy.count() < n) {
            ADD_FAILURE() << "no reply " << n;
            return {};
        }
        return spy.at(n - 1).at(0).toString().split(kSplit);
    }
};

TEST_F(Service, VerAnswersWithVersionText)
{
    QWebSocket *ws = connectClient();
    ASSERT_TRUE(ws);
    ws->sendTextMessage(request("Ver", 7, 14, {}));
    const QStringList r = reply(ws, 1);
    EXPECT_EQ(r, (QStringList{"14", "1", "7", "1", "", "2.3.0.1", "0"}));
    EXPECT_EQ(spyOf(ws).at(0).at(0).toString(),
              QString("14") + kSplit + "1" + kSplit + "7" + kSplit + "1" + kSplit + kSplit +
                  "2.3.0.1" + kSplit + "0");
}

TEST_F(Service, UnusableMessagesGetNoReply)
{
    QWebSocket *ws = connectClient();
    ASSERT_TRUE(ws);
    ws->sendTextMessage("version:" + request("", 1, 14, {}).mid(1));
    ws->sendTextMessage(request("ver", 2, 14, {}).remove(QLatin1Char(':')));
    ws->sendTextMessage("ver:1" + QString(kSplit) + "2");   // header cut short
    ws->sendTextMessage(request("ver", 3, 14, {}));
    EXPECT_EQ(reply(ws, 1).value(2), "3");
    ws->sendTextMessage(request("ver", 4, 14, {}));
    EXPECT_EQ(reply(ws, 2).value(2), "4");
    EXPECT_EQ(spyOf(ws).count(), 2);
}

TEST_F(Service, BeepWithAndWithoutReader)
{
    QWebSocket *ws = connectClient();
    ASSERT_TRUE(ws);
    ws->sendTextMessage(request("beep", 1, 13, {"10", "10", "3"}));
    // The reply carries the address the reader reported (0 in the default scene).
    EXPECT_EQ(reply(ws, 1), (QStringList{"13", "1", "1", "0", "", "", "0"}));
    const auto buzz = frames(0x06);
    ASSERT_EQ(buzz.size(), 1u);
    EXPECT_EQ(buzz[0], "00090000060a0a030c");

    ctl("reader hf 0 detach");
    ws->sendTextMessage(request("beep", 2, 13, {"10", "10", "3"}));
    EXPECT_EQ(reply(ws, 2), (QStringList{"13", "-1", "2", "1", "", "", "0"}));
    EXPECT_EQ(frames(0x06).size(), 1u);
}

TEST_F(Service, SamCosEndToEnd)
{
    QWebSocket *ws = connectClient();
    ASSERT_TRUE(ws);
    ctl("place hf 0 sam slot=1 apdu.0084000008=11223344556677889000");
    ws->sendTextMessage(request("SamReset", 1, 20, {"0"}));
    EXPECT_EQ(reply(ws, 1), (QStringList{"20", "1", "1", "1", "", "3b6d000080318065b0", "0"}));
    ws->sendTextMessage(request("SamCos", 2, 21, {"0", "0084000008"}));
    EXPECT_EQ(reply(ws, 2),
              (QStringList{"21", "1", "2", "1", "", "11223344556677889000", "36864"}));
    const auto apdus = frames(0x12);
    ASSERT_EQ(apdus.size(), 1u);
    EXPECT_EQ(apdus[0], "000b000012008400000895");
}

TEST_F(Service, ClosingClientStopsItsRepeatingTask)
{
    QWebSocket *held = connectClient();
    QWebSocket *repeating = connectClient();
    ASSERT_TRUE(held && repeating);
    // An older repeating task that fails (no SAM placed) and so never
    // replies; it only runs when nothing newer is queued.
    held->sendTextMessage(request("samreset", 1, 20, {"1"}, 1));
    repeating->sendTextMessage(request("beep", 2, 13, {"1", "0", "1"}, 1));
    reply(repeating, 2);
    const size_t before = frames(0x11).size();
    repeating->close();
    // With the beep purged, the older task runs again.
    EXPECT_TRUE(waitFor([&] { return frames(0x11).size() > before; }));
    EXPECT_EQ(spyOf(held).count(), 0);
}

// Pages that send the same command at the same moment each get their own
// reply: one page's request never stands in for another's.
TEST_F(Service, PagesSendingTheSameCommandAtOnceEachGetTheirOwnReply)
{
    constexpr int kRounds = 10;
    for (const int pages : {2, 5}) {
        std::vector<QWebSocket *> ws;
        for (int p = 0; p < pages; ++p) {
            ws.push_back(connectClient());
            ASSERT_TRUE(ws.back()) << pages << " pages";
        }
        // A shared bound, so that a broken service fails in one wait, not
        // in one per lost reply.
        QElapsedTimer sinceStart;
        sinceStart.start();
        for (int round = 0; round < kRounds; ++round) {
            const auto uid = [&](int p) { return 1000 * pages + 100 * round + p; };
            for (int p = 0; p < pages; ++p)
                ws[p]->sendTextMessage(request("ver", uid(p), 14, {}));
            for (QWebSocket *w : ws)
                w->flush();
            for (int p = 0; p < pages; ++p) {
                QSignalSpy &spy = spyOf(ws[p]);
                while (spy.count() <= round && sinceStart.elapsed() < kWaitMs)
                    spy.wait(100);
                ASSERT_EQ(spy.count(), round + 1)
                    << pages << " pages, round " << round << ": page " << p << " has no reply";
                EXPECT_EQ(spy.at(round).at(0).toString().split(kSplit).value(2),
                          QString::number(uid(p)));
            }
        }
        for (QWebSocket *w : ws)
            w->close();
    }
}

TEST_F(Service, RequestsSentJustBeforeCloseDoNotRun)
{
    QWebSocket *held = connectClient();
    QWebSocket *leaving = connectClient();
    ASSERT_TRUE(held && leaving);
    auto waitFrames = [this](uint8_t cmd, size_t n) {
        return waitFor([&] { return frames(cmd).size() >= n; });
    };
    // The older repeating task runs only while nothing newer is queued.
    held->sendTextMessage(request("samreset", 1, 20, {"1"}, 1));
    ASSERT_TRUE(waitFrames(0x11, 1));
    // Both requests and the close reach the service in one burst.
    leaving->sendTextMessage(request("beep", 2, 13, {"1", "0", "1"}));
    leaving->sendTextMessage(request("led", 3, 16, {"1", "1", "1", "1", "1"}));
    leaving->close();
    held->sendTextMessage(request("ver", 4, 14, {}));
    reply(held, 1);
    // Once the repeating task is back, anything newer has had its turn.
    ASSERT_TRUE(waitFrames(0x11, frames(0x11).size() + 1));
    EXPECT_TRUE(frames(0x06).empty());
    EXPECT_TRUE(frames(0x07).empty());
}

// The Mifare key buffer outlives requests, but a connection that opens after
// another closed never counts as the one that left the key there.
TEST_F(Service, ANewConnectionNeverInheritsAClosedOnesKey)
{
    QWebSocket *first = connectClient();
    ASSERT_TRUE(first);
    ctl("place hf 0 mifare1k uid=01020304 key.1.a=A0A1A2A3A4A5 block.4=77");
    servicetest::Request read;
    read.name = "M1ReadBlock";
    read.fid = 5;
    read.params = QStringList{"4", "0"};
    read.keyString = "A0A1A2A3A4A5";
    servicetest::Request reuse = read;
    reuse.keyString.clear();
    reuse.keyStringMode = 5;   // take the key the buffer holds
    auto field = [this](const servicetest::Request &r, QWebSocket *ws, int index) {
        return sendText(r.message(), ws).split(kSplit).value(index).toStdString();
    };
    const std::string block = "77000000000000000000000000000000";

    EXPECT_EQ(field(read, first, 5), block);
    EXPECT_EQ(field(reuse, first, 5), block);
    QSignalSpy gone(first, &QWebSocket::disconnected);
    first->close();
    ASSERT_TRUE(!gone.isEmpty() || gone.wait(kWaitMs));

    QWebSocket *next = connectClient();
    ASSERT_TRUE(next);
    EXPECT_EQ(field(reuse, next, 1), "-101");
}

}  // namespace
