// The real cardgate program on the emulated reader, against clients that do
// what no page should: open and close connections by the thousand, flood the
// queue, send oversized messages, never read their replies. Clients that
// misbehave at the protocol level use a bare TCP socket.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtWebSockets/QWebSocket>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "execmdthread.h"
#include "raw_ws_client.h"
#include "readerwebsocketsvr.h"
#include "service_fixture.h"

namespace {

using servicetest::kWaitMs;
using servicetest::Request;
using rawws::frame;
using rawws::RawClient;
using rawws::kClose;
using rawws::kContinue;
using rawws::kContinueLast;
using rawws::kPing;
using rawws::kText;
using rawws::kTextFirst;

constexpr int kCycleMs = int(execmdthread::kCycleSleepMs);
constexpr int kBound = execmdthread::kMaxQueued;
constexpr std::size_t kMessageLimit = readerwebsocketsvr::kMaxIncomingBytes;
// Slack on top of the service's own figures for a loaded machine: these
// are upper bounds that only a broken service misses, never timings.
constexpr int kMarginMs = testbounds::kGenerousWaitMs;
constexpr uint8_t kSamResetCmd = 0x11;
constexpr int kFullSpeedMs = 2000;
constexpr int kTooBig = 1009;   // close status: message too big
const std::string kPath = "/KIVORFIDReader";
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string utf8(const Request &r) { return r.message().toStdString(); }

Request request(const QString &name, int functionId, const QStringList &params = {})
{
    Request r;
    r.name = name;
    r.fid = functionId;
    r.params = params;
    return r;
}

Request ver(int uid)
{
    Request r = request("ver", 14);
    r.uid = uid;
    return r;
}

class HostileLoad : public servicetest::ServiceFixture {
protected:
    // The service's open connections on the command port: its socket
    // descriptors whose TCP entry is not the listener and has port 8009.
    int liveConnections()
    {
        const std::string proc = "/proc/" + std::to_string(proc_.processId());
        std::set<std::string> inodes;
        if (DIR *dir = opendir((proc + "/fd").c_str())) {
            char target[64];
            while (const dirent *e = readdir(dir)) {
                const std::string link = proc + "/fd/" + e->d_name;
                const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
                if (n > 0 && std::string(target, size_t(n)).rfind("socket:[", 0) == 0)
                    inodes.insert(std::string(target + 8, size_t(n) - 9));
            }
            closedir(dir);
        }
        char port[8];
        std::snprintf(port, sizeof port, ":%04X", unsigned(readerwebsocketsvr::kPort));
        int count = 0;
        for (const char *table : {"/net/tcp", "/net/tcp6"}) {
            std::ifstream in(proc + table);
            std::string line;
            std::getline(in, line);   // column names
            while (std::getline(in, line)) {
                std::istringstream fields(line);
                std::string slot, local, remote, state, skip, inode;
                fields >> slot >> local >> remote >> state;
                for (int i = 0; i < 5; ++i)
                    fields >> skip;
                fields >> inode;
                count += local.size() > 5 && local.compare(local.size() - 5, 5, port) == 0 &&
                         state != "0A" && inodes.count(inode) != 0;
            }
        }
        return count;
    }

