// Reader control commands of libholvex against the emulated HF reader.
#include "hf_fixture.h"
#include "emu_reader.h"

#include <cstring>
#include <string>
#include <vector>

using namespace hftest;
using emu::Bytes;
using emu::Fault;

namespace {

// Fixture for reader-level commands: the tests call `hv`, inspect or preset the emulator's reader
// state through `ctl()`, and check the bytes sent through `lastData()`.
class ReaderControl : public HfReader {
protected:
    // The same state object is both read, to see what a command changed (`baudIndex`, `rfOn`,
    // `memory`), and written before a call, to choose what the reader answers (`version`,
    // `lfCardId`, `module433`).
    emu::ReaderControl &ctl() { return reader->state<emu::ReaderControl>(); }
    // The request data of the last frame: after length, address and
    // command, before the check byte.
    Bytes lastData() const
    {
        // Callers must leave at least one logged request; DisplayBytes asserts the log is
        // non-empty first.
        const Bytes &r = reader->log.back().request;
        // Five leading bytes are the two length bytes, two address bytes and command byte. For
        // example, frame 00 07 01 02 10 05 11 yields just 05.
        return Bytes(r.begin() + 5, r.end() - 1);
    }
};

// RK_ComNewBound maps a bit rate to the reader's index (115200 gives 7, 4800 gives 0) and returns
// the reply's status byte. It returns -1 only when the rate has no index or no reply comes.
TEST_F(ReaderControl, BaudIndexFromTheTable)
{
    EXPECT_EQ(hv.RK_ComNewBound(kAddress, 115200), 0);
    EXPECT_EQ(ctl().baudIndex, 7);
    // A rate the reader has no index for leaves it at the one it has.
    reader->log.clear();
    // Refused before any frame is built, so the log stays empty and the stored index keeps 7.
    EXPECT_EQ(hv.RK_ComNewBound(kAddress, 300), -1);
    EXPECT_TRUE(reader->log.empty());
    EXPECT_EQ(ctl().baudIndex, 7);
    EXPECT_EQ(hv.RK_ComNewBound(kAddress, 4800), 0);
    EXPECT_EQ(ctl().baudIndex, 0);
    // The status byte itself is the result.
    reader->inject({Fault::Status, 0x33});
    // Most other commands here turn a non-zero status into -1; this one hands it back unchanged,
    // so 0x33 comes out as 0x33.
    EXPECT_EQ(hv.RK_ComNewBound(kAddress, 9600), 0x33);
    reader->inject({Fault::Silence});
    EXPECT_EQ(hv.RK_ComNewBound(kAddress, 9600), -1);
}

// RK_SetReaderID returns 1 even on a non-zero status; only a broken reply gives -1. The emulator
// takes on the new address, so each next call must use it.
TEST_F(ReaderControl, SetAddressIgnoresTheStatus)
{
    EXPECT_EQ(hv.RK_SetReaderID(kAddress, 0x0A0B), 1);
    EXPECT_EQ(reader->address, 0x0A0B);
    // The request also carries two zero bytes after the new address.
    EXPECT_EQ(ctl().addressExtra, Bytes({0, 0}));
    reader->inject({Fault::Status, 1});
    // Addressed to 0x0A0B because the previous call moved the reader there.
    EXPECT_EQ(hv.RK_SetReaderID(0x0A0B, 0x0001), 1);
    reader->inject({Fault::BadCheck});
    EXPECT_EQ(hv.RK_SetReaderID(0x0001, 0x0002), -1);
}

// 258 is 0x0102, the address bytes 01 02 seen in every request. A refused query returns 0 rather
// than -1, for both address and version.
TEST_F(ReaderControl, AddressAndVersion)
{
    EXPECT_EQ(hv.RK_GetReaderID(0), 258);
    reader->inject({Fault::Status, 2});
    EXPECT_EQ(hv.RK_GetReaderID(0), 0);
    ctl().version = 0xFEDC;
    EXPECT_EQ(hv.RK_GetReaderVersion(kAddress), 0xFEDC);
    reader->inject({Fault::Status, 2});
    EXPECT_EQ(hv.RK_GetReaderVersion(kAddress), 0);
}

// RK_SCANReader takes a plain function, which cannot capture, so results land in this global; it
// is cleared before each scan.
std::vector<int> g_scanned;
void recordScan(int address) { g_scanned.push_back(address); }

// An accepted address or version query whose reply is too short for the
// 16-bit value is a failure, not a value padded with zeros (05 alone is no
// address 0x0500), on the open reader and in the scan alike.
TEST_F(ReaderControl, ShortValueRepliesAreFailures)
{
    // An empty reply and a one-byte reply, both one or two bytes short of the 16-bit value.
    for (const Bytes &data : {Bytes{}, Bytes{0x05}}) {
        SCOPED_TRACE(emu::toHex(data));
        // Garbage delivers the given frame verbatim as the next reply. Here that is an accepted
        // (status 0) reply to command 0x03, used for the address query; 0x04 is used for the
        // version query.
        reader->inject({Fault::Garbage, 0, replyFrame(kAddress, 0x03, 0, data)});
        EXPECT_EQ(hv.RK_GetReaderID(0), -1);
        reader->inject({Fault::Garbage, 0, replyFrame(kAddress, 0x04, 0, data)});
        EXPECT_EQ(hv.RK_GetReaderVersion(kAddress), -1);

        // The scan runs with the USB link freed, and the link is reopened at the end of each pass
        // so the next pass's queries have one.
        hv.RK_USBHIDFree();
        g_scanned.clear();
        reader->inject({Fault::Garbage, 0, replyFrame(0, 0x03, 0, data)});
        hv.RK_SCANReader(recordScan);
        // One scanned address, reported as -1 rather than 0x0500 or 0.
        EXPECT_EQ(g_scanned, std::vector<int>{-1});
        ASSERT_EQ(hv.RK_USBHIDInitial(), 1);
    }
}

// Default emulator values: serial "RD001234", number 00 00 00 01. On a non-zero status both calls
// still return the length, but leave the buffer untouched.
TEST_F(ReaderControl, SerialAndNumberCopiedOnlyOnSuccess)
{
    unsigned char out[256];
    memset(out, 0xEE, sizeof out);
    ASSERT_EQ(hv.RK_GetReaderSerial(kAddress, out), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 8), "RD001234");
    EXPECT_EQ(out[8], 0xEE);   // no terminator added

