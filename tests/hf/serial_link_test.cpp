// The HF link over a serial port: a pseudo-terminal whose other end the
// emulated reader answers.
#include "hf_fixture.h"
#include "emu_reader.h"
#include "serialport.h"

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <unistd.h>

using namespace hftest;
using emu::Bytes;
using emu::SerialPort;

namespace {

class SerialLink : public HfSerialReader {
protected:
    std::string lastOnLine() const
    {
        auto frames = port->received();
        return frames.empty() ? "" : emu::toHex(frames.back());
    }
    void answerWith(const char *hex) { port->answerNextWith({{emu::fromHex(hex), 0}}); }
};

TEST_F(SerialLink, RequestIsWrappedAndStuffed)
{
    EXPECT_EQ(hv.RK_GetReaderID(kAddress), 258);
    // Length 6 and check 0x06 are computed before stuffing.
    EXPECT_EQ(lastOnLine(), "0200060110021003" "0603");

    // Data 0x10 0x02 goes on the line as 10 10 10 02.
    const unsigned char none[1] = {0};
    unsigned char out[256];
    int outLen = -1;
    EXPECT_EQ(RK_SendCMD(kAddress, 0x10, 0x02, 0, none, outLen, out), 1);
    EXPECT_EQ(lastOnLine(), "020008011002fb10101002e203");
}

TEST_F(SerialLink, ReplyWithFramingBytesInItsData)
{
    // Line bytes: 02 00 0d 01 10 02 05 00 10 02 10 03 10 10 0d 11 13 15 03
    const Bytes serial = {0x02, 0x03, 0x10, 0x0D, 0x11, 0x13};
    reader->state<emu::ReaderControl>().serial = serial;
    unsigned char out[256];
    memset(out, 0xEE, sizeof out);
    ASSERT_EQ(hv.RK_GetReaderSerial(kAddress, out), 6);
    EXPECT_EQ(Bytes(out, out + 6), serial);
    EXPECT_EQ(out[6], 0xEE);
}

struct SerialReplyRow {
    const char *what;
    const char *line;   // the reply as it arrives, stuffed
    int result;         // of RK_GetReaderVersion
};

TEST_F(SerialLink, ReplyChecks)
{
    const std::vector<SerialReplyRow> rows = {
        {"check byte 0x10, stuffed", "02 00 09 01 10 02 04 00 12 0c 10 10 03", 0x120C},
        {"bad check byte", "02 00 09 01 10 02 04 00 12 0c 11 03", -1},
        {"length field one too many", "02 00 0a 01 10 02 04 00 12 0c 13 03", -1},
        {"byte after the closing 0x03", "02 00 09 01 10 02 04 00 12 0c 10 10 03 55", -1},
        {"non-zero status", "02 00 09 01 10 02 04 01 12 0c 11 03", 0},
        {"another address and command", "02 00 09 07 07 22 00 12 0c 35 03", 0x120C},
        {"shorter than any reply", "02 00 05 01 10 02 06 03", -1},
    };
    for (const SerialReplyRow &row : rows) {
        SCOPED_TRACE(row.what);
        answerWith(row.line);
        EXPECT_EQ(hv.RK_GetReaderVersion(kAddress), row.result);
    }
}

TEST_F(SerialLink, ReplyArrivingInPieces)
{
    // Split right after an escape byte; the second piece comes later.
    EXPECT_EQ(onSchedule(60, [&] {
                  port->answerNextWith({{emu::fromHex("02 00 09 01 10"), 0},
                                        {emu::fromHex("02 04 00 12 0c 10 10 03"), 30}});
                  return hv.RK_GetReaderVersion(kAddress);
              }),
              0x120C);
}

// After a reply that did not end cleanly, the bytes still arriving for it
// are dropped before the next request, which then gets its own answer.
struct SerialResyncRow {
    const char *what;
    std::vector<SerialPort::Piece> pieces;   // the failing reply, as it arrives
};

TEST_F(SerialLink, NextCommandSucceedsAfterAnUncleanReply)
{
    Bytes overLong = {0x02};
    overLong.insert(overLong.end(), 1100, 0x55);   // past what one reply is read into
    overLong.push_back(0x03);
    const std::vector<SerialResyncRow> rows = {
        {"reply past the reply buffer", {{overLong, 0}}},
        // The version window is 100 ms: the reply is given up after its
        // second piece, and its last piece comes late.
        {"last piece after the window",
         {{emu::fromHex("02 00 09 01"), 0}, {emu::fromHex("10 02"), 150},
          {emu::fromHex("04 00 09 09 0e 03"), 50}}},
        {"reply failing its check, a stale one behind it",
         {{emu::fromHex("02 00 09 01 10 02 04 00 12 0c 11 03"), 0},
          {emu::fromHex("02 00 09 01 10 02 04 00 09 09 0e 03"), 10}}},
    };
    for (const SerialResyncRow &row : rows) {
        SCOPED_TRACE(row.what);
        port->answerNextWith(row.pieces);
        EXPECT_EQ(hv.RK_GetReaderVersion(kAddress), -1);
        // Let the rest of the failed reply reach the port, as it would
        // before a real next command.
        ASSERT_TRUE(port->waitForScriptsWritten(testbounds::kGenerousWaitMs));
        answerWith("02 00 09 01 10 02 04 00 12 0c 10 10 03");
        port->clearReceived();
        EXPECT_EQ(hv.RK_GetReaderVersion(kAddress), 0x120C);
        EXPECT_EQ(port->received().size(), 1u);
    }
}

TEST_F(SerialLink, ExtremeReplyWindowsStillEnd)
{
    unsigned char out[256];
    int outLen = 0;
    const unsigned char param[1] = {0x77};
    // A negative window reads on once for the rest of a split reply.
    port->answerNextWith({{emu::fromHex("02 00 08 01 10 02 fb"), 0},
                          {emu::fromHex("00 77 87 03"), 30}});
    EXPECT_EQ(RK_SendCMD(kAddress, 1, INT_MIN, 1, param, outLen, out), 1);
    EXPECT_EQ(outLen, 1);
    EXPECT_EQ(out[0], 0x77);
    EXPECT_EQ(RK_SendCMD(kAddress, 1, INT_MAX, 1, param, outLen, out), 1);
    EXPECT_EQ(outLen, 1);
}

TEST_F(SerialLink, PortIsRawAndEightNoneOne)
{
    hv.RK_ComFree();
    // Leave the line cooked, with every translation a frame could suffer.
    int fd = open(port->devicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    t.c_iflag |= IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK;
    t.c_lflag |= ICANON | ECHO | ECHOE | ISIG;
    t.c_oflag |= OPOST;
    t.c_cflag |= PARENB | CSTOPB;
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);

    ASSERT_EQ(hv.RK_ComInitial(port->portNumber(), 19200), 1);
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    close(fd);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, unsigned(CS8));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);

    // 0x11 and 0x13 (XON, XOFF) and 0x0D come through unchanged.
    reader->state<emu::ReaderControl>().serial = {0x11, 0x13, 0x0D, 0x0A};
    unsigned char out[16];
    ASSERT_EQ(hv.RK_GetReaderSerial(kAddress, out), 4);
    EXPECT_EQ(Bytes(out, out + 4), Bytes({0x11, 0x13, 0x0D, 0x0A}));
}