    long serviceRssKiB()
    {
        std::ifstream in("/proc/" + std::to_string(proc_.processId()) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stol(line.substr(6));
        return -1;
    }

    bool waitForConnections(int n)
    {
        return waitFor([&] { return liveConnections() == n; });
    }

    std::size_t samResets()
    {
        std::size_t n = 0;
        for (const auto &f : requestFrames("hf 0"))
            n += f.size() > 10 && std::stoi(f.substr(8, 2), nullptr, 16) == kSamResetCmd;
        return n;
    }

    // A client whose older repeating task (a SAM reset on an empty slot,
    // which fails and so never replies) runs, and leaves a frame in the
    // reader's log, only in cycles where nothing newer is queued.
    QWebSocket *holdIdleMarker()
    {
        QWebSocket *held = connectClient();
        Request reset = request("samreset", 20, {"1"});
        reset.repeat = 1;
        held->sendTextMessage(reset.message());
        EXPECT_TRUE(waitFor([&] { return samResets() > 0; }));
        return held;
    }

    bool answered(QWebSocket *ws, int uid)
    {
        QSignalSpy &spy = spyOf(ws);
        const int before = spy.count();
        ws->sendTextMessage(ver(uid).message());
        while (spy.count() == before)
            if (!spy.wait(kWaitMs))
                return false;
        return spy.last().at(0).toString().split(servicetest::kSplit).value(2) ==
               QString::number(uid);
    }

    // Connects, completes the handshake and leaves: every other time with a
    // close frame, otherwise by simply closing the socket.
    void connectAndClose(int times)
    {
        for (int i = 0; i < times; ++i) {
            RawClient c(readerwebsocketsvr::kPort);
            ASSERT_TRUE(c.handshake(kPath, kWaitMs)) << "connection " << i;
            if (i % 2)
                c.send(frame(kClose, std::string("\x03\xe8", 2)));
        }
    }
};

TEST_F(HostileLoad, ClosedConnectionsLeaveNothingBehind)
{
    QWebSocket *probe = connectClient();
    ASSERT_TRUE(probe);
    ASSERT_EQ(liveConnections(), 1);
    connectAndClose(300);   // lets the allocator reach its working size first
    ASSERT_TRUE(waitForConnections(1));
    [[maybe_unused]] const long rss = serviceRssKiB();

    // Even a few hundred bytes left per connection, of its handshake's
    // deadline say, add up to megabytes over this many.
    connectAndClose(12000);
    EXPECT_TRUE(waitForConnections(1)) << liveConnections() << " connections open";
#if !defined(__SANITIZE_ADDRESS__)
    // Freed memory stays in the sanitizer's quarantine, so only a plain
    // build shows it coming back. Taken at once, with no later connection
    // to free anything.
    EXPECT_LT(serviceRssKiB() - rss, 2000000 / 1024) << "resident memory grew with closed connections";
#endif
    EXPECT_TRUE(answered(probe, 5));
}

TEST_F(HostileLoad, AFloodIsCappedAndABystanderIsAnsweredOnceItStops)
{
    QWebSocket *held = holdIdleMarker();
    QWebSocket *bystander = connectClient();
    ASSERT_TRUE(held && bystander);
    RawClient flooder(readerwebsocketsvr::kPort);
    ASSERT_TRUE(flooder.handshake(kPath, kWaitMs));
    // FunctionIDs without a command: they never collapse into one another
    // and take a cycle each, replying nothing.
    auto flood = [&](int from, int count) {
        std::string bytes;
        for (int id = from; id < from + count; ++id)
            bytes += frame(kText, utf8(request("tick", id)));
        return flooder.send(bytes);
    };
    ASSERT_TRUE(flood(1000, 2000));
    spyOf(bystander).wait(300);
    const std::size_t resetsDuringFlood = samResets();
    bystander->sendTextMessage(ver(77).message());
    bystander->flush();
    spyOf(bystander).wait(300);
    // Then as fast as the service takes it in, for a while.
    const long rss = serviceRssKiB();
    long peak = rss;
    QElapsedTimer floodTime;
    floodTime.start();
    for (int id = 3000; floodTime.elapsed() < kFullSpeedMs; id += 200) {
        ASSERT_TRUE(flood(id, 200));
        peak = std::max(peak, serviceRssKiB());
    }
    QElapsedTimer sinceFlood;
    sinceFlood.start();
#if !defined(__SANITIZE_ADDRESS__)
    // What one connection sends is read no faster than it is parsed.
    EXPECT_LT(peak - rss, 8192) << "resident memory grew with the flood";
#endif

    // Newest first: the flooder's last tasks go before the bystander, but
    // no more of them than one connection may queue.
    QSignalSpy &spy = spyOf(bystander);
    const int limitMs = (kBound + 1) * kCycleMs + kMarginMs;
    while (spy.isEmpty() && sinceFlood.elapsed() < limitMs)
        spy.wait(100);
    ASSERT_EQ(spy.count(), 1) << "no reply within " << limitMs << " ms of the flood's end";
    EXPECT_EQ(spy.at(0).at(0).toString().split(servicetest::kSplit).value(2), "77");
    EXPECT_EQ(samResets(), resetsDuringFlood) << "the older task ran while the flood was queued";
    // Whatever the flood queued before the bystander is gone as well: the
    // older task is next.
    EXPECT_TRUE(waitFor([&] { return samResets() > resetsDuringFlood; }));
    EXPECT_LE(sinceFlood.elapsed(), (kBound + 2) * kCycleMs + kMarginMs);
    EXPECT_EQ(spyOf(held).count(), 0);
}

struct OversizeCase {
    const char *what;
    std::string bytes;
    bool closes;
};

TEST_F(HostileLoad, AnOversizeMessageClosesOnlyItsOwnConnection)
{
    QWebSocket *bystander = connectClient();
    ASSERT_TRUE(bystander);
    // A ver request padded with a parameter to `size` bytes.
    auto verOf = [](std::size_t size) {
        const std::string m = utf8(ver(9)) + "\xEF\xBF\xBA";
        return m + std::string(size - m.size(), 'a');
    };
    // The message limit counts characters (the split characters take three
    // bytes each), the frame limit bytes: this one is over both.
    const std::string big = verOf(kMessageLimit + 64);
    const std::size_t quarter = big.size() / 4 + 1;
    const OversizeCase cases[] = {
        {"a message of exactly the limit is taken", frame(kText, verOf(kMessageLimit)), false},
        {"one frame a byte over", frame(kText, big), true},
        {"a message over the limit in small frames",
         frame(kTextFirst, big.substr(0, quarter)) + frame(kContinue, big.substr(quarter, quarter)) +
             frame(kContinue, big.substr(2 * quarter, quarter)) +
             frame(kContinueLast, big.substr(3 * quarter)),
         true},
        {"a header announcing 64 MiB, and the first KiB of it",
         frame(kText, std::string(1024, 'a'), 64ull << 20), true},
    };
    for (const auto &c : cases) {
        RawClient offender(readerwebsocketsvr::kPort);
        ASSERT_TRUE(offender.handshake(kPath, kWaitMs)) << c.what;
        ASSERT_TRUE(offender.send(c.bytes)) << c.what;
        if (c.closes) {
            // Refused for its size, not given up on after a wait for the rest.
            EXPECT_EQ(offender.closeCode(kWaitMs), kTooBig) << c.what;
            EXPECT_TRUE(offender.readToEnd(kWaitMs)) << c.what << ": still open";
        } else {
            EXPECT_EQ(offender.nextText(kWaitMs).substr(0, 2), "14") << c.what;
            ASSERT_TRUE(offender.send(frame(kText, utf8(ver(10))))) << c.what;
            EXPECT_NE(offender.nextText(kWaitMs), "") << c.what << ": not answered after it";
        }
        EXPECT_TRUE(answered(bystander, 11)) << c.what;
    }
    EXPECT_EQ(bystander->state(), QAbstractSocket::ConnectedState);
}

// The largest buffer the kernel gives a socket, by the setting's name
// (0 when it cannot be read).
long tcpBufferMax(const char *name)
{
    std::ifstream in(std::string("/proc/sys/net/ipv4/") + name);
    long low = 0, initial = 0, most = 0;
    in >> low >> initial >> most;
    return most;
}

// True unless this program shares the first process's network namespace:
// a setting changed here must not reach the machine's own.
bool ownNetworkNamespace()
{
    char mine[64] = {}, first[64] = {};
    if (readlink("/proc/self/ns/net", mine, sizeof mine - 1) <= 0 ||
        readlink("/proc/1/ns/net", first, sizeof first - 1) <= 0)
        return true;   // the first process's is not ours to see
    return std::strcmp(mine, first) != 0;
}

// The kernel's TCP buffer sizes of this program's own network namespace
// (tests/netns-run), capped while it lives: at the system's default (up to
// 4 MiB) megabytes of unread replies sit in the kernel before any stay in
// the service. Where the setting cannot be written, maxSendBytes() still
// says how much the kernel may take.
class KernelSendBufferCap {
public:
    explicit KernelSendBufferCap(long maxBytes)
    {
        if (!ownNetworkNamespace())
            return;
        saved_ = read();
        std::ofstream out(kFile);
        out << "4096 16384 " << maxBytes << std::flush;
        changed_ = bool(out);
    }
    ~KernelSendBufferCap()
    {
        if (changed_)
            std::ofstream(kFile) << saved_ << std::flush;
    }
    long maxSendBytes() const
    {
        const long max = tcpBufferMax("tcp_wmem");
        return max > 0 ? max : 64L << 20;   // unreadable: assume a huge one
    }

private:
    static std::string read()
    {
        std::ifstream in(kFile);
        std::string line;
        std::getline(in, line);
        return line;
    }
    static constexpr const char *kFile = "/proc/sys/net/ipv4/tcp_wmem";
    std::string saved_;
    bool changed_ = false;
};

TEST_F(HostileLoad, AClientThatNeverReadsIsClosedAndItsTasksPurged)
{
    const KernelSendBufferCap cap(64 * 1024);
    constexpr int kWindow = 4096;
    QWebSocket *held = holdIdleMarker();
    ASSERT_TRUE(held);
    // A repeating DES echo: the largest reply a cycle gives, no reader involved.
    Request des = request("des", 22, {QString(4096, QLatin1Char('a')), "1"});
    des.desDir = 1;
    des.desMode = 2;
    des.desKey = "0123456789ABCDEF";
    // One run answered first gives the size of each reply: text plus the
    // longest frame header.
    const QString once = sendText(des.message(), held);
    ASSERT_FALSE(once.isEmpty());
    const long replyBytes = long(once.toUtf8().size()) + 10;
    des.repeat = 1;

    // A small window, so the backlog builds up on the service's side.
    RawClient sink(readerwebsocketsvr::kPort, kWindow);
    ASSERT_TRUE(sink.handshake(kPath, kWaitMs));
    ASSERT_EQ(liveConnections(), 2);
    QElapsedTimer sinceSent;
    sinceSent.start();
    ASSERT_TRUE(sink.send(frame(kText, utf8(des))));
    spyOf(held).wait(5 * kCycleMs);   // the echo is queued and running
    const std::size_t resets = samResets();

    // Once closed and purged, the held task is the newest again. Filling the
    // kernel's buffers and then the service's backlog takes one reply a cycle.
    const long toFill = cap.maxSendBytes() + 4 * kWindow + readerwebsocketsvr::kMaxReplyBacklogBytes;
    const int limitMs = kWaitMs + int(toFill / replyBytes + 1) * kCycleMs;
    EXPECT_TRUE(waitFor([&] { return liveConnections() == 1; }, limitMs)) << "the connection stayed open";
    const qint64 closedAfterMs = sinceSent.elapsed();
    EXPECT_TRUE(waitFor([&] { return samResets() > resets; })) << "its task stayed queued";
    std::size_t received = 0;
    EXPECT_TRUE(sink.readToEnd(kWaitMs, &received));
    // Not closed early: what the kernel held and a backlog over the limit
    // took a cycle per reply, and no cycle is shorter than its sleep.
    const long produced = long(received) + readerwebsocketsvr::kMaxReplyBacklogBytes;
    EXPECT_GE(closedAfterMs, (produced / replyBytes - 1) * kCycleMs)
        << received << " bytes reached the client, replies of " << replyBytes << " bytes";
    EXPECT_TRUE(answered(held, 3));
}

TEST_F(HostileLoad, ManyFloodingConnectionsDelayABystanderNoMoreThanTheWholeQueueBound)
{
    constexpr int kFlooders = 50;
    constexpr int kPerBatch = 200;
    QWebSocket *bystander = connectClient();
    ASSERT_TRUE(bystander);
    std::vector<std::unique_ptr<RawClient>> flooders;
    for (int i = 0; i < kFlooders; ++i) {
        flooders.push_back(std::make_unique<RawClient>(readerwebsocketsvr::kPort));
        ASSERT_TRUE(flooders.back()->handshake(kPath, kWaitMs)) << "flooder " << i;
    }
    // FunctionIDs without a command, none shared: each takes a cycle.
    int next = 1000;
    auto floodAll = [&] {
        for (auto &f : flooders) {
            std::string bytes;
            for (int i = 0; i < kPerBatch; ++i, ++next)
                bytes += frame(kText, utf8(request("tick", next)));
            if (!f->send(bytes))
                return false;
        }
        return true;
    };
    // The bystander's request, then more of the flood: newest first, every
    // flooder's later tasks go before it, at most a whole queue of them. Had
    // it run before the rest came in, it waited for nothing; such a try
    // shows nothing (its answer comes within half the bound's cycles,
    // which a request behind the flood cannot) and is made again.
    QSignalSpy &spy = spyOf(bystander);
    const int limitMs = (kBound + 1) * kCycleMs + kMarginMs;
    const int earlyMs = kBound / 2 * kCycleMs;
    bool behind = false;
    for (int uid = 78; uid < 81 && !behind; ++uid) {
        spy.clear();
        ASSERT_TRUE(floodAll());
        bystander->sendTextMessage(ver(uid).message());
        bystander->flush();
        ASSERT_TRUE(floodAll());
        QElapsedTimer sinceFlood;
        sinceFlood.start();
        // The flooders stay connected, so their tasks stay queued; the
        // service still takes new connections meanwhile.
        RawClient newcomer(readerwebsocketsvr::kPort);
        EXPECT_TRUE(newcomer.handshake(kPath, kWaitMs)) << "no connection accepted while draining";
        while (spy.isEmpty() && sinceFlood.elapsed() < limitMs)
            spy.wait(100);
        ASSERT_EQ(spy.count(), 1) << "no reply within " << limitMs << " ms of the flood's end";
        EXPECT_EQ(spy.at(0).at(0).toString().split(servicetest::kSplit).value(2),
                  QString::number(uid));
        behind = sinceFlood.elapsed() >= earlyMs;
        if (behind) {
            ASSERT_TRUE(newcomer.send(frame(kText, utf8(ver(99)))));
            EXPECT_EQ(newcomer.nextText(kWaitMs).substr(0, 2), "14");
        }
    }
    EXPECT_TRUE(behind) << "the bystander ran before the flood's rest every time: nothing shown";
}

// The largest payload a control frame may carry.
constexpr std::size_t kMaxPingPayload = 125;

TEST_F(HostileLoad, AClientThatPingsAndNeverReadsIsClosed)
{
    QWebSocket *bystander = connectClient();
    ASSERT_TRUE(bystander);
    RawClient pinger(readerwebsocketsvr::kPort, 4096);
    ASSERT_TRUE(pinger.handshake(kPath, kWaitMs));
    std::string pings;
    for (int i = 0; i < 512; ++i)
        pings += frame(kPing, std::string(kMaxPingPayload, 'p'));
    // Pongs fill the system's buffers first; whatever is sent beyond them
    // and the backlog limit is held by the service until it closes. Many
    // times that is allowed before calling the connection never closed.
    const std::size_t budget = std::size_t(
        16 * (tcpBufferMax("tcp_wmem") + tcpBufferMax("tcp_rmem")) +
        64 * readerwebsocketsvr::kMaxReplyBacklogBytes);
    const long rss = serviceRssKiB();
    long peak = rss;
    std::size_t sent = 0;
    bool closed = false;
    for (int batch = 0; sent < budget; ++batch, sent += pings.size()) {
        if (!pinger.send(pings)) {
            closed = true;
            break;
        }
        if (batch % 64 == 0)
            peak = std::max(peak, serviceRssKiB());
    }
    EXPECT_TRUE(closed) << "still open after " << sent << " bytes of pings";
    EXPECT_TRUE(pinger.readToEnd(kWaitMs));
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peak - rss, 4096) << "resident memory grew with unread pongs";
#endif
    EXPECT_TRUE(waitForConnections(1));
    EXPECT_TRUE(answered(bystander, 12));
}

TEST_F(HostileLoad, UnfinishedHandshakesAreClosedAndTheirPlacesFreed)
{
    // Finished before the stalled ones came, and idle since: a page's
    // connection, which stays open.
    QWebSocket *idle = connectClient();
    ASSERT_TRUE(idle);
    [[maybe_unused]] const long rss = serviceRssKiB();
    const std::string headers = "GET " + kPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Upgrade: websocket\r\nConnection: Upgrade\r\n";
    const struct {
        const char *what;
        std::string bytes;
    } stalls[] = {
        {"nothing sent", ""},
        {"only the request line", "GET " + kPath + " HTTP/1.1\r\n"},
        {"headers without the blank line", headers},
    };
    // More than the cap: the stalled ones take every place left.
    constexpr int kStalled = 600;
    std::vector<std::unique_ptr<RawClient>> stalled;
    for (int i = 0; i < kStalled; ++i) {
        stalled.push_back(std::make_unique<RawClient>(readerwebsocketsvr::kPort));
        ASSERT_TRUE(stalled.back()->ok()) << "connection " << i;
        ASSERT_TRUE(stalled.back()->send(stalls[i % 3].bytes)) << "connection " << i;
    }
    QElapsedTimer sinceStalled;
    sinceStalled.start();
    const int limitMs = readerwebsocketsvr::kHandshakeTimeoutMs + kMarginMs;
    int stillOpen[3] = {};
    for (int i = 0; i < kStalled; ++i) {
        const int left = std::max(0, limitMs - int(sinceStalled.elapsed()));
        stillOpen[i % 3] += !stalled[std::size_t(i)]->readToEnd(left);
    }
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_EQ(stillOpen[kind], 0) << stalls[kind].what << ": still open";
    EXPECT_TRUE(waitForConnections(1));
#if !defined(__SANITIZE_ADDRESS__)
    // What they took is handed back with no later connection to prompt it.
    EXPECT_TRUE(waitFor([&] { return serviceRssKiB() - rss < 1024; }))
        << "resident memory stayed " << serviceRssKiB() - rss << " KiB up";
#endif
    QWebSocket *page = connectClient();
    ASSERT_TRUE(page);
    EXPECT_TRUE(answered(page, 14));
    EXPECT_TRUE(answered(idle, 15)) << "the idle page was closed";
}

TEST_F(HostileLoad, ManyLargeUnfinishedHandshakesHoldLittleMemory)
{
    QWebSocket *page = connectClient();
    ASSERT_TRUE(page);
    const long rss = serviceRssKiB();
    // 700 KB of header lines each, such as the library would take, and no
    // end: left to the library, all of them would be kept until it came,
    // some 200 MiB.
    constexpr int kClients = 300;
    const std::string upgrade = RawClient::upgradeRequest(kPath);
    std::string head = upgrade.substr(0, upgrade.size() - 2);
    for (int i = 0; head.size() < 700 * 1000; ++i)
        head += "X-Filler-" + std::to_string(i) + ": " + std::string(8000, 'f') + "\r\n";
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<RawClient>(readerwebsocketsvr::kPort));
        ASSERT_TRUE(clients.back()->ok()) << "connection " << i;
    }
    // All at once; a send ends when the service has taken it all or closed
    // the connection, at the latest at its handshake deadline.
    std::atomic<int> sent{0};
    std::vector<std::thread> senders;
    for (auto &client : clients)
        senders.emplace_back([&head, &sent, c = client.get()] {
            c->send(head);
            ++sent;
        });
    // Until the service has taken in all it will, or closed: at the latest
    // at the handshake deadline.
    long peak = rss;
    EXPECT_TRUE(waitFor([&] {
        peak = std::max(peak, serviceRssKiB());
        return sent == kClients && rawws::nothingInFlight(readerwebsocketsvr::kPort);
    }, readerwebsocketsvr::kHandshakeTimeoutMs + kMarginMs)) << "still sending";
    for (std::thread &t : senders)
        t.join();
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peak - rss, 50 * 1024) << "resident memory grew " << peak - rss << " KiB with unfinished handshakes";
#endif
    EXPECT_TRUE(answered(page, 19));
}