    memset(out, 0xEE, sizeof out);
    reader->inject({Fault::Status, 1});
    EXPECT_EQ(hv.RK_GetReaderSerial(kAddress, out), 8);
    EXPECT_EQ(out[0], 0xEE);

    reader->inject({Fault::Status, 1});
    EXPECT_EQ(hv.RK_GetReaderNo(kAddress, out), 4);
    EXPECT_EQ(out[0], 0xEE);
    ASSERT_EQ(hv.RK_GetReaderNo(kAddress, out), 4);
    EXPECT_EQ(Bytes(out, out + 4), Bytes({0, 0, 0, 1}));
}

// One expected display request. Spaces in `data` only separate count, padding and text for
// reading.
struct DisplayRow {
    const char *text;
    int alignment;
    const char *data;   // request data: count, then the display bytes
};

TEST_F(ReaderControl, DisplayBytes)
{
    // Alignment 3 pads on the left to 8 digit positions, alignment 2 pads left by half the free
    // positions, and 1 and 0 add nothing. A dot after a digit shares its position, while any other
    // dot takes one. "12.5" has 3 positions, so alignment 3 gives 5 zero bytes and alignment 2
    // gives (8-3)/2 = 2. The count byte is the number of bytes after it. Alignment 1 cuts long
    // text to 16 bytes instead of refusing it.
    const std::vector<DisplayRow> rows = {
        {"12.5", 3, "0900000000003132 2e35"},
        {"12.5", 2, "060000 31322e35"},
        {"12.5", 1, "04 31322e35"},
        {"12.5", 0, "04 31322e35"},
        {".5", 3, "08 000000000000 2e35"},
        {"1..2", 3, "09 0000000000 312e2e32"},
        {"", 2, "04 00000000"},
        {"12345678.", 3, "09 3132333435363738 2e"},
        {"abcdefghijklmnopqrst", 1, "10 6162636465666768696a6b6c6d6e6f70"},
    };
    for (const DisplayRow &row : rows) {
        SCOPED_TRACE(std::string(row.text) + " / " + std::to_string(row.alignment));
        reader->log.clear();
        EXPECT_EQ(hv.RK_LEDDisplay(kAddress, row.alignment, row.text), 1);
        ASSERT_FALSE(reader->log.empty());
        EXPECT_EQ(lastData(), emu::fromHex(row.data));
    }
}

// "123456.78.9" also has nine positions, since the dots share 6 and 8. None of these calls sends a
// frame.
TEST_F(ReaderControl, DisplayTextWiderThanTheDisplayIsRefused)
{
    // Nine digits cannot be padded onto eight.
    EXPECT_EQ(hv.RK_LEDDisplay(kAddress, 3, "123456789"), -1);
    EXPECT_EQ(hv.RK_LEDDisplay(kAddress, 2, "123456.78.9"), -1);
    EXPECT_EQ(hv.RK_LEDDisplay(kAddress, 3, nullptr), -1);
    EXPECT_TRUE(reader->log.empty());
}

