// SAM slot operations of libholvex against the emulated HF reader.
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

// Lower-case hex of a raw buffer, for comparing reply bytes with strings such as "3b0411223344".
std::string hex(const unsigned char *p, size_t n) { return emu::toHex(Bytes(p, p + n)); }

// Every scripted card below answers this APDU through its "apdu.0084000008" parameter.
const unsigned char kChallenge[5] = {0x00, 0x84, 0x00, 0x00, 0x08};

class Sam : public hftest::HfReader {
protected:
    // Builds a "sam" card from string parameters and puts it in the emulated reader. Keys used
    // here are slot, atr and apdu.<command hex> = response hex. A card given no slot answers on
    // slot 1.
    emu::Card &place(const std::map<std::string, std::string> &params)
    {
        auto card = Emulator::makeCard("sam", params);
        EXPECT_NE(card, nullptr);
        reader->place(card);
        return *card;
    }
};

// One expected request frame: the whole frame in hex, from the length bytes to the check byte.
struct FrameRow {
    const char *name;
    std::function<int(Holvex &)> call;
    const char *frame;
};

// Request frames worked out by hand: length, address 01 02, command (slot
// base + offset), data, XOR.
TEST_F(Sam, RequestFramesAreExact)
{
    int len = 0;
    unsigned char out[256];
    // Slot bases are 0x10, 0x14 and 0x18, with offsets baud +0, reset +1, APDU +2 and PPS +3. The
    // Ex forms reuse the plain command and add one byte (voltage or protocol). For example, 00 07
    // 01 02 10 05 11 checks as 00^07^01^02^10^05 = 11.
    const std::vector<FrameRow> rows = {
        {"baud, slot 1", [&](Holvex &h) { return h.RK_SAM_ResetBaud(kAddress, 1, 5); }, "00070102100511"},
        {"reset, slot 1", [&](Holvex &h) { return h.RK_SAM_Reset(kAddress, 1, &len, out); }, "000601021114"},
        {"reset with voltage, slot 3", [&](Holvex &h) { return h.RK_SAM_ResetEx(kAddress, 3, 2, &len, out); },
         "0007010219021f"},
        {"reset, slot 3", [&](Holvex &h) { return h.RK_SAM_Reset(kAddress, 3, &len, out); }, "00060102191c"},
        {"APDU, slot 2", [&](Holvex &h) { return h.RK_SAM_COS(kAddress, 2, 5, kChallenge, &len, out); },
         "000b010216008400000892"},
        {"PPS, slot 1", [&](Holvex &h) { return h.RK_SAM_PPSBaud(kAddress, 1, 3); }, "00070102130314"},
        {"PPS with protocol, slot 2", [&](Holvex &h) { return h.RK_SAM_PPSBaudEx(kAddress, 2, 3, 1); },
         "000801021703011e"},
    };
    // No card is placed, so results are ignored; each call must send exactly one frame, and only
    // its bytes are compared.
    for (const auto &row : rows) {
        reader->log.clear();
        row.call(hv);
        ASSERT_EQ(reader->log.size(), 1u) << row.name;
        EXPECT_EQ(lastRequest(), row.frame) << row.name;
    }
}

// Slots 2 and 3 are themselves; every other index means slot 1.
TEST_F(Sam, SlotIndexPicksCommandBase)
{
    // Slots 0, 4 and -1 all produce the slot-1 frame with command 0x10.
    const struct {
        int slot;
        const char *frame;
    } rows[] = {
        {1, "00070102100713"}, {0, "00070102100713"},  {4, "00070102100713"},
        {-1, "00070102100713"}, {2, "00070102140717"}, {3, "0007010218071b"},
    };
    for (const auto &row : rows) {
        reader->log.clear();
        EXPECT_EQ(hv.RK_SAM_ResetBaud(kAddress, row.slot, 7), 1) << "slot " << row.slot;
        EXPECT_EQ(lastRequest(), row.frame) << "slot " << row.slot;
    }
}

