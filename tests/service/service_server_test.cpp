// The real cardgate binary on the emulated reader, driven by a WebSocket
// client as a page would drive it. Runs inside its own network namespace
// (tests/netns-run), so the fixed port is ours.
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtWebSockets/QWebSocket>
#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <string>

#include "control_client.h"

// Readable failure output for reply fields.
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}

namespace {

const QChar kSplit(0xFFFA);
const QUrl kUrl(QStringLiteral("ws://127.0.0.1:8009/KIVORFIDReader"));
constexpr int kWaitMs = 15000;   // only a broken service waits this long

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

class Service : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        control_ = dir_.filePath("control").toStdString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_LIBRARY_PATH", QStringLiteral(FAKEUSB_DIR));
        env.insert("FAKEUSB_CONTROL", QString::fromStdString(control_));
        // The service's own control socket goes here, apart from any other
        // instance on the machine.
        env.insert("XDG_RUNTIME_DIR", dir_.path());
        proc_.setProcessEnvironment(env);
        proc_.setProcessChannelMode(QProcess::ForwardedChannels);
        proc_.start(QStringLiteral(CARDGATE_BINARY), {"-e"});
        ASSERT_TRUE(proc_.waitForStarted(kWaitMs));
    }
    void TearDown() override
    {
        clients_.clear();
        proc_.kill();
        proc_.waitForFinished(kWaitMs);
    }

    std::vector<std::string> ctl(const std::string &line)
    {
        auto answer = emu::control(control_, line);
        EXPECT_TRUE(emu::controlOk(answer)) << line << ": " << answer.back();
        return answer;
    }

    // Frames of the HF reader's log with the given command byte, as hex.
    std::vector<std::string> frames(uint8_t cmd)
    {
        std::vector<std::string> out;
        char tag[3];
        std::snprintf(tag, sizeof tag, "%02x", cmd);
        for (const auto &line : emu::control(control_, "log hf 0"))
            if (line.rfind("> ", 0) == 0 && line.size() > 12 && line.compare(10, 2, tag) == 0)
                out.push_back(line.substr(2));
        return out;
    }

    // A connected client; retries while the service is still coming up.
    QWebSocket *connectClient()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto ws = std::make_unique<QWebSocket>();
            QSignalSpy connected(ws.get(), &QWebSocket::connected);
            QSignalSpy closed(ws.get(), &QWebSocket::disconnected);
            ws->open(kUrl);
            for (int i = 0; i < 50 && connected.isEmpty() && closed.isEmpty(); ++i)
                connected.wait(100);
            if (!connected.isEmpty()) {
                auto *raw = ws.get();
                spies_.push_back(std::make_unique<QSignalSpy>(raw, &QWebSocket::textMessageReceived));
                clients_.push_back(std::move(ws));
                return raw;
            }
        }
        ADD_FAILURE() << "service did not accept a connection";
        return nullptr;
    }

    QSignalSpy &spyOf(QWebSocket *ws)
    {
        for (size_t i = 0; i < clients_.size(); ++i)
            if (clients_[i].get() == ws) return *spies_[i];
        throw std::logic_error("unknown client");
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

    QTemporaryDir dir_;
    std::string control_;
    QProcess proc_;
    std::vector<std::unique_ptr<QWebSocket>> clients_;
    std::vector<std::unique_ptr<QSignalSpy>> spies_;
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
    bool resumed = false;
    for (int i = 0; i < 150 && !resumed; ++i) {
        QSignalSpy(held, &QWebSocket::textMessageReceived).wait(100);
        resumed = frames(0x11).size() > before;
    }
    EXPECT_TRUE(resumed);
    EXPECT_EQ(spyOf(held).count(), 0);
}

}  // namespace