// A handshake sent but for the blank line that ends it, timed from just
// before its client began to connect.
struct PendingHandshake {
    Clock::time_point connecting;
    std::unique_ptr<RawClient> client;
    Clock::duration finishedAfter{};   // when the blank line really went

    // Sends the blank line `after` its connecting began, or as soon after
    // as this machine lets it.
    void finishAt(milliseconds after)
    {
        std::this_thread::sleep_until(connecting + after);
        client->send("\r\n");   // fails once the service closed it
        finishedAfter = Clock::now() - connecting;
    }
    // Finished in time: before the limit counted from its connecting, which
    // the service's own count, from when it accepted, cannot start before.
    bool finishedInTime() const
    {
        return finishedAfter < milliseconds(readerwebsocketsvr::kHandshakeTimeoutMs);
    }
};

// `count` connections, `apart` from each other, each with its handshake
// sent but for the end.
std::vector<PendingHandshake> pendingHandshakes(int count, milliseconds apart)
{
    const std::string upgrade = RawClient::upgradeRequest(kPath);
    const std::string head = upgrade.substr(0, upgrade.size() - 2);
    std::vector<PendingHandshake> pending;
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(apart);
        PendingHandshake h{Clock::now(), nullptr};
        h.client = std::make_unique<RawClient>(readerwebsocketsvr::kPort);
        if (!h.client->ok() || !h.client->send(head)) {
            ADD_FAILURE() << "connection " << i;
            break;
        }
        pending.push_back(std::move(h));
    }
    return pending;
}

