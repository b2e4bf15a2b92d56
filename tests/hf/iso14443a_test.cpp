// ISO 14443 A, Mifare Classic, Ultralight and Type A CPU card operations of
// libholvex against the emulated HF reader.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hf_fixture.h"

namespace {

using emu::Bytes;
using emu::Emulator;
using hftest::kAddress;

// Tests check how libholvex builds request frames for Type A cards, how it reads hand-made
// replies, and how it runs whole sessions against emulated Mifare Classic, Ultralight and Type A
// CPU cards. The TypeA fixture places an emulated card in the reader through place(), then each
// test drives the library object hv and checks its return codes and the card's state. In the
// reader, log holds the frames sent, and inject() queues a fault or a ready-made reply for the
// next request. The return codes seen are 1 or a count for success, -1 for a malformed, short or
// oversized reply or a length that does not fit, -2 for silence on key operations, and -3 when the
// card or reader refuses.
const unsigned char kKeyA[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
const unsigned char kKeyB[6] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
const unsigned char kFF[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Authentication command codes passed as the key type: 0x60 picks key A and 0x61 picks key B, and
// the byte travels unchanged in the request data.
const unsigned char kAuthA = 0x60, kAuthB = 0x61;

// Formats n bytes as lowercase hex so that buffers can be compared with the strings the tests
// expect.
std::string hex(const unsigned char *p, size_t n) { return emu::toHex(Bytes(p, p + n)); }

// Adds card placement, sector-1 login and hand-built replies to the shared HF reader fixture.
class TypeA : public hftest::HfReader {
protected:
    // Builds an emulated card of the given kind from string parameters, places it in the reader
    // and returns it, so later checks can read its state with get().
    emu::Card &place(const std::string &kind, const std::map<std::string, std::string> &params = {})
    {
        auto card = Emulator::makeCard(kind, params);
        EXPECT_NE(card, nullptr) << kind;
        reader->place(card);
        return *card;
    }
    // A Mifare Classic 1K with sector 1 keyed A0.. / B0.. and some data.
    emu::Card &placeClassic()
    {
        // Block 5 is set up as a value block holding 100, while block 4 holds plain data. The
        // value tests depend on both.
        return place("mifare1k", {{"uid", "CAFE0102"},
                                  {"key.1.a", "A0A1A2A3A4A5"},
                                  {"key.1.b", "B0B1B2B3B4B5"},
                                  {"block.4", "000102030405060708090A0B0C0D0E0F"},
                                  {"value.5", "100"}});
    }
    // Selects the placed card and logs in to the sector of block 4 with key A. ASSERT_EQ only ends
    // this helper, so a caller that needs the login to succeed must not go on to card commands
    // after a failure.
    void openSector1()
    {
        selectTypeA();
        ASSERT_EQ(hv.RK_KeyAuthorization(kAddress, kAuthA, 4, kKeyA), 1);
    }
    // Queues a reply frame built by hand, which the next request receives in place of the card's
    // answer. The test therefore picks the status and data byte by byte.
    void replyWith(uint8_t cmd, uint8_t status, const Bytes &data)
    {
        reader->inject({emu::Fault::Garbage, 0, replyFrame(kAddress, cmd, status, data)});
    }
};

// Each call's request frame, worked out by hand: length (2), address 01 02,
// command, data, XOR of all before. The field is empty, so card commands
// are refused (-3); the key store takes the key.
struct FrameRow {
    const char *name;
    // The library call being checked, run against the fixture's hv.
    std::function<int(Holvex &)> call;
    // Expected request frame as lowercase hex. For example, "000601022326" is length 0006, address
    // 0102, command 23, and check byte 00^06^01^02^23 = 26.
    const char *frame;
    // Expected return code: -3 for card commands refused on the empty field, and 1 for the key
    // download, which is not refused.
    int result;
};

// Each row sends exactly one frame, which must match byte for byte. Multi-byte integers in the
// data go low byte first: value 300 = 0x12C gives 2c 01 00 00, -1 gives ff ff ff ff, and
// 0x01020304 gives 04 03 02 01.
TEST_F(TypeA, RequestFramesAreExact)
{
    unsigned short u16 = 0;
    unsigned char b1 = 0, b2 = 0, buf[256];
    signed char s1 = 0;
    int len = 0;
    const unsigned char sno[4] = {0x11, 0x22, 0x33, 0x44};
    unsigned char d16[16], d32[32];
    // The 16- and 32-byte payloads count up from 0x10 and 0x40, so any reordering or truncation in
    // the write frames shows up in the hex.
    for (int i = 0; i < 16; i++) d16[i] = (unsigned char)(0x10 + i);
    for (int i = 0; i < 32; i++) d32[i] = (unsigned char)(0x40 + i);
    const unsigned char apdu[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
    // Six bytes are supplied, but the Ultralight write row expects only the first four (one page)
    // in the frame.
    const unsigned char page6[6] = {1, 2, 3, 4, 5, 6};
    // Ultralight read and block read both produce command 29 with the page or block number, so
    // their frames are identical. Select with zero UID bytes sends only the command, with length
    // 0006.
    const std::vector<FrameRow> rows = {
        {"request idle", [&](Holvex &h) { return h.RK_RequestCard(kAddress, 0x26, &u16); }, "00070102222600", -3},
        {"request all", [&](Holvex &h) { return h.RK_RequestCard(kAddress, 0x52, &u16); }, "00070102225274", -3},
        {"anticollide", [&](Holvex &h) { return h.RK_AntiCollide(kAddress, &b1, buf); }, "000601022326", -3},
        {"select", [&](Holvex &h) { return h.RK_CardSelect(kAddress, 4, sno); }, "000a0102251122334468", -3},
        {"select without UID", [&](Holvex &h) { return h.RK_CardSelect(kAddress, 0, sno); }, "000601022520", -3},
        {"download key", [&](Holvex &h) { return h.RK_DownLoadKey(kAddress, 3, kKeyA); },
         "000d01023703a0a1a2a3a4a53b", 1},
        {"auth stored key", [&](Holvex &h) { return h.RK_KeyDown_Authorization(kAddress, 0x60, 5, 3); },
         "00090102276005034b", -3},
        {"auth key", [&](Holvex &h) { return h.RK_KeyAuthorization(kAddress, 0x61, 7, kKeyA); },
         "000e0102286107a0a1a2a3a4a542", -3},
        {"read block", [&](Holvex &h) { return h.RK_ReadaBlock(kAddress, 4, 16, buf); }, "00070102290429", -3},
        {"last block number", [&](Holvex &h) { return h.RK_ReadaBlock(kAddress, 255, 16, buf); },
         "0007010229ffd2", -3},
        {"write block", [&](Holvex &h) { return h.RK_WriteaBlock(kAddress, 4, 16, d16); },
         "001701022a04101112131415161718191a1b1c1d1e1f3a", -3},
        {"value init 300", [&](Holvex &h) { return h.RK_Purse_Initial(kAddress, 5, 300); },
         "000b01022b052c0100000b", -3},
        {"value init -1", [&](Holvex &h) { return h.RK_Purse_Initial(kAddress, 5, -1); },
         "000b01022b05ffffffff26", -3},
        {"value read", [&](Holvex &h) { return h.RK_Purse_Read(kAddress, 5, &len); }, "000701022c052d", -3},
        {"decrement", [&](Holvex &h) { return h.RK_Purse_Decrease(kAddress, 5, 0x01020304); },
         "000b01022d050403020124", -3},
        {"increment", [&](Holvex &h) { return h.RK_Purse_Charge(kAddress, 5, 10); }, "000b01022e050a00000029", -3},
        {"halt", [&](Holvex &h) { return h.RK_CardHalt(kAddress); }, "000601022623", -3},
        {"restore", [&](Holvex &h) { return h.RK_Restore(kAddress, 5); }, "000701022f052e", -3},
        {"transfer", [&](Holvex &h) { return h.RK_Transfer(kAddress, 6); }, "00070102300632", -3},
        {"anticollide and select", [&](Holvex &h) { return h.RK_AntiCollideAndSelect(kAddress, 0, &b1, &b2, buf); },
         "00070102240020", -3},
        {"CPU activation", [&](Holvex &h) { return h.RK_TypeA_Reset(kAddress, 0x52, 1, &len, buf); },
         "0008010231520169", -3},
        {"CPU APDU", [&](Holvex &h) { return h.RK_TypeA_COS(kAddress, 5, apdu, &len, buf); },
         "000b0102320084000008b6", -3},
        {"Ultralight read", [&](Holvex &h) { return h.RK_UltraLightRead(kAddress, 4, buf); }, "00070102290429", -3},
        {"Ultralight write sends one page", [&](Holvex &h) { return h.RK_UltraLightWrite(kAddress, 5, page6); },
         "000b01023405010203043d", -3},
        {"anticollide level", [&](Holvex &h) { return h.RK_AntiCollide_Level(kAddress, 1, &s1, buf); },
         "0007010239013c", -3},
        {"select level", [&](Holvex &h) { return h.RK_SelectCard_Level(kAddress, 2, &b1); }, "000701023a023c", -3},
        {"request, anticollide, select",
         [&](Holvex &h) { return h.RK_RequestAntiandSelect(kAddress, 0x52, 0, &u16, &b1, &b2, buf); },
         "0008010238520061", -3},
        {"multi-block write", [&](Holvex &h) { return h.RK_WriteM1MultiBlock(kAddress, 8, 2, 32, d32); },
         "00280102360802404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f17", -3},
        {"multi-block read", [&](Holvex &h) { return h.RK_ReadM1MultiBlock(kAddress, 8, 2, &len, buf); },
         "0008010235080234", -3},
    };
    // The log is cleared per row so that the size check proves each call sent one frame and no
    // retries.
    for (const auto &row : rows) {
        reader->log.clear();
        EXPECT_EQ(row.call(hv), row.result) << row.name;
        ASSERT_EQ(reader->log.size(), 1u) << row.name;
        EXPECT_EQ(lastRequest(), row.frame) << row.name;
    }
}

// Replies built by hand, and what each operation makes of them.
TEST_F(TypeA, RequestCardTakesFirstByteHigh)
{
    // The sentinel 0x1234 shows whether a failing call wrote to the output.
    unsigned short type = 0x1234;
    replyWith(0x22, 0, {0x04, 0x00});
    EXPECT_EQ(hv.RK_RequestCard(kAddress, 0x26, &type), 1);
    // The two ATQA bytes 04 00 become 0x0400: this call puts the first reply byte in the high
    // half.
    EXPECT_EQ(type, 0x0400);

    type = 0x1234;
    replyWith(0x22, 0, {0x04});   // no whole ATQA
    EXPECT_EQ(hv.RK_RequestCard(kAddress, 0x26, &type), -1);
    // A non-zero status byte gives -3 even when the data is whole, and type keeps the sentinel.
    replyWith(0x22, 0x01, {0x04, 0x00});
    EXPECT_EQ(hv.RK_RequestCard(kAddress, 0x26, &type), -3);
    EXPECT_EQ(type, 0x1234);
}

TEST_F(TypeA, RequestAntiandSelectTakesFirstByteLow)
{
    unsigned short atqa = 0;
    unsigned char sak = 0, len = 0, uid[256] = {0};
    replyWith(0x38, 0, {0x04, 0x00, 0x08, 0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(hv.RK_RequestAntiandSelect(kAddress, 0x52, 0, &atqa, &sak, &len, uid), 1);
    // The same bytes 04 00 become 0x0004 here: this call puts the first byte in the low half. The
    // next byte is the SAK and the rest is the UID.
    EXPECT_EQ(atqa, 0x0004);
    EXPECT_EQ(sak, 0x08);
    ASSERT_EQ(len, 4);
    EXPECT_EQ(hex(uid, 4), "11223344");

    atqa = 0x7777;
    // A reply with no SAK byte fails with -1 and leaves atqa at its sentinel, so nothing is
    // written before the length check passes.
    replyWith(0x38, 0, {0x04, 0x00});   // no SAK
    EXPECT_EQ(hv.RK_RequestAntiandSelect(kAddress, 0x52, 0, &atqa, &sak, &len, uid), -1);
    EXPECT_EQ(atqa, 0x7777);
}

TEST_F(TypeA, AntiCollideAndSelectReturnsUidLength)
{
    unsigned char mem = 0, len = 0, uid[256] = {0};
    // Reply byte 0 is the SAK, returned in mem, and the remaining seven bytes are the UID. The
    // call returns the UID length, 7, rather than 1.
    replyWith(0x24, 0, {0x08, 0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    EXPECT_EQ(hv.RK_AntiCollideAndSelect(kAddress, 0, &mem, &len, uid), 7);
    EXPECT_EQ(mem, 0x08);
    EXPECT_EQ(len, 7);
    EXPECT_EQ(hex(uid, 7), "04112233445566");

    mem = 0x99;
    // An empty reply gives -1 and leaves mem at 0x99.
    replyWith(0x24, 0, {});
    EXPECT_EQ(hv.RK_AntiCollideAndSelect(kAddress, 0, &mem, &len, uid), -1);
    EXPECT_EQ(mem, 0x99);
}

TEST_F(TypeA, ShortRepliesFailAndLeaveOutputs)
{
    unsigned char block[16];
    memset(block, 0xEE, sizeof block);
    Bytes fifteen(15, 0x5A);
    // Fifteen bytes cannot fill a 16-byte block, so the call fails and block keeps its 0xEE fill.
    replyWith(0x29, 0, fifteen);
    EXPECT_EQ(hv.RK_ReadaBlock(kAddress, 4, 16, block), -1);
    EXPECT_EQ(block[0], 0xEE);

    // A longer reply of 20 bytes is accepted, and the first 16 bytes land in block.
    Bytes twenty(20, 0x5A);
    twenty[0] = 0x01;
    replyWith(0x29, 0, twenty);
    EXPECT_EQ(hv.RK_ReadaBlock(kAddress, 4, 16, block), 1);
    EXPECT_EQ(block[0], 0x01);
    EXPECT_EQ(block[15], 0x5A);

    int money = 7;
    // A purse value needs four bytes. Three bytes fail with money untouched, and four bytes are
    // read as a little-endian signed int: ff ff ff ff gives -1 and 2c 01 00 00 gives 300.
    replyWith(0x2C, 0, {0xFF, 0xFF, 0xFF});
    EXPECT_EQ(hv.RK_Purse_Read(kAddress, 5, &money), -1);
    EXPECT_EQ(money, 7);
    replyWith(0x2C, 0, {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(hv.RK_Purse_Read(kAddress, 5, &money), 1);
    EXPECT_EQ(money, -1);
    replyWith(0x2C, 0, {0x2C, 0x01, 0x00, 0x00});
    EXPECT_EQ(hv.RK_Purse_Read(kAddress, 5, &money), 1);
    EXPECT_EQ(money, 300);

    unsigned char sak = 0x33;
    replyWith(0x3A, 0, {});
    EXPECT_EQ(hv.RK_SelectCard_Level(kAddress, 1, &sak), -1);
    EXPECT_EQ(sak, 0x33);

    int len = 9;
    unsigned char data[256];
    // An empty multi-block read reply fails before len is written, so len keeps 9. The empty write
    // reply also gives -1.
    replyWith(0x35, 0, {});
    EXPECT_EQ(hv.RK_ReadM1MultiBlock(kAddress, 8, 2, &len, data), -1);
    EXPECT_EQ(len, 9);
    replyWith(0x36, 0, {});
    EXPECT_EQ(hv.RK_WriteM1MultiBlock(kAddress, 8, 0, 0, data), -1);
}

TEST_F(TypeA, MultiBlockResultsComeFromReplyByteZero)
{
    // Reply byte 0, here 2, is the return value. The following 32 bytes are copied to data, and
    // their count goes to len.
    Bytes reply{0x02};
    for (int i = 0; i < 32; i++) reply.push_back(uint8_t(i));
    int len = 0;
    unsigned char data[256] = {0};
    replyWith(0x35, 0, reply);
    EXPECT_EQ(hv.RK_ReadM1MultiBlock(kAddress, 8, 2, &len, data), 2);
    EXPECT_EQ(len, 32);
    EXPECT_EQ(data[31], 31);

    // Write returns reply byte 0, here 3, as its result and ignores the trailing 0xAA.
    replyWith(0x36, 0, {0x03, 0xAA});
    EXPECT_EQ(hv.RK_WriteM1MultiBlock(kAddress, 8, 3, 48, data), 3);
}

TEST_F(TypeA, RepliesFromOtherAddressOrCommandAreTaken)
{
    unsigned short type = 0;
    // The reply carries address 0x0999 and command 0x55, yet the call accepts it and decodes 44 00
    // as 0x4400. Neither field of the reply is matched against the request.
    reader->inject({emu::Fault::Garbage, 0, replyFrame(0x0999, 0x55, 0, {0x44, 0x00})});
    EXPECT_EQ(hv.RK_RequestCard(kAddress, 0x26, &type), 1);
    EXPECT_EQ(type, 0x4400);
}

TEST_F(TypeA, KeyOperationsTellNoReplyFromBadReply)
{
    struct Row {
        const char *name;
        std::function<int(Holvex &)> call;
    };
    // The three key operations share one error mapping, checked in turn against each injected
    // fault.
    const std::vector<Row> rows = {
        {"download key", [](Holvex &h) { return h.RK_DownLoadKey(kAddress, 1, kKeyA); }},
        {"auth stored key", [](Holvex &h) { return h.RK_KeyDown_Authorization(kAddress, 0x60, 4, 1); }},
        {"auth key", [](Holvex &h) { return h.RK_KeyAuthorization(kAddress, 0x60, 4, kKeyA); }},
    };
    for (const auto &row : rows) {
        // Silence gives -2 here, while a bad check byte or a reply over the frame limit gives -1
        // and a status of 0x02 gives -3.
        reader->inject({emu::Fault::Silence});
        EXPECT_EQ(row.call(hv), -2) << row.name << ": silence";
        reader->inject({emu::Fault::BadCheck});
        EXPECT_EQ(row.call(hv), -1) << row.name << ": bad check byte";
        reader->inject({emu::Fault::Oversized, 201});
        EXPECT_EQ(row.call(hv), -1) << row.name << ": reply over the frame limit";
        reader->inject({emu::Fault::Status, 0x02});
        EXPECT_EQ(row.call(hv), -3) << row.name << ": refused";
    }
    // For contrast, RequestCard reports the same silence as -1, not -2.
    unsigned short type = 0;
    reader->inject({emu::Fault::Silence});
    EXPECT_EQ(hv.RK_RequestCard(kAddress, 0x26, &type), -1);
}

TEST_F(TypeA, LevelUidLongerThanItsSignedCountIsRefused)
{
    // len is a signed char, so 128 UID bytes do not fit. The reply is refused and len keeps 5,
    // while 127 bytes are accepted and stored.
    signed char len = 5;
    unsigned char sno[256];
    replyWith(0x39, 0, Bytes(128, 0x11));
    EXPECT_EQ(hv.RK_AntiCollide_Level(kAddress, 1, &len, sno), -1);
    EXPECT_EQ(len, 5);
    replyWith(0x39, 0, Bytes(127, 0x11));
    EXPECT_EQ(hv.RK_AntiCollide_Level(kAddress, 1, &len, sno), 1);
    EXPECT_EQ(len, 127);
}

TEST_F(TypeA, OversizedReplyIsRefused)
{
    int len = 0;
    unsigned char buf[256];
    // A reply over the frame limit is refused as -1 even on the CPU APDU path.
    reader->inject({emu::Fault::Oversized, 201});
    EXPECT_EQ(hv.RK_TypeA_COS(kAddress, 1, kKeyA, &len, buf), -1);
}

TEST_F(TypeA, LengthsThatDoNotFitSendNothing)
{
    unsigned char buf[1024] = {0};
    int len = 0;
    // Blocks 4 to 9: trailer 7 keeps well-formed access bytes (FF 07 80).
    unsigned char run[1024] = {0};
    // run covers blocks 4 to 9, and offset 3*16 is block 7, the sector trailer. Only its access
    // bytes are set, so the sent multi-write row reaches the card with a trailer of known form.
    run[3 * 16 + 6] = 0xFF;
    run[3 * 16 + 7] = 0x07;
    run[3 * 16 + 8] = 0x80;
    struct Row {
        const char *name;
        std::function<int(Holvex &)> call;
        bool sent;
    };
    // Frame size is 6 + data. Select with 100 UID bytes makes 106, block write with the block byte
    // plus 99 makes 106, and multi-write with block, count and 98 makes 106. One byte more is
    // refused. An APDU of 194 bytes makes 200, and 195 is refused. Negative lengths are always
    // refused.
    const std::vector<Row> rows = {
        {"select, 101 UID bytes", [&](Holvex &h) { return h.RK_CardSelect(kAddress, 101, buf); }, false},
        {"select, negative", [&](Holvex &h) { return h.RK_CardSelect(kAddress, -1, buf); }, false},
        {"select, 100 UID bytes", [&](Holvex &h) { return h.RK_CardSelect(kAddress, 100, buf); }, true},
        {"write, 100 bytes", [&](Holvex &h) { return h.RK_WriteaBlock(kAddress, 4, 100, buf); }, false},
        {"write, negative", [&](Holvex &h) { return h.RK_WriteaBlock(kAddress, 4, -1, buf); }, false},
        {"write, 99 bytes", [&](Holvex &h) { return h.RK_WriteaBlock(kAddress, 4, 99, buf); }, true},
        {"multi-write, 99 bytes", [&](Holvex &h) { return h.RK_WriteM1MultiBlock(kAddress, 4, 6, 99, run); }, false},
        {"multi-write, 98 bytes", [&](Holvex &h) { return h.RK_WriteM1MultiBlock(kAddress, 4, 6, 98, run); }, true},
        {"APDU over a frame", [&](Holvex &h) { return h.RK_TypeA_COS(kAddress, 195, buf, &len, buf); }, false},
        {"APDU, negative", [&](Holvex &h) { return h.RK_TypeA_COS(kAddress, -1, buf, &len, buf); }, false},
        {"APDU filling a frame", [&](Holvex &h) { return h.RK_TypeA_COS(kAddress, 194, buf, &len, buf); }, true},
        {"read, negative length", [&](Holvex &h) { return h.RK_ReadaBlock(kAddress, 4, -1, buf); }, false},
    };
    for (const auto &row : rows) {
        reader->log.clear();
        int rc = row.call(hv);
        // Rows that fit reach the reader, which refuses them with -3. Rows that do not fit fail
        // locally with -1 and log no frame.
        if (row.sent) {
            EXPECT_EQ(rc, -3) << row.name;   // the empty field refuses it
            EXPECT_EQ(reader->log.size(), 1u) << row.name;
        } else {
            EXPECT_EQ(rc, -1) << row.name;
            EXPECT_TRUE(reader->log.empty()) << row.name;
        }
    }
}

// ---- against the emulated cards ----

TEST_F(TypeA, MifareSessionReadsAndWritesBlocks)
{
    emu::Card &card = placeClassic();
    unsigned short type = 0;
    unsigned char mem = 0, len = 0, uid[256];
    ASSERT_EQ(hv.RK_RequestCard(kAddress, 0x26, &type), 1);
    // The card's ATQA 0004 comes back as 0x0400 because RequestCard puts the first byte high.
    EXPECT_EQ(type, 0x0400);   // ATQA 0004 arrives low byte first
    ASSERT_EQ(hv.RK_AntiCollideAndSelect(kAddress, 0, &mem, &len, uid), 4);
    EXPECT_EQ(mem, 0x08);
    EXPECT_EQ(hex(uid, 4), "cafe0102");

    // Key B also opens sector 1, since block 4 belongs to it.
    ASSERT_EQ(hv.RK_KeyAuthorization(kAddress, kAuthB, 4, kKeyB), 1);
    unsigned char block[16];
    ASSERT_EQ(hv.RK_ReadaBlock(kAddress, 4, 16, block), 1);
    EXPECT_EQ(hex(block, 16), "000102030405060708090a0b0c0d0e0f");

    unsigned char data[16];
    for (int i = 0; i < 16; i++) data[i] = (unsigned char)(0xF0 - i);
    // Block 6 is checked through the card's own stored value, not just by reading it back.
    ASSERT_EQ(hv.RK_WriteaBlock(kAddress, 6, 16, data), 1);
    EXPECT_EQ(card.get("block.6"), hex(data, 16));

    // Key A never reads back from the trailer.
    ASSERT_EQ(hv.RK_ReadaBlock(kAddress, 7, 16, block), 1);
    // The first six bytes read as zero, while the access bytes and key B come back as stored.
    EXPECT_EQ(hex(block, 16), "000000000000ff078069b0b1b2b3b4b5");

    // Another sector needs its own authentication.
    EXPECT_EQ(hv.RK_ReadaBlock(kAddress, 8, 16, block), -3);
}

TEST_F(TypeA, WrongKeyFailsAndEndsTheSession)
{
    emu::Card &card = placeClassic();
    selectTypeA();
    // Both the transport key and key B fail as key A. After a failed login, even the read is
    // refused and the card drops to idle.
    EXPECT_EQ(hv.RK_KeyAuthorization(kAddress, kAuthA, 4, kFF), -3);
    EXPECT_EQ(hv.RK_KeyAuthorization(kAddress, kAuthA, 4, kKeyB), -3);
    unsigned char block[16];
    EXPECT_EQ(hv.RK_ReadaBlock(kAddress, 4, 16, block), -3);
    EXPECT_EQ(card.get("state"), "idle");

    // Sector 0 still has the transport key, for key A and key B.
    selectTypeA();
    // Block 1 lies in sector 0, so the card records its login as "0a": sector 0, key A.
    EXPECT_EQ(hv.RK_KeyAuthorization(kAddress, kAuthA, 1, kFF), 1);
    EXPECT_EQ(card.get("auth"), "0a");
}

TEST_F(TypeA, StoredKeyAuthenticates)
{
    emu::Card &card = placeClassic();
    // Key B goes into reader key slot 2, and authentication then names the slot instead of sending
    // the key.
    ASSERT_EQ(hv.RK_DownLoadKey(kAddress, 2, kKeyB), 1);
    selectTypeA();
    EXPECT_EQ(hv.RK_KeyDown_Authorization(kAddress, kAuthB, 5, 2), 1);
    // Block 5 is in sector 1, logged in with key B, so auth reads "1b".
    EXPECT_EQ(card.get("auth"), "1b");
    EXPECT_EQ(hv.RK_KeyDown_Authorization(kAddress, kAuthA, 5, 2), -3);   // key B is not key A
    // A fresh select is needed because the failed key A attempt ended the session.
    selectTypeA();
    EXPECT_EQ(hv.RK_KeyDown_Authorization(kAddress, kAuthB, 5, 9), -3);   // nothing stored at 9
}

TEST_F(TypeA, ValueBlocksBehaveAsOnACard)
{
    emu::Card &card = placeClassic();
    openSector1();
    int money = 0;
    ASSERT_EQ(hv.RK_Purse_Read(kAddress, 5, &money), 1);
    EXPECT_EQ(money, 100);
    ASSERT_EQ(hv.RK_Purse_Charge(kAddress, 5, 50), 1);
    // The value moves 100 + 50 - 30 = 120, and the card's stored value.5 agrees.
    ASSERT_EQ(hv.RK_Purse_Decrease(kAddress, 5, 30), 1);
    ASSERT_EQ(hv.RK_Purse_Read(kAddress, 5, &money), 1);
    EXPECT_EQ(money, 120);
    EXPECT_EQ(card.get("value.5"), "120");

    // Back the value up into block 6.
    ASSERT_EQ(hv.RK_Restore(kAddress, 5), 1);
    ASSERT_EQ(hv.RK_Transfer(kAddress, 6), 1);
    EXPECT_EQ(card.get("value.6"), "120");
    // A decrement past zero is allowed: 120 - 200 leaves -80 in block 5, and the copy in block 6
    // stays at 120.
    ASSERT_EQ(hv.RK_Purse_Decrease(kAddress, 5, 200), 1);
    EXPECT_EQ(card.get("value.5"), "-80");
    EXPECT_EQ(card.get("value.6"), "120");

    // Initialising block 6 overwrites it with a new value, which may be negative.
    ASSERT_EQ(hv.RK_Purse_Initial(kAddress, 6, -5), 1);
    ASSERT_EQ(hv.RK_Purse_Read(kAddress, 6, &money), 1);
    EXPECT_EQ(money, -5);

    // Block 4 holds plain data: no value operation on it.
    EXPECT_EQ(hv.RK_Purse_Charge(kAddress, 4, 1), -3);
    // A failed purse read leaves money at its previous -5.
    EXPECT_EQ(hv.RK_Purse_Read(kAddress, 4, &money), -3);
    EXPECT_EQ(money, -5);
}

TEST_F(TypeA, TransferNeedsAValueOperationFirst)
{
    placeClassic();
    openSector1();
    // Transfer with no Restore, increment or decrement before it is refused.
    EXPECT_EQ(hv.RK_Transfer(kAddress, 6), -3);
}

TEST_F(TypeA, HaltAndWakeUp)
{
    emu::Card &card = placeClassic();
    selectTypeA();
    unsigned short type = 0;
    // A selected card still answers a second request.
    EXPECT_EQ(hv.RK_RequestCard(kAddress, 0x26, &type), 1);
    selectTypeA();
    ASSERT_EQ(hv.RK_CardHalt(kAddress), 1);
    EXPECT_EQ(card.get("state"), "halted");
    // A halted card ignores request-idle (0x26) but answers request-all (0x52), which moves it to
    // ready.
    EXPECT_EQ(hv.RK_RequestCard(kAddress, 0x26, &type), -3);
    EXPECT_EQ(hv.RK_RequestCard(kAddress, 0x52, &type), 1);
    EXPECT_EQ(card.get("state"), "ready");
}

TEST_F(TypeA, MultiBlockReadAndWrite)
{
    emu::Card &card = placeClassic();
    openSector1();
    unsigned char data[48];
    for (int i = 0; i < 48; i++) data[i] = (unsigned char)i;
    // Blocks 4 to 6 fit; block 7 is the trailer of the sector, written as data.
    EXPECT_EQ(hv.RK_WriteM1MultiBlock(kAddress, 4, 3, 48, data), 3);
    // Block 6 holds the third 16-byte slice of data, bytes 32 to 47.
    EXPECT_EQ(card.get("block.6"), hex(data + 32, 16));
    unsigned char out[256];
    int len = 0;
    // The multi-block read returns the block count, 3, and 48 bytes that match what was written.
    EXPECT_EQ(hv.RK_ReadM1MultiBlock(kAddress, 4, 3, &len, out), 3);
    EXPECT_EQ(len, 48);
    EXPECT_EQ(hex(out, 48), hex(data, 48));
}

TEST_F(TypeA, Mifare4kLargeSector)
{
    emu::Card &card = place("mifare4k", {{"key.36.a", "A0A1A2A3A4A5"}});
    unsigned short type = 0;
    ASSERT_EQ(hv.RK_RequestCard(kAddress, 0x26, &type), 1);
    // The 4K card's ATQA reads as 0x0200 and its SAK as 0x18, unlike the 1K card.
    EXPECT_EQ(type, 0x0200);
    unsigned char mem = 0, len = 0, uid[256];
    ASSERT_EQ(hv.RK_AntiCollideAndSelect(kAddress, 0, &mem, &len, uid), 4);
    EXPECT_EQ(mem, 0x18);
    ASSERT_EQ(hv.RK_KeyAuthorization(kAddress, kAuthA, 200, kKeyA), 1);   // sector 36: blocks 192-207
    unsigned char data[16] = {9, 8, 7};
    ASSERT_EQ(hv.RK_WriteaBlock(kAddress, 206, 16, data), 1);
    EXPECT_EQ(card.get("block.206"), hex(data, 16));
    // Block 208 is the first block past sector 36, so writing it without a new login is refused.
    EXPECT_EQ(hv.RK_WriteaBlock(kAddress, 208, 16, data), -3);
}

TEST_F(TypeA, UltralightPages)
{
    emu::Card &card = place("ultralight", {{"uid", "04112233445566"}, {"page.5", "0a0b0c0d"}});
    unsigned short type = 0;
    ASSERT_EQ(hv.RK_RequestCard(kAddress, 0x26, &type), 1);
    EXPECT_EQ(type, 0x4400);
    unsigned char mem = 0, len = 0, uid[256];
    ASSERT_EQ(hv.RK_AntiCollideAndSelect(kAddress, 0, &mem, &len, uid), 7);
    EXPECT_EQ(hex(uid, 7), "04112233445566");

    const unsigned char page[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // An Ultralight write stores one four-byte page, and card page 4 shows it in lowercase hex.
    ASSERT_EQ(hv.RK_UltraLightWrite(kAddress, 4, page), 1);
    EXPECT_EQ(card.get("page.4"), "deadbeef");
    unsigned char out[16];
    ASSERT_EQ(hv.RK_UltraLightRead(kAddress, 4, out), 1);
    // A read returns 16 bytes, pages 4 to 7: the written page, the preset page 5, and two empty
    // pages.
    EXPECT_EQ(hex(out, 16), "deadbeef0a0b0c0d0000000000000000");
    // Reads wrap round to page 0 (UID 04 11 22, check byte 88^04^11^22 = bf).
    ASSERT_EQ(hv.RK_UltraLightRead(kAddress, 15, out), 1);
    EXPECT_EQ(hex(out, 8), "00000000041122bf");
    EXPECT_EQ(hv.RK_UltraLightWrite(kAddress, 1, page), -3);   // UID page
}

TEST_F(TypeA, CascadeLevelsOfASevenByteUid)
{
    emu::Card &card = place("ultralight", {{"uid", "04112233445566"}});
    unsigned short type = 0;
    ASSERT_EQ(hv.RK_RequestCard(kAddress, 0x26, &type), 1);
    signed char len = 0;
    unsigned char sno[256], sak = 0;
    ASSERT_EQ(hv.RK_AntiCollide_Level(kAddress, 1, &len, sno), 1);
    // Cascade level 1 of a seven-byte UID returns the tag 88 and the first three UID bytes.
    EXPECT_EQ(hex(sno, len), "88041122");
    ASSERT_EQ(hv.RK_SelectCard_Level(kAddress, 1, &sak), 1);
    EXPECT_EQ(sak, 0x04);   // UID not complete
    ASSERT_EQ(hv.RK_AntiCollide_Level(kAddress, 2, &len, sno), 1);
    EXPECT_EQ(hex(sno, len), "33445566");
    ASSERT_EQ(hv.RK_SelectCard_Level(kAddress, 2, &sak), 1);
    EXPECT_EQ(sak, 0x00);
    EXPECT_EQ(card.get("state"), "active");
}

TEST_F(TypeA, RequestAntiandSelectAgainstACard)
{
    placeClassic();
    unsigned short atqa = 0;
    unsigned char sak = 0, len = 0, uid[256];
    // The combined call accepts request-idle too, returns ATQA 0004 low byte first, and leaves the
    // card ready for authentication.
    ASSERT_EQ(hv.RK_RequestAntiandSelect(kAddress, 0x26, 0, &atqa, &sak, &len, uid), 1);
    EXPECT_EQ(atqa, 0x0004);
    EXPECT_EQ(sak, 0x08);
    EXPECT_EQ(hex(uid, len), "cafe0102");
    EXPECT_EQ(hv.RK_KeyAuthorization(kAddress, kAuthA, 4, kKeyA), 1);
}

TEST_F(TypeA, SelectByUid)
{
    emu::Card &card = placeClassic();
    unsigned short type = 0;
    unsigned char len = 0, sno[256];
    ASSERT_EQ(hv.RK_RequestCard(kAddress, 0x26, &type), 1);
    ASSERT_EQ(hv.RK_AntiCollide(kAddress, &len, sno), 1);
    ASSERT_EQ(len, 4);
    const unsigned char other[4] = {1, 2, 3, 4};
    // Select with a UID that is not the card's is refused. The anticollision UID then selects the
    // card and makes it active.
    EXPECT_EQ(hv.RK_CardSelect(kAddress, 4, other), -3);
    EXPECT_EQ(hv.RK_CardSelect(kAddress, 4, sno), 1);
    EXPECT_EQ(card.get("state"), "active");
}

TEST_F(TypeA, CpuCardActivationAndApdus)
{
    emu::Card &card = place("typeacpu", {{"ats", "0675778002"},
                                         {"apdu.0084000008", "01020304050607089000"}});
    unsigned char out[256];
    int len = 0;
    const unsigned char challenge[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
    // APDUs are refused until TypeA_Reset activates the card and returns its ATS.
    EXPECT_EQ(hv.RK_TypeA_COS(kAddress, 5, challenge, &len, out), -3);   // not activated
    ASSERT_EQ(hv.RK_TypeA_Reset(kAddress, 0x52, 1, &len, out), 1);
    EXPECT_EQ(hex(out, len), "0675778002");
    ASSERT_EQ(hv.RK_TypeA_COS(kAddress, 5, challenge, &len, out), 1);
    EXPECT_EQ(hex(out, len), "01020304050607089000");
    const unsigned char other[4] = {0x00, 0xB0, 0x00, 0x00};
    // An APDU with no preset response gets 6d00, and the card records it as apdu.last.
    ASSERT_EQ(hv.RK_TypeA_COS(kAddress, 4, other, &len, out), 1);
    EXPECT_EQ(hex(out, len), "6d00");
    EXPECT_EQ(card.get("apdu.last"), "00b00000");
}

TEST_F(TypeA, CpuResponseFillingAFrame)
{
    // The preset response is 193 bytes of 0xAA, given as 386 hex characters.
    std::string resp(193 * 2, 'a');
    place("typeacpu", {{"apdu.00", resp}});
    unsigned char out[256];
    memset(out, 0, sizeof out);
    int len = 0;
    const unsigned char apdu[1] = {0x00};
    ASSERT_EQ(hv.RK_TypeA_Reset(kAddress, 0x52, 1, &len, out), 1);
    ASSERT_EQ(hv.RK_TypeA_COS(kAddress, 1, apdu, &len, out), 1);
    EXPECT_EQ(len, 193);
    // All 193 bytes are copied. out[193] stays zero, so nothing is written past the response.
    EXPECT_EQ(out[192], 0xAA);
    EXPECT_EQ(out[193], 0x00);
}

}  // namespace
