// The script server of the running program, spoken to over TCP like a
// browser would: which request gets which body, the exact header, and that
// every connection is answered once and closed.
#include "service_process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lifecycle;
using namespace std::string_literals;

namespace {

const std::string kCallbackScript = readFile(SCRIPT_DIR "/KIVOCloudRFIDReader.js1");
const std::string kPromiseScript = readFile(SCRIPT_DIR "/KIVOCloudRFIDReaderAsync.js1");
const std::string kBom = "\xEF\xBB\xBF";

std::string expectedAnswer(const std::string &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
           + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class ScriptServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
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
};
PrivateDirs *ScriptServer::dirs_ = nullptr;
pid_t ScriptServer::pid_ = -1;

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
        {"root path", "GET / HTTP/1.1\r\nHost: 127.0.0.1:8008\r\n\r\n", &none},
        {"lower-case name", "GET /kivocloudrfidreader.js HTTP/1.1\r\n\r\n", &none},
        {"name after a zero byte", "GET /x\0/KIVOCloudRFIDReader.js HTTP/1.1\r\n\r\n"s, &none},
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
    const std::string answer = httpExchange("GET /KIVOCloudRFIDReader.js HTTP/1.1\r\n\r\n", &closed);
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

TEST_F(ScriptServer, AnswersTheFirstPieceOfASplitRequestOnly)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kScriptPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    const std::string first = "GET /KIVOCloud";
    send(fd, first.data(), first.size(), MSG_NOSIGNAL);
    std::string answer;
    char buf[256];
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        answer.append(buf, size_t(n));
    }
    close(fd);
    EXPECT_EQ(answer, expectedAnswer("none"));
}

TEST_F(ScriptServer, ReleasesConnectionsThatSendNothing)
{
    const int before = openFds();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 40; ++i) {
        // Connect and hang up at once: nothing is answered.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(kScriptPort);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        shutdown(fd, SHUT_WR);
        char c;
        pollfd p = {fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1);
        EXPECT_EQ(recv(fd, &c, 1, 0), 0) << "an empty connection got an answer";
        close(fd);
    }
    // The service still answers, and holds no descriptor per dead connection.
    bool closed = false;
    EXPECT_EQ(httpExchange("GET / HTTP/1.1\r\n\r\n", &closed), expectedAnswer("none"));
    int after = openFds();
    for (int i = 0; i < 100 && after > before; ++i) {
        usleep(20000);
        after = openFds();
    }
    EXPECT_LE(after, before);
}

} // namespace