// One bound for a whole set of clients, so that a broken service costs it
// once, not once per client.
class SharedBound {
public:
    explicit SharedBound(int ms = kWaitMs) : end_(Clock::now() + milliseconds(ms)) {}
    int leftMs() const
    {
        return int(std::max(Clock::duration::zero(), end_ - Clock::now()) / milliseconds(1));
    }

private:
    Clock::time_point end_;
};

// Served, and open for requests after the deadline its handshake beat.
::testing::AssertionResult servedAndOpen(RawClient &client, int uid, const SharedBound &bound)
{
    if (!client.upgraded(bound.leftMs()))
        return ::testing::AssertionFailure() << "not served";
    if (!client.send(frame(kText, utf8(ver(uid)))) ||
        client.nextText(bound.leftMs()).substr(0, 2) != "14")
        return ::testing::AssertionFailure() << "served, then closed";
    return ::testing::AssertionSuccess();
}

// Most must have finished in time for a test to show anything.
constexpr int mostOf(int count) { return count * 4 / 5; }

TEST_F(HostileLoad, AHandshakeFinishedInTimeIsServedAndOneUnfinishedAfterItIsClosed)
{
    const struct {
        const char *what;
        milliseconds finishAt;
        bool served;
    } kinds[] = {
        {"finished 9.8 s after connecting", milliseconds(9800), true},
        // Ends well past the limit, so that a service this machine held up
        // for a moment at the deadline still finds it unfinished.
        {"unfinished at 11 s", milliseconds(11000), false},
    };
    constexpr int kPerKind = 25;
    ASSERT_TRUE(connectClient());   // the service is up before any clock starts
    // Spread out, so that their deadlines are not one moment's; kinds taken
    // in turn.
    std::vector<PendingHandshake> pending = pendingHandshakes(2 * kPerKind, milliseconds(30));
    ASSERT_EQ(pending.size(), std::size_t(2 * kPerKind));
    const auto kindOf = [&](std::size_t i) { return kinds[i % 2]; };
    std::vector<std::size_t> byDue(pending.size());
    for (std::size_t i = 0; i < byDue.size(); ++i)
        byDue[i] = i;
    const auto due = [&](std::size_t i) { return pending[i].connecting + kindOf(i).finishAt; };
    std::sort(byDue.begin(), byDue.end(), [&](std::size_t a, std::size_t b) { return due(a) < due(b); });
    for (std::size_t i : byDue)
        pending[i].finishAt(kindOf(i).finishAt);

    // One this machine let finish only after the limit shows nothing.
    const SharedBound bound;
    int inTime = 0;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        RawClient &client = *pending[i].client;
        if (!kindOf(i).served) {
            EXPECT_FALSE(client.upgraded(bound.leftMs())) << kindOf(i).what << ": served, connection " << i;
            EXPECT_TRUE(client.readToEnd(bound.leftMs())) << kindOf(i).what << ": still open, connection " << i;
        } else if (pending[i].finishedInTime()) {
            ++inTime;
            EXPECT_TRUE(servedAndOpen(client, int(i), bound)) << kindOf(i).what << ", connection " << i;
        }
    }
    EXPECT_GE(inTime, mostOf(kPerKind)) << "most handshakes were finished too late to show anything";
}