// Unlike RK_ComNewBound and the SAM commands, this call reports no reply as -2, apart from a bad
// reply at -1.
TEST_F(ReaderControl, RfField)
{
    EXPECT_EQ(hv.RK_AntennaStatus(kAddress, false), 1);
    EXPECT_FALSE(ctl().rfOn);
    // Switching the field off sends a single data byte 0.
    EXPECT_EQ(lastData(), Bytes({0}));
    reader->inject({Fault::Silence});
    EXPECT_EQ(hv.RK_AntennaStatus(kAddress, true), -2);
    reader->inject({Fault::Status, 1});
    EXPECT_EQ(hv.RK_AntennaStatus(kAddress, true), -1);
    reader->inject({Fault::BadCheck});
    EXPECT_EQ(hv.RK_AntennaStatus(kAddress, true), -1);
    // A reply came, though too long for a frame: a bad reply, not silence.
    reader->inject({Fault::Oversized, 201});
    EXPECT_EQ(hv.RK_AntennaStatus(kAddress, true), -1);
}

// RK_SearchCardMode sends only the mode, leaving no parameter. The Ex form sends the mode, then
// the parameter byte.
TEST_F(ReaderControl, SearchModeAndAntenna)
{
    EXPECT_EQ(hv.RK_SearchCardMode(kAddress, 'B'), 1);
    EXPECT_EQ(ctl().searchMode, 'B');
    EXPECT_TRUE(ctl().searchParam.empty());
    EXPECT_EQ(hv.RK_SearchCardModeEx(kAddress, '1', 0xFF), 1);
    EXPECT_EQ(lastData(), Bytes({'1', 0xFF}));
    reader->inject({Fault::Status, 1});
    EXPECT_EQ(hv.RK_SearchCardMode(kAddress, 'A'), -1);
    EXPECT_EQ(hv.RK_HFSelectAntenna(kAddress, 2), 1);
    EXPECT_EQ(ctl().antenna, 2);
}

// With no low-frequency card the emulator refuses, and the buffer stays untouched. With one,
// exactly its 5 ID bytes are copied.
TEST_F(ReaderControl, LowFrequencyCardId)
{
    unsigned char id[32];
    memset(id, 0xEE, sizeof id);
    EXPECT_EQ(hv.RK_LFCard_ReadID(kAddress, id), -1);   // no card: the reader refuses
    EXPECT_EQ(id[0], 0xEE);
    ctl().lfCardId = {0x12, 0x34, 0x56, 0x78, 0x9A};
    ASSERT_EQ(hv.RK_LFCard_ReadID(kAddress, id), 1);
    EXPECT_EQ(Bytes(id, id + 5), ctl().lfCardId);
    EXPECT_EQ(id[5], 0xEE);
}

// A write takes at most 94 data bytes. 95 and a negative count are refused without sending
// anything.
TEST_F(ReaderControl, ReaderMemoryLimits)
{
    unsigned char data[100];
    for (int i = 0; i < 100; i++) data[i] = uint8_t(i + 1);
    ASSERT_EQ(hv.RK_WriteReaderMemory(kAddress, 0x0100, 94, data), 1);
    EXPECT_EQ(Bytes(ctl().memory.begin() + 0x100, ctl().memory.begin() + 0x100 + 94), Bytes(data, data + 94));
    reader->log.clear();
    EXPECT_EQ(hv.RK_WriteReaderMemory(kAddress, 0, 95, data), -1);
    EXPECT_EQ(hv.RK_WriteReaderMemory(kAddress, 0, -1, data), -1);
    EXPECT_TRUE(reader->log.empty());

    unsigned char out[256];
    memset(out, 0xEE, sizeof out);
    // Exactly the 10 requested bytes are copied; out[10] keeps the 0xEE marker.
    ASSERT_EQ(hv.RK_ReadReaderMemory(kAddress, 0x0100, 10, out), 1);
    EXPECT_EQ(Bytes(out, out + 10), Bytes(data, data + 10));
    EXPECT_EQ(out[10], 0xEE);

    // A reply longer than the bytes asked for would run past the caller's
    // room for them: refused, nothing written.
    memset(out, 0xEE, sizeof out);
    reader->inject({Fault::Garbage, 0, replyFrame(kAddress, 0xB1, 0, Bytes(11, 0x5A))});
    EXPECT_EQ(hv.RK_ReadReaderMemory(kAddress, 0x0100, 10, out), -1);
    EXPECT_EQ(out[0], 0xEE);
}

