// The script server of the running program, spoken to over TCP like a
// browser would: which request gets which body, the exact header, that
// every connection is answered once and closed, that only loopback reaches
// it, and that idle or surplus connections cannot hold descriptors.
#include "service_process.h"

#include "generous_wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

using namespace lifecycle;
using namespace std::string_literals;

namespace {

const std::string kCallbackScript = readFile(SCRIPT_DIR "/KIVOCloudRFIDReader.js1");
const std::string kPromiseScript = readFile(SCRIPT_DIR "/KIVOCloudRFIDReaderAsync.js1");
const std::string kBom = "\xEF\xBB\xBF";
const std::string kSplit = "\xEF\xBF\xBA";   // U+FFFA in UTF-8
const std::string kFullRequest = "GET /KIVOCloudRFIDReader.js HTTP/1.1\r\n\r\n";

// The service's limits, as a client sees them.
constexpr int kDeadlineMs = 5000;
constexpr int kMaxConnections = 64;
constexpr size_t kMaxRequestBytes = 32 * 1024;
constexpr int kWaitMs = testbounds::kGenerousWaitMs;

// Addresses of an interface that is not loopback, added to the test's own
// network namespace.
const char kOtherIPv4[] = "10.200.0.1";
const char kOtherIPv6[] = "fd00:8008::1";
const char kAddOtherInterface[] =
    "ip link add cg0 type veth peer name cg1 && ip link set cg0 up && ip link set cg1 up"
    " && ip addr add 10.200.0.1/24 dev cg0 && ip -6 addr add fd00:8008::1/64 dev cg0 nodad";

std::string expectedAnswer(const std::string &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
           + std::to_string(body.size()) + "\r\n\r\n" + body;
}

long long msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// A connected TCP socket, or -1 with errno set.
int connectTo(const char *address, int port)
{
    sockaddr_storage addr{};
    socklen_t size = 0;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&addr);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&addr);
    if (inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(port));
        size = sizeof *v4;
    } else if (inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        size = sizeof *v6;
    } else {
        errno = EINVAL;
        return -1;
    }
    const int fd = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&addr), size) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void sendText(int fd, const std::string &text)
{
    send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

// True when the peer has closed or reset the connection; bytes that came
// first are appended to `received`. Waits up to `waitMs`.
bool ended(int fd, int waitMs, std::string *received)
{
    char buf[4096];
    pollfd p = {fd, POLLIN, 0};
    while (poll(&p, 1, waitMs) == 1) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return true;
        received->append(buf, size_t(n));
    }
    return false;
}

// Sends a whole request on a fresh connection and reads to its end.
std::string exchangeAt(const char *address, const std::string &request)
{
    const int fd = connectTo(address, kScriptPort);
    if (fd < 0)
        return "connect failed: "s + strerror(errno);
    sendText(fd, request);
    std::string answer;
    if (!ended(fd, kWaitMs, &answer))
        answer += "[not closed]";
    close(fd);
    return answer;
}

// "Ver" with the client scripts' initial header; needs no reader.
std::string verRequest()
{
    std::string msg = "Ver:";
    for (const char *v : {"1", "0", "1", "0", "FFFFFFFFFFFF", "0", "0", "1", "0", "0", "0", "0", "", "0", "14"})
        msg += v + kSplit;
    return msg;
}

class ScriptServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Only ever change a namespace of our own (tests/netns-run gives
        // one with loopback alone), never the machine's.
        if (interfaceCount() == 1)
            otherInterface_ = system(kAddOtherInterface) == 0;
        dirs_ = new PrivateDirs;
        pid_ = spawnCardgate({"-e"});
        ASSERT_TRUE(waitForPort(kScriptPort, true, 10000));
    }
    static void TearDownTestSuite()
    {
        runCardgate({"-t"});
        waitChild(pid_, 10000);
        delete dirs_;
    }
    static int interfaceCount()
    {
        int count = 0;
        if (struct if_nameindex *names = if_nameindex()) {
            for (struct if_nameindex *n = names; n->if_index != 0; ++n)
                ++count;
            if_freenameindex(names);
        }
        return count;
    }
    static int openFds()
    {
        int count = 0;
        const std::string path = "/proc/" + std::to_string(pid_) + "/fd";
        if (DIR *d = opendir(path.c_str())) {
            while (readdir(d))
                ++count;
            closedir(d);
        }
        return count;
    }
    static PrivateDirs *dirs_;
    static pid_t pid_;
    static bool otherInterface_;
};
PrivateDirs *ScriptServer::dirs_ = nullptr;
pid_t ScriptServer::pid_ = -1;
bool ScriptServer::otherInterface_ = false;

struct Case {
    const char *what;
    std::string request;
    const std::string *body;   // nullptr: "none"
};

TEST_F(ScriptServer, AnswersEachRequestWithTheScriptItNames)
{
    const std::string none = "none";
    const Case cases[] = {
        {"callback script by path", "GET /KIVOCloudRFIDReader.js HTTP/1.1\r\nHost: 127.0.0.1:8008\r\n\r\n", &kCallbackScript},
        {"promise script by path", "GET /KIVOCloudRFIDReaderAsync.js HTTP/1.1\r\nHost: 127.0.0.1:8008\r\n\r\n", &kPromiseScript},
        {"name only in a header", "GET /page HTTP/1.1\r\nReferer: http://x/KIVOCloudRFIDReaderAsync.js\r\n\r\n", &kPromiseScript},
        {"any method", "POST /lib/KIVOCloudRFIDReader.js?v=2 HTTP/1.0\r\n\r\n", &kCallbackScript},
        {"both names: callback script wins", "GET /KIVOCloudRFIDReaderAsync.js HTTP/1.1\r\nX: KIVOCloudRFIDReader.js\r\n\r\n", &kCallbackScript},
        {"lines ended by LF alone", "GET /KIVOCloudRFIDReaderAsync.js HTTP/1.0\nHost: x\n\n", &kPromiseScript},
        {"a browser's worth of cookies", "GET /KIVOCloudRFIDReader.js HTTP/1.1\r\nCookie: " + std::string(12000, 'c') + "\r\n\r\n", &kCallbackScript},
        {"root path", "GET / HTTP/1.1\r\nHost: 127.0.0.1:8008\r\n\r\n", &none},
        {"lower-case name", "GET /kivocloudrfidreader.js HTTP/1.1\r\n\r\n", &none},
        {"name after a zero byte", "GET /x\0/KIVOCloudRFIDReader.js HTTP/1.1\r\n\r\n"s, &none},
        {"name only in a body after the headers", "POST / HTTP/1.1\r\n\r\nKIVOCloudRFIDReader.js", &none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool closed = false;
        const std::string answer = httpExchange(c.request, &closed);
        EXPECT_TRUE(closed);
        EXPECT_EQ(answer, expectedAnswer(*c.body));
    }
}

TEST_F(ScriptServer, ScriptsStartWithAByteOrderMarkThatTheLengthCounts)
{
    for (const std::string *script : {&kCallbackScript, &kPromiseScript}) {
        ASSERT_GT(script->size(), 3u);
        EXPECT_EQ(script->substr(0, 3), kBom);
        EXPECT_NE(script->find("var KIVORFIDReader"), std::string::npos);
    }
    bool closed = false;
    const std::string answer = httpExchange(kFullRequest, &closed);
    const size_t headerEnd = answer.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    const std::string body = answer.substr(headerEnd + 4);
    EXPECT_EQ(body.substr(0, 3), kBom);
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
}

TEST_F(ScriptServer, ClosesTheConnectionEvenWhenAskedToKeepItAlive)
{
    bool closed = false;
    const std::string answer = httpExchange(
        "GET /KIVOCloudRFIDReader.js HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(answer, expectedAnswer(kCallbackScript));
}

TEST_F(ScriptServer, AnswersASplitRequestOnceItsHeadersEnd)
{
    const int fd = connectTo("127.0.0.1", kScriptPort);
    ASSERT_GE(fd, 0);
    sendText(fd, "GET /KIVOCloud");
    std::string answer;
    EXPECT_FALSE(ended(fd, 300, &answer));
    sendText(fd, "RFIDReader.js HTTP/1.1\r\nHost: 127.0.0.1:8008\r\n");
    EXPECT_FALSE(ended(fd, 300, &answer));
    EXPECT_EQ(answer, "") << "answered before the header block ended";
    sendText(fd, "\r\n");
    EXPECT_TRUE(ended(fd, kWaitMs, &answer));
    close(fd);
    EXPECT_EQ(answer, expectedAnswer(kCallbackScript));
}

TEST_F(ScriptServer, ListensOnLoopbackOnly)
{
    ASSERT_TRUE(otherInterface_) << "could not add an interface: run the test through tests/netns-run";
    // Our own listener on every address shows the other addresses are
    // reachable at all, so a refusal below is the service's doing.
    const int probe = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    socklen_t size = sizeof any;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&any), size), 0);
    ASSERT_EQ(listen(probe, 4), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr *>(&any), &size), 0);
    const int probePort = ntohs(any.sin6_port);

    struct Address {
        const char *address;
        bool served;
    };
    for (const Address &a : {Address{"127.0.0.1", true}, Address{"::1", true},
                             Address{kOtherIPv4, false}, Address{kOtherIPv6, false}}) {
        SCOPED_TRACE(a.address);
        const int reach = connectTo(a.address, probePort);
        EXPECT_GE(reach, 0) << strerror(errno);
        if (reach >= 0)
            close(reach);
        if (a.served) {
            EXPECT_EQ(exchangeAt(a.address, kFullRequest), expectedAnswer(kCallbackScript));
        } else {
            EXPECT_EQ(connectTo(a.address, kScriptPort), -1);
            EXPECT_EQ(errno, ECONNREFUSED);
        }
    }
    close(probe);
}