// Stops a process, as a busy machine may hold it off its processor, and
// lets it go on when destroyed.
class Stopped {
public:
    explicit Stopped(pid_t pid) : pid_(pid)
    {
        kill(pid_, SIGSTOP);
        const std::string stat = "/proc/" + std::to_string(pid_) + "/stat";
        for (;;) {
            std::ifstream in(stat);
            std::string line;
            std::getline(in, line);
            const std::size_t end = line.rfind(')');
            if (end == std::string::npos || line.compare(end + 2, 1, "T") == 0)
                return;
            std::this_thread::sleep_for(milliseconds(1));
        }
    }
    ~Stopped() { kill(pid_, SIGCONT); }
    Stopped(const Stopped &) = delete;
    Stopped &operator=(const Stopped &) = delete;

private:
    pid_t pid_;
};

TEST_F(HostileLoad, AHandshakeThatReachedAStalledServiceInTimeIsServed)
{
    // The service is stopped before these handshakes end and let go on only
    // after their deadlines: it then finds their ends waiting beside
    // deadlines already due.
    constexpr int kCount = 10;
    ASSERT_TRUE(connectClient());   // the service is up before any clock starts
    std::vector<PendingHandshake> pending = pendingHandshakes(kCount, milliseconds(10));
    ASSERT_EQ(pending.size(), std::size_t(kCount));
    ASSERT_TRUE(waitForConnections(kCount + 1));
    // Every deadline falls before the limit from now, since every
    // connection is accepted.
    const auto allAccepted = Clock::now();
    std::this_thread::sleep_until(pending.front().connecting + milliseconds(9000));
    {
        const Stopped stalled(pid_t(proc_.processId()));
        for (PendingHandshake &h : pending)
            h.finishAt(milliseconds(9500));
        std::this_thread::sleep_until(allAccepted + milliseconds(readerwebsocketsvr::kHandshakeTimeoutMs + 500));
    }
    const SharedBound bound;
    int inTime = 0;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (!pending[i].finishedInTime())
            continue;   // this machine let it go late: shows nothing
        ++inTime;
        EXPECT_TRUE(servedAndOpen(*pending[i].client, int(i), bound)) << "connection " << i;
    }
    EXPECT_GE(inTime, mostOf(kCount)) << "most handshakes were finished too late to show anything";
}

