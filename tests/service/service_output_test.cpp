// The running service's own messages on an output that cannot take them
// whole: what is written of one never runs into the next.
#include <gtest/gtest.h>

#include <QByteArray>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "qtservice/qtservice_p.h"

namespace {

// Everything the pipe holds now; its read end is non-blocking.
std::string drain(int fd)
{
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    return out;
}

// A pipe with room for one page only, so that a longer message is cut
// there: it is filled to the last byte through a non-blocking copy of the
// write end, then a page is read. The next message goes to the same
// descriptor, or to another one open on the same pipe, as standard output
// and error are after `2>&1` or in a terminal.
TEST(ServiceOutput, AMessageCutShortHasItsLineEndedBeforeTheNext)
{
    for (const bool sameDescriptor : {true, false}) {
        SCOPED_TRACE(sameDescriptor ? "the same descriptor" : "a copy of the descriptor");
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        const std::string page(4096, 'x');
        while (write(fds[1], page.data(), page.size()) > 0) {
        }
        while (write(fds[1], "x", 1) > 0) {
        }
        ASSERT_EQ(fcntl(fds[1], F_SETFL, 0), 0);   // blocking again, as outputs are
        char first[4096];
        ASSERT_EQ(read(fds[0], first, sizeof first), ssize_t(sizeof first));
        const int next = sameDescriptor ? fds[1] : fcntl(fds[1], F_DUPFD_CLOEXEC, 0);
        ASSERT_GE(next, 0);

        qtservice::writeWithoutWaiting(fds[1], QByteArray(3 * 4096, 'a'));
        const std::string cut = drain(fds[0]);
        ASSERT_NE(cut.find('a'), std::string::npos) << "nothing of the long message went out";
        ASSERT_EQ(cut.back(), 'a') << "the long message was not cut: nothing shown";
        qtservice::writeWithoutWaiting(next, "next");
        const std::string after = drain(fds[0]);
        EXPECT_EQ(after, "\nnext\n");
        if (next != fds[1])
            close(next);
        close(fds[0]);
        close(fds[1]);
    }
}

}  // namespace