TEST_F(ScriptServer, EndsConnectionsWithoutAWholeRequestInTime)
{
    struct Slow {
        const char *what;
        std::string first;    // sent at once
        bool trickle;         // then a byte every 200 ms, never ending the headers
        bool early;           // refused as soon as seen, not at the deadline
        int fd = -1;
        long long endedMs = -1;
    };
    Slow cases[] = {
        {"nothing sent", "", false, false},
        {"request line without the empty line", "GET /KIVOCloudRFIDReader.js HTTP/1.1\r\n", false, false},
        {"headers trickled a byte at a time", "GET /KIVOCloudRFIDReader.js HTTP/1.1\r\nX-A: ", true, false},
        {"headers that outgrow the request size", "GET / HTTP/1.1\r\n" + std::string(kMaxRequestBytes, 'h'),
         false, true},
    };
    const auto start = std::chrono::steady_clock::now();
    for (Slow &c : cases) {
        c.fd = connectTo("127.0.0.1", kScriptPort);
        ASSERT_GE(c.fd, 0);
        sendText(c.fd, c.first);
    }
    std::string answers;
    while (msSince(start) < kDeadlineMs + kWaitMs) {
        int open = 0;
        for (Slow &c : cases) {
            if (c.endedMs >= 0)
                continue;
            if (ended(c.fd, 0, &answers)) {
                c.endedMs = msSince(start);
                continue;
            }
            ++open;
            if (c.trickle)
                sendText(c.fd, "a");
        }
        if (open == 0)
            break;
        usleep(200000);
    }
    for (Slow &c : cases) {
        SCOPED_TRACE(c.what);
        // Early: before the deadline could have ended it. Late: not before
        // the deadline, however slowly this side got round to looking.
        EXPECT_GE(c.endedMs, c.early ? 0 : kDeadlineMs - 500);
        EXPECT_LE(c.endedMs, c.early ? kDeadlineMs - 500 : kDeadlineMs + kWaitMs);
        close(c.fd);
    }
    EXPECT_EQ(answers, "") << "a connection without a whole request got an answer";
}

