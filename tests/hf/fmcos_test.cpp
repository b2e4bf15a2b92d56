// FM COS purse APDUs of libholvex against an emulated Type A CPU card whose
// responses are scripted.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "hf_fixture.h"

namespace {

using emu::Bytes;
using emu::Emulator;
using hftest::kAddress;

// Renders n bytes as lowercase hex, the form the expected request and APDU strings below are
// written in.
std::string hex(const unsigned char *p, size_t n) { return emu::toHex(Bytes(p, p + n)); }

// Fixed inputs. Each is copied byte for byte into the data field of the APDUs that take it, so the
// expected hex strings show these bytes unchanged.
const unsigned char kEight[8] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
const unsigned char kPin[3] = {0x12, 0x34, 0x56};
const unsigned char kNewPin[3] = {0x65, 0x43, 0x21};
const unsigned char kMac[4] = {0xA1, 0xA2, 0xA3, 0xA4};
const unsigned char kPos[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
const unsigned char kDate[4] = {0x20, 0x24, 0x01, 0x02};
const unsigned char kTime[3] = {0x03, 0x04, 0x05};

class FmCos : public hftest::HfReader {
protected:
    // A CPU card that answers every APDU with `response`, activated.
    emu::Card &activate(const std::string &response)
    {
        // The "default" script answers every APDU with the same hex string: response data, if any,
        // followed by the two status word bytes.
        auto card = Emulator::makeCard("typeacpu", {{"default", response}});
        EXPECT_NE(card, nullptr);
        reader->place(card);
        unsigned char ats[256];
        int len = 0;
        // Command 0x52 resets and activates the Type A card, which the FM COS calls need before
        // their APDUs reach the card.
        EXPECT_EQ(hv.RK_TypeA_Reset(kAddress, 0x52, 0, &len, ats), 1);
        // Clears the activation exchange so that lastRequest() and reader->log hold only the
        // operation under test.
        reader->log.clear();
        return *card;
    }
    // Queues a hand-built reply frame for command 0x32, the command byte the APDU requests carry.
    // It replaces the card's scripted answer, so a test can choose the reader status byte and raw
    // response bytes directly.
    void replyWith(uint8_t status, const Bytes &data)
    {
        reader->inject({emu::Fault::Garbage, 0, replyFrame(kAddress, 0x32, status, data)});
    }

    // Output buffers are zeroed per test, so a byte still 0 after a call shows the library wrote
    // nothing there.
    unsigned char buf[256] = {0};
    // buf2 and len8b take the second output of operations that split their response into two
    // fields.
    unsigned char buf2[256] = {0};
    unsigned char len8 = 0, len8b = 0;
    // The status word comes back with SW1 in the low byte and SW2 in the high byte: 90 00 reads as
    // 0x0090 and 6A 82 as 0x826A.
    unsigned short sw = 0;
};

TEST_F(FmCos, GetChallengeFrameIsExact)
{
    // Eight challenge bytes followed by 90 00.
    activate("01020304050607089000");
    ASSERT_EQ(hv.RK_FM_GetChallenge(kAddress, 8, buf, &sw), 1);
    // length 000b, address 0102, command 32, APDU 00 84 00 00 08, XOR.
    EXPECT_EQ(lastRequest(), "000b0102320084000008b6");
    EXPECT_EQ(hex(buf, 8), "0102030405060708");
    EXPECT_EQ(sw, 0x0090);
}

// Each operation's command APDU, worked out by hand. The card answers 90 00.
struct ApduRow {
    // Label for SCOPED_TRACE, so a failing row names itself.
    const char *name;
    // Each row calls one operation with the shared length output, buffer and status word, and
    // ignores any argument it does not use.
    std::function<int(Holvex &, unsigned char *, unsigned char *, unsigned short *)> call;
    // The exact APDU the card must receive, as lowercase hex.
    const char *apdu;
};

TEST_F(FmCos, CommandApdusAreExact)
{
    unsigned char key16[16];
    // Fills key16 with bytes F0 to FF, which show up after Lc 10 in the write key APDU.
    for (int i = 0; i < 16; i++) key16[i] = (unsigned char)(0xF0 + i % 16);
    const unsigned char info[2] = {0x28, 0x00};
    const unsigned char rec[2] = {0x01, 0x02};
    const unsigned char name[2] = {0x3F, 0x00};
    const unsigned char abc[3] = {0xAA, 0xBB, 0xCC};
    // slen and value only give the protected read and balance rows somewhere to write; this test
    // never checks them.
    short slen = 0;
    int value = 0;
    // Encodings traced in the rows: a short file id sets P1 to 0x80 | id (0x15 gives 95); a record
    // reference puts id << 3 | mode in P2 (1, 4 gives 0c); amounts and serials go least
    // significant byte first (100 gives 64000000). In the load, purchase and unload rows, P2 comes
    // from the first argument and the first data byte from the second.
    const ApduRow rows[] = {
        {"get challenge", [](Holvex &h, unsigned char *, unsigned char *b, unsigned short *s) { return h.RK_FM_GetChallenge(kAddress, 4, b, s); },
         "0084000004"},
        {"external authenticate", [](Holvex &h, unsigned char *, unsigned char *, unsigned short *s) { return h.RK_FM_ExternalAuthenticate(kAddress, 1, 8, kEight, s); },
         "00820001081112131415161718"},
        {"internal authenticate", [](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_InternalAuthenticate(kAddress, 0, 2, 8, kEight, l, b, s); },
         "00880002081112131415161718"},
        {"select", [&](Holvex &, unsigned char *l, unsigned char *b, unsigned short *s) { return RK_FM_Select(kAddress, 0, 2, name, 0, l, b, s); },
         "00a40000023f0000"},
        {"read binary by offset", [](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_ReadBinary(kAddress, 0, 0x0123, 0x10, l, b, s); },
         "00b0012310"},
        {"read binary by short id", [](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_ReadBinary(kAddress, 0x15, 0x10, 0x10, l, b, s); },
         "00b0951010"},
        {"read binary, last offset", [](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_ReadBinary(kAddress, 0, 0x7FFF, 4, l, b, s); },
         "00b07fff04"},
        {"read binary, last short id and offset", [](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_ReadBinary(kAddress, 0x1F, 0xFF, 4, l, b, s); },
         "00b09fff04"},
        {"read record", [](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_ReadRecord(kAddress, 1, 3, 4, 0x20, l, b, s); },
         "00b2030c20"},
        {"read record, current file", [](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_ReadRecord(kAddress, 0, 3, 4, 0x20, l, b, s); },
         "00b2030420"},
        {"read record, last id and mode", [](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_ReadRecord(kAddress, 0x1F, 1, 7, 0, l, b, s); },
         "00b201ff00"},
        {"update binary", [&](Holvex &h, unsigned char *, unsigned char *, unsigned short *s) { return h.RK_FM_UpdateBinary(kAddress, 0x16, 5, 3, abc, s); },
         "00d6960503aabbcc"},
        {"update record", [&](Holvex &h, unsigned char *, unsigned char *, unsigned short *s) { return h.RK_FM_UpdaterRecord(kAddress, 2, 1, 4, 2, rec, s); },
         "00dc0114020102"},
        {"append record", [&](Holvex &h, unsigned char *, unsigned char *, unsigned short *s) { return h.RK_FM_AppendRecord(kAddress, 3, 2, rec, s); },
         "00e20018020102"},
        {"verify pin", [](Holvex &h, unsigned char *, unsigned char *, unsigned short *s) { return h.RK_FM_VerifyPin(kAddress, 0, 3, kPin, s); },
         "0020000003123456"},
        {"erase DF", [](Holvex &h, unsigned char *, unsigned char *, unsigned short *s) { return h.RK_FM_EraseDF(kAddress, s); },
         "800e000000"},
        {"write key", [&](Holvex &h, unsigned char *, unsigned char *, unsigned short *s) { return h.RK_FM_WriteKey(kAddress, 0x39, 0x01, 16, key16, s); },
         "80d4390110f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"},
        {"create file", [&](Holvex &h, unsigned char *, unsigned char *, unsigned short *s) { return h.RK_FM_CreateFile(kAddress, 0x3F01, 2, info, s); },
         "80e03f01022800"},
        {"read binary with MAC, by offset", [&](Holvex &h, unsigned char *, unsigned char *b, unsigned short *s) { return h.RK_FM_ReadBinaryWithProtected(kAddress, 0, 5, 0x0203, 4, kMac, &slen, b, s); },
         "04b0020304a1a2a3a4"},
        {"read binary with MAC, by short id", [&](Holvex &h, unsigned char *, unsigned char *b, unsigned short *s) { return h.RK_FM_ReadBinaryWithProtected(kAddress, 1, 5, 0x0003, 4, kMac, &slen, b, s); },
         "04b0850304a1a2a3a4"},
        {"card block", [](Holvex &h, unsigned char *, unsigned char *, unsigned short *s) { return h.RK_FM_CardBlock(kAddress, 4, kMac, s); },
         "8416000004a1a2a3a4"},
        {"application unblock", [](Holvex &h, unsigned char *, unsigned char *, unsigned short *s) { return h.RK_FM_ApplicationUnblock(kAddress, 4, kMac, s); },
         "8418000004a1a2a3a4"},
        {"application block", [](Holvex &h, unsigned char *, unsigned char *, unsigned short *s) { return h.RK_FM_ApplicationBlock(kAddress, 1, 4, kMac, s); },
         "841e000104a1a2a3a4"},
        {"pin unblock", [](Holvex &h, unsigned char *, unsigned char *, unsigned short *s) { return h.RK_FM_PinUnblock(kAddress, 2, 3, kPin, 4, kMac, s); },
         "8424020007123456a1a2a3a4"},
        {"reload pin", [](Holvex &h, unsigned char *, unsigned char *, unsigned short *s) { return h.RK_FM_ReloadPin(kAddress, 2, 3, kPin, 4, kMac, s); },
         "805e000207123456a1a2a3a4"},
        {"change pin", [](Holvex &h, unsigned char *, unsigned char *, unsigned short *s) { return h.RK_FM_ChangePin(kAddress, 0, 3, kPin, 3, kNewPin, s); },
         "805e010007123456ff654321"},
        {"initialize for load", [](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_InitializeForLoad(kAddress, 1, 1, 100, 6, kPos, l, b, s); },
         "805000010b016400000011223344556610"},
        {"credit for load", [](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_CreditForLoad(kAddress, kDate, kTime, kMac, l, b, s); },
         "805200000b20240102030405a1a2a3a410"},
        {"initialize for purchase", [](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_InitializeForPurchase(kAddress, 2, 1, 100, 6, kPos, l, b, s); },
         "805001020b01640000001122334455660f"},
        {"debit for purchase", [&](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_DebitForCappPurchase(kAddress, 0x01020304, kDate, kTime, kMac, l, b, &len8b, buf2, s); },
         "805401000f0403020120240102030405a1a2a3a408"},
        {"initialize for unload", [](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_InitializeForUnload(kAddress, 1, 3, 0x12345678, 6, kPos, l, b, s); },
         "805005010b037856341211223344556610"},
        {"credit for unload", [](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_CreditForUnload(kAddress, kDate, kTime, kMac, l, b, s); },
         "805403000b20240102030405a1a2a3a404"},
        {"debit for cash withdraw", [&](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_DebitForCashWithdraw(kAddress, 7, kDate, kTime, kMac, l, b, &len8b, buf2, s); },
         "805401000f0700000020240102030405a1a2a3a408"},
        {"update overdraw limit", [](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_UpdateOverdrawLimit(kAddress, 0x0A0B0C, kDate, kTime, kMac, l, b, s); },
         "805800000e0c0b0a20240102030405a1a2a3a404"},
        {"transaction proof", [&](Holvex &h, unsigned char *l, unsigned char *b, unsigned short *s) { return h.RK_FM_GetTransactionProve(kAddress, 6, 0x0102, l, b, &len8b, buf2, s); },
         "805a000602020108"},
        {"balance", [&](Holvex &h, unsigned char *, unsigned char *, unsigned short *s) { return h.RK_FM_GetBalance(kAddress, 2, &value, s); },
         "805c000204"},
    };
    // With every answer 90 00, each row can also require the status word 0x0090.
    emu::Card &card = activate("9000");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Resetting sw keeps one row's 0x0090 from making the next row pass.
        sw = 0;
        EXPECT_EQ(row.call(hv, &len8, buf, &sw), 1);
        // apdu.last is the card's own record of the last APDU it received, independent of the
        // reader frame around it.
        EXPECT_EQ(card.get("apdu.last"), row.apdu);
        EXPECT_EQ(sw, 0x0090);
    }
}

// Response unpacking: data, lengths and the little-endian status word.
TEST_F(FmCos, SelectRefusedGivesStatusOnly)
{
    // A bare status word with no data.
    activate("6a82");
    const unsigned char aid[5] = {0xA0, 0x00, 0x00, 0x00, 0x03};
    // 99 is a marker: the library must set the length to 0 when no data precedes the status word.
    len8 = 99;
    // A refusal from the card still returns 1. Only the status word carries the refusal.
    ASSERT_EQ(RK_FM_Select(kAddress, 4, 5, aid, 0, &len8, buf, &sw), 1);
    EXPECT_EQ(len8, 0);
    EXPECT_EQ(sw, 0x826A);
}

TEST_F(FmCos, SelectGivesFci)
{
    // Six FCI bytes before 90 00. All six reach buf and len8.
    activate("6f0484024d46" "9000");
    const unsigned char aid[2] = {0x3F, 0x00};
    ASSERT_EQ(RK_FM_Select(kAddress, 0, 2, aid, 0, &len8, buf, &sw), 1);
    EXPECT_EQ(hex(buf, len8), "6f0484024d46");
    EXPECT_EQ(sw, 0x0090);
}

TEST_F(FmCos, BalanceIsLeastSignificantByteFirst)
{
    // 10 27 00 00 read least significant byte first is 0x00002710, which is 10000.
    activate("10270000" "9000");
    int value = -1;
    ASSERT_EQ(hv.RK_FM_GetBalance(kAddress, 1, &value, &sw), 1);
    EXPECT_EQ(value, 10000);
    EXPECT_EQ(sw, 0x0090);
}

TEST_F(FmCos, BalanceRefusedLeavesValue)
{
    activate("6985");
    // 1234 is a marker. A refused balance must leave the output untouched while still returning 1.
    int value = 1234;
    ASSERT_EQ(hv.RK_FM_GetBalance(kAddress, 1, &value, &sw), 1);
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(sw, 0x8569);
}

TEST_F(FmCos, DebitSplitsTacAndMac)
{
    // Eight data bytes: the first four go to buf and the last four to buf2, each with length 4.
    activate("0102030405060708" "9000");
    ASSERT_EQ(hv.RK_FM_DebitForCappPurchase(kAddress, 1, kDate, kTime, kMac, &len8, buf, &len8b,
                                            buf2, &sw), 1);
    EXPECT_EQ(hex(buf, len8), "01020304");
    EXPECT_EQ(hex(buf2, len8b), "05060708");
    EXPECT_EQ(sw, 0x0090);
}

TEST_F(FmCos, TransactionProofGivesMacThenTac)
{
    // Same four-and-four split as the debit: a1a2a3a4 goes to the first output and b1b2b3b4 to the
    // second.
    activate("a1a2a3a4b1b2b3b4" "9000");
    ASSERT_EQ(hv.RK_FM_GetTransactionProve(kAddress, 6, 1, &len8, buf, &len8b, buf2, &sw), 1);
    EXPECT_EQ(hex(buf, len8), "a1a2a3a4");
    EXPECT_EQ(hex(buf2, len8b), "b1b2b3b4");
}

TEST_F(FmCos, RefusedProofZeroesBothLengths)
{
    activate("9406");
    // Both lengths start at 7, so zeroing each one is visible.
    len8 = len8b = 7;
    ASSERT_EQ(hv.RK_FM_GetTransactionProve(kAddress, 6, 1, &len8, buf, &len8b, buf2, &sw), 1);
    EXPECT_EQ(len8, 0);
    EXPECT_EQ(len8b, 0);
    EXPECT_EQ(sw, 0x0694);
}

TEST_F(FmCos, OverdrawLimitGivesTac)
{
    activate("c1c2c3c4" "9000");
    // 500 fits in the three-byte limit field, and the four reply bytes come back whole.
    ASSERT_EQ(hv.RK_FM_UpdateOverdrawLimit(kAddress, 500, kDate, kTime, kMac, &len8, buf, &sw), 1);
    EXPECT_EQ(hex(buf, len8), "c1c2c3c4");
}

TEST_F(FmCos, ProtectedReadHasSixteenBitLength)
{
    activate("0102030405" "9000");
    // This operation reports its length through a short rather than an unsigned char.
    short slen = 0;
    ASSERT_EQ(hv.RK_FM_ReadBinaryWithProtected(kAddress, 0, 0, 0, 4, kMac, &slen, buf, &sw), 1);
    EXPECT_EQ(hex(buf, slen), "0102030405");
}

TEST_F(FmCos, InitializeForPurchaseGivesResult)
{
    // balance, offline serial, overdraw limit, key version, algorithm, random
    const std::string result = "000003e8" "0001" "000000" "01" "02" "a1b2c3d4";
    activate(result + "9000");
    ASSERT_EQ(hv.RK_FM_InitializeForPurchase(kAddress, 1, 1, 100, 6, kPos, &len8, buf, &sw), 1);
    EXPECT_EQ(len8, 15);
    EXPECT_EQ(hex(buf, len8), result);
}

TEST_F(FmCos, ExternalAuthenticateRefusal)
{
    activate("63c2");
    ASSERT_EQ(hv.RK_FM_ExternalAuthenticate(kAddress, 0, 8, kEight, &sw), 1);
    EXPECT_EQ(sw, 0xC263);
}

TEST_F(FmCos, LargestResponseDataIsHandedOver)
{
    // 191 data bytes, 2 status bytes and 7 frame bytes make a 200-byte reply, the size the HID
    // reply tests accept as the frame limit.
    activate(std::string(191 * 2, 'b') + "9000");
    ASSERT_EQ(hv.RK_FM_ReadBinary(kAddress, 0, 0, 0, &len8, buf, &sw), 1);
    EXPECT_EQ(len8, 191);
    EXPECT_EQ(buf[190], 0xBB);
    // buf[191] is still 0 from the fixture, so nothing was written past the data.
    EXPECT_EQ(buf[191], 0x00);
}

// The reader refused or did not answer: -3 / -1, lengths zeroed, status
// word and data untouched.
TEST_F(FmCos, NoActivatedCardIsRefusedByTheReader)
{
    // No card was activated, so the reader refuses the exchange. Markers show that len8 is zeroed
    // and sw is left alone.
    sw = 0x1234;
    len8 = 5;
    EXPECT_EQ(hv.RK_FM_ReadBinary(kAddress, 0, 0, 8, &len8, buf, &sw), -3);
    EXPECT_EQ(len8, 0);
    EXPECT_EQ(sw, 0x1234);
}

TEST_F(FmCos, SilenceFailsAndZeroesLengths)
{
    activate("9000");
    // Silence means no reply frame arrives, so the call fails with -1 rather than -3.
    reader->inject({emu::Fault::Silence});
    sw = 0x1234;
    len8 = len8b = 5;
    EXPECT_EQ(hv.RK_FM_DebitForCashWithdraw(kAddress, 1, kDate, kTime, kMac, &len8, buf, &len8b,
                                            buf2, &sw), -1);
    EXPECT_EQ(len8, 0);
    EXPECT_EQ(len8b, 0);
    EXPECT_EQ(sw, 0x1234);
}

TEST_F(FmCos, NonZeroReaderStatusGivesMinusThree)
{
    activate("9000");
    // The reader status is 0x07 even though the payload is a valid 90 00. A non-zero reader status
    // wins, and the card's status word is never copied out.
    replyWith(0x07, {0x90, 0x00});
    sw = 0x1234;
    EXPECT_EQ(hv.RK_FM_VerifyPin(kAddress, 0, 3, kPin, &sw), -3);
    EXPECT_EQ(sw, 0x1234);
}

// Broken responses are failures, not stale outputs reported as success.
struct BrokenRow {
    // Label for SCOPED_TRACE.
    const char *name;
    // Raw response bytes, status word included, wrapped by replyWith in a reply frame with reader
    // status 0.
    Bytes response;
    std::function<int(Holvex &, unsigned short *)> call;
    // Only rows whose call takes &len8 can check that it is zeroed. The others write no length.
    bool zeroesLength;   // the operation has a length output (len8)
};

TEST_F(FmCos, ResponsesTooShortForTheirFieldsFail)
{
    int value = 1234;
    unsigned char challenge[8];
    // The 0xEE fill shows whether a failed challenge wrote anything into the caller's buffer.
    memset(challenge, 0xEE, sizeof challenge);
    const BrokenRow rows[] = {
        {"no status word", {0x90},
         [](Holvex &h, unsigned short *s) { return h.RK_FM_EraseDF(kAddress, s); }, false},
        {"empty response", {},
         [](Holvex &h, unsigned short *s) { return h.RK_FM_EraseDF(kAddress, s); }, false},
        {"balance of two bytes", {0x10, 0x27, 0x90, 0x00},
         [&](Holvex &h, unsigned short *s) { return h.RK_FM_GetBalance(kAddress, 1, &value, s); }, false},
        {"debit with one field", {1, 2, 3, 4, 0x90, 0x00},
         [&](Holvex &h, unsigned short *s) { return h.RK_FM_DebitForCappPurchase(kAddress, 1, kDate, kTime, kMac, &len8, buf, &len8b, buf2, s); }, true},
        {"overdraw TAC of three bytes", {1, 2, 3, 0x90, 0x00},
         [&](Holvex &h, unsigned short *s) { return h.RK_FM_UpdateOverdrawLimit(kAddress, 1, kDate, kTime, kMac, &len8, buf, s); }, true},
        {"challenge shorter than asked", {1, 2, 3, 4, 0x90, 0x00},
         [&](Holvex &h, unsigned short *s) { return h.RK_FM_GetChallenge(kAddress, 8, challenge, s); }, false},
        {"challenge longer than asked", {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x90, 0x00},
         [&](Holvex &h, unsigned short *s) { return h.RK_FM_GetChallenge(kAddress, 8, challenge, s); }, false},
    };
    activate("9000");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Reader status 0, so each failure comes only from the response being too short, or longer
        // than asked, for what the operation reads.
        replyWith(0, row.response);
        sw = 0x1234;
        // Markers, as above: sw must survive as 0x1234, and len8 must drop from 9 to 0 where the
        // operation has one.
        len8 = len8b = 9;
        EXPECT_EQ(row.call(hv, &sw), -1);
        EXPECT_EQ(sw, 0x1234);
        if (row.zeroesLength) {
            EXPECT_EQ(len8, 0);
        }
    }
    // Both were set before the loop, so these checks cover every row: no failed balance or
    // challenge wrote its output.
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(challenge[0], 0xEE);
}