// The longest header line the WebSocket library takes, its end aside, in
// UTF-16 units: a browser sends all its cookies on one line, so no more of
// them than this can reach the service.
constexpr int kLongestHeaderLine = 8192;
// Cookie text a browser sends as UTF-8, each character one UTF-16 unit.
const QString kThreeByteText = QString::fromUtf8("\xE6\x97\xA5");   // 日

// A Cookie line, its end aside, of `length` UTF-16 units: cookies of 1,000
// characters of `text` each, so within a browser's 4 KiB a cookie.
std::string cookieLine(const QString &text, int length)
{
    QString line = QStringLiteral("Cookie: ");
    for (int i = 0; line.size() < length; ++i)
        line += QString("c%1=%2; ").arg(i).arg(text.repeated(1000));
    line.truncate(length);
    if (line.at(length - 1).isHighSurrogate())
        line[length - 1] = QLatin1Char('x');   // half a character is no text
    return line.toUtf8().toStdString();
}

// The handshake request Chromium sends from a page on port 8080, with the
// given Cookie line.
std::string browserHandshake(const std::string &cookies)
{
    return "GET " + kPath + " HTTP/1.1\r\nHost: 127.0.0.1:8009\r\nConnection: Upgrade\r\n"
           "Pragma: no-cache\r\nCache-Control: no-cache\r\n"
           "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
           "HeadlessChrome/156.0.0.0 Safari/537.36\r\n"
           "Upgrade: websocket\r\nOrigin: http://127.0.0.1:8080\r\nSec-WebSocket-Version: 13\r\n"
           "Accept-Encoding: gzip, deflate, br, zstd\r\nAccept-Language: en-US,en;q=0.9\r\n" +
           cookies + "\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n\r\n";
}

