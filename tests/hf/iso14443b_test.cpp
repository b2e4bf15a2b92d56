// ISO 14443 B cards, SR176, SRI512/SRIX4K and AT88RF020 operations of
// libholvex against the emulated HF reader.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hf_fixture.h"
#include "serialport.h"

namespace {

using emu::Bytes;
using emu::Emulator;
using hftest::kAddress;

// Renders n bytes starting at p as lowercase hex through emu::toHex, so output buffers can be
// compared with expected strings.
std::string hex(const unsigned char *p, size_t n) { return emu::toHex(Bytes(p, p + n)); }

// Each test starts with the reader in Type B search mode and an empty request log, so log sizes
// and indices count only the test's own exchanges.
class TypeB : public hftest::HfReader {
protected:
    void SetUp() override
    {
        hftest::HfReader::SetUp();
        // Every card call below depends on this mode switch, so a failure stops the test rather
        // than letting later results mislead.
        ASSERT_EQ(hv.RK_SearchCardMode(kAddress, 'B'), 1);
        // Removes the mode-switch exchange from the log; tests that assert one or four logged
        // requests rely on this.
        reader->log.clear();
    }
    // Builds an emulated card of the given kind with its parameters and puts it in the reader's
    // field; the returned reference lets a test read the card's state afterwards.
    emu::Card &place(const std::string &kind, const std::map<std::string, std::string> &params = {})
    {
        auto card = Emulator::makeCard(kind, params);
        EXPECT_NE(card, nullptr) << kind;
        reader->place(card);
        return *card;
    }
    // Queues a complete reply frame for command cmd with the given status and data for the next
    // exchange, so a test controls every byte the library decodes without a card in the field.
    void replyWith(uint8_t cmd, uint8_t status, const Bytes &data)
    {
        reader->inject({emu::Fault::Garbage, 0, replyFrame(kAddress, cmd, status, data)});
    }
    // Shared output buffer; tests fill it with 0xEE first to see which bytes a call wrote.
    unsigned char buf[256];
};

// ATTRIB bytes that RK_TypeB_Request sends after its one-byte flag; the typeb card records them as
// "attrib".
const unsigned char kAttrib[4] = {0x00, 0x08, 0x01, 0x08};
// The PUPI given to the typeb card in the halt test, and so the one RK_TypeB_Halt must name for
// the halt to succeed.
const unsigned char kPupi[4] = {0x11, 0x22, 0x33, 0x44};
// The at88rf020 session card is created with this same key, so checking with it succeeds.
const unsigned char kKey8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const unsigned char kSix[6] = {1, 2, 3, 4, 5, 6};

struct FrameRow {
    const char *name;
    std::function<int(Holvex &)> call;
    const char *frame;
};

// Each call's request frame, worked out by hand: length (2), address 01 02,
// command, data, XOR of all before. The field is empty, so the reader finds
// no card and every call gives -3.
TEST_F(TypeB, RequestFramesAreExact)
{
    int len = 0;
    unsigned char b = 0;
    unsigned short w = 0;
    const unsigned char attrib2[4] = {0x11, 0x22, 0x33, 0x44};
    const unsigned char at88Block[8] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    const unsigned char at88Multi[8] = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27};
    const unsigned char lock4[4] = {0xF0, 0x0F, 0xAA, 0x55};
    const unsigned char sr176Block[2] = {0xAB, 0xCD};
    const unsigned char sr176Multi[4] = {1, 2, 3, 4};
    const unsigned char sriBlock[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    const unsigned char apdu[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
    // The rows show how arguments become bytes: reset sends 01 only for 'S', request and ResetEx
    // send a flag byte then four ATTRIB bytes under command 5F, SR512 lock sends its word high
    // byte first, SR512 lock status goes out as an SRI read (53) of block FF, and multi-writes
    // send block and count but not the data length. Trace for "reset 'S'": 00^07=07, ^01=06,
    // ^02=04, ^40=44, ^01=45, and the length 7 counts the check byte too.
    const std::vector<FrameRow> rows = {
        {"reset 'S'", [&](Holvex &h) { return h.RK_TypeB_Reset(kAddress, 'S', &len, buf); }, "00070102400145"},
        {"reset 's'", [&](Holvex &h) { return h.RK_TypeB_Reset(kAddress, 's', &len, buf); }, "00070102400044"},
        {"reset 0", [&](Holvex &h) { return h.RK_TypeB_Reset(kAddress, 0, &len, buf); }, "00070102400044"},
        {"reset 'A'", [&](Holvex &h) { return h.RK_TypeB_Reset(kAddress, 'A', &len, buf); }, "00070102400044"},
        {"request", [&](Holvex &h) { return h.RK_TypeB_Request(kAddress, 1, kAttrib, &len, buf); },
         "000b01025f010008010857"},
        {"request, second name", [&](Holvex &h) { return h.RK_TypeB_ResetEx(kAddress, 0, attrib2, &len, buf); },
         "000b01025f001122334413"},
        {"halt", [&](Holvex &h) { return h.RK_TypeB_Halt(kAddress, kPupi); }, "000a010241112233440c"},
        {"APDU through the Type A exchange", [&](Holvex &h) { return h.RK_TypeB_COS(kAddress, 5, apdu, &len, buf); },
         "000b0102320084000008b6"},
        {"AT88RF020 check", [&](Holvex &h) { return h.RK_AT88RF020_Check(kAddress, kKey8); },
         "000e010242010203040506070847"},
        {"AT88RF020 read", [&](Holvex &h) { return h.RK_AT88RF020_Read(kAddress, 5, buf); }, "00070102430542"},
        {"AT88RF020 write", [&](Holvex &h) { return h.RK_AT88RF020_Write(kAddress, 5, at88Block); },
         "000f0102440510111213141516174d"},
        {"AT88RF020 lock", [&](Holvex &h) { return h.RK_AT88RF020_Lock(kAddress, lock4); }, "000a010245f00faa554c"},
        {"AT88RF020 count", [&](Holvex &h) { return h.RK_AT88RF020_Count(kAddress, kSix); },
         "000c0102460102030405064e"},
        {"AT88RF020 deselect", [&](Holvex &h) { return h.RK_AT88RF020_DeSel(kAddress); }, "000601024742"},
        {"AT88RF020 multi read", [&](Holvex &h) { return h.RK_AT88RF020_ReadMulti(kAddress, 2, 3, &len, buf); },
         "0008010248020342"},
        {"AT88RF020 multi write",
         [&](Holvex &h) { return h.RK_AT88RF020_WriteMulti(kAddress, 2, 1, 8, at88Multi); },
         "00100102490201202122232425262759"},
        {"ST activate", [&](Holvex &h) { return h.RK_ST_Active(kAddress, &b); }, "000601024b4e"},
        {"ST deactivate", [&](Holvex &h) { return h.RK_ST_DeActive(kAddress); }, "000601024c49"},
        {"SR176 read", [&](Holvex &h) { return h.RK_SR176_Read(kAddress, 4, buf); }, "000701024d044d"},
        {"SR176 write", [&](Holvex &h) { return h.RK_SR176_Write(kAddress, 4, sr176Block); }, "000901024e04abcd26"},
        {"SR176 lock", [&](Holvex &h) { return h.RK_SR176_Lock(kAddress, 0x04); }, "000701024f044f"},
        {"SR176 lock status", [&](Holvex &h) { return h.RK_SR176_LockStatus(kAddress, &b); }, "000601025055"},
        {"SR176 multi read", [&](Holvex &h) { return h.RK_SR176_ReadMulti(kAddress, 4, 3, &len, buf); },
         "000801025104035d"},
        {"SR176 multi write", [&](Holvex &h) { return h.RK_SR176_WriteMulti(kAddress, 4, 2, 4, sr176Multi); },
         "000c0102520402010203045f"},
        {"SRI read", [&](Holvex &h) { return h.RK_SR512_Read(kAddress, 7, buf); }, "00070102530750"},
        {"SRI write", [&](Holvex &h) { return h.RK_SR512_Write(kAddress, 7, sriBlock); }, "000b01025407deadbeef79"},
        {"SRIX4K check", [&](Holvex &h) { return h.RK_SRIX4K_Check(kAddress, kSix, buf); }, "000c0102550102030405065d"},
        {"SRI UID", [&](Holvex &h) { return h.RK_SR512_GetUID(kAddress, buf); }, "000601025653"},
        {"SRI lock, high byte first", [&](Holvex &h) { return h.RK_SR512_Lock(kAddress, 0x01FF); }, "000801025701ffa2"},
        {"SRI lock status reads block 255", [&](Holvex &h) { return h.RK_SR512_LockStatus(kAddress, &w); },
         "0007010253ffa8"},
        {"SRI multi read", [&](Holvex &h) { return h.RK_SR512_ReadMulti(kAddress, 1, 2, &len, buf); },
         "0008010258010250"},
    };
    // Clearing the log per row makes the size check mean exactly one request for this call.
    for (const auto &row : rows) {
        reader->log.clear();
        // No card answers, so each call must reach the reader and give -3; -1 would mean the frame
        // was refused unsent or the reply was broken.
        EXPECT_EQ(row.call(hv), -3) << row.name;
        ASSERT_EQ(reader->log.size(), 1u) << row.name;
        EXPECT_EQ(lastRequest(), row.frame) << row.name;
    }
}

// Replies built by hand and what each operation makes of them.
TEST_F(TypeB, RepliesAreDecoded)
{
    // Starting len at -1 shows whether the call wrote it.
    int len = -1;
    // Twelve data bytes behind status 0: the reset copies all of them and sets len to 12.
    replyWith(0x40, 0, emu::fromHex("50aabbccdd00000000008181"));
    ASSERT_EQ(hv.RK_TypeB_Reset(kAddress, 'S', &len, buf), 1);
    EXPECT_EQ(len, 12);
    EXPECT_EQ(hex(buf, 12), "50aabbccdd00000000008181");

    // An empty data part is still a valid answer for request: result 1 and len 0.
    replyWith(0x5F, 0, {});
    len = -1;
    ASSERT_EQ(hv.RK_TypeB_Request(kAddress, 1, kAttrib, &len, buf), 1);
    EXPECT_EQ(len, 0);

    unsigned char b = 0;
    // RK_ST_Active keeps only the first data byte (05) as the chip ID and ignores the 99 after it.
    replyWith(0x4B, 0, {0x05, 0x99});
    ASSERT_EQ(hv.RK_ST_Active(kAddress, &b), 1);
    EXPECT_EQ(b, 0x05);

    replyWith(0x50, 0, {0x0C});
    ASSERT_EQ(hv.RK_SR176_LockStatus(kAddress, &b), 1);
    EXPECT_EQ(b, 0x0C);

    // Block reads take exactly one block; bytes beyond it are not copied.
    memset(buf, 0xEE, sizeof buf);
    // An SR176 block is two bytes: AB CD are copied, 77 is dropped, and buf[2] keeps EE.
    replyWith(0x4D, 0, {0xAB, 0xCD, 0x77});
    ASSERT_EQ(hv.RK_SR176_Read(kAddress, 4, buf), 1);
    EXPECT_EQ(hex(buf, 3), "abcdee");
    // An SRI block is four bytes; the AT88RF020 read below copies eight.
    replyWith(0x53, 0, {1, 2, 3, 4});
    ASSERT_EQ(hv.RK_SR512_Read(kAddress, 4, buf), 1);
    EXPECT_EQ(hex(buf, 4), "01020304");
    replyWith(0x43, 0, {8, 7, 6, 5, 4, 3, 2, 1});
    ASSERT_EQ(hv.RK_AT88RF020_Read(kAddress, 4, buf), 1);
    EXPECT_EQ(hex(buf, 8), "0807060504030201");

    // GetUID copies eight bytes, while the SRIX4K check copies three.
    replyWith(0x56, 0, emu::fromHex("d002040012345678"));
    ASSERT_EQ(hv.RK_SR512_GetUID(kAddress, buf), 1);
    EXPECT_EQ(hex(buf, 8), "d002040012345678");
    replyWith(0x55, 0, {0xA1, 0xB2, 0xC3});
    ASSERT_EQ(hv.RK_SRIX4K_Check(kAddress, kSix, buf), 1);
    EXPECT_EQ(hex(buf, 3), "a1b2c3");

    unsigned short w = 0;
    // The lock word comes back low byte first, so 34 12 reads as 0x1234, the reverse of the order
    // RK_SR512_Lock sends.
    replyWith(0x53, 0, {0x34, 0x12, 0x00, 0x00});
    ASSERT_EQ(hv.RK_SR512_LockStatus(kAddress, &w), 1);
    EXPECT_EQ(w, 0x1234);
}

// Multi-block reads and writes return the first reply byte as their result instead of 1, and reads
// copy only the bytes after it.
TEST_F(TypeB, MultiBlockResultsComeFromReplyByteZero)
{
    // Reply: result byte 07 followed by the sixteen bytes 30 to 3F.
    Bytes reply = {0x07};
    for (int i = 0; i < 16; i++) reply.push_back(uint8_t(0x30 + i));
    int len = -1;
    replyWith(0x48, 0, reply);
    // The 7 is reply byte zero, not a status; len 16 counts only the bytes after it.
    EXPECT_EQ(hv.RK_AT88RF020_ReadMulti(kAddress, 0, 2, &len, buf), 7);
    EXPECT_EQ(len, 16);
    EXPECT_EQ(hex(buf, 16), "303132333435363738393a3b3c3d3e3f");

    // Only the result byte: it is returned, nothing is copied.
    memset(buf, 0xEE, sizeof buf);
    replyWith(0x51, 0, {0xFE});
    EXPECT_EQ(hv.RK_SR176_ReadMulti(kAddress, 0, 2, &len, buf), 0xFE);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(buf[0], 0xEE);

    // For a write only byte zero matters: 02 is returned and the 55 after it is ignored.
    replyWith(0x59, 0, {0x02, 0x55});
    EXPECT_EQ(hv.RK_SR512_WriteMulti(kAddress, 0, 1, 4, kSix), 2);
    // A result byte of 00 comes back as 0, not as 1.
    replyWith(0x52, 0, {0x00});
    EXPECT_EQ(hv.RK_SR176_WriteMulti(kAddress, 4, 1, 2, kSix), 0);

    // No result byte at all is no result.
    len = 99;
    // An empty data part has no byte zero, so the read gives -1 and leaves len at 99.
    replyWith(0x58, 0, {});
    EXPECT_EQ(hv.RK_SR512_ReadMulti(kAddress, 0, 1, &len, buf), -1);
    EXPECT_EQ(len, 99);
    replyWith(0x49, 0, {});
    EXPECT_EQ(hv.RK_AT88RF020_WriteMulti(kAddress, 0, 1, 8, kKey8), -1);
}

// A short reply, a refusal, silence or a broken frame: the result says so and
// the outputs keep what they held.
TEST_F(TypeB, FailuresLeaveOutputs)
{
    // One failure case: a label, the command it targets, an action that arranges the bad reply,
    // the call writing into the shared buffer, and the expected result.
    struct Row {
        const char *name;
        uint8_t cmd;
        std::function<void()> fault;
        std::function<int(Holvex &, unsigned char *)> call;
        int result;
    };
    // Sentinels for every output kind; each row checks all of them, so a write on any failing path
    // shows.
    int len = 55;
    unsigned char b = 0xEE;
    unsigned short w = 0xEEEE;
    // The results split two ways: -3 where the reply carries a non-zero status, even with data
    // attached, and -1 where the reply is missing, shorter than what the call copies, fails its
    // check byte or is too long.
    const std::vector<Row> rows = {
        {"SR176 block of one byte", 0x4D, [this] { replyWith(0x4D, 0, {0xAB}); },
         [](Holvex &h, unsigned char *o) { return h.RK_SR176_Read(kAddress, 4, o); }, -1},
        {"SRI block of three bytes", 0x53, [this] { replyWith(0x53, 0, {1, 2, 3}); },
         [](Holvex &h, unsigned char *o) { return h.RK_SR512_Read(kAddress, 4, o); }, -1},
        {"AT88RF020 block of seven bytes", 0x43, [this] { replyWith(0x43, 0, {1, 2, 3, 4, 5, 6, 7}); },
         [](Holvex &h, unsigned char *o) { return h.RK_AT88RF020_Read(kAddress, 4, o); }, -1},
        {"chip ID missing", 0x4B, [this] { replyWith(0x4B, 0, {}); },
         [&](Holvex &h, unsigned char *) { return h.RK_ST_Active(kAddress, &b); }, -1},
        {"lock byte missing", 0x50, [this] { replyWith(0x50, 0, {}); },
         [&](Holvex &h, unsigned char *) { return h.RK_SR176_LockStatus(kAddress, &b); }, -1},
        {"UID missing", 0x56, [this] { replyWith(0x56, 0, {}); },
         [](Holvex &h, unsigned char *o) { return h.RK_SR512_GetUID(kAddress, o); }, -1},
        {"lock block short", 0x53, [this] { replyWith(0x53, 0, {0x34}); },
         [&](Holvex &h, unsigned char *) { return h.RK_SR512_LockStatus(kAddress, &w); }, -1},
        {"lock block refused", 0x53, [this] { replyWith(0x53, 2, {0x34, 0x12, 0, 0}); },
         [&](Holvex &h, unsigned char *) { return h.RK_SR512_LockStatus(kAddress, &w); }, -3},
        {"reset refused with data", 0x40, [this] { replyWith(0x40, 1, {0x50, 1, 2}); },
         [&](Holvex &h, unsigned char *o) { return h.RK_TypeB_Reset(kAddress, 'S', &len, o); }, -3},
        {"request unanswered", 0x5F, [this] { reader->inject({emu::Fault::Silence}); },
         [&](Holvex &h, unsigned char *o) { return h.RK_TypeB_Request(kAddress, 1, kAttrib, &len, o); }, -1},
        {"bad check byte", 0x4D, [this] { reader->inject({emu::Fault::BadCheck}); },
         [](Holvex &h, unsigned char *o) { return h.RK_SR176_Read(kAddress, 4, o); }, -1},
        {"multi read refused", 0x48, [this] { replyWith(0x48, 3, {0x00, 1, 2}); },
         [&](Holvex &h, unsigned char *o) { return h.RK_AT88RF020_ReadMulti(kAddress, 0, 1, &len, o); }, -3},
        {"oversized reply", 0x5F, [this] {
             // 194 data bytes make a reply of length 2, address 2, command 1, status 1, data and
             // check 1, which is 201 bytes, and RK_TypeB_Request rejects it with -1.
             reader->inject({emu::Fault::Garbage, 0, replyFrame(kAddress, 0x5F, 0, Bytes(200 - 6, 0x11))});
         },
         [&](Holvex &h, unsigned char *o) { return h.RK_TypeB_Request(kAddress, 1, kAttrib, &len, o); }, -1},
    };
    for (const Row &row : rows) {
        // Refilled before every row so a row cannot pass on bytes left by the one before.
        memset(buf, 0xEE, sizeof buf);
        row.fault();
        EXPECT_EQ(row.call(hv, buf), row.result) << row.name;
        EXPECT_EQ(buf[0], 0xEE) << row.name;
        EXPECT_EQ(len, 55) << row.name;
        EXPECT_EQ(b, 0xEE) << row.name;
        EXPECT_EQ(w, 0xEEEE) << row.name;
    }
}

// Size checks run before sending: a data length that cannot fit, or a negative one, gives -1 and
// nothing reaches the reader.
TEST_F(TypeB, WritesThatDoNotFitSendNothing)
{
    Bytes data(99, 0x5A);
    // 99 data bytes plus block and count make 101 bytes, over the 100-byte limit.
    EXPECT_EQ(hv.RK_SR176_WriteMulti(kAddress, 0, 1, 99, data.data()), -1);
    EXPECT_EQ(hv.RK_SR512_WriteMulti(kAddress, 0, 1, -1, data.data()), -1);
    EXPECT_EQ(hv.RK_AT88RF020_WriteMulti(kAddress, 0, 1, 1000, data.data()), -1);
    EXPECT_TRUE(reader->log.empty());
    // 98 bytes is the most: [block][count] and the data fill 100.
    EXPECT_EQ(hv.RK_SR512_WriteMulti(kAddress, 0, 1, 98, data.data()), -3);
    ASSERT_EQ(reader->log.size(), 1u);
    // 106 = length 2 + address 2 + command 1 + 100 payload + check 1; the result is -3 only
    // because the field is empty.
    EXPECT_EQ(reader->log.back().request.size(), 106u);
}

// RK_SR176_GetUID builds the eight-byte UID from four two-byte block reads, block 3 first, so the
// buffer order matches the card's uid parameter.
TEST_F(TypeB, Sr176UidIsBlocksThreeToZero)
{
    place("sr176", {{"uid", "d002000011223344"}});
    unsigned char chip = 0;
    ASSERT_EQ(hv.RK_ST_Active(kAddress, &chip), 1);
    // The sr176 card reports chip ID 01, and the srix4k card further down reports 02.
    EXPECT_EQ(chip, 0x01);
    reader->log.clear();
    memset(buf, 0xEE, sizeof buf);
    ASSERT_EQ(hv.RK_SR176_GetUID(kAddress, buf), 1);
    // The ninth byte stays EE, so exactly eight bytes are written.
    EXPECT_EQ(hex(buf, 9), "d002000011223344ee");
    ASSERT_EQ(reader->log.size(), 4u);
    const char *blocks[] = {"03", "02", "01", "00"};
    // Hex offset 10 is byte 5, the first byte after length, address and command, so it holds the
    // block number each read asked for.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(emu::toHex(reader->log[i].request).substr(10, 2), blocks[i]);
}

TEST_F(TypeB, Sr176UidStopsAtTheFirstFailingRead)
{
    place("sr176", {{"uid", "d002000011223344"}});
    unsigned char chip = 0;
    ASSERT_EQ(hv.RK_ST_Active(kAddress, &chip), 1);
    reader->log.clear();
    // Each queued Status entry sets the status of one upcoming reply, in order.
    reader->inject({emu::Fault::Status, 0});   // block 3 passes
    reader->inject({emu::Fault::Status, 2});   // block 2 is refused
    memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(hv.RK_SR176_GetUID(kAddress, buf), -3);
    // Only block 3's two bytes (D0 02) landed before the refusal, and no read of blocks 1 or 0 was
    // sent.
    EXPECT_EQ(hex(buf, 8), "d002eeeeeeeeeeee");
    EXPECT_EQ(reader->log.size(), 2u);
}

TEST_F(TypeB, Sr176BlocksAndLock)
{
    // The data "a1a2" sits in block 4, as the first read shows.
    place("sr176", {{"data", "a1a2"}});
    unsigned char chip = 0, lock = 0xEE;
    ASSERT_EQ(hv.RK_ST_Active(kAddress, &chip), 1);
    ASSERT_EQ(hv.RK_SR176_Read(kAddress, 4, buf), 1);
    EXPECT_EQ(hex(buf, 2), "a1a2");
    const unsigned char two[2] = {0x12, 0x34};
    ASSERT_EQ(hv.RK_SR176_Write(kAddress, 6, two), 1);
    EXPECT_EQ(reader->field[0]->get("block.6"), "1234");

    const unsigned char four[4] = {0xC1, 0xC2, 0xC3, 0xC4};
    // Four bytes fill the two-byte blocks 8 and 9; the tag's result byte 00 is returned.
    EXPECT_EQ(hv.RK_SR176_WriteMulti(kAddress, 8, 2, 4, four), 0);
    int len = 0;
    EXPECT_EQ(hv.RK_SR176_ReadMulti(kAddress, 8, 2, &len, buf), 0);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(hex(buf, 4), "c1c2c3c4");
    // Out of range: the tag's result byte alone.
    EXPECT_EQ(hv.RK_SR176_ReadMulti(kAddress, 15, 2, &len, buf), 1);
    EXPECT_EQ(len, 0);

    ASSERT_EQ(hv.RK_SR176_Lock(kAddress, 0x08), 1);   // blocks 6 and 7
    ASSERT_EQ(hv.RK_SR176_LockStatus(kAddress, &lock), 1);
    EXPECT_EQ(lock, 0x08);
    // Block 7 is under lock bit 08 and is refused.
    EXPECT_EQ(hv.RK_SR176_Write(kAddress, 7, two), -3);
    EXPECT_EQ(hv.RK_SR176_Write(kAddress, 3, two), -3);   // UID block

    // After deactivation the chip no longer answers block reads.
    ASSERT_EQ(hv.RK_ST_DeActive(kAddress), 1);
    EXPECT_EQ(hv.RK_SR176_Read(kAddress, 4, buf), -3);
}

TEST_F(TypeB, SrixBlocksUidCheckAndLockWord)
{
    // The data starts at block 0, so block 1 holds 11111111 for the multi read below.
    place("srix4k", {{"uid", "d002040087654321"}, {"data", "00000000 11111111"}});
    unsigned char chip = 0;
    ASSERT_EQ(hv.RK_ST_Active(kAddress, &chip), 1);
    EXPECT_EQ(chip, 0x02);
    ASSERT_EQ(hv.RK_SR512_GetUID(kAddress, buf), 1);
    EXPECT_EQ(hex(buf, 8), "d002040087654321");
    ASSERT_EQ(hv.RK_SRIX4K_Check(kAddress, kSix, buf), 1);
    // These three bytes are what the emulated srix4k card answers to this check.
    EXPECT_EQ(hex(buf, 3), "a1b2c3");

    const unsigned char block[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_EQ(hv.RK_SR512_Write(kAddress, 100, block), 1);
    ASSERT_EQ(hv.RK_SR512_Read(kAddress, 100, buf), 1);
    EXPECT_EQ(hex(buf, 4), "deadbeef");
    int len = 0;
    // The 0 is the tag's result byte; len limits the hex to the one block copied.
    EXPECT_EQ(hv.RK_SR512_ReadMulti(kAddress, 1, 1, &len, buf), 0);
    EXPECT_EQ(hex(buf, len), "11111111");

    // Sent high byte first, kept in block 255 low byte first: both orders
    // must meet in the same word.
    ASSERT_EQ(hv.RK_SR512_Lock(kAddress, 0x0006), 1);
    EXPECT_EQ(reader->field[0]->get("lock"), "0006");
    unsigned short w = 0;
    ASSERT_EQ(hv.RK_SR512_LockStatus(kAddress, &w), 1);
    EXPECT_EQ(w, 0x0006);
    EXPECT_EQ(hv.RK_SR512_Write(kAddress, 2, block), -3);   // locked by bit 2
}

// The sri512 card refuses the SRIX4K check with -3, and the call copies nothing.
TEST_F(TypeB, Sri512HasNoCheck)
{
    place("sri512");
    unsigned char chip = 0;
    ASSERT_EQ(hv.RK_ST_Active(kAddress, &chip), 1);
    memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(hv.RK_SRIX4K_Check(kAddress, kSix, buf), -3);
    EXPECT_EQ(buf[0], 0xEE);
}

// AT88RF020 block reads need a successful key check first, and deselect ends that state.
TEST_F(TypeB, At88rf020Session)
{
    // The key equals kKey8; the data puts zeros in block 0 and 21 to 28 in block 1.
    place("at88rf020", {{"key", "0102030405060708"}, {"data", "00000000000000002122232425262728"}});
    int len = 0;
    ASSERT_EQ(hv.RK_TypeB_Request(kAddress, 1, kAttrib, &len, buf), 1);
    EXPECT_EQ(len, 13);   // ATQB and the ATTRIB answer
    EXPECT_EQ(hv.RK_AT88RF020_Read(kAddress, 1, buf), -3);   // key not checked
    const unsigned char wrong[8] = {1, 2, 3, 4, 5, 6, 7, 9};
    // Only the last key byte differs (09 against 08), and the card refuses with -3.
    EXPECT_EQ(hv.RK_AT88RF020_Check(kAddress, wrong), -3);
    ASSERT_EQ(hv.RK_AT88RF020_Check(kAddress, kKey8), 1);
    ASSERT_EQ(hv.RK_AT88RF020_Read(kAddress, 1, buf), 1);
    EXPECT_EQ(hex(buf, 8), "2122232425262728");

    const unsigned char block[8] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
    ASSERT_EQ(hv.RK_AT88RF020_Write(kAddress, 3, block), 1);
    // Three eight-byte blocks from block 1 give len 24, with block 3 at offset 16.
    EXPECT_EQ(hv.RK_AT88RF020_ReadMulti(kAddress, 1, 3, &len, buf), 0);
    EXPECT_EQ(len, 24);
    EXPECT_EQ(hex(buf + 16, 8), "b0b1b2b3b4b5b6b7");
    EXPECT_EQ(hv.RK_AT88RF020_WriteMulti(kAddress, 4, 1, 4, block), 2);   // wrong length
    // The refused multi-write left block 4 as placed.
    EXPECT_EQ(reader->field[0]->get("block.4"), "0000000000000000");

    const unsigned char lock[4] = {0x01, 0x00, 0x00, 0x80};
    ASSERT_EQ(hv.RK_AT88RF020_Lock(kAddress, lock), 1);
    // The four lock bytes are stored in the order sent.
    EXPECT_EQ(reader->field[0]->get("lock"), "01000080");
    ASSERT_EQ(hv.RK_AT88RF020_Count(kAddress, kSix), 1);
    EXPECT_EQ(reader->field[0]->get("signature"), "010203040506");
    // The count call stores the six bytes as the signature and raises the counter to 1.
    EXPECT_EQ(reader->field[0]->get("count"), "1");

    ASSERT_EQ(hv.RK_AT88RF020_DeSel(kAddress), 1);
    // After deselect, reads are refused even though the key was checked earlier.
    EXPECT_EQ(hv.RK_AT88RF020_Read(kAddress, 1, buf), -3);
}

TEST_F(TypeB, HaltAndWakeUp)
{
    emu::Card &card = place("typeb", {{"pupi", "11223344"}});
    int len = 0;
    ASSERT_EQ(hv.RK_TypeB_Request(kAddress, 1, kAttrib, &len, buf), 1);
    // The card saw the flag byte 01 followed by the four kAttrib bytes.
    EXPECT_EQ(card.get("attrib"), "0100080108");
    const unsigned char other[4] = {0x11, 0x22, 0x33, 0x45};
    // This PUPI differs in its last byte, so the card does not halt.
    EXPECT_EQ(hv.RK_TypeB_Halt(kAddress, other), -3);
    ASSERT_EQ(hv.RK_TypeB_Halt(kAddress, kPupi), 1);
    EXPECT_EQ(card.get("state"), "halted");
    // Only 'S' sends the flag that wakes a halted card.
    EXPECT_EQ(hv.RK_TypeB_Reset(kAddress, 's', &len, buf), -3);
    ASSERT_EQ(hv.RK_TypeB_Reset(kAddress, 'S', &len, buf), 1);
    EXPECT_EQ(len, 12);
    // The ATQB starts 50, then the card's PUPI 11223344, then the bytes the emulated card appends.
    EXPECT_EQ(hex(buf, 12), "501122334400000000008181");
    EXPECT_EQ(card.get("state"), "active");
}

// The multi-block reply window grows with the block count on the serial
// line. The reply comes in three pieces; the reader stops waiting for more
// once a piece arrives after the window, so a middle piece 150 ms in ends a
// one-block wait but not a three-block one.
using TypeBSerial = hftest::HfSerialReader;

TEST_F(TypeBSerial, MultiBlockWindowFollowsBlockCount)
{
    // 02 | 00 08 01 02 58 00 07 | check 0x54 | 03: result byte 07, no data.
    const std::vector<emu::SerialPort::Piece> reply = {
        {emu::fromHex("02 00 08 01 10 02 58"), 0}, {emu::fromHex("00 07"), 150}, {emu::fromHex("54 03"), 100}};
    int len = -1;
    unsigned char buf[256];
    // The second piece comes 150 ms after the first and the last 100 ms after that; on the wire
    // the address byte 02 travels as 10 02, shown as plain 02 in the decoded frame. With three
    // blocks the window spans the 150 ms gap, all pieces join, and result byte 07 comes back with
    // len 0.
    EXPECT_EQ(onSchedule(40, [&] {
                  port->answerNextWith(reply);
                  return hv.RK_SR512_ReadMulti(kAddress, 0, 3, &len, buf);
              }),
              7);
    EXPECT_EQ(len, 0);
    port->answerNextWith(reply);
    // With one block the window closes before the 150 ms piece, the frame stays incomplete, and
    // the call gives -1.
    EXPECT_EQ(hv.RK_SR512_ReadMulti(kAddress, 0, 1, &len, buf), -1);
}

}  // namespace
