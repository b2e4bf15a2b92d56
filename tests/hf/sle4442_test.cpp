// SLE4442 contact card commands of libholvex against the emulated HF reader.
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

constexpr unsigned char kUntouched = 0xEE;
const unsigned char kDeadBeef[4] = {0xDE, 0xAD, 0xBE, 0xEF};
const unsigned char kFactoryPsc[3] = {0xFF, 0xFF, 0xFF};

// Main memory: byte i holds i.
std::string countingMemory()
{
    Bytes m(256);
    for (size_t i = 0; i < m.size(); ++i) m[i] = uint8_t(i);
    return emu::toHex(m);
}

class Sle4442 : public hftest::HfReader {
protected:
    emu::Card &insert(std::map<std::string, std::string> params = {})
    {
        if (!params.count("data")) params["data"] = countingMemory();
        auto card = Emulator::makeCard("sle4442", params);
        if (!card) throw std::runtime_error("sle4442 card kind not registered");
        reader->place(card);
        return *card;
    }
    void answerWith(const Bytes &data, uint8_t status = 0)
    {
        reader->inject({Fault::Garbage, 0, replyFrame(kAddress, 0xC3, status, data)});
    }
    std::vector<std::string> requests() const
    {
        std::vector<std::string> out;
        for (auto &e : reader->log) out.push_back(emu::toHex(e.request));
        return out;
    }
    static std::string hex(const unsigned char *p, size_t n) { return emu::toHex(Bytes(p, p + n)); }
};

using Frames = std::vector<std::string>;

// Each call's request frames: length, address 01 02, C3, sub-function,
// parameters, XOR of all before.
struct FrameRow {
    const char *name;
    std::map<std::string, std::string> card;
    std::function<int(Holvex &)> call;
    Frames frames;
    int result;
};

