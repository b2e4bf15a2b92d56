// ISO 15693 tag commands of libholvex against the emulated HF reader.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "hf_fixture.h"

namespace {

using emu::Bytes;
using emu::Emulator;

using hftest::kAddress;

// Printed E0 04 01 00 12 34 56 78; on the wire least significant byte first.
const unsigned char kUid[8] = {0x78, 0x56, 0x34, 0x12, 0x00, 0x01, 0x04, 0xE0};
// kUid in hex as the library hands it back, in wire order.
const char *kUidHex = "78563412000104e0";
// Second and third tags for the multi-tag scenes.
const unsigned char kUid2[8] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x07, 0xE0};
const unsigned char kUid3[8] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x05, 0xE0};

// Places iso15693 tags; place throws when the kind is not registered, so tests never reach through
// a null card.
class Iso15693 : public hftest::HfReader {
protected:
    emu::Card &place(const std::map<std::string, std::string> &params)
    {
        auto card = Emulator::makeCard("iso15693", params);
        if (!card) throw std::runtime_error("iso15693 card kind not registered");
        reader->place(card);
        return *card;
    }
    // The default tag has 28 four-byte blocks, DSFID 3C and AFI 00, with data filling blocks 0 to
    // 3; later tests expect block 1 to read B0B1B2B3.
    emu::Card &placeDefault()
    {
        return place({{"uid", "E004010012345678"}, {"blocks", "28"}, {"blocksize", "4"},
                      {"dsfid", "3C"}, {"afi", "00"},
                      {"data", "a0a1a2a3 b0b1b2b3 c0c1c2c3 d0d1d2d3"}});
    }
    static std::string hex(const unsigned char *p, size_t n) { return emu::toHex(Bytes(p, p + n)); }
};

// Each call's request frame, worked out by hand: length (2), address 01 02,
// command, data, XOR of all before. The tag is placed fresh for each row.
struct FrameRow {
    const char *name;
    std::function<int(Holvex &)> call;
    const char *frame;
    // The expected return; every row here expects 1 because a fresh tag is in the field.
    int result;
};

