// The running service under hostile load, on the emulated reader: resident
// memory before and after 20,000 connect/close cycles and after a
// 20-second flood of requests from one connection, and the time from the
// flood's end to the reply to a bystander's `ver` sent during it, as a ratio
// to the longest the queue bound lets a flood delay it (bound x cycle).
// Prints figures only.
//
// Needs the fixed ports to itself: it re-runs itself in a network namespace
// of its own (tests/netns-run) unless already inside one.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "bench_service.h"
#include "execmdthread.h"
#include "raw_ws_client.h"
#include "readerwebsocketsvr.h"

namespace {

using rawws::frame;
using rawws::RawClient;

constexpr int kCycles = 20000;
constexpr int kFloodMs = 20000;
constexpr int kBatch = 200;            // flood requests per send
constexpr int kWaitMs = 60000;         // for a reply; only a broken service needs it
const std::string kPath = "/KIVORFIDReader";
const std::string kSplit = "\xEF\xBF\xBA";   // U+FFFA in UTF-8
constexpr double kBoundMs =
    double(execmdthread::kMaxQueuedPerClient) * double(execmdthread::kCycleSleepMs);

// A request with the client scripts' header and no parameters.
std::string request(const char *name, int uid, int functionId)
{
    std::string m = std::string(name) + ":";
    const std::string header[] = {"1", std::to_string(uid), "1", "0", "", "0", "0", "0",
                                  "0", "0", "0", "0", "", "0", std::to_string(functionId)};
    for (const std::string &field : header)
        m += field + kSplit;
    return m;
}

bool connectWhenUp(RawClient *&client)
{
    for (int i = 0; i < 200; ++i) {
        client = new RawClient(readerwebsocketsvr::kPort);
        if (client->ok() && client->handshake(kPath, 2000))
            return true;
        delete client;
        client = nullptr;
        QThread::msleep(50);
    }
    return false;
}

double mib(long kib) { return double(kib) / 1024.0; }

void settle() { QThread::msleep(1000); }

}  // namespace

int main(int argc, char **argv)
{
    bench::enterOwnNetworkNamespace(argv);
    QCoreApplication app(argc, argv);
    bench::Service service;
    if (!service.start())
        return 1;
    const qint64 pid = service.pid();
    RawClient *probe = nullptr;
    if (!connectWhenUp(probe)) {
        std::printf("cardgate did not accept a connection\n");
        return 1;
    }
    delete probe;
    settle();
    const long start = bench::rssKiB(pid);

    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kCycles; ++i) {
        RawClient c(readerwebsocketsvr::kPort);
        if (!c.handshake(kPath, kWaitMs)) {
            std::printf("connection %d failed\n", i);
            return 1;
        }
        if (i % 2)
            c.send(frame(rawws::kClose, std::string("\x03\xe8", 2)));
    }
    const double cyclesS = double(t.elapsed()) / 1000.0;
    settle();
    const long afterCycles = bench::rssKiB(pid);
    std::printf("connect/close: %d cycles in %.1f s; resident %.1f MiB before, %.1f MiB after "
                "(%+.2f MiB, target within 2 MB)\n",
                kCycles, cyclesS, mib(start), mib(afterCycles), mib(afterCycles - start));

    RawClient flooder(readerwebsocketsvr::kPort);
    RawClient bystander(readerwebsocketsvr::kPort);
    if (!flooder.handshake(kPath, kWaitMs) || !bystander.handshake(kPath, kWaitMs)) {
        std::printf("flood clients could not connect\n");
        return 1;
    }
    // FunctionIDs without a command, all different: none collapses into
    // another, each takes a cycle and none replies.
    int next = 1000;
    bool bystanderSent = false;
    long peak = 0;
    // The bystander's reply is waited for beside the flood, so that its time
    // is taken when it comes.
    qint64 answeredAtNs = -1;
    QElapsedTimer clock;
    clock.start();
    std::thread waiter([&] {
        if (!bystander.nextText(kFloodMs + kWaitMs).empty())
            answeredAtNs = clock.nsecsElapsed();
    });
    t.restart();
    while (t.elapsed() < kFloodMs) {
        peak = std::max(peak, bench::rssKiB(pid));
        std::string bytes;
        for (int i = 0; i < kBatch; ++i, ++next)
            bytes += frame(rawws::kText, request("tick", next, next));
        flooder.send(bytes);
        if (!bystanderSent && t.elapsed() >= kFloodMs / 2)
            bystanderSent = bystander.send(frame(rawws::kText, request("ver", 1, 14)));
    }
    // The flood's last request answers at once (a des without a key is
    // refused): its reply marks the service having taken in the whole flood.
    flooder.send(frame(rawws::kText, request("des", 2, 22)));
    const int sent = next - 1000 + 1;
    const bool intake = !flooder.nextText(kWaitMs).empty();
    const qint64 floodEndNs = clock.nsecsElapsed();
    const long afterFlood = bench::rssKiB(pid);
    waiter.join();
    const bool answered = answeredAtNs >= 0;
    const double waitedMs = double(answeredAtNs - floodEndNs) / 1e6;
    settle();
    const long drained = bench::rssKiB(pid);

    std::printf("flood: %d requests in %.1f s (%.0f per s) from one connection%s\n", sent,
                kFloodMs / 1000.0, sent * 1000.0 / kFloodMs,
                intake ? "" : "; its last request got no reply");
    std::printf("resident during the flood at most %.1f MiB\n", mib(peak));
    std::printf("resident at the flood's end %.1f MiB (%+.2f MiB from the start, target within "
                "5 MB); drained %.1f MiB (%+.2f MiB)\n",
                mib(afterFlood), mib(afterFlood - start), mib(drained), mib(drained - start));
    if (answered)
        std::printf("bystander's ver answered %.0f ms after the flood's end; bound x cycle "
                    "%.0f ms; ratio %.3f (target at most 1.1)\n",
                    waitedMs, kBoundMs, waitedMs / kBoundMs);
    else
        std::printf("bystander's ver not answered within %d ms of the flood's end\n", kWaitMs);
    return 0;
}
