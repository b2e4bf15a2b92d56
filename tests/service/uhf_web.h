// Fixture of the UHF tag web command tests: the real cardgate binary on the
// emulated readers, WebSocket clients, and the emulator's control channel to
// add the UHF reader, place tags, inject faults and read the frame log.
#ifndef UHF_WEB_H
#define UHF_WEB_H

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtWebSockets/QWebSocket>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control_client.h"

namespace uhfweb {

const QChar kSplit(0xFFFA);
const QUrl kUrl(QStringLiteral("ws://127.0.0.1:8009/KIVORFIDReader"));
constexpr int kWaitMs = 15000;   // a bound for a broken service, not a timing check

// One request as a page sends it: the access password as 8 hex digits,
// no repeat and no beep unless a test says so.
struct Req {
    QString name;
    int fid = 0;
    QStringList params;
    int readerId = 1;
    int uid = 0;
    QString keyString = QStringLiteral("00000000");
    int keyStringMode = 0;
    int repeat = 0;
    int beep = 0;

    QString message() const
    {
        const QStringList header = {
            QString::number(readerId), QString::number(uid), "1", "0", keyString,
            QString::number(keyStringMode), QString::number(repeat), QString::number(beep),
            "0", "0", "0", "0", "", "0", QString::number(fid)};
        return name + ":" + (header + params).join(kSplit);
    }
};

inline Req g2(const char *name, int fid, QStringList params = {QString()},
              const QString &key = QStringLiteral("00000000"), int keyMode = 0)
{
    Req r;
    r.name = QString::fromLatin1(name);
    r.fid = fid;
    r.params = std::move(params);
    r.keyString = key;
    r.keyStringMode = keyMode;
    return r;
}

// "a|b|c" with the split character in place of each '|'.
inline QString fields(const QString &text)
{
    return QString(text).replace(QLatin1Char('|'), kSplit);
}

// A readable form of a reply for failure messages.
inline std::string show(const QString &reply)
{
    return QString(reply).replace(kSplit, QLatin1Char('|')).toStdString();
}

class UhfWeb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        control_ = dir_.filePath("control").toStdString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_LIBRARY_PATH", QStringLiteral(FAKEUSB_DIR));
        env.insert("FAKEUSB_CONTROL", QString::fromStdString(control_));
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

    // The UHF reader at address 1, the address the service always uses.
    void addReader() { ctl("reader add uhf 1"); }
    void place(const std::string &params) { ctl("place uhf 0 gen2 " + params); }

    // One inspection value of tag `card` of the UHF reader.
    std::string get(int card, const std::string &key)
    {
        auto a = ctl("get uhf 0 " + std::to_string(card) + " " + key);
        return a.size() >= 2 ? a[a.size() - 2] : std::string();
    }

    // Request frames the UHF reader received, as hex.
    std::vector<std::string> requests()
    {
        std::vector<std::string> out;
        for (const auto &line : emu::control(control_, "log uhf 0"))
            if (line.rfind("> ", 0) == 0)
                out.push_back(line.substr(2));
        return out;
    }

    // Parameters of every module request packet with module command `cmd`
    // (frame: length 2, address 2, 0xF7, then BB 00 cmd PL(2) params sum 7E).
    std::vector<std::string> moduleParams(const std::string &cmd)
    {
        std::vector<std::string> out;
        for (const auto &f : requests()) {
            if (f.size() < 24 || f.compare(8, 2, "f7") != 0 || f.compare(14, 2, cmd) != 0)
                continue;
            const size_t pl = std::stoul(f.substr(16, 4), nullptr, 16);
            out.push_back(f.substr(20, 2 * pl));
        }
        return out;
    }

    // The data of every reader command `cmd` frame, as hex.
    std::vector<std::string> dataOf(const std::string &cmd)
    {
        std::vector<std::string> out;
        for (const auto &f : requests())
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

    QSignalSpy &spy() { return *spies_.front(); }

    // Sends one request and returns its reply text (empty when none came).
    QString send(const Req &req)
    {
        QSignalSpy &s = spy();
        const int before = s.count();
        client_->sendTextMessage(req.message());
        while (s.count() <= before)
            if (!s.wait(kWaitMs))
                break;
        if (s.count() <= before) {
            ADD_FAILURE() << "no reply to " << show(req.message());
            return QString();
        }
        return s.at(before).at(0).toString();
    }

    // Lets the event loop run until `done` holds; false when it never did.
    template <typename Pred>
    bool waitFor(Pred done)
    {
        for (int i = 0; i < kWaitMs / 50; ++i) {
            if (done())
                return true;
            spy().wait(50);
        }
        return done();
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
    QString reply;
};

#define EXPECT_REPLY(req, text) EXPECT_EQ(show(send(req)), show(fields(text)))

}  // namespace uhfweb

#endif
