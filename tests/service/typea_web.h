// Fixture of the Type A web command tests: the real cardgate binary on the
// emulated reader, one or more WebSocket clients, and the emulator's control
// channel to place cards, inject faults and read the frame log.
#ifndef TYPEA_WEB_H
#define TYPEA_WEB_H

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtWebSockets/QWebSocket>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control_client.h"

namespace typeaweb {

const QChar kSplit(0xFFFA);
const QUrl kUrl(QStringLiteral("ws://127.0.0.1:8009/KIVORFIDReader"));
constexpr int kWaitMs = 15000;   // a bound for a broken service, not a timing check

// One request as a page sends it; the header defaults to key A with the
// transport key given as hex text, no repeat, beep, halt or DES.
struct Req {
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

// "a|b|c" with the split character in place of each '|'.
inline QString fields(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('|'), kSplit);
}

class TypeAWeb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        control_ = dir_.filePath("control").toStdString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_LIBRARY_PATH", QStringLiteral(FAKEUSB_DIR));
        env.insert("FAKEUSB_CONTROL", QString::fromStdString(control_));
        // The service's own control socket lives there: a private directory
        // keeps services of tests running side by side apart.
        env.insert("XDG_RUNTIME_DIR", dir_.path());
        proc_.setProcessEnvironment(env);
        proc_.setProcessChannelMode(QProcess::ForwardedChannels);
        proc_.start(QStringLiteral(CARDGATE_BINARY), {"-e"});
        ASSERT_TRUE(proc_.waitForStarted(kWaitMs));
        client_ = connectClient();
        ASSERT_TRUE(client_);
    }

    void TearDown() override
    {
        clients_.clear();
        spies_.clear();
        proc_.kill();
        proc_.waitForFinished(kWaitMs);
    }

    std::vector<std::string> ctl(const std::string &line)
    {
        auto answer = emu::control(control_, line);
        EXPECT_TRUE(emu::controlOk(answer)) << line << ": " << answer.back();
        return answer;
    }

    // One inspection value of a card in the field of HF reader `reader`.
    std::string get(int card, const std::string &key, int reader = 0)
    {
        auto a = ctl("get hf " + std::to_string(reader) + " " + std::to_string(card) + " " + key);
        return a.size() >= 2 ? a[a.size() - 2] : std::string();
    }

    // The next `n` replies pass untouched, the one after carries a refusing
    // status byte: a failure aimed at one step of a command.
    void failReply(int n, int reader = 0)
    {
        const std::string r = "fault hf " + std::to_string(reader) + " status ";
        if (n > 0)
            ctl(r + "0 " + std::to_string(n));
        ctl(r + "2 1");
    }

    // Request frames the HF reader received, as hex.
    std::vector<std::string> requests(int reader = 0)
    {
        std::vector<std::string> out;
        for (const auto &line : emu::control(control_, "log hf " + std::to_string(reader)))
            if (line.rfind("> ", 0) == 0)
                out.push_back(line.substr(2));
        return out;
    }
    // The command byte of each request frame (length 2, address 2, command).
    std::vector<std::string> commands(int reader = 0)
    {
        std::vector<std::string> out;
        for (const auto &f : requests(reader))
            out.push_back(f.size() >= 10 ? f.substr(8, 2) : std::string("?"));
        return out;
    }
    // The data of every request frame with command `cmd`, as hex.
    std::vector<std::string> dataOf(const std::string &cmd, int reader = 0)
    {
        std::vector<std::string> out;
        for (const auto &f : requests(reader))
            if (f.size() >= 12 && f.compare(8, 2, cmd) == 0)
                out.push_back(f.substr(10, f.size() - 12));
        return out;
    }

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
                QWebSocket *raw = ws.get();
                spies_.push_back(
                    std::make_unique<QSignalSpy>(raw, &QWebSocket::textMessageReceived));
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
            if (clients_[i].get() == ws)
                return *spies_[i];
        throw std::logic_error("unknown client");
    }

    // Sends one request and returns its reply text (empty when none came).
    QString send(const Req &req, QWebSocket *ws = nullptr)
    {
        if (!ws)
            ws = client_;
        QSignalSpy &spy = spyOf(ws);
        const int before = spy.count();
        ws->sendTextMessage(req.message());
        while (spy.count() <= before)
            if (!spy.wait(kWaitMs))
                break;
        if (spy.count() <= before) {
            ADD_FAILURE() << "no reply to " << req.message().toStdString();
            return QString();
        }
        return spy.at(before).at(0).toString();
    }

    // A readable form of a reply for failure messages.
    static std::string show(const QString &reply)
    {
        return QString(reply).replace(kSplit, QLatin1Char('|')).toStdString();
    }

    QTemporaryDir dir_;
    std::string control_;
    QProcess proc_;
    QWebSocket *client_ = nullptr;
    std::vector<std::unique_ptr<QWebSocket>> clients_;
    std::vector<std::unique_ptr<QSignalSpy>> spies_;
};

// A request with its exact reply, written with '|' between the fields.
struct Row {
    Req req;
    const char *reply;
};

}  // namespace typeaweb

#endif
