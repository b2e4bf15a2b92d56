// Request-to-reply time of the running service on the emulated reader, in a
// closed loop, against the floor the design sets: the worker's 100 ms cycle
// plus the waits the HF library must make on the link (2 ms before each
// reply is read). Also the service's resident memory, idle and with 100
// clients connected. Prints figures only.
//
// Needs the fixed ports to itself: it re-runs itself in a network namespace
// of its own (tests/netns-run) unless already inside one.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QtWebSockets/QWebSocket>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench_service.h"

namespace {

const QChar kSplit(0xFFFA);
const QUrl kUrl(QStringLiteral("ws://127.0.0.1:8009/KIVORFIDReader"));
constexpr double kCycleMs = 100.0;
constexpr double kReplyWaitMs = 2.0;   // SleepTime 20 x 100 us per transaction
constexpr int kRounds = 50;

QString request(const QString &name, int functionId, const QStringList &params)
{
    const QStringList header = {"1", "1", "1", "0", "", "0", "0", "0", "0", "0",
                                "0", "0", "",  "0", QString::number(functionId)};
    return name + ":" + header.join(kSplit) + kSplit + params.join(kSplit);
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

std::unique_ptr<QWebSocket> connectClient(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        auto ws = std::make_unique<QWebSocket>();
        ws->open(kUrl);
        if (waitFor([&] { return ws->state() != QAbstractSocket::ConnectingState &&
                                 ws->state() != QAbstractSocket::HostLookupState; },
                    2000) &&
            ws->state() == QAbstractSocket::ConnectedState)
            return ws;
        QThread::msleep(50);
    }
    return nullptr;
}

// Mean request-to-reply time in ms over kRounds closed-loop requests.
double closedLoop(QWebSocket &ws, const QString &msg)
{
    int replies = 0;
    auto conn = QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString &) { ++replies; });
    // One request first, so the loop starts in step with the worker.
    ws.sendTextMessage(msg);
    waitFor([&] { return replies >= 1; }, 5000);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kRounds; ++i) {
        const int want = replies + 1;
        ws.sendTextMessage(msg);
        if (!waitFor([&] { return replies >= want; }, 5000)) {
            std::printf("no reply to %s\n", qPrintable(msg.left(msg.indexOf(':'))));
            return -1;
        }
    }
    QObject::disconnect(conn);
    return double(t.nsecsElapsed()) / 1e6 / kRounds;
}

void report(const char *name, double meanMs, double floorMs)
{
    std::printf("%-5s mean %.2f ms per request, floor %.1f ms, ratio %.4f (%+.2f %%)\n", name,
                meanMs, floorMs, meanMs / floorMs, (meanMs / floorMs - 1.0) * 100.0);
}

}  // namespace

int main(int argc, char **argv)
{
    bench::enterOwnNetworkNamespace(argv);
    QCoreApplication app(argc, argv);
    bench::Service service;
    if (!service.start())
        return 1;
    auto ws = connectClient(10000);
    if (!ws) {
        std::printf("cardgate did not accept a connection\n");
        return 1;
    }
    ws->close();
    waitFor([&] { return ws->state() == QAbstractSocket::UnconnectedState; }, 2000);
    QThread::msleep(500);
    const long idle = bench::rssKiB(service.pid());

    ws = connectClient(5000);
    report("ver", closedLoop(*ws, request("ver", 14, {})), kCycleMs);
    // beep: the reader's address query and the buzzer command, one reply wait each.
    report("beep", closedLoop(*ws, request("beep", 13, {"1", "0", "1"})), kCycleMs + 2 * kReplyWaitMs);

    std::vector<std::unique_ptr<QWebSocket>> many;
    for (int i = 0; i < 100; ++i)
        if (auto c = connectClient(5000))
            many.push_back(std::move(c));
    QThread::msleep(500);
    QCoreApplication::processEvents();
    const long loaded = bench::rssKiB(service.pid());
    std::printf("resident memory: idle %ld KiB, with %zu clients %ld KiB (%.1f KiB per client)\n",
                idle, many.size() + 1, loaded,
                many.empty() ? 0.0 : double(loaded - idle) / double(many.size() + 1));
    many.clear();
    ws.reset();
    return 0;
}