TEST_F(SerialLink, OpenFailures)
{
    EXPECT_EQ(hv.RK_ComInitial(port->portNumber(), 115200), 0);
    EXPECT_EQ(hv.RK_ComInitial(port->portNumber(), 57600), 0);
    EXPECT_EQ(hv.RK_ComInitial(100, 9600), 0);
    EXPECT_EQ(hv.RK_ComInitial(-1, 9600), 0);
    EXPECT_EQ(hv.RK_ComInitial(INT_MIN, 9600), 0);
    // The port open before was closed by the first attempt: no link.
    port->clearReceived();
    EXPECT_EQ(hv.RK_GetReaderID(0), -1);
    EXPECT_TRUE(port->received().empty());
    ASSERT_EQ(hv.RK_ComInitial(port->portNumber(), 38400), 1);
    EXPECT_EQ(hv.RK_GetReaderID(0), kAddress);
}

TEST_F(SerialLink, ComFreeSelectsNoLink)
{
    EXPECT_EQ(hv.RK_ComFree(), 1);
    EXPECT_EQ(hv.RK_ComFree(), 1);
    EXPECT_EQ(hv.RK_Buzzer(kAddress, 1, 1, 1), -1);
    EXPECT_TRUE(port->received().empty());
}

TEST_F(SerialLink, FramesGoOnlyOverTheSelectedLink)
{
    ASSERT_EQ(hv.RK_USBHIDInitial(), 1);
    EXPECT_EQ(hv.RK_Buzzer(kAddress, 1, 2, 3), 1);
    EXPECT_TRUE(port->received().empty());
    ASSERT_EQ(hv.RK_ComInitial(port->portNumber(), 9600), 1);
    EXPECT_EQ(hv.RK_Buzzer(kAddress, 1, 2, 3), 1);
    EXPECT_EQ(port->received().size(), 1u);
    EXPECT_EQ(emu::usbLink(*reader).out.size(), 1u);   // only the first buzzer
    EXPECT_EQ(emu::openHandleCount(), 1u);
}

}  // namespace
