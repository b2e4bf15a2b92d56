// The running service under hostile load, on the emulated reader: resident
// memory before and after 20,000 connect/close cycles, after a 20-second
// flood of requests from one connection, after 10-second floods from 50 and
// from 200 connections at once, and after a ping flood from a client that
// never reads; for each flood the time from its end to the reply to a
// bystander's `ver` sent during it, as a ratio to the longest the queue
// bound lets a flood delay it (bound x cycle), and for the many-connection
// floods how long after the flooders stopped sending the bystander was
// answered and the queue worked off, and how long a new connection's
// handshake takes during and after them; and resident memory while 500
// connections hold unfinished handshakes of the largest size the cap lets
// stay open, and after they close. Prints figures only.
//
// Needs the fixed ports to itself: it re-runs itself in a network namespace
// of its own (tests/netns-run) unless already inside one.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
    double(execmdthread::kMaxQueued) * double(execmdthread::kCycleSleepMs);
constexpr int kManyFloodMs = 10000;
constexpr int kManyBatch = 50;           // requests per connection per send
constexpr uint8_t kPing = 0x89;
constexpr std::size_t kPingBudget = std::size_t(1) << 30;   // a service that never closes
constexpr int kAcceptBatch = 25;         // connections at once, well within the listen queue

// A request with the client scripts' header and no parameters.
std::string request(const char *name, int uid, int functionId, int repeat = 0)
{
    std::string m = std::string(name) + ":";
    const std::string header[] = {"1", std::to_string(uid), "1", "0", "", "0",
                                  std::to_string(repeat), "0", "0", "0", "0", "0", "",
                                  "0", std::to_string(functionId)};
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

// A bystander's `ver`, its reply waited for on a thread of its own so that
// its time is taken when it comes, whatever the flood's sender is doing.
class Bystander {
public:
    explicit Bystander(const QElapsedTimer &clock) : clock_(clock)
    {
        ok_ = client_.handshake(kPath, kWaitMs);
    }
    ~Bystander()
    {
        if (waiter_.joinable())
            waiter_.join();
    }
    bool ok() const { return ok_; }
    // Sends the request; the reply is waited for until `ms` pass.
    void ask(int ms)
    {
        client_.send(frame(rawws::kText, request("ver", 1, 14)));
        waiter_ = std::thread([this, ms] {
            if (!client_.nextText(ms).empty())
                answeredAtNs_ = clock_.nsecsElapsed();
        });
    }
    // Prints the reply's time after `floodEndNs` and its ratio to bound x
    // cycle; with `stopNs`, also its time after the flood's sender stopped.
    void report(qint64 floodEndNs, qint64 stopNs = -1)
    {
        if (!waiter_.joinable()) {
            std::printf("bystander's ver never sent\n");
            return;
        }
        waiter_.join();
        if (answeredAtNs_ < 0) {
            std::printf("bystander's ver not answered: dropped at the bound\n");
            return;
        }
        const double waitedMs = double(answeredAtNs_ - floodEndNs) / 1e6;
        std::printf("bystander's ver answered %.0f ms after the flood's end; bound x cycle %.0f "
                    "ms; ratio %.3f (target at most 1.1)\n",
                    waitedMs, kBoundMs, waitedMs / kBoundMs);
        if (stopNs >= 0)
            std::printf("bystander's ver answered %.1f s after the flooders stopped sending\n",
                        double(answeredAtNs_ - stopNs) / 1e9);
    }

private:
    const QElapsedTimer &clock_;
    RawClient client_{readerwebsocketsvr::kPort};
    bool ok_ = false;
    std::thread waiter_;
    qint64 answeredAtNs_ = -1;
};

// A connection whose repeating `ver`, sent before a flood, is the oldest
// task: it runs, and replies, only in cycles when nothing newer is queued.
// Its first reply after a time shows when the queue was worked off.
class IdleMarker {
public:
    explicit IdleMarker(const QElapsedTimer &clock) : clock_(clock)
    {
        if (!client_.handshake(kPath, kWaitMs) ||
            !client_.send(frame(rawws::kText, request("ver", 3, 14, 1))) ||
            client_.nextText(kWaitMs).empty())
            return;
        ok_ = true;
        reader_ = std::thread([this] {
            while (!stop_)
                if (!client_.nextText(100).empty())
                    lastReplyNs_ = clock_.nsecsElapsed();
        });
    }
    ~IdleMarker()
    {
        stop_ = true;
        if (reader_.joinable())
            reader_.join();
    }
    bool ok() const { return ok_; }
    // The time of its first reply after `sinceNs`; -1 when none came in time.
    qint64 firstReplyAfter(qint64 sinceNs) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kWaitMs) {
            const qint64 last = lastReplyNs_;
            if (last > sinceNs)
                return last;
            QThread::msleep(5);
        }
        return -1;
    }

