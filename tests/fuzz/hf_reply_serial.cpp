// HF reader replies over the serial line. The input is what the line holds
// when a version query reads its reply: it goes through the link's reply
// collection (ReadSerial, SerialReplyComplete, ReadData) on a
// pseudo-terminal, then the codec's unstuffing and checks. The decoder is
// also given the bytes directly, and stuffing then unstuffing any frame
// gives it back unchanged.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>
#include <vector>

#include "PCComm.h"
#include "generous_wait.h"
#include "serialport.h"
#include "untFunction.h"

namespace {

const unsigned char kVersionCmd = 0x04;
// More than one read takes, so a reply the buffer cuts off is reached too.
const size_t kLineMax = REPLY_BUF_SIZE + 64;

struct Line {
    emu::SerialPort port{nullptr};   // collects the requests, answers none
    int own = -1;                    // the test's own descriptor of the line
};

Line *OpenLine()
{
    auto *l = new Line;
    if (!l->port.ok() || OpenPort_(l->port.portNumber(), 9600) != 1)
        abort();
    l->own = OpenPort(l->port.portNumber(), 9600);
    if (l->own < 0)
        abort();
    return l;
}

// Puts `bytes` on the line and waits until all of them can be read, so the
// link (which waits for nothing under fuzzing) finds the whole input.
void Preload(Line &l, const uint8_t *data, size_t size)
{
    // A resync the last run left due would drop the input: do it now.
    WriteData(l.own, nullptr, 0);
    l.port.sendRaw(emu::Bytes(data, data + size));
    // The emulator's writer thread may be slow on a busy machine: a bound
    // by the clock, not by turns of the loop.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testbounds::kGenerousWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int ready = 0;
        if (ioctl(l.own, FIONREAD, &ready) != 0 || static_cast<size_t>(ready) >= size)
            return;
    }
    abort();
}

void ThroughTheLink(Line &l, const uint8_t *data, size_t size)
{
    Preload(l, data, size);
    unsigned char reply[REPLY_BUF_SIZE];
    unsigned char status = 0;
    int n = Transact(0, kVersionCmd, nullptr, 0, reply, &status, 0, 0);
    if (n > REPLY_DATA_MAX - 2)   // a serial frame also carries 0x02 and 0x03
        abort();
    tcflush(l.own, TCIFLUSH);
    l.port.clearReceived();
}

void Directly(const uint8_t *data, size_t size)
{
    // An exact copy, so a read past the received bytes is caught.
    std::vector<unsigned char> in(data, data + size);
    int id = 0;
    unsigned char cmd = 0, status = 0;
    unsigned char out[REPLY_BUF_SIZE];
    int m = DecodeByte_Receive(&id, &cmd, &status, static_cast<int>(size), in.data(), out);
    if (m > REPLY_DATA_MAX - 2)
        abort();

    if (size > FRAME_MAX)
        return;
    std::vector<unsigned char> stuffed(2 * size + 1), back(2 * size + 1);
    int s = ConvertData(static_cast<int>(size), in.data(), stuffed.data());
    int b = De_ConvertData(s, stuffed.data(), back.data());
    if (b != static_cast<int>(size) || (size > 0 && memcmp(back.data(), in.data(), size) != 0))
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Line *line = OpenLine();
    if (size > kLineMax)
        return 0;
    if (size > 0)
        ThroughTheLink(*line, data, size);
    if (size <= REPLY_BUF_SIZE)
        Directly(data, size);
    return 0;
}