TEST_F(Iso15693, RequestFramesAreExact)
{
    unsigned char out[256], len = 0;
    const unsigned char four[4] = {0x11, 0x22, 0x33, 0x44};
    const unsigned char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Stay quiet and select send only the UID, while reset to ready and the later commands put the
    // flag byte before it. Read sends start block 03 then count 02, block security sends start 00
    // and count 04, and multi write sends block and count but not the byte length 8. Check byte
    // for inventory: 00^06=06, ^01=07, ^02=05, ^70=75.
    const std::vector<FrameRow> rows = {
        {"inventory", [&](Holvex &h) { return h.RK_ISO15693_Inventory(kAddress, out, &len); },
         "000601027075", 1},
        {"stay quiet", [&](Holvex &h) { return h.RK_ISO15693_Stay_Quiet(kAddress, kUid); },
         "000e01027178563412000104e091", 1},
        {"select sends no flags",
         [&](Holvex &h) { return h.RK_ISO15693_Select(kAddress, 0x22, kUid); },
         "000e01027278563412000104e092", 1},
        {"reset to ready", [&](Holvex &h) { return h.RK_ISO15693_Reset_To_Ready(kAddress, 0x22, kUid); },
         "000f0102732278563412000104e0b0", 1},
        {"read", [&](Holvex &h) { return h.RK_ISO15693_Read(kAddress, 0x02, kUid, 3, 2, out, &len); },
         "0011010274" "02" "78563412000104e0" "0302" "88", 1},
        {"write", [&](Holvex &h) { return h.RK_ISO15693_Write(kAddress, 0x22, kUid, 5, 4, four); },
         "0014010275" "22" "78563412000104e0" "05" "11223344" "ec", 1},
        {"lock block", [&](Holvex &h) { return h.RK_ISO15693_Lock_Block(kAddress, 0x22, kUid, 7); },
         "0010010276" "22" "78563412000104e0" "07" "ad", 1},
        {"write afi", [&](Holvex &h) { return h.RK_ISO15693_Write_AFI(kAddress, 0x02, kUid, 0xA5); },
         "0010010277" "02" "78563412000104e0" "a5" "2e", 1},
        {"lock afi", [&](Holvex &h) { return h.RK_ISO15693_Lock_AFI(kAddress, 0x06, kUid); },
         "000f010278" "06" "78563412000104e0" "9f", 1},
        {"write dsfid", [&](Holvex &h) { return h.RK_ISO15693_Write_DSFID(kAddress, 0x22, kUid, 0x3C); },
         "0010010279" "22" "78563412000104e0" "3c" "99", 1},
        {"lock dsfid", [&](Holvex &h) { return h.RK_ISO15693_Lock_DSFID(kAddress, 0x22, kUid); },
         "000f01027a" "22" "78563412000104e0" "b9", 1},
        {"system information",
         [&](Holvex &h) { return h.RK_ISO15693_Get_System_Information(kAddress, 0x02, kUid, out, &len); },
         "000f01027b" "02" "78563412000104e0" "98", 1},
        {"block security",
         [&](Holvex &h) { return h.RK_ISO15693_Get_Block_Security(kAddress, 0x02, kUid, 0, 4, out, &len); },
         "001101027c" "02" "78563412000104e0" "0004" "85", 1},
        {"multi inventory", [&](Holvex &h) { return h.RK_ISO15693_Multi_Inventory(kAddress, 1, 0, out, &len); },
         "000801027d010077", 1},
        {"multi write", [&](Holvex &h) { return h.RK_ISO15693_MultiWrite(kAddress, 0x22, kUid, 2, 2, 8, eight); },
         "001901027e" "22" "78563412000104e0" "0202" "0102030405060708" "a3", 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh tag per row keeps quiet states, locks and writes from earlier rows out of later
        // answers.
        reader->clearField();
        placeDefault();
        reader->log.clear();
        EXPECT_EQ(row.call(hv), row.result);
        ASSERT_EQ(reader->log.size(), 1u);
        EXPECT_EQ(lastRequest(), row.frame);
    }
}

TEST_F(Iso15693, InventoryHandsBackDsfidAndUid)
{
    placeDefault();
    unsigned char out[256] = {}, len = 0;
    ASSERT_EQ(hv.RK_ISO15693_Inventory(kAddress, out, &len), 1);
    // Nine bytes: the DSFID 3C, then the eight UID bytes in wire order.
    ASSERT_EQ(len, 9);
    EXPECT_EQ(hex(out, len), std::string("3c") + kUidHex);
}

TEST_F(Iso15693, ReadHandsBackBlockBytes)
{
    placeDefault();
    unsigned char out[256] = {}, len = 0;
    // Blocks 1 and 2 are read, four bytes each.
    ASSERT_EQ(hv.RK_ISO15693_Read(kAddress, 0x02, kUid, 1, 2, out, &len), 1);
    EXPECT_EQ(hex(out, len), "b0b1b2b3c0c1c2c3");

    // Option flag: the reader puts each block's lock status before it.
    ASSERT_EQ(hv.RK_ISO15693_Lock_Block(kAddress, 0x22, kUid, 2), 1);
    ASSERT_EQ(hv.RK_ISO15693_Read(kAddress, 0x42, kUid, 1, 2, out, &len), 1);
    // Block 1 is unlocked and reads 00; block 2, locked just above, reads 01.
    EXPECT_EQ(hex(out, len), "00b0b1b2b301c0c1c2c3");
}

TEST_F(Iso15693, SystemInformationCarriesBlockSizeAtByte12)
{
    place({{"uid", "E004010012345678"}, {"blocks", "64"}, {"blocksize", "8"}, {"dsfid", "11"},
           {"afi", "22"}, {"icref", "9a"}});
    unsigned char out[256] = {}, len = 0;
    ASSERT_EQ(hv.RK_ISO15693_Get_System_Information(kAddress, 0x02, kUid, out, &len), 1);
    // Fourteen bytes: info flags 0F, UID 8, DSFID 11, AFI 22, block count minus one 3F (64
    // blocks), block size minus one 07, IC reference 9A.
    ASSERT_EQ(len, 14);
    EXPECT_EQ(hex(out, len), std::string("0f") + kUidHex + "11223f079a");
    // Byte 12 holds the block size minus one: 07 + 1 = 8.
    EXPECT_EQ(out[12] + 1, 8);
}

TEST_F(Iso15693, WritesReachTheTag)
{
    emu::Card &tag = placeDefault();
    const unsigned char four[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    const unsigned char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(hv.RK_ISO15693_Write(kAddress, 0x22, kUid, 5, 4, four), 1);
    EXPECT_EQ(tag.get("block.5"), "deadbeef");
    // Eight bytes are split over the four-byte blocks 9 and 10.
    ASSERT_EQ(hv.RK_ISO15693_MultiWrite(kAddress, 0x22, kUid, 9, 2, 8, eight), 1);
    EXPECT_EQ(tag.get("block.9"), "01020304");
    EXPECT_EQ(tag.get("block.10"), "05060708");
    ASSERT_EQ(hv.RK_ISO15693_Write_AFI(kAddress, 0x22, kUid, 0xA5), 1);
    ASSERT_EQ(hv.RK_ISO15693_Write_DSFID(kAddress, 0x22, kUid, 0x5A), 1);
    EXPECT_EQ(tag.get("afi"), "a5");
    EXPECT_EQ(tag.get("dsfid"), "5a");
}

TEST_F(Iso15693, LocksShowInBlockSecurityAndRefuseWrites)
{
    emu::Card &tag = placeDefault();
    const unsigned char four[4] = {1, 2, 3, 4};
    ASSERT_EQ(hv.RK_ISO15693_Lock_Block(kAddress, 0x22, kUid, 1), 1);
    unsigned char out[256] = {}, len = 0;
    ASSERT_EQ(hv.RK_ISO15693_Get_Block_Security(kAddress, 0x02, kUid, 0, 4, out, &len), 1);
    // One status byte per block from 0 to 3; only block 1 reads 01.
    EXPECT_EQ(hex(out, len), "00010000");
    // The locked block refuses the write with -3 and keeps its placed bytes.
    EXPECT_EQ(hv.RK_ISO15693_Write(kAddress, 0x22, kUid, 1, 4, four), -3);
    EXPECT_EQ(tag.get("block.1"), "b0b1b2b3");

    ASSERT_EQ(hv.RK_ISO15693_Lock_AFI(kAddress, 0x22, kUid), 1);
    EXPECT_EQ(hv.RK_ISO15693_Write_AFI(kAddress, 0x22, kUid, 0x10), -3);
    ASSERT_EQ(hv.RK_ISO15693_Lock_DSFID(kAddress, 0x22, kUid), 1);
    EXPECT_EQ(hv.RK_ISO15693_Write_DSFID(kAddress, 0x22, kUid, 0x10), -3);
    // Both values still hold what the tag had before the locked writes.
    EXPECT_EQ(tag.get("afi"), "00");
    EXPECT_EQ(tag.get("dsfid"), "3c");
}

TEST_F(Iso15693, SeveralTagsInTheField)
{
    placeDefault();
    // In wire order the second and third tags' UIDs are kUid2 and kUid3.
    emu::Card &second = place({{"uid", "E007010000000002"}, {"dsfid", "00"}, {"afi", "12"}});
    place({{"uid", "E005010000000003"}, {"dsfid", "00"}, {"afi", "20"}});
    unsigned char out[256] = {}, len = 0;

    // With flags 0 and AFI 0 all three tags answer; the output is the count 03, then DSFID and UID
    // for each tag in the order they were placed.
    ASSERT_EQ(hv.RK_ISO15693_Multi_Inventory(kAddress, 0, 0, out, &len), 1);
    EXPECT_EQ(hex(out, len), std::string("03") + "3c" + kUidHex + "00" + hex(kUid2, 8) + "00" + hex(kUid3, 8));
    // AFI 0x10: family 1, any subfamily.
    ASSERT_EQ(hv.RK_ISO15693_Multi_Inventory(kAddress, 1, 0x10, out, &len), 1);
    // Only the second tag (AFI 12) is in family 1; the first (00) and the third (20) are not.
    EXPECT_EQ(hex(out, len), std::string("01") + "00" + hex(kUid2, 8));

    // A quiet tag drops out of the inventory until reset to ready.
    ASSERT_EQ(hv.RK_ISO15693_Stay_Quiet(kAddress, kUid), 1);
    ASSERT_EQ(hv.RK_ISO15693_Inventory(kAddress, out, &len), 1);
    // Inventory reports a single tag; with the first one quiet, it is the second.
    EXPECT_EQ(hex(out, len), "00" + hex(kUid2, 8));
    ASSERT_EQ(hv.RK_ISO15693_Reset_To_Ready(kAddress, 0x22, kUid), 1);
    ASSERT_EQ(hv.RK_ISO15693_Inventory(kAddress, out, &len), 1);
    EXPECT_EQ(hex(out, len), std::string("3c") + kUidHex);

    // Non-addressed with several tags answering collides; the select flag
    // reaches the selected tag only.
    EXPECT_EQ(hv.RK_ISO15693_Read(kAddress, 0x02, kUid2, 0, 1, out, &len), -3);
    // Select sends no flag byte, so the 1 passed here does not reach the tag.
    ASSERT_EQ(hv.RK_ISO15693_Select(kAddress, 1, kUid2), 1);
    EXPECT_EQ(second.get("state"), "selected");
    const unsigned char four[4] = {9, 9, 9, 9};
    // Flags 12 carry the select flag (10) without the address flag (20); the write lands on the
    // selected second tag, not on the tag whose UID is passed.
    ASSERT_EQ(hv.RK_ISO15693_Write(kAddress, 0x12, kUid, 0, 4, four), 1);
    EXPECT_EQ(second.get("block.0"), "09090909");
}

TEST_F(Iso15693, NonZeroStatusGivesMinus3AndLeavesOutputs)
{
    placeDefault();
    unsigned char out[256], len = 0x77;
    memset(out, 0xEE, sizeof out);
    // The next reply carries status 05 while the tag's data still follows it.
    reader->inject({emu::Fault::Status, 0x05});
    EXPECT_EQ(hv.RK_ISO15693_Inventory(kAddress, out, &len), -3);
    // The reply still carried the tag's data; none of it was copied.
    ASSERT_EQ(reader->log.size(), 1u);
    // More than seven reply bytes shows that data came after the non-zero status.
    EXPECT_GT(reader->log.back().reply.size(), 7u);
    EXPECT_EQ(len, 0x77);
    EXPECT_EQ(out[0], 0xEE);

    reader->clearField();   // the reader's own "no tag" status
    EXPECT_EQ(hv.RK_ISO15693_Read(kAddress, 0x02, kUid, 0, 1, out, &len), -3);
    // A command that returns no data also gives -3 on a non-zero status.
    EXPECT_EQ(hv.RK_ISO15693_Stay_Quiet(kAddress, kUid), -3);
    EXPECT_EQ(len, 0x77);
}

TEST_F(Iso15693, BrokenRepliesGiveMinus1)
{
    placeDefault();
    struct Row {
        const char *name;
        emu::FaultSpec fault;
    };
    // Each of these broken replies gives -1, and neither len nor out is touched.
    const std::vector<Row> rows = {
        {"silence", {emu::Fault::Silence}},
        {"bad check byte", {emu::Fault::BadCheck}},
        {"cut inside the data", {emu::Fault::Short, 10}},
        {"cut to the header", {emu::Fault::Short, 4}},
        {"longer than a frame", {emu::Fault::Oversized, 201}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        unsigned char out[256], len = 0x77;
        memset(out, 0xEE, sizeof out);
        reader->inject(row.fault);
        EXPECT_EQ(hv.RK_ISO15693_Read(kAddress, 0x02, kUid, 0, 4, out, &len), -1);
        EXPECT_EQ(len, 0x77);
        EXPECT_EQ(out[0], 0xEE);
    }
    // Silence on a command that returns no data.
    reader->inject({emu::Fault::Silence});
    EXPECT_EQ(hv.RK_ISO15693_Lock_AFI(kAddress, 0x02, kUid), -1);
    // The reader is fine afterwards.
    unsigned char out[256], len = 0;
    // A normal read right afterwards succeeds, so no bytes left from the broken replies disturb
    // the next exchange.
    EXPECT_EQ(hv.RK_ISO15693_Read(kAddress, 0x02, kUid, 0, 1, out, &len), 1);
}

TEST_F(Iso15693, OversizedRequestsAreRefusedUnsent)
{
    placeDefault();
    unsigned char data[255];
    for (int i = 0; i < 255; ++i) data[i] = static_cast<unsigned char>(i);

    // The write's request room holds 90 data bytes behind its header.
    EXPECT_EQ(hv.RK_ISO15693_Write(kAddress, 0x22, kUid, 0, 91, data), -1);
    EXPECT_EQ(hv.RK_ISO15693_Write(kAddress, 0x22, kUid, 0, 255, data), -1);
    EXPECT_TRUE(reader->log.empty());
    // Ninety bytes fit: flags 1 + UID 8 + block 1 + data 90 = 100 payload, 106 with framing; the
    // tag refuses because a block is four bytes.
    EXPECT_EQ(hv.RK_ISO15693_Write(kAddress, 0x22, kUid, 0, 90, data), -3);   // not one block
    ASSERT_EQ(reader->log.size(), 1u);
    EXPECT_EQ(reader->log.back().request.size(), 6u + 100u);

    // The multi-block write fills at most one 200-byte frame.
    reader->log.clear();
    // 184 bytes give flags 1 + UID 8 + block 1 + count 1 + 184 = 195 payload, 201 with framing, so
    // nothing is sent.
    EXPECT_EQ(hv.RK_ISO15693_MultiWrite(kAddress, 0x22, kUid, 0, 46, 184, data), -1);
    EXPECT_EQ(hv.RK_ISO15693_MultiWrite(kAddress, 0x22, kUid, 0, 255, 255, data), -1);
    EXPECT_TRUE(reader->log.empty());
    // 183/4+1 = 46 blocks with 183 bytes makes exactly 200 bytes, which is sent, and the tag
    // refuses it with -3.
    EXPECT_EQ(hv.RK_ISO15693_MultiWrite(kAddress, 0x22, kUid, 0, 183 / 4 + 1, 183, data), -3);
    ASSERT_EQ(reader->log.size(), 1u);
    EXPECT_EQ(reader->log.back().request.size(), 200u);
}

TEST_F(Iso15693, MissingBuffersAndNoLinkFailUnsent)
{
    placeDefault();
    unsigned char out[256], len = 0;
    // A null UID, output or data pointer is caught before any frame is sent.
    EXPECT_EQ(hv.RK_ISO15693_Stay_Quiet(kAddress, nullptr), -1);
    EXPECT_EQ(hv.RK_ISO15693_Read(kAddress, 0x02, kUid, 0, 1, nullptr, &len), -1);
    EXPECT_EQ(hv.RK_ISO15693_Write(kAddress, 0x22, kUid, 0, 4, nullptr), -1);
    EXPECT_TRUE(reader->log.empty());

    // Closing the link makes later calls give -1 without reaching the reader.
    hv.RK_USBHIDFree();
    EXPECT_EQ(hv.RK_ISO15693_Inventory(kAddress, out, &len), -1);
    EXPECT_EQ(hv.RK_ISO15693_Get_System_Information(kAddress, 0x02, kUid, out, &len), -1);
    EXPECT_TRUE(reader->log.empty());
}

}  // namespace