// Two cards in slots 1 and 3. Each reset returns its slot's ATR, and each APDU reply includes the
// card's status word.
TEST_F(Sam, ResetAndApduPerSlot)
{
    emu::Card &one = place({{"slot", "1"}, {"atr", "3B0411223344"}, {"apdu.0084000008", "A1A2A3A4A5A6A7A89000"}});
    emu::Card &three = place({{"slot", "3"}, {"atr", "3B02BEEF"}, {"apdu.0084000008", "6A82"}});
    int len = 0;
    unsigned char out[256];

    ASSERT_EQ(hv.RK_SAM_Reset(kAddress, 1, &len, out), 1);
    EXPECT_EQ(hex(out, len), "3b0411223344");
    ASSERT_EQ(hv.RK_SAM_ResetEx(kAddress, 3, 0x02, &len, out), 1);
    EXPECT_EQ(hex(out, len), "3b02beef");
    EXPECT_EQ(three.get("voltage"), "02");

    ASSERT_EQ(hv.RK_SAM_COS(kAddress, 1, 5, kChallenge, &len, out), 1);
    EXPECT_EQ(hex(out, len), "a1a2a3a4a5a6a7a89000");
    ASSERT_EQ(hv.RK_SAM_COS(kAddress, 3, 5, kChallenge, &len, out), 1);
    EXPECT_EQ(hex(out, len), "6a82");
    EXPECT_EQ(one.get("apdu.count"), "1");
    EXPECT_EQ(three.get("apdu.last"), "0084000008");

    // Index 0 and 9 reach slot 1.
    ASSERT_EQ(hv.RK_SAM_COS(kAddress, 0, 5, kChallenge, &len, out), 1);
    ASSERT_EQ(hv.RK_SAM_COS(kAddress, 9, 5, kChallenge, &len, out), 1);
    // One APDU through slot 1 above plus indexes 0 and 9 make 3.
    EXPECT_EQ(one.get("apdu.count"), "3");

    EXPECT_EQ(hv.RK_SAM_PPSBaudEx(kAddress, 3, 0x11, 1), 1);
    // The PPS request stores the baud byte followed by the protocol byte.
    EXPECT_EQ(three.get("pps"), "1101");
}

// Slot 1 is empty and slot 2 is not yet reset: all three are refused with -3, leaving len and out
// untouched. Resetting slot 2 then returns the emulator's default ATR.
TEST_F(Sam, EmptySlotAndUnpoweredModuleAreRefused)
{
    place({{"slot", "2"}});
    int len = 77;
    unsigned char out[256];
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(hv.RK_SAM_Reset(kAddress, 1, &len, out), -3);
    EXPECT_EQ(hv.RK_SAM_COS(kAddress, 2, 5, kChallenge, &len, out), -3);   // not reset yet
    EXPECT_EQ(hv.RK_SAM_PPSBaud(kAddress, 2, 1), -3);
    EXPECT_EQ(len, 77);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(hv.RK_SAM_Reset(kAddress, 2, &len, out), 1);
    EXPECT_EQ(hex(out, len), "3b6d000080318065b0");
}

// An empty scripted response is a success with len set to 0.
TEST_F(Sam, ApduWithoutResponseData)
{
    place({{"apdu.0084000008", ""}});
    int len = 55;
    unsigned char out[256];
    ASSERT_EQ(hv.RK_SAM_Reset(kAddress, 1, &len, out), 1);
    EXPECT_EQ(hv.RK_SAM_COS(kAddress, 1, 5, kChallenge, &len, out), 1);
    EXPECT_EQ(len, 0);
}

// An APDU takes at most 100 bytes; 101 and -1 are refused unsent. The emulator answers an
// unscripted APDU with 6d00.
TEST_F(Sam, ApduLongerThanTheRequestBufferIsNotSent)
{
    emu::Card &m = place({});
    int len = 0;
    unsigned char apdu[256], out[256];
    for (int i = 0; i < 256; i++) apdu[i] = (unsigned char)i;
    ASSERT_EQ(hv.RK_SAM_Reset(kAddress, 1, &len, out), 1);
    reader->log.clear();
    EXPECT_EQ(hv.RK_SAM_COS(kAddress, 1, 101, apdu, &len, out), -1);
    EXPECT_EQ(hv.RK_SAM_COS(kAddress, 1, -1, apdu, &len, out), -1);
    EXPECT_TRUE(reader->log.empty());
    EXPECT_EQ(hv.RK_SAM_COS(kAddress, 1, 100, apdu, &len, out), 1);
    EXPECT_EQ(m.get("apdu.last"), hex(apdu, 100));
    EXPECT_EQ(hex(out, len), "6d00");
}

// Silence and a bad check give -1 while a non-zero status gives -3, and none of them change len. A
// 193-byte reply is passed on whole, while an oversized one fails.
TEST_F(Sam, ReplyFaults)
{
    int len = 3;
    unsigned char out[256];
    reader->inject({emu::Fault::Silence});
    EXPECT_EQ(hv.RK_SAM_Reset(kAddress, 1, &len, out), -1);
    reader->inject({emu::Fault::BadCheck});
    EXPECT_EQ(hv.RK_SAM_ResetBaud(kAddress, 1, 1), -1);
    reader->inject({emu::Fault::Status, 0x05});
    EXPECT_EQ(hv.RK_SAM_ResetBaud(kAddress, 1, 1), -3);
    EXPECT_EQ(len, 3);

    // A whole frame's worth of reply data reaches the caller.
    Bytes big(193, 0x3B);
    reader->inject({emu::Fault::Garbage, 0, replyFrame(kAddress, 0x11, 0, big)});
    EXPECT_EQ(hv.RK_SAM_Reset(kAddress, 1, &len, out), 1);
    EXPECT_EQ(len, 193);
    reader->inject({emu::Fault::Oversized, 201});
    EXPECT_EQ(hv.RK_SAM_Reset(kAddress, 1, &len, out), -1);
}

}  // namespace