TEST_F(HostileLoad, APageWithTheLongestCookieLineTheLibraryTakesIsServed)
{
    // The same line in UTF-16 units is more bytes the more each character
    // takes in UTF-8, three at the most: the line of three-byte ones holds
    // 8,141 of them in 24,474 bytes.
    const struct {
        const char *what;
        QString text;
    } rows[] = {
        {"ASCII", QStringLiteral("v")},
        {"three-byte characters", kThreeByteText},
        {"four-byte characters", QString::fromUcs4(U"\U0001F600")},
    };
    ASSERT_TRUE(connectClient());   // the service is up
    const SharedBound bound;
    for (const auto &row : rows) {
        RawClient page(readerwebsocketsvr::kPort);
        ASSERT_TRUE(page.send(browserHandshake(cookieLine(row.text, kLongestHeaderLine)))) << row.what;
        EXPECT_TRUE(servedAndOpen(page, 17, bound)) << row.what;
    }
}

// A handshake request of exactly `size` bytes: a browser's with the longest
// Cookie line, in three-byte characters, and a header that fills up the rest.
std::string handshakeOfSize(std::size_t size)
{
    const std::string request = browserHandshake(cookieLine(kThreeByteText, kLongestHeaderLine));
    const std::string head = request.substr(0, request.size() - 2);
    const std::string filler = "X-Filler: ";
    return head + filler + std::string(size - head.size() - filler.size() - 4, 'f') + "\r\n\r\n";
}