TEST_F(FmCos, ChallengeOfOnlyAStatusWordIsARefusal)
{
    // 6d00 alone, unlike the short challenge row above, is a well-formed refusal. It returns 1
    // with sw 0x006D and leaves the buffer alone.
    activate("6d00");
    unsigned char challenge[8];
    memset(challenge, 0xEE, sizeof challenge);
    ASSERT_EQ(hv.RK_FM_GetChallenge(kAddress, 8, challenge, &sw), 1);
    EXPECT_EQ(sw, 0x006D);
    EXPECT_EQ(challenge[0], 0xEE);
}

// Requests that would not fit one frame (an APDU of at most 194 bytes) are
// never sent.
TEST_F(FmCos, OversizedApdusAreNotSent)
{
    emu::Card &card = activate("9000");
    unsigned char big[256];
    memset(big, 0x5A, sizeof big);
    // 5 header bytes + 189 data bytes fill a frame exactly.
    ASSERT_EQ(hv.RK_FM_UpdateBinary(kAddress, 0, 0, 189, big, &sw), 1);
    EXPECT_EQ(card.get("apdu.count"), "1");
    EXPECT_EQ(reader->log.back().request.size(), 200u);
    reader->log.clear();

    len8 = 5;
    // One more data byte makes a 195-byte APDU, which is refused with -1 before anything is
    // written.
    EXPECT_EQ(hv.RK_FM_UpdateBinary(kAddress, 0, 0, 190, big, &sw), -1);
    // Refused before sending: 200 + 100 data bytes.
    EXPECT_EQ(hv.RK_FM_PinUnblock(kAddress, 1, 200, big, 100, big, &sw), -1);
    // Refused before sending: 120 old PIN bytes, the FF separator byte and 120 new PIN bytes, 241
    // in all.
    EXPECT_EQ(hv.RK_FM_ChangePin(kAddress, 1, 120, big, 120, big, &sw), -1);
    // Larger than the assembly buffer itself.
    EXPECT_EQ(hv.RK_FM_ChangePin(kAddress, 1, 255, big, 255, big, &sw), -1);
    // A 190-byte challenge is refused, and the length output is still zeroed.
    EXPECT_EQ(hv.RK_FM_InternalAuthenticate(kAddress, 0, 0, 190, big, &len8, buf, &sw), -1);
    EXPECT_EQ(len8, 0);
    // An empty log and an APDU count still at 1 show that none of the refused calls reached the
    // reader or the card.
    EXPECT_TRUE(reader->log.empty());
    EXPECT_EQ(card.get("apdu.count"), "1");
}

