// Reply windows. On the serial line each command waits for the rest of its
// reply for a window of its own: a reply whose middle comes just inside the
// window is taken, one whose middle comes just after it is cut off (-1) at
// once rather than waited for. The commands' windows lie 100 ms or more
// apart, so both margins below stay clear of the neighbouring windows.
// Over USB every report transfer waits 2000 ms, whatever the command's
// window.
#include "hf_fixture.h"

#include <chrono>
#include <functional>
#include <vector>

namespace {

using hftest::kAddress;

struct WindowRow {
    const char *name;
    int windowMs;
    uint8_t status;     // the reply's status byte
    int answered;       // the result when the whole reply came in time
    std::function<int(Holvex &)> call;
};

// How far before and after the window's edge the middle of the reply
// arrives. A writer thread that ran late on a busy machine makes an early
// row inconclusive (onSchedule), as long as the middle could still have
// come inside the window: kEarlyMs - kOnTimeSlackMs is the least margin.
constexpr int kEarlyMs = 80, kLateMs = 50;
constexpr int kOnTimeSlackMs = 60;
constexpr int kTailMs = 100;
// A cut-off reply returns well within this after its window; a window too
// long would instead wait out the serial read's 15 s.
constexpr int kCutOffSlackMs = 8000;

class ReplyWindow : public hftest::HfSerialReader {
protected:
    // The reply cut in three: the opening bytes at once, the middle `midMs`
    // later and, when `withTail`, the closing bytes kTailMs after that.
    void answerInPieces(uint8_t status, int midMs, bool withTail)
    {
        emu::Reply r;
        r.status = status;
        const emu::Bytes line = emu::toSerial(reader->buildReply(0x00, r));
        ASSERT_GT(line.size(), 6u);
        const emu::Bytes head(line.begin(), line.begin() + 3), mid(line.begin() + 3, line.begin() + 5),
            tail(line.begin() + 5, line.end());
        std::vector<emu::SerialPort::Piece> pieces = {{head, 0}, {mid, midMs}};
        if (withTail)
            pieces.push_back({tail, kTailMs});
        port->answerNextWith(pieces);
    }
    // Drops closing bytes left unread: reopening the port discards input.
    void drainLine()
    {
        ASSERT_TRUE(port->waitForScriptsWritten(testbounds::kGenerousWaitMs));
        ASSERT_EQ(hv.RK_ComInitial(port->portNumber(), 9600), 1);
    }
};

TEST_F(ReplyWindow, EachCommandWaitsItsOwnWindow)
{
    unsigned char buf[256], b1 = 0;
    int len = 0;
    unsigned int u32 = 0;
    const unsigned char key6[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const unsigned char key16[16] = {0};
    const unsigned char uid[4] = {0x0a, 0x0b, 0x0c, 0x0d};
    const unsigned char teminate[6] = {1, 2, 3, 4, 5, 6};
    const unsigned char uid8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<WindowRow> rows = {
        {"request", 100, 1, -3, [&](Holvex &h) { unsigned short t; return h.RK_RequestCard(kAddress, 0x52, &t); }},
        {"Mifare authentication", 500, 1, -3, [&](Holvex &h) { return h.RK_KeyAuthorization(kAddress, 0x60, 4, key6); }},
        {"Mifare block read", 1000, 1, -3, [&](Holvex &h) { return h.RK_ReadaBlock(kAddress, 4, 16, buf); }},
        {"Type A activation", 400, 1, -3, [&](Holvex &h) { return h.RK_TypeA_Reset(kAddress, 0x52, 0, &len, buf); }},
        {"Mifare read of 3 blocks", 300, 1, -3, [&](Holvex &h) { return h.RK_ReadM1MultiBlock(kAddress, 4, 3, &len, buf); }},
        {"Type B activation", 400, 1, -3, [&](Holvex &h) { return h.RK_TypeB_Reset(kAddress, 'S', &len, buf); }},
        {"AT88RF020 key check", 300, 1, -3, [&](Holvex &h) { return h.RK_AT88RF020_Check(kAddress, key16); }},
        {"SRI read of 2 blocks", 200, 1, -3, [&](Holvex &h) { return h.RK_SR512_ReadMulti(kAddress, 0, 2, &len, buf); }},
        {"MIFARE Plus level 3 authentication", 500, 1, -3, [&](Holvex &h) { return h.RK_MFP_L3_Authorization(kAddress, 0x60, 4, key16); }},
        {"MIFARE Plus read of 2 blocks", 200, 1, -3, [&](Holvex &h) { return h.RK_MFP_CommonRead(kAddress, 0x4000, 2, &len, buf); }},
        {"NTAG read", 100, 1, -3, [&](Holvex &h) { return h.RK_NTag_Read(kAddress, 4, &len, buf); }},
        {"Topaz read", 100, 1, -3, [&](Holvex &h) { return h.RK_TOPAZ_ReadByte(kAddress, uid, 1, 2, &b1); }},
        {"SLE4442 read", 500, 1, -3, [&](Holvex &h) { return h.RK_SLE_ReadMainMemory(kAddress, 0, 4, buf); }},
        {"vetra balance", 500, 1, -2, [&](Holvex &h) { return h.RK_Vetra_Balance(kAddress, &u32); }},
        {"vetra SAM initial", 1000, 1, -2, [&](Holvex &h) { return h.RK_Vetra_SamInitial(kAddress, 0, 1, teminate, key16, 0); }},
        {"ISO 15693 read", 200, 1, -3, [&](Holvex &h) { return h.RK_ISO15693_Read(kAddress, 0x22, uid8, 0, 1, buf, &b1); }},
        {"ISO 15693 write", 400, 1, -3, [&](Holvex &h) { return h.RK_ISO15693_Write(kAddress, 0x22, uid8, 0, 4, key16); }},
        {"SAM reset", 700, 1, -3, [&](Holvex &h) { return h.RK_SAM_Reset(kAddress, 1, &len, buf); }},
        {"SAM APDU", 1000, 1, -3, [&](Holvex &h) { return h.RK_SAM_COS(kAddress, 1, 5, key16, &len, buf); }},
        {"reader address", 100, 1, 0, [&](Holvex &h) { return h.RK_GetReaderID(kAddress); }},
        {"pass-through with TimeOut 3", 300, 0, 1, [&](Holvex &) { return RK_SendCMD(kAddress, 0, 3, 0, nullptr, len, buf); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The library's own thread held up on a busy machine reads the
        // middle late and cuts the reply off: tried again. A window too
        // short cuts it off every time.
        int inTime = 0;
        for (int attempt = 0; attempt < kTimingAttempts; ++attempt) {
            inTime = onSchedule(kOnTimeSlackMs, [&] {
                answerInPieces(row.status, row.windowMs - kEarlyMs, true);
                return row.call(hv);
            });
            if (inTime == row.answered)
                break;
            drainLine();   // keep what follows clear of this reply's tail
        }
        EXPECT_EQ(inTime, row.answered);

        answerInPieces(row.status, row.windowMs + kLateMs, false);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(row.call(hv), -1);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        EXPECT_LT(took.count(), row.windowMs + kCutOffSlackMs);
    }
}

using UsbTransfers = hftest::HfReader;

// The reply window bounds only the serial line: over USB each report, out
// and in, is one transfer with a time-out of 2000 ms, also for the commands
// with the longest windows. (After an exchange that failed, the next
// request first drains stale input with short reads: a clean exchange goes
// before each row so that only the row's own transfers are recorded.)
TEST_F(UsbTransfers, EveryTransferWaits2000Ms)
{
    unsigned char buf[256];
    int len = 0;
    unsigned char cardNo[8];
    const unsigned char key16[16] = {0};
    emu::UsbLink &link = emu::usbLink(*reader);
    const std::vector<std::pair<const char *, std::function<void()>>> rows = {
        {"read block, window 1000 ms", [&] { hv.RK_ReadaBlock(kAddress, 4, 16, buf); }},
        {"multi-block read, 3000 ms", [&] { hv.RK_ReadM1MultiBlock(kAddress, 0, 30, &len, buf); }},
        {"vetra key change, 5000 ms",
         [&] { hv.RK_Vetra_ChangeKey(kAddress, key16, 0, key16, 0, cardNo); }},
        {"reader address", [&] { hv.RK_GetReaderID(kAddress); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.first);
        ASSERT_GT(hv.RK_GetReaderID(kAddress), 0);
        link.inTimeouts.clear();
        link.outTimeouts.clear();
        row.second();
        ASSERT_EQ(link.outTimeouts.size(), 1u);
        ASSERT_GE(link.inTimeouts.size(), 1u);
        EXPECT_EQ(link.outTimeouts[0], 2000u);
        for (unsigned t : link.inTimeouts)
            EXPECT_EQ(t, 2000u);
    }
}

}  // namespace
