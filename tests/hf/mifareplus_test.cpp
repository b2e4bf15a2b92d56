// MIFARE Plus commands of libholvex against the emulated HF reader.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hf_fixture.h"
#include "serialport.h"

namespace {

using emu::Bytes;
using emu::Emulator;
using hftest::kAddress;

// Keys and data whose bytes XOR to zero, so the check bytes below come from
// the header bytes alone.
const unsigned char kKey[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
// Hex form of kKey, since card parameters take keys and blocks as hex strings.
const char *kKeyHex = "00112233445566778899aabbccddeeff";
// Sixteen bytes 00 to 0f, one block; placeLevel3 stores it as block 4 and the tests read it back.
const char *kDataHex = "000102030405060708090a0b0c0d0e0f";
// The same bytes as the hex key given as key.4003 in placeLevel3, used wherever key B of sector 1
// must open.
const unsigned char kOtherKey[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                     0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

// Fixture over the emulated HF reader: calls go through hv, and reader->log gets one entry per
// request frame the reader receives.
class MifarePlus : public hftest::HfReader {
protected:
    // Builds an "mfplus" card from string parameters and lays it in the reader's field; the
    // returned reference lets a test inspect card state with get().
    emu::Card &place(const std::map<std::string, std::string> &params)
    {
        auto card = Emulator::makeCard("mfplus", params);
        EXPECT_NE(card, nullptr);
        reader->place(card);
        return *card;
    }
    // A level 3 card whose sector 1 (blocks 4 to 7) opens with kKey as key A
    // and kOtherKey as key B.
    emu::Card &placeLevel3()
    {
        // Block 4 holds kDataHex, and block 5 starts as a value block of 100, which Purse_Read
        // returns in Level3BlocksAndValues.
        return place({{"level", "3"}, {"key.4002", kKeyHex},
                      {"key.4003", "102132435465768798a9bacbdcedfe0f"},
                      {"block.4", kDataHex}, {"value.5", "100"}});
    }
    // Requests and selects the card so the MIFARE Plus commands that follow have a selected card;
    // without it they get -3, as CommandsNeedASelectedCard shows.
    void selectCard()
    {
        unsigned short type = 0;
        unsigned char mem = 0, len = 0, uid[16];
        ASSERT_EQ(hv.RK_RequestCard(kAddress, 0x52, &type), 1);
        ASSERT_GT(hv.RK_AntiCollideAndSelect(kAddress, 0, &mem, &len, uid), 0);
        // Clearing the log leaves only the later requests for the test to inspect.
        reader->log.clear();
    }
    // Scripts the reply to the next command: the injected frame, built for command cmd with the
    // given status and data, is what the library then decodes, as
    // ValueRepliesDecodeLeastSignificantFirst relies on.
    void replyWith(uint8_t cmd, uint8_t status, const Bytes &data)
    {
        reader->inject({emu::Fault::Garbage, 0, replyFrame(kAddress, cmd, status, data)});
    }
    static Bytes data16() { return emu::fromHex(kDataHex); }
};

// One row per library call, with the exact request frame that call must send, in hex.
struct FrameRow {
    const char *name;
    std::function<int(Holvex &)> call;
    const char *frame;   // length, address 01 02, command, data, XOR
};

// The field is empty, so every command reaches the reader, which refuses it.
TEST_F(MifarePlus, RequestFramesAreExact)
{
    // Two copies of kDataHex make the 32-byte payload of the two-block write.
    const Bytes two = emu::fromHex(std::string(kDataHex) + kDataHex);
    const Bytes one = data16();
    unsigned char out[256];
    int len = 0, value = 0;
    const std::string K = kKeyHex, D = kDataHex;
    // Worked check byte: for commit perso, 00^06^01^02^91 = 94, the XOR of every byte before it;
    // the two length bytes count the whole frame, 6 here (2 length, 2 address, command, check).
    // Auth mode 0x61 is sent as 01 and any other value as 00; purse amounts go least significant
    // byte first, so -1 is ffffffff and 0x01020304 is 04030201.
    const std::vector<FrameRow> rows = {
        {"perso write at 0x9000", [&](Holvex &h) { return h.RK_MFP_L0_WritePerso(kAddress, 0x9000, kKey); },
         "0018010290" "9000" "00112233445566778899aabbccddeeff" "1b"},
        {"commit perso", [&](Holvex &h) { return h.RK_MFP_L0_CommitPerso(kAddress); }, "0006010291" "94"},
        {"switch to level 3", [&](Holvex &h) { return h.RK_MFP_SwitchToLevel(kAddress, 3, kKey); },
         "0017010292" "03" "00112233445566778899aabbccddeeff" "85"},
        {"L3 auth key B", [&](Holvex &h) { return h.RK_MFP_L3_Authorization(kAddress, 0x61, 5, kKey); },
         "0018010293" "0105" "00112233445566778899aabbccddeeff" "8c"},
        {"L3 auth key A", [&](Holvex &h) { return h.RK_MFP_L3_Authorization(kAddress, 0x60, 5, kKey); },
         "0018010293" "0005" "00112233445566778899aabbccddeeff" "8d"},
        {"L3 auth other mode is key A", [&](Holvex &h) { return h.RK_MFP_L3_Authorization(kAddress, 0x0B, 5, kKey); },
         "0018010293" "0005" "00112233445566778899aabbccddeeff" "8d"},
        {"L3 read", [&](Holvex &h) { return h.RK_MFP_L3_Read(kAddress, 4, 2, &len, out); }, "0008010294" "0402" "99"},
        {"L3 write two blocks", [&](Holvex &h) { return h.RK_MFP_L3_Write(kAddress, 4, 2, two.data()); },
         "0028010295" "0402" "000102030405060708090a0b0c0d0e0f000102030405060708090a0b0c0d0e0f" "b8"},
        {"value init -1", [&](Holvex &h) { return h.RK_MFP_L3_Purse_Initial(kAddress, 5, -1); },
         "000b010296" "05ffffffff" "9b"},
        {"value read", [&](Holvex &h) { return h.RK_MFP_L3_Purse_Read(kAddress, 5, &value); }, "0007010297" "05" "96"},
        {"charge 1", [&](Holvex &h) { return h.RK_MFP_L3_Purse_Charge(kAddress, 5, 1); },
         "000b010298" "0501000000" "94"},
        {"decrease LSB first", [&](Holvex &h) { return h.RK_MFP_L3_Purse_Decrease(kAddress, 5, 0x01020304); },
         "000b010299" "0504030201" "90"},
        {"backup", [&](Holvex &h) { return h.RK_MFP_L3_Purse_Backup(kAddress, 5, 6); }, "000801029a" "0506" "92"},
        {"first auth", [&](Holvex &h) { return h.RK_MFP_Authorization_First(kAddress, 0x4002, kKey); },
         "001801029b" "4002" "00112233445566778899aabbccddeeff" "c2"},
        {"following auth", [&](Holvex &h) { return h.RK_MFP_Authorization_Follow(kAddress, 0x4003, kKey); },
         "001801029c" "4003" "00112233445566778899aabbccddeeff" "c4"},
        {"common read", [&](Holvex &h) { return h.RK_MFP_CommonRead(kAddress, 0x0102, 3, &len, out); },
         "000901029e" "010203" "94"},
        {"common write", [&](Holvex &h) { return h.RK_MFP_CommonWrite(kAddress, 0x0104, 1, one.data()); },
         "001901029f" "010401" "000102030405060708090a0b0c0d0e0f" "81"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The log is cleared per row so the size check sees only this call's request.
        reader->log.clear();
        // -3 is the library's result for a reply with non-zero status, as
        // FailedRepliesLeaveOutputsAlone also shows.
        EXPECT_EQ(row.call(hv), -3);
        // Exactly one request per call: no retry and no extra frame.
        ASSERT_EQ(reader->log.size(), 1u);
        EXPECT_EQ(lastRequest(), row.frame);
    }
}

TEST_F(MifarePlus, PersonaliseCommitAndSwitchToLevel3)
{
    // An empty parameter map gives a card that accepts personalisation writes, as the next lines
    // show.
    emu::Card &card = place({});
    selectCard();
    // Sixteen 3s, written to 0x9003, become the key that SwitchToLevel(3) accepts, while kKey is
    // refused.
    const unsigned char l3Switch[16] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    // kKey at 0x4002 is the key that the level 3 authentication with mode 0x60 on block 4 accepts
    // further down.
    ASSERT_EQ(hv.RK_MFP_L0_WritePerso(kAddress, 0x4002, kKey), 1);
    ASSERT_EQ(hv.RK_MFP_L0_WritePerso(kAddress, 0x9003, l3Switch), 1);
    ASSERT_EQ(hv.RK_MFP_L0_WritePerso(kAddress, 0x0004, data16().data()), 1);
    EXPECT_EQ(card.get("block.4"), std::string(32, '0'));   // held until commit
    ASSERT_EQ(hv.RK_MFP_L0_CommitPerso(kAddress), 1);
    // Commit moves the card to level 1 and applies the held writes.
    EXPECT_EQ(card.get("level"), "1");
    EXPECT_EQ(card.get("block.4"), kDataHex);
    // Personalisation is over.
    EXPECT_EQ(hv.RK_MFP_L0_WritePerso(kAddress, 0x0004, kKey), -3);

    // A wrong switch key fails and leaves the level at 1.
    EXPECT_EQ(hv.RK_MFP_SwitchToLevel(kAddress, 3, kKey), -3);
    EXPECT_EQ(card.get("level"), "1");
    ASSERT_EQ(hv.RK_MFP_SwitchToLevel(kAddress, 3, l3Switch), 1);
    EXPECT_EQ(card.get("level"), "3");

    ASSERT_EQ(hv.RK_MFP_L3_Authorization(kAddress, 0x60, 4, kKey), 1);
    unsigned char out[256];
    int len = 0;
    // Reading one block puts its 16 bytes in out and their count in len.
    ASSERT_EQ(hv.RK_MFP_L3_Read(kAddress, 4, 1, &len, out), 1);
    EXPECT_EQ(emu::toHex(Bytes(out, out + len)), kDataHex);
}

TEST_F(MifarePlus, Level3BlocksAndValues)
{
    emu::Card &card = placeLevel3();
    selectCard();
    unsigned char out[256];
    int len = 0, value = 0;
    // Nothing opens without authentication; a wrong key stays refused.
    EXPECT_EQ(hv.RK_MFP_L3_Read(kAddress, 4, 1, &len, out), -3);
    // Key B of sector 1 is kOtherKey, so kKey with mode 0x61 is refused.
    EXPECT_EQ(hv.RK_MFP_L3_Authorization(kAddress, 0x61, 4, kKey), -3);
    ASSERT_EQ(hv.RK_MFP_L3_Authorization(kAddress, 0x61, 4, kOtherKey), 1);
    // The card records the open sector and key: "1b" is sector 1 with key B.
    EXPECT_EQ(card.get("auth"), "1b");

    const Bytes two = emu::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf" "b0b1b2b3b4b5b6b7b8b9babbbcbdbebf");
    // Writes blocks 6 and 7 in one command, 32 bytes.
    ASSERT_EQ(hv.RK_MFP_L3_Write(kAddress, 6, 2, two.data()), 1);
    EXPECT_EQ(card.get("block.7"), "b0b1b2b3b4b5b6b7b8b9babbbcbdbebf");
    len = 0;
    ASSERT_EQ(hv.RK_MFP_L3_Read(kAddress, 4, 4, &len, out), 1);
    ASSERT_EQ(len, 64);   // the whole reply, no count byte
    EXPECT_EQ(emu::toHex(Bytes(out, out + 16)), kDataHex);
    // Bytes 16 to 31 hold block 5, the value block, and are not compared.
    EXPECT_EQ(Bytes(out + 32, out + 64), two);

    ASSERT_EQ(hv.RK_MFP_L3_Purse_Read(kAddress, 5, &value), 1);
    EXPECT_EQ(value, 100);
    // Block 6, just written as data, is made a value block of 10000.
    ASSERT_EQ(hv.RK_MFP_L3_Purse_Initial(kAddress, 6, 10000), 1);
    ASSERT_EQ(hv.RK_MFP_L3_Purse_Read(kAddress, 6, &value), 1);
    EXPECT_EQ(value, 10000);
    ASSERT_EQ(hv.RK_MFP_L3_Purse_Charge(kAddress, 6, 250), 1);
    // 10000 + 250 - 10300 = -50: the value may go below zero.
    ASSERT_EQ(hv.RK_MFP_L3_Purse_Decrease(kAddress, 6, 10300), 1);
    ASSERT_EQ(hv.RK_MFP_L3_Purse_Read(kAddress, 6, &value), 1);
    EXPECT_EQ(value, -50);
    // Backup copies the value of block 6 into block 7, which the card then holds as -50.
    ASSERT_EQ(hv.RK_MFP_L3_Purse_Backup(kAddress, 6, 7), 1);
    EXPECT_EQ(card.get("value.7"), "-50");
    // Block 8 lies in sector 2, which is not open.
    EXPECT_EQ(hv.RK_MFP_L3_Purse_Backup(kAddress, 6, 8), -3);
}

TEST_F(MifarePlus, AesAuthenticationAndCommonAccess)
{
    emu::Card &card = placeLevel3();
    selectCard();
    unsigned char out[256];
    int len = 0;
    // A following authentication needs a first one.
    EXPECT_EQ(hv.RK_MFP_Authorization_Follow(kAddress, 0x4002, kKey), -3);
    // The first authentication with key 0x4002 and kKey opens sector 1 with key A, recorded as
    // "1a".
    ASSERT_EQ(hv.RK_MFP_Authorization_First(kAddress, 0x4002, kKey), 1);
    EXPECT_EQ(card.get("auth"), "1a");
    // The following authentication changes to key 0x4003 inside the open session.
    ASSERT_EQ(hv.RK_MFP_Authorization_Follow(kAddress, 0x4003, kOtherKey), 1);
    EXPECT_EQ(card.get("auth"), "1b");

    // CommonWrite takes a 16-bit block number, here block 5, and writes kKey into it.
    ASSERT_EQ(hv.RK_MFP_CommonWrite(kAddress, 0x0005, 1, kKey), 1);
    EXPECT_EQ(card.get("block.5"), kKeyHex);
    // Two blocks from block 4 give kDataHex then the kKey just written, 32 bytes, with len
    // counting them.
    ASSERT_EQ(hv.RK_MFP_CommonRead(kAddress, 0x0004, 2, &len, out), 1);
    ASSERT_EQ(len, 32);
    EXPECT_EQ(emu::toHex(Bytes(out, out + 32)), std::string(kDataHex) + kKeyHex);

    // A wrong key ends the session.
    EXPECT_EQ(hv.RK_MFP_Authorization_First(kAddress, 0x4002, kOtherKey), -3);
    // After the refused key no sector is open, so the common read below is refused too.
    EXPECT_EQ(card.get("auth"), "");
    EXPECT_EQ(hv.RK_MFP_CommonRead(kAddress, 0x0004, 1, &len, out), -3);
}

TEST_F(MifarePlus, ValueRepliesDecodeLeastSignificantFirst)
{
    // Reply data injected for command 0x97, Purse_Read's command byte in RequestFramesAreExact,
    // with the result and value expected.
    struct Row {
        const char *reply;
        int result;
        int value;   // after the call; starts as 7
    };
    // Bytes go least significant first: 10 27 00 00 is 0x2710 = 10000, and 00 00 00 80 is
    // 0x80000000, INT_MIN as an int.
    const std::vector<Row> rows = {
        {"10270000", 1, 10000},
        {"ffffffff", 1, -1},
        {"00000080", 1, INT_MIN},
        {"1027000055", 1, 10000},   // extra bytes after the value are ignored
        {"102700", -1, 7},          // too short to hold a value
        {"", -1, 7},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.reply);
        // 7 marks an untouched output, since a failed decode must not write value.
        int value = 7;
        replyWith(0x97, 0, emu::fromHex(row.reply));
        EXPECT_EQ(hv.RK_MFP_L3_Purse_Read(kAddress, 5, &value), row.result);
        EXPECT_EQ(value, row.value);
    }
}

TEST_F(MifarePlus, FailedRepliesLeaveOutputsAlone)
{
    // Each row pairs a reader fault with the result every call must return: -1 for a link or frame
    // failure, -3 for a reply with non-zero status.
    struct Fault {
        const char *name;
        emu::FaultSpec spec;
        int result;
    };
    const std::vector<Fault> faults = {
        {"silence", {emu::Fault::Silence}, -1},
        {"bad check byte", {emu::Fault::BadCheck}, -1},
        {"reply over the frame limit", {emu::Fault::Oversized, 201}, -1},
        {"short frame", {emu::Fault::Short, 5}, -1},
        {"non-zero status", {emu::Fault::Status, 0x02}, -3},
    };
    placeLevel3();
    selectCard();
    // The authentication before the loop lets each command reach the card, so only the injected
    // fault can make it fail.
    ASSERT_EQ(hv.RK_MFP_L3_Authorization(kAddress, 0x60, 4, kKey), 1);
    for (const auto &f : faults) {
        SCOPED_TRACE(f.name);
        unsigned char out[256];
        // 0xEE and -7 are markers that must survive every failed call.
        memset(out, 0xEE, sizeof out);
        int len = -7, value = -7;
        // The fault is injected again before each call so each of the four calls meets it.
        reader->inject(f.spec);
        EXPECT_EQ(hv.RK_MFP_L3_Read(kAddress, 4, 1, &len, out), f.result);
        reader->inject(f.spec);
        EXPECT_EQ(hv.RK_MFP_CommonRead(kAddress, 4, 1, &len, out), f.result);
        reader->inject(f.spec);
        EXPECT_EQ(hv.RK_MFP_L3_Purse_Read(kAddress, 5, &value), f.result);
        EXPECT_EQ(len, -7);
        EXPECT_EQ(value, -7);
        EXPECT_EQ(out[0], 0xEE);
        reader->inject(f.spec);
        EXPECT_EQ(hv.RK_MFP_L3_Authorization(kAddress, 0x60, 4, kKey), f.result);
    }
}

// No card is placed: the one request that fits is sent and refused with -3, and the calls that
// can't be framed must return -1 before anything is sent.
TEST_F(MifarePlus, WritesThatDoNotFitSendNothing)
{
    unsigned char blocks[16 * 8] = {0};
    int len = 0;
    unsigned char out[256];
    // Six blocks fill the 100-byte request buffer (3 + 96 bytes).
    EXPECT_EQ(hv.RK_MFP_CommonWrite(kAddress, 4, 6, blocks), -3);
    ASSERT_EQ(reader->log.size(), 1u);
    // 6 frame bytes (2 length, 2 address, command, check), 3 header bytes and 96 block bytes make
    // 105.
    EXPECT_EQ(reader->log.back().request.size(), 6u + 3 + 96);
    reader->log.clear();

    // Seven blocks, 112 data bytes, pass the buffer and are refused with -1, as are a negative
    // count and null pointers.
    EXPECT_EQ(hv.RK_MFP_CommonWrite(kAddress, 4, 7, blocks), -1);
    EXPECT_EQ(hv.RK_MFP_L3_Write(kAddress, 4, 7, blocks), -1);
    EXPECT_EQ(hv.RK_MFP_L3_Write(kAddress, 4, -1, blocks), -1);
    EXPECT_EQ(hv.RK_MFP_L3_Write(kAddress, 4, 1, nullptr), -1);
    EXPECT_EQ(hv.RK_MFP_L0_WritePerso(kAddress, 4, nullptr), -1);
    EXPECT_EQ(hv.RK_MFP_Authorization_First(kAddress, 0x4000, nullptr), -1);
    EXPECT_EQ(hv.RK_MFP_L3_Read(kAddress, 4, 1, nullptr, out), -1);
    EXPECT_EQ(hv.RK_MFP_CommonRead(kAddress, 4, 1, &len, nullptr), -1);
    EXPECT_EQ(hv.RK_MFP_L3_Purse_Read(kAddress, 4, nullptr), -1);
    // The log stays empty: none of the refused calls reached the reader.
    EXPECT_TRUE(reader->log.empty());
}

TEST_F(MifarePlus, CommandsNeedASelectedCard)
{
    placeLevel3();
    // Placed but never requested and selected.
    EXPECT_EQ(hv.RK_MFP_L3_Authorization(kAddress, 0x60, 4, kKey), -3);
    // Commit perso is refused the same way without a selected card.
    EXPECT_EQ(hv.RK_MFP_L0_CommitPerso(kAddress), -3);
}

// On the serial link the reply window bounds how long the link reads on.
// Each reply 00 07 01 02 <cmd> 00 <check> arrives in three pieces, the last
// one `late` ms after the first; it is taken only when the window is longer.
using MifarePlusSerial = hftest::HfSerialReader;

// Each row gives a call, its reply's command byte with status and check byte, when the last piece
// arrives, and the expected result.
TEST_F(MifarePlusSerial, ReplyWindowsPerCommand)
{
    unsigned char blocks[16 * 4] = {0};
    struct Row {
        const char *name;
        std::function<int()> call;
        const char *cmdAndCheck;   // reply command byte, status 00, check byte
        int late;                  // ms
        int result;
    };
    // Worked check byte for the write reply: 00^07^01^02^95^00 = 91.
    const std::vector<Row> rows = {
        // Four blocks give 400 ms; a single unit would stop after 100 ms.
        {"write of four blocks", [&] { return hv.RK_MFP_L3_Write(kAddress, 4, 4, blocks); }, "95 00 91", 350, 1},
        // The authentications wait 500 ms.
        {"L3 authentication", [&] { return hv.RK_MFP_L3_Authorization(kAddress, 0x60, 4, kKey); }, "93 00 97", 450, 1},
        {"first authentication", [&] { return hv.RK_MFP_Authorization_First(kAddress, 0x4002, kKey); },
         "9b 00 9f", 450, 1},
        // 100 ms: the last piece comes too late (kept last: its bytes stay
        // on the line).
        {"value backup", [&] { return hv.RK_MFP_L3_Purse_Backup(kAddress, 5, 6); }, "9a 00 9e", 350, -1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes tail = emu::fromHex(row.cmdAndCheck);
        // Piece delays follow one another: 0, then late - 100, then 100 more, so the last piece
        // lands at late ms; for the write that is 350, inside its 400 ms window.
        auto attempt = [&] {
            port->answerNextWith({{emu::fromHex("02 00 07 01 10"), 0},
                                  {Bytes{0x02, tail[0]}, row.late - 100},
                                  {Bytes{tail[1], tail[2], 0x03}, 100}});
            return row.call();
        };
        // A reply due 50 ms inside its window counts only if it came in time.
        EXPECT_EQ(row.result == 1 ? onSchedule(40, attempt) : attempt(), row.result);
    }
}

}  // namespace