private:
    const QElapsedTimer &clock_;
    RawClient client_{readerwebsocketsvr::kPort};
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> lastReplyNs_{-1};
    std::thread reader_;
};

// The command port's connections the service has open.
int openConnections()
{
    int open = 0;
    for (const rawws::PortSocket &s : rawws::portSockets(readerwebsocketsvr::kPort))
        open += s.serverSide && s.state == "01";
    return open;
}

// How long a new connection's handshake takes: the main thread's delay.
double handshakeMs()
{
    QElapsedTimer t;
    t.start();
    RawClient c(readerwebsocketsvr::kPort);
    if (!c.handshake(kPath, kWaitMs))
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

void printResident(long start, long peak, long end)
{
    std::printf("resident: start %.1f MiB, at most %.1f MiB, at the end %.1f MiB (%+.2f MiB, "
                "target within 5 MB)\n",
                mib(start), mib(peak), mib(end), mib(end - start));
}

// `count` connections flood with requests at once for kManyFloodMs; they
// stay connected, so their queued tasks stay, until the bystander's reply.
bool manyConnectionFlood(qint64 pid, int count)
{
    std::printf("\n%d connections flooding:\n", count);
    settle();
    const long start = bench::rssKiB(pid);
    std::vector<std::unique_ptr<RawClient>> flooders;
    for (int i = 0; i < count; ++i) {
        flooders.push_back(std::make_unique<RawClient>(readerwebsocketsvr::kPort));
        if (!flooders.back()->handshake(kPath, kWaitMs)) {
            std::printf("flooder %d could not connect\n", i);
            return false;
        }
    }
    QElapsedTimer clock;
    clock.start();
    Bystander bystander(clock);
    IdleMarker marker(clock);
    if (!bystander.ok() || !marker.ok())
        return false;
    int next = 1000;
    long peak = start;
    double duringMs = -1;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kManyFloodMs) {
        for (auto &f : flooders) {
            std::string bytes;
            for (int i = 0; i < kManyBatch; ++i, ++next)
                bytes += frame(rawws::kText, request("tick", next, next));
            f->send(bytes);
        }
        peak = std::max(peak, bench::rssKiB(pid));
        if (duringMs < 0 && t.elapsed() >= kManyFloodMs / 2) {
            bystander.ask(kManyFloodMs + kWaitMs);
            duringMs = handshakeMs();
        }
    }
    // The flood ends for the service when it has read the last of it.
    const qint64 stopNs = clock.nsecsElapsed();
    QElapsedTimer intake;
    intake.start();
    while (!rawws::nothingInFlight(readerwebsocketsvr::kPort) && intake.elapsed() < kWaitMs)
        QThread::usleep(500);
    const qint64 floodEndNs = clock.nsecsElapsed();
    const double afterMs = handshakeMs();
    std::printf("%d requests in %.1f s, all read by the service %.1f s after the last was sent\n",
                next - 1000, kManyFloodMs / 1000.0, double(intake.elapsed()) / 1000.0);
    const qint64 idleNs = marker.firstReplyAfter(floodEndNs);
    if (idleNs < 0)
        std::printf("queue not worked off within %d ms of the flood's end\n", kWaitMs);
    else
        std::printf("queue worked off %.1f s after the flooders stopped sending (%.1f s after "
                    "the service read the last of it)\n",
                    double(idleNs - stopNs) / 1e9, double(idleNs - floodEndNs) / 1e9);
    bystander.report(floodEndNs, stopNs);
    std::printf("a new connection's handshake: %.1f ms during the flood, %.1f ms after it\n",
                duringMs, afterMs);
    flooders.clear();
    settle();
    printResident(start, peak, bench::rssKiB(pid));
    return true;
}

