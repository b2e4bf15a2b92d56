/*
 * Builds WebSocket client frames and drives a blocking TCP client against a loopback port, reading
 * server frames without any WebSocket library. `frame` writes the header by hand, so a test can
 * send a header whose claimed length differs from its payload. `RawClient` connects in its
 * constructor, then `handshake` (or `send` of `upgradeRequest` followed by `upgraded`) must come
 * before any frame is read. After that, `nextText` and `closeCode` go through `next`, which skips
 * frames of other opcodes. `portSockets` and `nothingInFlight` read the kernel's TCP table to see
 * whether bytes are still queued between client and service.
 */
#include "raw_ws_client.h"

#include <QElapsedTimer>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rawws {

std::string frame(uint8_t first, const std::string &payload, uint64_t announced)
{
    // The default UINT64_MAX stands for "use the payload's size", so any other value lets the
    // header lie, e.g. announce 1000 bytes and carry none.
    const uint64_t n = announced == UINT64_MAX ? payload.size() : announced;
    std::string out(1, char(first));
    // 0x80 sets the mask bit that every client frame must carry; lengths of 126 or more use an
    // extended field, e.g. 200 gives 0xFE, 0x00, 0xC8.
    if (n < 126) {
        out += char(0x80 | n);
    } else if (n <= 0xFFFF) {
        out += char(0x80 | 126);
        out += char(n >> 8);
        out += char(n & 0xFF);
    } else {
        out += char(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out += char((n >> shift) & 0xFF);
    }
    // Four mask-key bytes follow the length, and the payload is appended after them unchanged.
    out += std::string(4, '\0');
    return out + payload;
}

std::vector<PortSocket> portSockets(int port)
{
    char suffix[8];
    // /proc/net/tcp prints ports as four uppercase hex digits after a colon, e.g. port 8080
    // becomes ":1F90".
    std::snprintf(suffix, sizeof suffix, ":%04X", unsigned(port));
    std::vector<PortSocket> found;
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);   // column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        // The fifth column holds "tx_queue:rx_queue" as two 8-digit hex fields, split below into
        // toSend and unread.
        fields >> slot >> local >> remote >> state >> queues;
        const bool serverSide = local.find(suffix) != std::string::npos;
        if (serverSide || remote.find(suffix) != std::string::npos)
            found.push_back({serverSide, state, queues.substr(0, 8), queues.substr(9)});
    }
    return found;
}

bool nothingInFlight(int port)
{
    for (const PortSocket &s : portSockets(port))
        if ((s.serverSide ? s.unread : s.toSend) != "00000000")
            return false;
    return true;
}

RawClient::RawClient(int port, int receiveBuffer)
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    // The buffer size must be set before connect, because the window offered to the peer is fixed
    // during the handshake.
    if (receiveBuffer > 0)
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure fd_ is left at -1, which is what ok() reports.
    if (connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

RawClient::~RawClient()
{
    if (fd_ >= 0)
        close(fd_);
}

std::string RawClient::upgradeRequest(const std::string &path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
           "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\n\r\n";
}

bool RawClient::handshake(const std::string &path, int ms)
{
    return send(upgradeRequest(path)) && upgraded(ms);
}

bool RawClient::upgraded(int ms)
{
    // One byte at a time, so that nothing after the answer is taken.
    std::string answer;
    char c;
    while (answer.find("\r\n\r\n") == std::string::npos) {
        if (!waitReadable(ms) || recv(fd_, &c, 1, 0) != 1)
            return false;
        answer += c;
    }
    // rfind with position 0 acts as a prefix test on the status line.
    return answer.rfind("HTTP/1.1 101", 0) == 0;
}

bool RawClient::send(const std::string &bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE; the loop
        // resends whatever a partial send left over.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

bool RawClient::readToEnd(int ms, std::size_t *received)
{
    QElapsedTimer t;
    t.start();
    char buf[65536];
    std::size_t total = 0;
    // The wait is sliced into 100 ms polls so the overall deadline is checked between slices.
    while (t.elapsed() < ms) {
        if (!waitReadable(100))
            continue;
        const ssize_t n = recv(fd_, buf, sizeof buf, 0);
        // An orderly close (0) and a receive error both count as the end.
        if (n <= 0) {
            if (received)
                *received = total;
            return true;
        }
        total += std::size_t(n);
    }
    return false;
}

std::string RawClient::nextText(int ms)
{
    std::string text;
    return next(kText & 0x0F, text, ms) ? text : std::string();
}

int RawClient::closeCode(int ms)
{
    std::string status;
    if (!next(kClose & 0x0F, status, ms) || status.size() < 2)
        return -1;
    // The two bytes are big-endian, e.g. 0x03 0xE8 gives 1000.
    return uint8_t(status[0]) << 8 | uint8_t(status[1]);
}

// Each wait for data gets the full `ms`, so the whole call may take longer than `ms` when it skips
// frames.
bool RawClient::next(uint8_t opcode, std::string &payload, int ms)
{
    for (;;) {
        uint8_t head[2];
        if (!readExactly(head, 2, ms))
            return false;
        // The mask bit is dropped; server frames are read as unmasked.
        uint64_t n = head[1] & 0x7F;
        const int extra = n == 126 ? 2 : n == 127 ? 8 : 0;
        if (extra) {
            uint8_t len[8];
            if (!readExactly(len, uint64_t(extra), ms))
                return false;
            n = 0;
            for (int i = 0; i < extra; ++i)
                n = (n << 8) | len[i];
        }
        payload.assign(n, '\0');
        if (n && !readExactly(reinterpret_cast<uint8_t *>(&payload[0]), n, ms))
            return false;
        // Frames with other opcodes are read fully and discarded, so the stream stays aligned on
        // frame boundaries.
        if ((head[0] & 0x0F) == opcode)
            return true;
    }
}

bool RawClient::waitReadable(int ms)
{
    pollfd p = {fd_, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

bool RawClient::readExactly(uint8_t *out, uint64_t n, int ms)
{
    for (uint64_t done = 0; done < n;) {
        if (!waitReadable(ms))
            return false;
        const ssize_t got = recv(fd_, out + done, n - done, 0);
        // A return of 0 means the peer closed before `n` bytes arrived.
        if (got <= 0)
            return false;
        done += uint64_t(got);
    }
    return true;
}

}  // namespace rawws
