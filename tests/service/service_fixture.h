// Fixture of the service's end-to-end tests: the real cardgate binary on the
// fake libusb in a private XDG_RUNTIME_DIR, WebSocket clients as pages would
// open them, and the emulator's control channel to place cards, inject faults
// and read the frame log. Each test program runs in its own network
// namespace (tests/netns-run), so the fixed ports are ours.
#ifndef SERVICE_FIXTURE_H
#define SERVICE_FIXTURE_H

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtWebSockets/QWebSocket>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generous_wait.h"

namespace servicetest {

const QChar kSplit(0xFFFA);
const QUrl kUrl(QStringLiteral("ws://127.0.0.1:8009/KIVORFIDReader"));
constexpr int kWaitMs = testbounds::kGenerousWaitMs;

// "a|b|c" with the split character in place of each '|'.
QString fields(const QString &text);
// A readable form of a reply for failure messages.
std::string show(const QString &reply);

// One request as a page sends it; the header defaults to key A with the
// Mifare transport key given as hex text, no repeat, beep, halt or DES.
struct Request {
    QString name;
    int fid = 0;
    QStringList params;
    int readerId = 1;
    int uid = 0;
    int keyMode = 0;
    QString keyString = QStringLiteral("FFFFFFFFFFFF");
    int keyStringMode = 0;
    int repeat = 0;
    int beep = 0;
    int halt = 0;
    int desDir = 0;
    int desMode = 0;
    QString desKey;
    int desKeyMode = 0;

    QString message() const
    {
        const QStringList header = {
            QString::number(readerId), QString::number(uid),     "1",
            QString::number(keyMode),  keyString,                QString::number(keyStringMode),
            QString::number(repeat),   QString::number(beep),    "0",
            QString::number(halt),     QString::number(desDir),  QString::number(desMode),
            desKey,                    QString::number(desKeyMode), QString::number(fid)};
        return name + ":" + (header + params).join(kSplit);
    }
};

class ServiceFixture : public ::testing::Test {
protected:
    // Starts the service; connects no client.
    void SetUp() override;
    void TearDown() override;

    // One control channel command; a refusal fails the test.
    std::vector<std::string> ctl(const std::string &line);
    // One inspection value of card `card` of reader `reader` ("hf 0", "uhf 0").
    std::string inspect(const std::string &reader, int card, const std::string &key);
    // Request frames reader `reader` received, as hex.
    std::vector<std::string> requestFrames(const std::string &reader);
    // The data of every request frame of `reader` with command byte `cmd`
    // (frame: length 2, address 2, command, data, check), as hex.
    std::vector<std::string> frameData(const std::string &reader, const std::string &cmd);

    // A connected client; retries while the service is still coming up.
    QWebSocket *connectClient();
    QSignalSpy &spyOf(QWebSocket *ws);
    // The replies of the first client.
    QSignalSpy &spy() { return *spies_.front(); }
    // Sends one message and returns its reply text (empty when none came);
    // by default on client_.
    QString sendText(const QString &message, QWebSocket *ws = nullptr);

    // Lets the event loop run until `done` holds; false when it did not
    // within `ms`. Timed by the clock, not by counting turns of the loop.
    template <typename Pred>
    bool waitFor(Pred done, int ms = kWaitMs)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QTest::qWait(50);
        }
        return true;
    }

    QTemporaryDir dir_;
    std::string control_;
    QProcess proc_;
    QWebSocket *client_ = nullptr;
    std::vector<std::unique_ptr<QWebSocket>> clients_;
    std::vector<std::unique_ptr<QSignalSpy>> spies_;
};

// A fixture whose service already has one connected client, client_.
class ConnectedServiceFixture : public ServiceFixture {
protected:
    void SetUp() override;
};

}  // namespace servicetest

#endif