// RK_SetParam takes at most 99 bytes. RK_GetParam with an empty request returns the stored bytes
// and sets outLen. Out-of-range lengths (100, -3) are refused before sending, and outLen keeps its
// -5.
TEST_F(ReaderControl, ParametersAndTheirLimits)
{
    unsigned char param[128];
    for (int i = 0; i < 128; i++) param[i] = uint8_t(0x80 + i);
    ASSERT_EQ(hv.RK_SetParam(kAddress, 9, 99, param), 1);
    EXPECT_EQ(ctl().params[9], Bytes(param, param + 99));

    unsigned char out[256];
    int outLen = -5;
    ASSERT_EQ(hv.RK_GetParam(kAddress, 9, 0, nullptr, outLen, out), 1);
    EXPECT_EQ(outLen, 99);
    EXPECT_EQ(Bytes(out, out + 99), Bytes(param, param + 99));

    reader->log.clear();
    outLen = -5;
    EXPECT_EQ(hv.RK_SetParam(kAddress, 9, 100, param), -1);
    EXPECT_EQ(hv.RK_GetParam(kAddress, 9, 100, param, outLen, out), -1);
    EXPECT_EQ(hv.RK_GetParam(kAddress, 9, -3, param, outLen, out), -1);
    EXPECT_TRUE(reader->log.empty());
    EXPECT_EQ(outLen, -5);
}

// The module parameters are a fixed 8 bytes in both directions. A non-zero status leaves `out`
// untouched.
TEST_F(ReaderControl, Module433)
{
    const unsigned char set[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    ASSERT_EQ(hv.RK_Set433ModuleParam(kAddress, set), 1);
    EXPECT_EQ(ctl().module433, Bytes(set, set + 8));

    // Exactly eight bytes are handed out, whatever the reply length.
    ctl().module433 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    unsigned char out[16];
    memset(out, 0xEE, sizeof out);
    ASSERT_EQ(hv.RK_Get433ModuleParam(kAddress, out), 1);
    EXPECT_EQ(Bytes(out, out + 8), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(out[8], 0xEE);

    memset(out, 0xEE, sizeof out);
    reader->inject({Fault::Status, 1});
    EXPECT_EQ(hv.RK_Get433ModuleParam(kAddress, out), -1);
    EXPECT_EQ(out[0], 0xEE);
}

// RK_SendCMD is called as a free function. Its request data is the command byte, the time-out
// argument and then the parameters; the emulator echoes the parameters back by default.
TEST_F(ReaderControl, PassThrough)
{
    const unsigned char param[100] = {0xA1, 0xA2, 0xA3};
    unsigned char out[256];
    int outLen = 0;
    ASSERT_EQ(RK_SendCMD(kAddress, 0x42, 30, 3, param, outLen, out), 1);
    EXPECT_EQ(lastData(), Bytes({0x42, 30, 0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(outLen, 3);
    EXPECT_EQ(Bytes(out, out + 3), Bytes({0xA1, 0xA2, 0xA3}));

    ctl().passReplySet = true;
    // A preset reply that RK_SendCMD rejects: -1, with outLen left as it was.
    ctl().passReply = emu::Reply{4, {0x01}, false};
    outLen = -5;
    EXPECT_EQ(RK_SendCMD(kAddress, 0x42, 30, 3, param, outLen, out), -1);
    EXPECT_EQ(outLen, -5);

    // 98 parameter bytes fill the request buffer; one more does not fit.
    ctl().passReplySet = false;
    ASSERT_EQ(RK_SendCMD(kAddress, 1, 1, 98, param, outLen, out), 1);
    EXPECT_EQ(outLen, 98);
    reader->log.clear();
    EXPECT_EQ(RK_SendCMD(kAddress, 1, 1, 99, param, outLen, out), -1);
    EXPECT_EQ(RK_SendCMD(kAddress, 1, 1, -1, param, outLen, out), -1);
    EXPECT_TRUE(reader->log.empty());
}

// Each argument is cut to its low byte: 0x1FF goes out as 0xFF and 0x101 as 1.
TEST_F(ReaderControl, BuzzerAndLedSendLowBytes)
{
    EXPECT_EQ(hv.RK_Buzzer(kAddress, 0x1FF, 2, 3), 1);
    EXPECT_EQ(ctl().buzzer, Bytes({0xFF, 2, 3}));
    EXPECT_EQ(hv.RK_Led(kAddress, 2, 10, 20, 3, 0x101), 1);
    EXPECT_EQ(ctl().led, Bytes({2, 10, 20, 3, 1}));
    reader->inject({Fault::Status, 1});
    EXPECT_EQ(hv.RK_Buzzer(kAddress, 1, 1, 1), -1);
}

}  // namespace