// The limit field holds 3 bytes: what does not fit is refused, not cut.
TEST_F(FmCos, OverdrawLimitOutOfRangeIsNotSent)
{
    activate("9000");
    len8 = 5;
    // 0x1000000 needs four bytes and -1 has no three-byte form. Both return -1 instead of being
    // truncated.
    EXPECT_EQ(hv.RK_FM_UpdateOverdrawLimit(kAddress, 0x1000000, kDate, kTime, kMac, &len8, buf, &sw), -1);
    EXPECT_EQ(len8, 0);
    EXPECT_EQ(hv.RK_FM_UpdateOverdrawLimit(kAddress, -1, kDate, kTime, kMac, &len8, buf, &sw), -1);
    EXPECT_TRUE(reader->log.empty());
    // 0xFFFFFF is the largest value that fits. It is only sent after the empty-log check above.
    EXPECT_EQ(hv.RK_FM_UpdateOverdrawLimit(kAddress, 0xFFFFFF, kDate, kTime, kMac, &len8, buf, &sw), 1);
}

// Off the usual sizes, Lc is what cards of each command expect: fixed for
// external authenticate (08) and initialize for unload / cash withdraw (0B),
// counted for initialize for load / purchase.
TEST_F(FmCos, LcOffTheUsualSizes)
{
    emu::Card &card = activate("9000");
    const unsigned char pos4[4] = {1, 2, 3, 4};
    // Lc stays 0b even though only nine data bytes follow: key byte, 01000000 and the four
    // terminal bytes.
    ASSERT_EQ(hv.RK_FM_InitializeForUnload(kAddress, 1, 1, 1, 4, pos4, &len8, buf, &sw), 1);
    EXPECT_EQ(card.get("apdu.last"), "805005010b01010000000102030410");
    // P1 is 02 here, and Le is 0f as in the purchase row rather than 10.
    ASSERT_EQ(hv.RK_FM_InitializeForCashWithdraw(kAddress, 1, 1, 1, 4, pos4, &len8, buf, &sw), 1);
    EXPECT_EQ(card.get("apdu.last"), "805002010b0101000000010203040f");
    // For load and purchase, Lc counts the bytes actually sent: 1 + 4 + 4 = 9.
    ASSERT_EQ(hv.RK_FM_InitializeForLoad(kAddress, 1, 1, 1, 4, pos4, &len8, buf, &sw), 1);
    EXPECT_EQ(card.get("apdu.last"), "805000010901010000000102030410");
    ASSERT_EQ(hv.RK_FM_InitializeForPurchase(kAddress, 1, 1, 1, 4, pos4, &len8, buf, &sw), 1);
    EXPECT_EQ(card.get("apdu.last"), "80500101090101000000010203040f");
    // Lc is 08 whatever the given length: four data bytes follow it here.
    ASSERT_EQ(hv.RK_FM_ExternalAuthenticate(kAddress, 1, 4, pos4, &sw), 1);
    EXPECT_EQ(card.get("apdu.last"), "008200010801020304");
}

// A card that puts data before the status word of an external
// authenticate: its status word is reported, not a stale one.
TEST_F(FmCos, ExternalAuthenticateWithDataReportsTheStatusWord)
{
    activate("0102" "6988");
    // A stale 0x0090 is preset, so the test fails if the leading data bytes keep the real status
    // word from being copied out.
    sw = 0x0090;
    ASSERT_EQ(hv.RK_FM_ExternalAuthenticate(kAddress, 0, 8, kEight, &sw), 1);
    EXPECT_EQ(sw, 0x8869);
}

}  // namespace