TEST_F(ScriptServer, ReleasesConnectionsThatSendNothing)
{
    const int before = openFds();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 40; ++i) {
        // Connect and hang up at once: nothing is answered.
        const int fd = connectTo("127.0.0.1", kScriptPort);
        ASSERT_GE(fd, 0);
        shutdown(fd, SHUT_WR);
        std::string answer;
        EXPECT_TRUE(ended(fd, kWaitMs, &answer));
        EXPECT_EQ(answer, "") << "an empty connection got an answer";
        close(fd);
    }
    // The service still answers, and holds no descriptor per dead connection.
    bool closed = false;
    EXPECT_EQ(httpExchange("GET / HTTP/1.1\r\n\r\n", &closed), expectedAnswer("none"));
    int after = openFds();
    for (const auto start = std::chrono::steady_clock::now(); after > before && msSince(start) < kWaitMs;) {
        usleep(20000);
        after = openFds();
    }
    EXPECT_LE(after, before);
}

TEST_F(ScriptServer, IdleConnectionsCannotStarveTheCommandPort)
{
    // Give the service little more room than the limit needs, so that
    // holding every connection offered would leave it none for commands.
    constexpr int kFlood = 200;
    const rlim_t room = rlim_t(openFds() + kMaxConnections + 30);
    const rlimit tight = {room, room};
    rlimit previous{};
    ASSERT_EQ(prlimit(pid_, RLIMIT_NOFILE, &tight, &previous), 0);
    struct Restore {
        pid_t pid;
        rlimit limit;
        ~Restore() { prlimit(pid, RLIMIT_NOFILE, &limit, nullptr); }
    } restore{pid_, previous};

    const auto start = std::chrono::steady_clock::now();
    std::vector<int> held;
    std::string answers;
    auto prune = [&] {
        std::vector<int> open;
        for (int fd : held) {
            if (ended(fd, 0, &answers))
                close(fd);
            else
                open.push_back(fd);
        }
        held.swap(open);
    };
    // Those beyond the limit are closed at once, the rest stay until the
    // deadline. Small batches keep the kernel's accept queue from
    // overflowing, which would leave connections waiting on SYN retries.
    constexpr int kBatch = 16;
    for (int sent = 0; sent < kFlood; sent += kBatch) {
        for (int i = 0; i < kBatch; ++i) {
            const int fd = connectTo("127.0.0.1", kScriptPort);
            if (fd >= 0)
                held.push_back(fd);
        }
        prune();
        for (int wait = 0; held.size() > size_t(kMaxConnections) && wait < 20; ++wait) {
            usleep(10000);
            prune();
        }
    }
    ASSERT_LT(msSince(start), kDeadlineMs - 1000) << "too slow to tell the limit from the deadline";
    EXPECT_EQ(held.size(), size_t(kMaxConnections));
    EXPECT_EQ(answers, "");

    // With the script port full, commands still work and a further script
    // request is turned away unanswered.
    EXPECT_EQ(commandExchange(verRequest(), kWaitMs).rfind("14" + kSplit + "1" + kSplit, 0), 0u);
    EXPECT_EQ(exchangeAt("127.0.0.1", kFullRequest), "");

    // Once the idle ones go, scripts are served again.
    for (int fd : held)
        close(fd);
    std::string answer;
    for (const auto start = std::chrono::steady_clock::now();
         answer != expectedAnswer(kCallbackScript) && msSince(start) < kWaitMs;) {
        usleep(50000);
        answer = exchangeAt("127.0.0.1", kFullRequest);
    }
    EXPECT_EQ(answer, expectedAnswer(kCallbackScript));
}

} // namespace
