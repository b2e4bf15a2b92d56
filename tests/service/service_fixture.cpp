/*
 * Starts the service binary as a child process with the fake USB library and its control path in
 * the environment, then drives it from the test. Each client WebSocket is paired by index with a
 * QSignalSpy on its text messages, so replies are counted from the moment of connection. ctl,
 * inspect, requestFrames and frameData talk to the emulated reader over the control path. SetUp
 * must succeed before any client connects.
 */
#include "service_fixture.h"

#include <stdexcept>

#include "control_client.h"

namespace servicetest {

// Lets expected replies be written with '|' between fields; show turns a reply back the same way
// for failure messages.
QString fields(const QString &text)
{
    return QString(text).replace(QLatin1Char('|'), kSplit);
}

std::string show(const QString &reply)
{
    return QString(reply).replace(kSplit, QLatin1Char('|')).toStdString();
}

void ServiceFixture::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    control_ = dir_.filePath("control").toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The loader searches FAKEUSB_DIR before the system paths, so the service loads the fake USB
    // library.
    env.insert("LD_LIBRARY_PATH", QStringLiteral(FAKEUSB_DIR));
    env.insert("FAKEUSB_CONTROL", QString::fromStdString(control_));
    // The service's own control socket lives there: a private directory
    // keeps services of tests running side by side apart.
    env.insert("XDG_RUNTIME_DIR", dir_.path());
    proc_.setProcessEnvironment(env);
    proc_.setProcessChannelMode(QProcess::ForwardedChannels);
    proc_.start(QStringLiteral(CARDGATE_BINARY), {"-e"});
    ASSERT_TRUE(proc_.waitForStarted(kWaitMs));
}

void ServiceFixture::TearDown()
{
    // The sockets are closed while the service still runs, before it is killed.
    clients_.clear();
    spies_.clear();
    proc_.kill();
    proc_.waitForFinished(kWaitMs);
}

std::vector<std::string> ServiceFixture::ctl(const std::string &line)
{
    auto answer = emu::control(control_, line);
    EXPECT_TRUE(emu::controlOk(answer)) << line << ": " << answer.back();
    return answer;
}

std::string ServiceFixture::inspect(const std::string &reader, int card, const std::string &key)
{
    auto a = ctl("get " + reader + " " + std::to_string(card) + " " + key);
    // Takes the line just before the last one, or empty text when the answer has fewer than two
    // lines.
    return a.size() >= 2 ? a[a.size() - 2] : std::string();
}

std::vector<std::string> ServiceFixture::requestFrames(const std::string &reader)
{
    std::vector<std::string> out;
    for (const auto &line : emu::control(control_, "log " + reader))
        if (line.rfind("> ", 0) == 0)
            out.push_back(line.substr(2));
    return out;
}

std::vector<std::string> ServiceFixture::frameData(const std::string &reader, const std::string &cmd)
{
    std::vector<std::string> out;
    for (const auto &f : requestFrames(reader))
        if (f.size() >= 12 && f.compare(8, 2, cmd) == 0)
            out.push_back(f.substr(10, f.size() - 12));
    return out;
}

QWebSocket *ServiceFixture::connectClient()
{
    // A refused attempt ends at once: the bound is the clock, not a count,
    // however long a busy machine takes to bring the service up.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kWaitMs) {
        auto ws = std::make_unique<QWebSocket>();
        QSignalSpy connected(ws.get(), &QWebSocket::connected);
        QSignalSpy closed(ws.get(), &QWebSocket::disconnected);
        ws->open(kUrl);
        while (connected.isEmpty() && closed.isEmpty() && t.elapsed() < kWaitMs)
            connected.wait(100);
        if (!connected.isEmpty()) {
            QWebSocket *raw = ws.get();
            // spies_[i] always belongs to clients_[i], which spyOf relies on.
            spies_.push_back(std::make_unique<QSignalSpy>(raw, &QWebSocket::textMessageReceived));
            clients_.push_back(std::move(ws));
            return raw;
        }
        QTest::qWait(20);
    }
    ADD_FAILURE() << "service did not accept a connection";
    return nullptr;
}

QSignalSpy &ServiceFixture::spyOf(QWebSocket *ws)
{
    for (size_t i = 0; i < clients_.size(); ++i)
        if (clients_[i].get() == ws)
            return *spies_[i];
    throw std::logic_error("unknown client");
}

QString ServiceFixture::sendText(const QString &message, QWebSocket *ws)
{
    if (!ws)
        ws = client_;
    QSignalSpy &spy = spyOf(ws);
    const int before = spy.count();
    ws->sendTextMessage(message);
    // Only replies after `before` count; a wait that times out ends the loop.
    while (spy.count() <= before)
        if (!spy.wait(kWaitMs))
            break;
    if (spy.count() <= before) {
        ADD_FAILURE() << "no reply to " << show(message);
        return QString();
    }
    return spy.at(before).at(0).toString();
}

void ConnectedServiceFixture::SetUp()
{
    ServiceFixture::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the failure is checked
    // here.
    if (HasFatalFailure())
        return;
    client_ = connectClient();
    ASSERT_TRUE(client_);
}

}  // namespace servicetest