// `count` connections each send a handshake request a byte short of the cap
// and never end it: the most the service keeps of one, until its deadline.
bool unfinishedHandshakes(qint64 pid, int count)
{
    const std::size_t size = std::size_t(readerwebsocketsvr::kMaxHandshakeBytes) - 1;
    std::printf("\n%d unfinished handshakes of %zu bytes each:\n", count, size);
    settle();
    const long start = bench::rssKiB(pid);
    const std::string upgrade = RawClient::upgradeRequest(kPath);
    std::string head = upgrade.substr(0, upgrade.size() - 2) + "Cookie: ";
    head += std::string(size - head.size(), 'c');
    std::vector<std::unique_ptr<RawClient>> clients;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<RawClient>(readerwebsocketsvr::kPort));
        if (!clients.back()->send(head)) {
            std::printf("connection %d failed\n", i);
            return false;
        }
        // In batches the listen queue takes, so that none waits to be
        // accepted for a good part of its deadline.
        if (i % kAcceptBatch == kAcceptBatch - 1 || i == count - 1)
            while (!rawws::nothingInFlight(readerwebsocketsvr::kPort) && t.elapsed() < kWaitMs)
                QThread::usleep(500);
    }
    const long open = bench::rssKiB(pid);
    std::printf("all read by the service %.1f s after the first connected; %d of them open then\n",
                double(t.elapsed()) / 1000.0, openConnections());
    clients.clear();
    settle();
    const long closed = bench::rssKiB(pid);
    std::printf("resident: start %.1f MiB, while they are open %.1f MiB (%+.2f MiB), after they "
                "closed %.1f MiB (%+.2f MiB)\n",
                mib(start), mib(open), mib(open - start), mib(closed), mib(closed - start));
    return true;
}

// A client sends pings and never reads: the pongs pile up until the
// service closes it.
bool pingFlood(qint64 pid)
{
    std::printf("\nping flood from a client that never reads:\n");
    settle();
    const long start = bench::rssKiB(pid);
    QElapsedTimer clock;
    clock.start();
    Bystander bystander(clock);
    RawClient pinger(readerwebsocketsvr::kPort, 4096);
    if (!bystander.ok() || !pinger.handshake(kPath, kWaitMs))
        return false;
    std::string pings;
    for (int i = 0; i < 512; ++i)
        pings += frame(kPing, std::string(125, 'p'));
    long peak = start;
    std::size_t sent = 0;
    bool closed = false;
    for (int batch = 0; !closed && sent < kPingBudget; ++batch) {
        closed = !pinger.send(pings);
        sent += closed ? 0 : pings.size();
        if (batch % 16 == 0)
            peak = std::max(peak, bench::rssKiB(pid));
    }
    const qint64 floodEndNs = clock.nsecsElapsed();
    bystander.ask(kWaitMs);
    std::printf("%s after %.1f MiB of pings in %.2f s\n", closed ? "closed" : "still open",
                double(sent) / 1048576.0, double(floodEndNs) / 1e9);
    bystander.report(floodEndNs);
    settle();
    printResident(start, peak, bench::rssKiB(pid));
    return true;
}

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
    flooder.send(frame(rawws::kClose, std::string("\x03\xe8", 2)));
    bystander.send(frame(rawws::kClose, std::string("\x03\xe8", 2)));

    for (int count : {50, 200})
        if (!manyConnectionFlood(pid, count))
            return 1;
    return pingFlood(pid) && unfinishedHandshakes(pid, 500) ? 0 : 1;
}
