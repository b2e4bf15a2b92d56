// Topaz tag commands of libholvex against the emulated HF reader.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hf_fixture.h"

namespace {

using emu::Bytes;
using emu::Emulator;
using emu::Fault;
using hftest::kAddress;

// UID0-3; their XOR is 0, which keeps the hand-worked check bytes short.
const unsigned char kUid[4] = {0x0A, 0x0B, 0x0C, 0x0D};
// Eight bytes for the block writes; ORed with 0x80 by WRITE-NE8 they become 91 a2 b3 c4 d5 e6 f7
// 88, the last byte already having its top bit set.
const unsigned char kBlock[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
// Fill value put into output buffers before a call, so a test can show that a failing call wrote
// nothing.
constexpr unsigned char kUntouched = 0xEE;

// Tag memory: byte i holds (i + 0x50) & 0xFF, block 0 starting with the UID.
std::string memoryHex()
{
    // 512 bytes, so a segment read past the first 256 still finds data; the cast wraps, e.g. byte
    // 119 holds 0xC7 and byte 255 holds 0x4F.
    Bytes m(512);
    for (size_t i = 0; i < m.size(); ++i) m[i] = uint8_t(i + 0x50);
    return emu::toHex(m);
}

class Topaz : public hftest::HfReader {
protected:
    // Puts a fresh emulated tag with UID 0a0b0c0d and the memory above into the reader's field;
    // the returned card lets a test read the tag's own bytes back, e.g. byte.19 or block.4.
    emu::Card &placeTag()
    {
        auto card = Emulator::makeCard("topaz", {{"uid", "0a0b0c0d"}, {"data", memoryHex()}});
        // With no card kind registered there is no card to place, so the test stops here rather
        // than failing later for an unrelated reason.
        if (!card) throw std::runtime_error("topaz card kind not registered");
        reader->place(card);
        return *card;
    }
    // The next reply carries this tag answer after the 0x00 echo.
    void answerWith(const Bytes &answer, uint8_t status = 0, uint8_t echo = 0x00)
    {
        // Reply data is the echo byte (0x00 by default, as every accepted reply here starts)
        // followed by the tag's answer; another echo lets a test feed a reply the library must
        // reject.
        Bytes data{echo};
        data.insert(data.end(), answer.begin(), answer.end());
        // Injected as a ready-made reply frame for command C0, so the next exchange returns this
        // frame with the given reader status instead of the emulated tag's answer.
        reader->inject({Fault::Garbage, 0, replyFrame(kAddress, 0xC0, status, data)});
    }
    static std::string hex(const unsigned char *p, size_t n) { return emu::toHex(Bytes(p, p + n)); }
};

struct FrameRow {
    const char *name;
    std::function<int(Holvex &)> call;
    // Expected request in hex; the literals joined in each row split it into header, command byte,
    // parameters, UID and check byte.
    const char *frame;   // length, address 01 02, C0, sub-function 00, time-out 05, FC2, params, XOR
};

TEST_F(Topaz, RequestFramesAreExact)
{
    unsigned char out[256], hr0, hr1, one;
    int len = 0;
    // The command byte follows 0005. Byte commands carry ADD = block × 8 + byte: block 1 byte 2 is
    // 0x0A, block 2 byte 3 is 0x13, block 0x0E byte 7 is 0x77; RSEG carries the segment in the
    // high nibble (1 gives 0x10). Because kUid XORs to 0, the check byte is the header XOR C9
    // (0F^01^02^C0^05) with the parameters: RID gives C9^78 = B1, READ gives C9^01^0A = C2.
    const std::vector<FrameRow> rows = {
        {"RID", [&](Holvex &h) { return h.RK_TOPAZ_ReadUID(kAddress, &hr0, &hr1, &len, out); },
         "000f0102c0" "000578" "000000000000" "b1"},
        {"RALL", [&](Holvex &h) { return h.RK_TOPAZ_ReadAll(kAddress, kUid, &len, out); },
         "000f0102c0" "000500" "0000" "0a0b0c0d" "c9"},
        {"READ block 1 byte 2", [&](Holvex &h) { return h.RK_TOPAZ_ReadByte(kAddress, kUid, 1, 2, &one); },
         "000f0102c0" "000501" "0a00" "0a0b0c0d" "c2"},
        {"WRITE-E", [&](Holvex &h) { return h.RK_TOPAZ_WriteByteAfterErase(kAddress, kUid, 2, 3, 0x5A, &one); },
         "000f0102c0" "000553" "135a" "0a0b0c0d" "d3"},
        {"WRITE-NE", [&](Holvex &h) { return h.RK_TOPAZ_WriteByteWithoutErase(kAddress, kUid, 0x0E, 7, 0x81, &one); },
         "000f0102c0" "00051a" "7781" "0a0b0c0d" "25"},
        {"RSEG segment 1 is ADDS 0x10", [&](Holvex &h) { return h.RK_TOPAZ_ReadSegment(kAddress, kUid, 1, &len, out); },
         "00160102c0" "000510" "10" "0000000000000000" "0a0b0c0d" "d0"},
        {"READ8", [&](Holvex &h) { return h.RK_TOPAZ_ReadBlock(kAddress, kUid, 3, out); },
         "00160102c0" "000502" "03" "0000000000000000" "0a0b0c0d" "d1"},
        {"WRITE-E8", [&](Holvex &h) { return h.RK_TOPAZ_WriteBlockAfterErase(kAddress, kUid, 4, kBlock, out); },
         "00160102c0" "000554" "04" "1122334455667788" "0a0b0c0d" "08"},
        {"WRITE-NE8", [&](Holvex &h) { return h.RK_TOPAZ_WriteBlockWithoutErase(kAddress, kUid, 5, kBlock, out); },
         "00160102c0" "00051b" "05" "1122334455667788" "0a0b0c0d" "46"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets an emptied field and a newly placed tag, so a write in one row cannot
        // change what a later row sees; the log is cleared after placing so only the call's own
        // request is compared.
        reader->clearField();
        placeTag();
        reader->log.clear();
        EXPECT_EQ(row.call(hv), 1);
        // Every one of these commands is a single exchange: exactly one request may reach the
        // reader.
        ASSERT_EQ(reader->log.size(), 1u);
        EXPECT_EQ(lastRequest(), row.frame);
    }
}

TEST_F(Topaz, ReadUidSplitsHeaderRomAndUid)
{
    placeTag();
    unsigned char hr0 = 0, hr1 = 0, uid[98] = {};
    int len = 0;
    // The tag's answer after the echo is HR0, HR1 and then the UID; the call splits it into the
    // two header outputs and hands the rest, here four bytes, back with its length.
    ASSERT_EQ(hv.RK_TOPAZ_ReadUID(kAddress, &hr0, &hr1, &len, uid), 1);
    EXPECT_EQ(hr0, 0x12);
    EXPECT_EQ(hr1, 0x4C);
    ASSERT_EQ(len, 4);
    EXPECT_EQ(hex(uid, 4), "0a0b0c0d");
}

TEST_F(Topaz, ReadAllOf122ByteAnswerGives120Bytes)
{
    placeTag();
    unsigned char mem[190] = {};
    int len = 0;
    ASSERT_EQ(hv.RK_TOPAZ_ReadAll(kAddress, kUid, &len, mem), 1);
    // The 122-byte answer starts with HR0 and HR1, which are not handed back, leaving 120 memory
    // bytes.
    ASSERT_EQ(len, 120);
    EXPECT_EQ(hex(mem, 6), "0a0b0c0d5455");   // UID, then bytes 4 and 5
    EXPECT_EQ(mem[119], 0xC7);                 // byte 119
}

TEST_F(Topaz, ReadSegmentGivesTheSegmentAfterItsAddress)
{
    placeTag();
    unsigned char seg[191] = {};
    int len = 0;
    ASSERT_EQ(hv.RK_TOPAZ_ReadSegment(kAddress, kUid, 1, &len, seg), 1);
    // The answer's leading segment address 0x10 is dropped, leaving the 128 bytes of segment 1:
    // byte 128 holds (128 + 0x50) & 0xFF = 0xD0.
    ASSERT_EQ(len, 128);
    EXPECT_EQ(seg[0], 0xD0);    // byte 128
    EXPECT_EQ(seg[127], 0x4F);  // byte 255
}

TEST_F(Topaz, WritesReachTheTagAndReportWhatItHolds)
{
    emu::Card &tag = placeTag();
    unsigned char one = 0, block[8] = {};

    // Block 2 byte 3 is tag byte 19 (2 × 8 + 3); the erasing write replaces it, and one receives
    // the value the tag reports holding.
    ASSERT_EQ(hv.RK_TOPAZ_WriteByteAfterErase(kAddress, kUid, 2, 3, 0x5A, &one), 1);
    EXPECT_EQ(one, 0x5A);
    EXPECT_EQ(tag.get("byte.19"), "5a");
    // Without erase the tag ORs: 0x5A | 0x81.
    ASSERT_EQ(hv.RK_TOPAZ_WriteByteWithoutErase(kAddress, kUid, 2, 3, 0x81, &one), 1);
    // The reported byte is the ORed value, and the READ after it shows the tag stored that value
    // rather than only reporting it.
    EXPECT_EQ(one, 0xDB);
    ASSERT_EQ(hv.RK_TOPAZ_ReadByte(kAddress, kUid, 2, 3, &one), 1);
    EXPECT_EQ(one, 0xDB);

    ASSERT_EQ(hv.RK_TOPAZ_WriteBlockAfterErase(kAddress, kUid, 4, kBlock, block), 1);
    EXPECT_EQ(hex(block, 8), "1122334455667788");
    EXPECT_EQ(tag.get("block.4"), "1122334455667788");
    const unsigned char high[8] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    ASSERT_EQ(hv.RK_TOPAZ_WriteBlockWithoutErase(kAddress, kUid, 4, high, block), 1);
    // Each byte of kBlock ORed with 0x80: 0x11 becomes 0x91, while 0x88 already has the bit and
    // stays.
    EXPECT_EQ(hex(block, 8), "91a2b3c4d5e6f788");
    ASSERT_EQ(hv.RK_TOPAZ_ReadBlock(kAddress, kUid, 4, block), 1);
    EXPECT_EQ(hex(block, 8), "91a2b3c4d5e6f788");
}

// Tag answers (after the echo) fed to READ of ADD 0x0A (block 1, byte 2).
struct ByteAnswerRow {
    const char *name;
    Bytes answer;
    // Expected return of ReadByte for this answer.
    int result;
    unsigned char byte;   // pDataRet afterwards
};

TEST_F(Topaz, ByteAnswerRule)
{
    // ADD 0x0A is block 1 byte 2. Only a two-byte answer starting with that address yields the
    // byte; two bytes naming another address give -2, any other length gives -1, and no failure
    // writes the output.
    const std::vector<ByteAnswerRow> rows = {
        {"address and byte", {0x0A, 0x5C}, 1, 0x5C},
        {"another address", {0x0B, 0x5C}, -2, kUntouched},
        {"three bytes carry no single byte", {0x0A, 0x5C, 0x00}, -1, kUntouched},
        {"one byte", {0x0A}, -1, kUntouched},
        {"nothing after the echo", {}, -1, kUntouched},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        unsigned char one = kUntouched;
        answerWith(row.answer);
        EXPECT_EQ(hv.RK_TOPAZ_ReadByte(kAddress, kUid, 1, 2, &one), row.result);
        EXPECT_EQ(one, row.byte);
    }
}

TEST_F(Topaz, BlockAnswerRule)
{
    unsigned char block[8];
    memset(block, kUntouched, sizeof block);
    // A whole nine-byte answer naming block 4 for a read of block 3 is refused with -2.
    answerWith({0x04, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(hv.RK_TOPAZ_ReadBlock(kAddress, kUid, 3, block), -2);
    // Short, and for another block: the address mismatch is what counts.
    answerWith({0x04, 1, 2});
    EXPECT_EQ(hv.RK_TOPAZ_ReadBlock(kAddress, kUid, 3, block), -2);
    // With the right address, an answer shorter than the address plus eight bytes gives -1, as
    // does an empty one; none of these failures writes the block buffer.
    answerWith({0x03, 1, 2, 3, 4});
    EXPECT_EQ(hv.RK_TOPAZ_ReadBlock(kAddress, kUid, 3, block), -1);
    answerWith({});
    EXPECT_EQ(hv.RK_TOPAZ_ReadBlock(kAddress, kUid, 3, block), -1);
    EXPECT_EQ(hex(block, 8), "eeeeeeeeeeeeeeee");

    // Address 0x03 followed by eight bytes: those eight are copied out as the block.
    answerWith({0x03, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(hv.RK_TOPAZ_ReadBlock(kAddress, kUid, 3, block), 1);
    EXPECT_EQ(hex(block, 8), "0102030405060708");
}

TEST_F(Topaz, SegmentAnswerMustStartWithItsAddress)
{
    unsigned char seg[191] = {};
    // len starts at -7 so the test can show neither failure writes the length.
    int len = -7;
    // An answer starting with 0x00 instead of segment address 0x10 gives -2; an empty answer has
    // no address to compare and gives -1.
    answerWith({0x00, 0xAA});
    EXPECT_EQ(hv.RK_TOPAZ_ReadSegment(kAddress, kUid, 1, &len, seg), -2);
    answerWith({});
    EXPECT_EQ(hv.RK_TOPAZ_ReadSegment(kAddress, kUid, 1, &len, seg), -1);
    EXPECT_EQ(len, -7);
}

TEST_F(Topaz, AnswersWithoutHeaderRomFail)
{
    unsigned char hr0 = kUntouched, hr1 = kUntouched, out[190];
    int len = -7;
    // HR0 alone is too short for either read: both give -1 and leave every output as it was.
    answerWith({0x12});
    EXPECT_EQ(hv.RK_TOPAZ_ReadUID(kAddress, &hr0, &hr1, &len, out), -1);
    answerWith({0x12});
    EXPECT_EQ(hv.RK_TOPAZ_ReadAll(kAddress, kUid, &len, out), -1);
    EXPECT_EQ(hr0, kUntouched);
    EXPECT_EQ(len, -7);
    // Just HR0 and HR1: an empty UID is still an answer.
    answerWith({0x12, 0x4C});
    EXPECT_EQ(hv.RK_TOPAZ_ReadUID(kAddress, &hr0, &hr1, &len, out), 1);
    EXPECT_EQ(len, 0);
}

// Reader-level failures, each on a READ8 of block 3 with the tag present.
struct ReplyFaultRow {
    const char *name;
    // Sets up the failure on the reader after the tag has been placed.
    std::function<void(emu::Reader &)> arrange;
    int result;
};

TEST_F(Topaz, ReaderFailures)
{
    // Refusals at reply level (an echo other than 0x00 such as 0x10, a wrong echo, a reply with no
    // data, a non-zero reader status, no tag in the field) give -3; link failures (silence, a bad
    // check byte, a frame cut to six bytes, a 201-byte frame) give -1.
    const std::vector<ReplyFaultRow> rows = {
        {"NTAG echo 0x10", [](emu::Reader &r) {
             r.inject({Fault::Garbage, 0, replyFrame(kAddress, 0xC0, 0, {0x10, 0x03, 1, 2, 3, 4, 5, 6, 7, 8})}); },
         -3},
        {"wrong echo", [](emu::Reader &r) { r.inject({Fault::WrongEcho}); }, -3},
        {"no data at all", [](emu::Reader &r) { r.inject({Fault::Garbage, 0, replyFrame(kAddress, 0xC0, 0, {})}); }, -3},
        {"reader status", [](emu::Reader &r) { r.inject({Fault::Status, 1}); }, -3},
        {"silence", [](emu::Reader &r) { r.inject({Fault::Silence}); }, -1},
        {"bad check byte", [](emu::Reader &r) { r.inject({Fault::BadCheck}); }, -1},
        {"cut short", [](emu::Reader &r) { r.inject({Fault::Short, 6}); }, -1},
        {"over a frame", [](emu::Reader &r) { r.inject({Fault::Oversized, 201}); }, -1},
        {"no tag in the field", [](emu::Reader &r) { r.clearField(); }, -3},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Field and pending injections are cleared first, so an injection a row left unused cannot
        // fire in the next row.
        reader->clearField();
        reader->faults.clear();
        placeTag();
        row.arrange(*reader);
        unsigned char block[8];
        memset(block, kUntouched, sizeof block);
        EXPECT_EQ(hv.RK_TOPAZ_ReadBlock(kAddress, kUid, 3, block), row.result);
        // No failure of either kind writes any of the eight block bytes.
        EXPECT_EQ(hex(block, 8), "eeeeeeeeeeeeeeee");
    }
}

TEST_F(Topaz, OtherUidIsNotAnswered)
{
    placeTag();
    // Differs from the tag's UID only in its last byte; the emulated tag does not answer it, and
    // the call sees a refusal (-3), not a link failure.
    const unsigned char other[4] = {0x0A, 0x0B, 0x0C, 0x0E};
    unsigned char one = kUntouched;
    EXPECT_EQ(hv.RK_TOPAZ_ReadByte(kAddress, other, 1, 2, &one), -3);
    EXPECT_EQ(one, kUntouched);
}

TEST_F(Topaz, NoLinkSendsNothing)
{
    placeTag();
    // With the link freed the call fails with -1 before sending anything, so the reader log stays
    // empty.
    hv.RK_USBHIDFree();
    unsigned char block[8];
    EXPECT_EQ(hv.RK_TOPAZ_ReadBlock(kAddress, kUid, 3, block), -1);
    EXPECT_TRUE(reader->log.empty());
}

}  // namespace
