// A WebSocket client on a bare TCP socket, for clients that misbehave where
// a client library would not let them: a frame header alone, a message past
// a limit, replies left unread. Blocking calls, each with its own bound.
#ifndef LIFECYCLE_RAW_WS_CLIENT_H
#define LIFECYCLE_RAW_WS_CLIENT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rawws {

constexpr uint8_t kText = 0x81;          // FIN, text
constexpr uint8_t kTextFirst = 0x01;     // text, more to come
constexpr uint8_t kContinue = 0x00;      // continuation, more to come
constexpr uint8_t kContinueLast = 0x80;  // continuation, FIN
constexpr uint8_t kClose = 0x88;
constexpr uint8_t kPing = 0x89;

// A client frame: masked, as the protocol requires of clients (the zero key
// leaves the payload as it is). `announced` is the length the header
// claims; by default the payload's own.
std::string frame(uint8_t first, const std::string &payload, uint64_t announced = UINT64_MAX);

// A TCP socket of a port on this network namespace, as /proc/net/tcp
// shows it.
struct PortSocket {
    bool serverSide;                     // the port's own end, else a client's
    std::string state, toSend, unread;   // in the table's hex
};
std::vector<PortSocket> portSockets(int port);

// Whether every byte sent to the port has been read by its server: no
// client socket of the port has anything left to send and no server socket
// anything left unread.
bool nothingInFlight(int port);

class RawClient {
public:
    // Connects to 127.0.0.1:port. A receive buffer of `receiveBuffer` bytes
    // (0: the system's) is set before connecting, so that it bounds the
    // window the service may fill.
    explicit RawClient(int port, int receiveBuffer = 0);
    ~RawClient();
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool ok() const { return fd_ >= 0; }
    // The upgrade request a client sends for `path`.
    static std::string upgradeRequest(const std::string &path);
    // The upgrade request and its "101" answer.
    bool handshake(const std::string &path, int ms);
    // Whether the answer to an upgrade request, read to its blank line, is
    // "101"; false when none came.
    bool upgraded(int ms);
    bool send(const std::string &bytes);
    // Reads until the peer ends the connection (true) or `ms` pass without
    // it (false); `received` counts what came before the end.
    bool readToEnd(int ms, std::size_t *received = nullptr);
    // The payload of the next text frame ("" when none came).
    std::string nextText(int ms);
    // The status code of the next close frame; -1 when none came.
    int closeCode(int ms);

private:
    // The payload of the next frame with the given opcode, skipping others.
    bool next(uint8_t opcode, std::string &payload, int ms);
    bool waitReadable(int ms);
    bool readExactly(uint8_t *out, uint64_t n, int ms);

    int fd_ = -1;
};

}  // namespace rawws

#endif
