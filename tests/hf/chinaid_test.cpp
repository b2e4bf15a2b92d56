// China resident ID card number of libholvex against the emulated HF reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "emu_reader.h"
#include "hf_fixture.h"

namespace {

using emu::Bytes;
using emu::Emulator;
using hftest::kAddress;

// Each test puts an emulated card in the HF reader's field, reads the card number with its outputs
// preset, and checks both the bytes the library wrote and the commands it sent, as logged by the
// emulated reader.
class ChinaId : public hftest::HfReader {
protected:
    emu::Card &placeCard(const std::map<std::string, std::string> &params = {})
    {
        // The card is returned by reference so a test can read back what the commands left on it,
        // as the first test does with its attrib value.
        auto card = Emulator::makeCard("chinaid", params);
        EXPECT_NE(card, nullptr);
        reader->place(card);
        return *card;
    }
    // Read with outputs preset to 0xEE; the number as hex.
    int read(std::string &number)
    {
        // Presetting every output byte to 0xEE makes an untouched output visible: a failed read
        // must leave the number as kUntouched and the length as 0xEE, which the tests check row by
        // row.
        memset(cardNo, 0xEE, sizeof cardNo);
        length = 0xEE;
        int r = hv.RK_ChinaIDV2_RequestCardNo(kAddress, &length, cardNo);
        // Only the first 8 bytes become hex; the byte after them is left for the first test to
        // check, so a write longer than the number shows up there.
        number = emu::toHex(Bytes(cardNo, cardNo + 8));
        return r;
    }
    std::vector<std::string> requests() const
    {
        std::vector<std::string> out;
        // The requests in the order they were sent, as hex, so a test compares the whole command
        // sequence at once.
        for (const auto &e : reader->log) out.push_back(emu::toHex(e.request));
        return out;
    }
    unsigned char cardNo[16];
    unsigned char length = 0;
};

// Sixteen hex digits of 0xEE, the number field as read() preset it.
const char *kUntouched = "eeeeeeeeeeeeeeee";

TEST_F(ChinaId, ReadsTheNumberInThreeCommands)
{
    emu::Card &card = placeCard({{"number", "0102030405060708"}});
    std::string number;
    ASSERT_EQ(read(number), 1);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(number, "0102030405060708");
    EXPECT_EQ(cardNo[8], 0xEE);
    // Search mode 'B', Type B request with mode 1 and the ATTRIB bytes
    // 00 08 01 08, then sub-function 0 of command 0xC2.
    EXPECT_EQ(requests(), (std::vector<std::string>{"00070102204266", "000b01025f010008010857",
                                                    "00070102c200c6"}));
    EXPECT_EQ(card.get("attrib"), "0100080108");
    // The mode stays 'B': nothing restores it.
    EXPECT_EQ(reader->state<emu::ReaderControl>().searchMode, 'B');
}

// Replies to 0xC2 built by hand; the mode switch and the request pass.
TEST_F(ChinaId, CardNumberReplies)
{
    // One hand-built 0xC2 reply: the reader's status byte, the reply data as hex, the result the
    // read must give, and the number it must leave.
    struct Row {
        const char *name;
        uint8_t status;
        const char *data;
        int result;
        const char *number;
    };
    const Row rows[] = {
        {"number and 90 00", 0, "00 1122334455667788 9000", 1, "1122334455667788"},
        {"bytes after the status word", 0, "00 1122334455667788 9000 abcd", 1, "1122334455667788"},
        {"status word 6a 82", 0, "00 1122334455667788 6a82", -1, kUntouched},
        {"SW2 not zero", 0, "00 1122334455667788 9001", -1, kUntouched},
        {"ten bytes, no SW2", 0, "00 1122334455667788 90", -1, kUntouched},
        {"echo 01", 0, "01 1122334455667788 9000", 0, kUntouched},
        {"no data at all", 0, "", 0, kUntouched},
        {"reader refused", 3, "00 1122334455667788 9000", -3, kUntouched},
    };
    placeCard();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Queued per row: the first fault lets the mode switch and the request through, and the
        // second puts the row's frame in place of the card's answer to 0xC2.
        reader->inject({emu::Fault::Status, 0, {}, 2});
        reader->inject({emu::Fault::Garbage, 0, replyFrame(kAddress, 0xC2, row.status, emu::fromHex(row.data))});
        std::string number;
        EXPECT_EQ(read(number), row.result);
        EXPECT_EQ(number, row.number);
        // The length is written only on success, so every failing row leaves it at 0xEE.
        EXPECT_EQ(length, row.result == 1 ? 8 : 0xEE);
    }
}

TEST_F(ChinaId, BrokenRepliesToTheNumberCommand)
{
    placeCard();
    std::string number;
    reader->inject({emu::Fault::Status, 0, {}, 2});
    reader->inject({emu::Fault::Silence});
    // Silence and a bad check give -1, like a bad status word, while a wrong echo gives 0, like
    // the "echo 01" row.
    EXPECT_EQ(read(number), -1);
    reader->inject({emu::Fault::Status, 0, {}, 2});
    reader->inject({emu::Fault::BadCheck});
    EXPECT_EQ(read(number), -1);
    reader->inject({emu::Fault::Status, 0, {}, 2});
    reader->inject({emu::Fault::WrongEcho});
    EXPECT_EQ(read(number), 0);
    EXPECT_EQ(number, kUntouched);
    EXPECT_EQ(length, 0xEE);
}

TEST_F(ChinaId, ModeSwitchRefusedEndsBeforeTheRequest)
{
    placeCard();
    reader->inject({emu::Fault::Status, 1});
    std::string number;
    // A refused mode switch gives -5 and stops at once: only the first request appears in the log.
    EXPECT_EQ(read(number), -5);
    EXPECT_EQ(requests(), (std::vector<std::string>{"00070102204266"}));
    EXPECT_EQ(number, kUntouched);
}

TEST_F(ChinaId, NoCardEndsBeforeTheNumberCommand)
{
    std::string number;
    // With no card in the field, the Type B request fails with -4 after two requests, and 0xC2 is
    // never sent.
    EXPECT_EQ(read(number), -4);
    EXPECT_EQ(requests(), (std::vector<std::string>{"00070102204266", "000b01025f010008010857"}));
    EXPECT_EQ(number, kUntouched);
    EXPECT_EQ(length, 0xEE);

    // A Type B card that is no ID card answers the request but not 0xC2.
    reader->log.clear();
    reader->place(Emulator::makeCard("typeb", {}));
    // This card passes the request but refuses 0xC2, so -3 comes after all three commands.
    EXPECT_EQ(read(number), -3);
    EXPECT_EQ(reader->log.size(), 3u);
}

// The activation's answer may fill a whole reply frame.
TEST_F(ChinaId, LongestActivationAnswerIsTaken)
{
    placeCard({{"number", "a1a2a3a4a5a6a7a8"}});
    reader->inject({emu::Fault::Status, 0});
    // The first fault lets one command through, and the second replaces the activation's answer
    // with 193 bytes; the number still comes from the card, since the 0xC2 reply is not replaced.
    reader->inject({emu::Fault::Garbage, 0, replyFrame(kAddress, 0x5F, 0, Bytes(193, 0x50))});
    std::string number;
    ASSERT_EQ(read(number), 1);
    EXPECT_EQ(number, "a1a2a3a4a5a6a7a8");
    EXPECT_EQ(reader->log.size(), 3u);
}

}  // namespace
