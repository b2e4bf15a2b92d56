// Client of the control channel: one connection per command.
#include "control_client.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace emu {

namespace {

// Ends an answer: exactly "ok", or any line that starts with "error", because rfind at position 0
// is a prefix test.
bool isFinal(const std::string &line) {
    return line == "ok" || line.rfind("error", 0) == 0;
}

bool writeAll(int fd, const std::string &s) {
    size_t done = 0;
    while (done < s.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; EINTR is retried, and
        // any other failure or a zero send gives false.
        ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

std::vector<std::string> control(const std::string &path, const std::string &command) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The >= leaves room in sun_path for the terminating NUL that the memcpy copies.
    if (path.size() >= sizeof addr.sun_path) return {"error connect: path too long"};
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {std::string("error connect: ") + std::strerror(errno)};
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        std::string why = std::strerror(errno);
        ::close(fd);
        return {"error connect: " + why};
    }
    std::vector<std::string> lines;
    if (!writeAll(fd, command + "\n")) {
        ::close(fd);
        return {"error send failed"};
    }
    std::string pending;
    char buf[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero (peer closed) or a non-EINTR error stops reading; lines already received are kept.
        if (n <= 0) break;
        pending.append(buf, size_t(n));
        size_t nl;
        bool done = false;
        // One recv may hold several lines or part of one; the unfinished tail waits in pending.
        while ((nl = pending.find('\n')) != std::string::npos) {
            lines.push_back(pending.substr(0, nl));
            pending.erase(0, nl + 1);
            if (isFinal(lines.back())) done = true;
        }
        if (done) break;
    }
    ::close(fd);
    // ["a","b"] with the server closing early becomes ["a","b","error connection closed"].
    if (lines.empty() || !isFinal(lines.back())) lines.push_back("error connection closed");
    return lines;
}

bool controlOk(const std::vector<std::string> &answer) {
    return !answer.empty() && answer.back() == "ok";
}

}  // namespace emu