TEST_F(Sle4442, RequestFramesAndResults)
{
    unsigned char out[256], ec = 0, psc[3];
    const unsigned char newPsc[3] = {0x12, 0x34, 0x56};
    const unsigned char two[2] = {0xA1, 0xB2};
    const std::vector<FrameRow> rows = {
        {"reset", {}, [&](Holvex &h) { return h.RK_SLE_Reset(kAddress, out); }, {"00070102c301c6"}, 1000},
        {"read 4 at 0x40", {}, [&](Holvex &h) { return h.RK_SLE_ReadMainMemory(kAddress, 0x40, 4, out); },
         {"00090102c3024004" "8f"}, 4},
        {"write 4 at 0x40 reads them back", {{"unlocked", "1"}},
         [&](Holvex &h) { return h.RK_SLE_WriteMainMemory(kAddress, 0x40, 4, kDeadBeef); },
         {"000c0102c30340deadbeef" "ad", "00090102c3024004" "8f"}, 1},
        {"read protection memory", {}, [&](Holvex &h) { return h.RK_SLE_ReadPROM(kAddress, out); },
         {"00070102c304c3"}, 1000},
        {"write protected data reads main and protection memory back", {{"unlocked", "1"}},
         [&](Holvex &h) { return h.RK_SLE_WriteProtectedDataMemory(kAddress, 0x00, 2, two); },
         {"000a0102c30500a1b2dc", "00090102c3020002c9", "00070102c304c3"}, 1},
        {"read security memory", {}, [&](Holvex &h) { return h.RK_SLE_ReadSecurityLogic(kAddress, &ec, psc); },
         {"00070102c306c1"}, 1000},
        {"write PSC reads security memory at once", {{"unlocked", "1"}},
         [&](Holvex &h) { return h.RK_SLE_WritePSC(kAddress, newPsc); },
         {"000a0102c307123456bd", "00070102c306c1"}, 1},
        {"verify PSC", {}, [&](Holvex &h) { return h.RK_SLE_VerifyPSC(kAddress, kFactoryPsc, &ec); },
         {"000a0102c308ffffff3d"}, 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        reader->clearField();
        insert(row.card);
        reader->log.clear();
        EXPECT_EQ(row.call(hv), row.result);
        EXPECT_EQ(requests(), row.frames);
    }
}

TEST_F(Sle4442, ReadsHandBackTheCardsAnswer)
{
    insert({{"prom", "fffffff0"}});
    unsigned char out[192];
    memset(out, kUntouched, sizeof out);
    ASSERT_EQ(hv.RK_SLE_Reset(kAddress, out), 1000);
    EXPECT_EQ(hex(out, 5), "a2131091ee");

    ASSERT_EQ(hv.RK_SLE_ReadMainMemory(kAddress, 0x20, 32, out), 32);
    EXPECT_EQ(out[0], 0x20);
    EXPECT_EQ(out[31], 0x3F);

    ASSERT_EQ(hv.RK_SLE_ReadPROM(kAddress, out), 1000);
    EXPECT_EQ(hex(out, 4), "fffffff0");

    unsigned char ec = 0, psc[3] = {1, 2, 3};
    ASSERT_EQ(hv.RK_SLE_ReadSecurityLogic(kAddress, &ec, psc), 1000);
    EXPECT_EQ(ec, 0x07);
    EXPECT_EQ(hex(psc, 3), "000000");   // hidden until verified
}

// The memory ends at 0xFF: a read up to there is whole, one past it is
// refused before it reaches the card.
TEST_F(Sle4442, ReadsEndAtTheLastAddress)
{
    insert();
    unsigned char out[8];
    memset(out, kUntouched, sizeof out);
    ASSERT_EQ(hv.RK_SLE_ReadMainMemory(kAddress, 0xFE, 2, out), 2);
    EXPECT_EQ(hex(out, 3), "feffee");
    reader->log.clear();
    EXPECT_EQ(hv.RK_SLE_ReadMainMemory(kAddress, 0xFE, 3, out), -1);
    EXPECT_TRUE(reader->log.empty());
}

TEST_F(Sle4442, VerifyUnlocksWithoutTouchingErrorCounter)
{
    emu::Card &card = insert({{"psc", "123456"}});
    const unsigned char wrong[3] = {0x12, 0x34, 0x57}, right[3] = {0x12, 0x34, 0x56};
    unsigned char ec = kUntouched;

    EXPECT_EQ(hv.RK_SLE_VerifyPSC(kAddress, wrong, &ec), -1);
    EXPECT_EQ(ec, kUntouched);
    EXPECT_EQ(card.get("ec"), "03");

    EXPECT_EQ(hv.RK_SLE_VerifyPSC(kAddress, right, &ec), 1);
    EXPECT_EQ(ec, kUntouched);
    EXPECT_EQ(card.get("unlocked"), "1");

    unsigned char psc[3] = {};
    ASSERT_EQ(hv.RK_SLE_ReadSecurityLogic(kAddress, &ec, psc), 1000);
    EXPECT_EQ(ec, 0x07);
    EXPECT_EQ(hex(psc, 3), "123456");
}

TEST_F(Sle4442, VerifiedWrites)
{
    emu::Card &card = insert();
    // Locked: the card ignores the write, the read-back shows the old bytes.
    EXPECT_EQ(hv.RK_SLE_WriteMainMemory(kAddress, 0x40, 4, kDeadBeef), -2);
    EXPECT_EQ(card.get("main.64"), "40");

    ASSERT_EQ(hv.RK_SLE_VerifyPSC(kAddress, kFactoryPsc, nullptr), 1);
    EXPECT_EQ(hv.RK_SLE_WriteMainMemory(kAddress, 0x40, 4, kDeadBeef), 1);
    EXPECT_EQ(card.get("main.67"), "ef");

    // Protected data: written once, then the bytes are frozen.
    const unsigned char two[2] = {0xA1, 0xB2}, other[2] = {0x00, 0x00};
    EXPECT_EQ(hv.RK_SLE_WriteProtectedDataMemory(kAddress, 0x10, 2, two), 1);
    unsigned char prom[192] = {};
    ASSERT_EQ(hv.RK_SLE_ReadPROM(kAddress, prom), 1000);
    EXPECT_EQ(hex(prom, 4), "fffffcff");   // bits 0 and 1 of byte 2 (0x10 / 8)
    EXPECT_EQ(hv.RK_SLE_WriteMainMemory(kAddress, 0x10, 2, other), -2);
}

TEST_F(Sle4442, ReadBackDifferingInItsLastByte)
{
    // Byte 0x1F is protected: the write takes 0x1C to 0x1E only.
    emu::Card &card = insert({{"prom", "ffffff7f"}, {"unlocked", "1"}});
    EXPECT_EQ(hv.RK_SLE_WriteMainMemory(kAddress, 0x1C, 4, kDeadBeef), -2);
    EXPECT_EQ(card.get("main.30"), "be");
    EXPECT_EQ(card.get("main.31"), "1f");
}

TEST_F(Sle4442, ShortReadBackIsNoVerification)
{
    // Only 0xFE and 0xFF exist: two bytes come back for a 4-byte write.
    insert({{"unlocked", "1"}});
    EXPECT_EQ(hv.RK_SLE_WriteMainMemory(kAddress, 0xFE, 4, kDeadBeef), -1);
}

TEST_F(Sle4442, FailedStepsOfVerifiedWrites)
{
    insert({{"unlocked", "1"}});
    const unsigned char psc[3] = {0x12, 0x34, 0x56};

    reader->inject({Fault::Status, 2});
    EXPECT_EQ(hv.RK_SLE_WriteMainMemory(kAddress, 0x40, 4, kDeadBeef), -1);
    EXPECT_EQ(reader->log.size(), 1u);   // no read-back after a failed write

    reader->log.clear();
    answerWith({0x03});                 // the write's own reply, then silence
    reader->inject({Fault::Silence});
    EXPECT_EQ(hv.RK_SLE_WriteMainMemory(kAddress, 0x40, 4, kDeadBeef), -1);
    EXPECT_EQ(reader->log.size(), 2u);

    answerWith({0x07});
    reader->inject({Fault::WrongEcho});
    EXPECT_EQ(hv.RK_SLE_WritePSC(kAddress, psc), -1);
    reader->inject({Fault::Silence});
    EXPECT_EQ(hv.RK_SLE_WritePSC(kAddress, psc), -1);
}

TEST_F(Sle4442, PscWriteComparesTheReadBack)
{
    emu::Card &card = insert();
    const unsigned char psc[3] = {0x12, 0x34, 0x56};
    // Locked: the card keeps its PSC and shows 00 00 00.
    EXPECT_EQ(hv.RK_SLE_WritePSC(kAddress, psc), -2);
    EXPECT_EQ(card.get("psc"), "ffffff");

    ASSERT_EQ(hv.RK_SLE_VerifyPSC(kAddress, kFactoryPsc, nullptr), 1);
    EXPECT_EQ(hv.RK_SLE_WritePSC(kAddress, psc), 1);
    EXPECT_EQ(card.get("psc"), "123456");
}

// A locked card shows its PSC as 00 00 00, so that read-back cannot confirm
// a new PSC of 00 00 00: it is taken only from a card that showed another
// PSC before, and never written to one that showed none.
TEST_F(Sle4442, ZeroPscNeedsACardThatShowedItsPsc)
{
    const unsigned char zero[3] = {0, 0, 0};
    emu::Card &card = insert();
    reader->log.clear();
    EXPECT_EQ(hv.RK_SLE_WritePSC(kAddress, zero), -2);
    EXPECT_EQ(requests(), Frames({"00070102c306c1"}));   // the security memory only
    EXPECT_EQ(card.get("psc"), "ffffff");
    EXPECT_EQ(card.get("ec"), "07");

    ASSERT_EQ(hv.RK_SLE_VerifyPSC(kAddress, kFactoryPsc, nullptr), 1);
    reader->log.clear();
    EXPECT_EQ(hv.RK_SLE_WritePSC(kAddress, zero), 1);
    EXPECT_EQ(requests(), Frames({"00070102c306c1", "000a0102c307000000cd", "00070102c306c1"}));
    EXPECT_EQ(card.get("psc"), "000000");
}

// Protected data is confirmed by the protection bits, not by main memory,
// which may have held the bytes already.
TEST_F(Sle4442, ProtectedWriteConfirmedByTheProtectionBits)
{
    const unsigned char held[2] = {0x10, 0x11};   // what bytes 0x10 and 0x11 hold
    emu::Card &locked = insert();
    EXPECT_EQ(hv.RK_SLE_WriteProtectedDataMemory(kAddress, 0x10, 2, held), -2);
    EXPECT_EQ(locked.get("prom"), "ffffffff");

    reader->clearField();
    emu::Card &open = insert({{"unlocked", "1"}});
    const unsigned char two[2] = {0xA1, 0xB2};
    EXPECT_EQ(hv.RK_SLE_WriteProtectedDataMemory(kAddress, 30, 2, two), 1);   // ends at byte 31
    EXPECT_EQ(open.get("prom"), "ffffff3f");
    EXPECT_EQ(open.get("main.31"), "b2");
}

TEST_F(Sle4442, WritesBoundedByTheFrame)
{
    insert({{"unlocked", "1"}});
    unsigned char data[193];
    for (int i = 0; i < 193; ++i) data[i] = uint8_t(0x80 ^ i);
    // 192 bytes: 194 data bytes, a frame of exactly 200.
    EXPECT_EQ(hv.RK_SLE_WriteMainMemory(kAddress, 0, 192, data), 1);
    ASSERT_EQ(reader->log.size(), 2u);
    EXPECT_EQ(reader->log[0].request.size(), 200u);

    reader->log.clear();
    EXPECT_EQ(hv.RK_SLE_WriteMainMemory(kAddress, 0, 193, data), -1);
    EXPECT_TRUE(reader->log.empty());
    EXPECT_EQ(hv.RK_SLE_WriteProtectedDataMemory(kAddress, 0, 193, data), -1);
    EXPECT_TRUE(reader->log.empty());
}

// Replies fed to the security memory read (sub-function 6).
struct SecurityReplyRow {
    const char *name;
    Bytes data;
    uint8_t status;
    int result;
};

TEST_F(Sle4442, SecurityReadReplies)
{
    const std::vector<SecurityReplyRow> rows = {
        {"echo 0x07", {0x07, 0x07, 0x11, 0x22, 0x33}, 0, -3},
        {"no data", {}, 0, -3},
        {"non-zero status", {0x06, 0x07, 0x11, 0x22, 0x33}, 1, -3},
        {"counter only", {0x06, 0x07}, 0, -1},
        {"echo alone", {0x06}, 0, -1},
        {"counter and PSC", {0x06, 0x03, 0x11, 0x22, 0x33}, 0, 1000},
        {"extra bytes after the PSC", {0x06, 0x03, 0x11, 0x22, 0x33, 0x44}, 0, 1000},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        unsigned char ec = kUntouched, psc[4];
        memset(psc, kUntouched, sizeof psc);
        answerWith(row.data, row.status);
        EXPECT_EQ(hv.RK_SLE_ReadSecurityLogic(kAddress, &ec, psc), row.result);
        if (row.result == 1000) {
            EXPECT_EQ(ec, 0x03);
            EXPECT_EQ(hex(psc, 4), "112233ee");
        } else {
            EXPECT_EQ(ec, kUntouched);
            EXPECT_EQ(hex(psc, 4), "eeeeeeee");
        }
    }
}

TEST_F(Sle4442, ReaderFailures)
{
    insert();
    unsigned char out[8];
    memset(out, kUntouched, sizeof out);

    reader->inject({Fault::Silence});
    EXPECT_EQ(hv.RK_SLE_Reset(kAddress, out), -1);
    reader->inject({Fault::BadCheck});
    EXPECT_EQ(hv.RK_SLE_ReadPROM(kAddress, out), -1);
    reader->inject({Fault::Status, 1});
    EXPECT_EQ(hv.RK_SLE_Reset(kAddress, out), -3);
    reader->inject({Fault::WrongEcho});
    EXPECT_EQ(hv.RK_SLE_ReadMainMemory(kAddress, 0, 4, out), -3);
    // More bytes than asked for would overrun the caller's buffer.
    answerWith({0x02, 1, 2, 3, 4, 5});
    EXPECT_EQ(hv.RK_SLE_ReadMainMemory(kAddress, 0, 4, out), -1);
    EXPECT_EQ(hex(out, 8), "eeeeeeeeeeeeeeee");

    // Verification folds every failure into -1.
    unsigned char ec = kUntouched;
    reader->inject({Fault::Status, 2});
    EXPECT_EQ(hv.RK_SLE_VerifyPSC(kAddress, kFactoryPsc, &ec), -1);
    reader->inject({Fault::Silence});
    EXPECT_EQ(hv.RK_SLE_VerifyPSC(kAddress, kFactoryPsc, &ec), -1);
    EXPECT_EQ(ec, kUntouched);
}

}  // namespace