TEST_F(HostileLoad, AHandshakeRequestOverTheCapIsClosedUnansweredAndOneWithinItServed)
{
    ASSERT_TRUE(connectClient());   // the service is up
    const std::size_t cap = std::size_t(readerwebsocketsvr::kMaxHandshakeBytes);
    const struct {
        const char *what;
        std::size_t size;
        bool served;
    } rows[] = {
        {"a request of the cap", cap, true},
        {"a byte over the cap", cap + 1, false},
    };
    for (const auto &row : rows) {
        // Taken from before the connection, so its handshake deadline ends
        // well after this bound.
        const SharedBound bound(row.served ? kWaitMs : readerwebsocketsvr::kHandshakeTimeoutMs / 2);
        RawClient client(readerwebsocketsvr::kPort);
        ASSERT_TRUE(client.send(handshakeOfSize(row.size))) << row.what;
        if (row.served) {
            EXPECT_TRUE(servedAndOpen(client, 16, bound)) << row.what;
        } else {
            // Closed before its handshake deadline could have closed it:
            // only the cap can have done so.
            EXPECT_FALSE(client.upgraded(bound.leftMs())) << row.what << ": served";
            EXPECT_TRUE(client.readToEnd(bound.leftMs())) << row.what << ": still open";
        }
    }
}

// The service with a connection cap far below its descriptor limit.
class CappedConnections : public HostileLoad {
protected:
    static constexpr int kCap = 16;
    void SetUp() override
    {
        qputenv(readerwebsocketsvr::kConnectionCapVariable, QByteArray::number(kCap));
        HostileLoad::SetUp();
        qunsetenv(readerwebsocketsvr::kConnectionCapVariable);
    }
};

TEST_F(CappedConnections, ConnectionsBeyondTheCapAreRefusedAtOnce)
{
    QWebSocket *bystander = connectClient();
    ASSERT_TRUE(bystander);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 1; i < kCap; ++i) {
        held.push_back(std::make_unique<RawClient>(readerwebsocketsvr::kPort));
        ASSERT_TRUE(held.back()->handshake(kPath, kWaitMs)) << "connection " << i;
    }
    {
        // Closed before any answer, not left waiting.
        RawClient refused(readerwebsocketsvr::kPort);
        EXPECT_FALSE(refused.handshake(kPath, kWaitMs));
        std::size_t received = 1;
        EXPECT_TRUE(refused.readToEnd(kWaitMs, &received));
        EXPECT_EQ(received, 0u);
    }
    EXPECT_TRUE(answered(bystander, 13));
    // A place freed is a place again.
    held.pop_back();
    ASSERT_TRUE(waitForConnections(kCap - 1));
    RawClient next(readerwebsocketsvr::kPort);
    EXPECT_TRUE(next.handshake(kPath, kWaitMs));
}

}  // namespace
