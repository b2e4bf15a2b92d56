// vetra card operations of libholvex against the emulated HF reader: exact
// request frames, reply decoding, the status memory and the failure paths.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "emu_reader.h"
#include "hf_fixture.h"

namespace {

using emu::Bytes;
using emu::Emulator;
using hftest::kAddress;

// Command byte of every vetra frame, used both in the expected requests and in the replies the
// tests inject.
constexpr uint8_t kCmd = 0xC4;

std::string hex(const unsigned char *p, size_t n) { return emu::toHex(Bytes(p, p + n)); }

// Hex of the bytes 0, 1, …, n-1, the pattern the write tests send, so a frame or a stored file can
// be compared as text.
std::string counting(int n)
{
    Bytes b;
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(i));
    return emu::toHex(b);
}

// Repeats a hex byte text n times, e.g. repeated("aa", 16) is the 32-character hex of a 16-byte
// key of 0xAA.
std::string repeated(const char *byte, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += byte;
    return s;
}

// Seven bytes the purse calls copy unchanged into their frames after the amount; the emulated card
// stores them as last.date and its records end with them.
const unsigned char kDate[7] = {0x20, 0x24, 0x05, 0x17, 0x09, 0x30, 0x00};

class Vetra : public hftest::HfReader {
protected:
    // The reader answers the next command with this status and data.
    void answerNext(uint8_t status, const Bytes &data)
    {
        reader->inject({emu::Fault::Garbage, 0, replyFrame(kAddress, kCmd, status, data)});
    }
    // Builds reply data as echo byte plus payload, e.g. withEcho(0x13, 50 bytes) is a 51-byte
    // reply to the public-file read.
    static Bytes withEcho(uint8_t sub, const Bytes &rest)
    {
        Bytes b{sub};
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    }
    // Puts a new emulated vetra card with the given parameters into the reader's field and returns
    // it so a test can read its state with get.
    emu::Card &placeCard(const std::map<std::string, std::string> &params = {})
    {
        auto c = Emulator::makeCard("vetra", params);
        EXPECT_NE(c, nullptr);
        reader->place(c);
        return *c;
    }
};

struct FrameRow {
    const char *name;
    std::function<int(Holvex &)> call;
    // Expected request in hex, a std::string because frames carrying keys or file images are built
    // with repeated and counting.
    std::string frame;
};

// Frames worked out by hand: length, address 01 02, C4, sub-function and
// operation data, XOR.
TEST_F(Vetra, RequestFramesAreExact)
{
    unsigned char out[256], len8 = 0, teminate[6];
    unsigned int value = 0;
    int len = 0;
    unsigned char key[16], pub[50], holder[100];
    for (int i = 0; i < 16; ++i) key[i] = (unsigned char)i;
    for (int i = 0; i < 50; ++i) pub[i] = (unsigned char)i;
    for (int i = 0; i < 100; ++i) holder[i] = (unsigned char)i;
    unsigned char oldKey[16], newKey[16];
    memset(oldKey, 0xAA, 16);
    memset(newKey, 0xBB, 16);
    const unsigned char term[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    const unsigned char user[3] = {1, 2, 3};

    // The length field counts every byte, itself included (0x0007 for a seven-byte request), and
    // numbers go high byte first: a user read of 32 at 0x0100 sends 0100 0020, the purse amount
    // 100 is 00000064. A user write sends file, offset and data with no count. The key change is
    // 41 bytes, and since each key's sixteen equal bytes XOR to 0 its check byte is
    // 29^01^02^C4^12^01^02 = FF.
    const std::vector<FrameRow> rows = {
        {"SAM reset, slot 2", [&](Holvex &h) { return h.RK_Vetra_SamReset(kAddress, 2, &len8, out); },
         "00080102c40102cc"},
        {"SAM set-up", [&](Holvex &h) { return h.RK_Vetra_SamInitial(kAddress, 1, 5, term, key, 7); },
         "00200102c4020105112233445566000102030405060708090a0b0c0d0e0f0791"},
        {"SAM info, slot 3", [&](Holvex &h) { return h.RK_Vetra_SamGetInfo(kAddress, 3, teminate, &value); },
         "00080102c40303cf"},
        {"request", [&](Holvex &h) { return h.RK_Vetra_Request(kAddress, out); }, "00070102c410d0"},
        // both keys, then both key sources
        {"key change", [&](Holvex &h) { return h.RK_Vetra_ChangeKey(kAddress, oldKey, 1, newKey, 2, out); },
         "00290102c412" + repeated("aa", 16) + repeated("bb", 16) + "0102ff"},
        {"public read", [&](Holvex &h) { return h.RK_Vetra_ReadPublicFile(kAddress, &len, out); },
         "00070102c413d3"},
        {"public write", [&](Holvex &h) { return h.RK_Vetra_WritePublicFile(kAddress, 1, pub); },
         "003a0102c41401" + counting(50) + "e9"},
        {"holder read", [&](Holvex &h) { return h.RK_Vetra_ReadHolderFile(kAddress, 2, &len, out); },
         "00080102c41502d8"},
        {"holder write", [&](Holvex &h) { return h.RK_Vetra_WriteHolderFile(kAddress, 0, holder); },
         "006c0102c41600" + counting(100) + "bd"},
        {"user read 32 at 0x0100", [&](Holvex &h) { return h.RK_Vetra_ReadUserFile(kAddress, 0, 0x0100, 32, &len, out); },
         "000c0102c4170001000020fd"},
        {"user read, widest numbers",
         [&](Holvex &h) { return h.RK_Vetra_ReadUserFile(kAddress, 0, 0xFFFF, 0xFFFF, &len, out); },
         "000c0102c41700ffffffff" "dc"},
        {"user write", [&](Holvex &h) { return h.RK_Vetra_WriteUserFile(kAddress, 1, 0x0A0B, 3, user); },
         "000d0102c418010a0b010203d2"},
        {"balance", [&](Holvex &h) { return h.RK_Vetra_Balance(kAddress, &value); }, "00070102c419d9"},
        {"credit 100, slot 1", [&](Holvex &h) { return h.RK_Vetra_Debit(kAddress, 1, 100, kDate, out); },
         "00130102c41a01000000642024051709300084"},
        {"debit, slot 2", [&](Holvex &h) { return h.RK_Vetra_Consume(kAddress, 2, 0x01020304, kDate, out); },
         "00130102c41b020102030420240517093000e6"},
        {"records", [&](Holvex &h) { return h.RK_Vetra_Record(kAddress, &len, out); }, "00070102c41cdc"},
    };
    // No card is placed and the results are not checked: each call only has to send exactly one
    // request with the expected bytes.
    for (const auto &row : rows) {
        reader->log.clear();
        row.call(hv);
        ASSERT_EQ(reader->log.size(), 1u) << row.name;
        EXPECT_EQ(lastRequest(), row.frame) << row.name;
    }
}

TEST_F(Vetra, BalanceDecodedHighByteFirst)
{
    unsigned int value = 7;
    // Echo 0x19, then four balance bytes high byte first: 00 00 27 10 = 0x2710 = 10000.
    answerNext(0, Bytes{0x19, 0x00, 0x00, 0x27, 0x10});
    EXPECT_EQ(hv.RK_Vetra_Balance(kAddress, &value), 1);
    EXPECT_EQ(value, 10000u);
    // A success leaves status word 0x9000 and reader status byte 0 in the status memory.
    EXPECT_EQ(hv.RK_Vetra_GetStatus(0), 0x9000);
    EXPECT_EQ(hv.RK_Vetra_GetStatus(1), 0);

    // the top bit set stays an unsigned value
    answerNext(0, Bytes{0x19, 0xFF, 0xFF, 0xFF, 0xFE});
    EXPECT_EQ(hv.RK_Vetra_Balance(kAddress, &value), 1);
    EXPECT_EQ(value, 0xFFFFFFFEu);

    // three bytes carry no balance: success, value untouched
    answerNext(0, Bytes{0x19, 0x00, 0x00, 0x01});
    EXPECT_EQ(hv.RK_Vetra_Balance(kAddress, &value), 1);
    EXPECT_EQ(value, 0xFFFFFFFEu);
}

TEST_F(Vetra, CardNumberOnlyFromAWholeNumber)
{
    unsigned char no[12];
    memset(no, 0xEE, sizeof no);
    // Echo 0x10 with five bytes instead of eight: the call still returns 1 but writes no card
    // number.
    answerNext(0, Bytes{0x10, 0x11, 0x22, 0x33, 0x44, 0x55});
    EXPECT_EQ(hv.RK_Vetra_Request(kAddress, no), 1);
    EXPECT_EQ(hex(no, 12), repeated("ee", 12));

    answerNext(0, emu::fromHex("10 1122334455667788"));
    EXPECT_EQ(hv.RK_Vetra_Request(kAddress, no), 1);
    EXPECT_EQ(hex(no, 12), "1122334455667788eeeeeeee");

    // a longer reply still fills only the 8-byte number
    memset(no, 0xEE, sizeof no);
    // The key change (echo 0x12) also hands back the card number; eleven bytes in its reply still
    // fill only the first eight.
    answerNext(0, emu::fromHex("12 0102030405060708090a0b"));
    unsigned char k[16] = {};
    EXPECT_EQ(hv.RK_Vetra_ChangeKey(kAddress, k, 0xFF, k, 0xFF, no), 1);
    EXPECT_EQ(hex(no, 12), "0102030405060708eeeeeeee");
}

TEST_F(Vetra, SamInfoNeedsTenBytes)
{
    unsigned char term[6];
    memset(term, 0xEE, sizeof term);
    unsigned int order = 9;
    // Echo 0x03 and nine bytes, one short of six terminal bytes plus a four-byte order number:
    // success, yet both outputs stay untouched.
    answerNext(0, emu::fromHex("03 112233445566 000001"));
    EXPECT_EQ(hv.RK_Vetra_SamGetInfo(kAddress, 1, term, &order), 1);
    EXPECT_EQ(hex(term, 6), "eeeeeeeeeeee");
    EXPECT_EQ(order, 9u);
    // With ten bytes the terminal bytes are copied and the order number is read high byte first,
    // 01 02 03 04 = 0x01020304.
    answerNext(0, emu::fromHex("03 a1a2a3a4a5a6 01020304"));
    EXPECT_EQ(hv.RK_Vetra_SamGetInfo(kAddress, 1, term, &order), 1);
    EXPECT_EQ(hex(term, 6), "a1a2a3a4a5a6");
    EXPECT_EQ(order, 0x01020304u);
}

TEST_F(Vetra, FailuresAndTheStatusMemory)
{
    unsigned int value = 5;
    struct Row {
        const char *name;
        uint8_t status;
        const char *data;
        int result;
        int word;   // GetStatus(0)
        int step;   // GetStatus(1)
    };
    // Every row fails with -2 and leaves value at 5. The word is the two bytes after the echo when
    // present (6A 82 gives 0x6A82, 00 00 gives 0) and 0x9000 when the reply is too short; step is
    // the reader's status byte.
    const Row rows[] = {
        {"status with a status word", 5, "196a82", -2, 0x6A82, 5},
        {"status, word cut short", 5, "196a", -2, 0x9000, 5},
        {"status 0, wrong echo", 0, "1a00000001", -2, 0x0000, 0},
        {"status 0, no data", 0, "", -2, 0x9000, 0},
        {"non-zero status with the echo", 0x21, "19000000ff", -2, 0x0000, 0x21},
    };
    for (const Row &row : rows) {
        answerNext(row.status, emu::fromHex(row.data));
        EXPECT_EQ(hv.RK_Vetra_Balance(kAddress, &value), row.result) << row.name;
        EXPECT_EQ(hv.RK_Vetra_GetStatus(0), row.word) << row.name;
        EXPECT_EQ(hv.RK_Vetra_GetStatus(1), row.step) << row.name;
        EXPECT_EQ(value, 5u) << row.name;
    }

    // a link failure resets the word, keeps the last reader status byte
    answerNext(7, emu::fromHex("196a82"));
    EXPECT_EQ(hv.RK_Vetra_Balance(kAddress, &value), -2);
    reader->inject({emu::Fault::Silence});
    EXPECT_EQ(hv.RK_Vetra_Balance(kAddress, &value), -1);
    EXPECT_EQ(hv.RK_Vetra_GetStatus(0), 0x9000);
    EXPECT_EQ(hv.RK_Vetra_GetStatus(1), 7);

    // A bad check byte, silence, a frame cut to six bytes and a 201-byte frame are all link
    // failures: -1, with value still 5.
    const emu::Fault linkFaults[] = {emu::Fault::BadCheck, emu::Fault::Silence};
    for (emu::Fault f : linkFaults) {
        reader->inject({f});
        EXPECT_EQ(hv.RK_Vetra_Balance(kAddress, &value), -1);
    }
    reader->inject({emu::Fault::Short, 6});
    EXPECT_EQ(hv.RK_Vetra_Balance(kAddress, &value), -1);
    reader->inject({emu::Fault::Oversized, 201});
    EXPECT_EQ(hv.RK_Vetra_Balance(kAddress, &value), -1);
    EXPECT_EQ(value, 5u);

    // With the link freed the balance call fails with -1.
    hv.RK_USBHIDFree();
    EXPECT_EQ(hv.RK_Vetra_Balance(kAddress, &value), -1);
}

TEST_F(Vetra, FailedSamResetClearsDataLen)
{
    // len starts at 77 so the test shows both failures clear it: -1 for silence, -2 for reader
    // status 1.
    unsigned char len = 77, out[256];
    reader->inject({emu::Fault::Silence});
    EXPECT_EQ(hv.RK_Vetra_SamReset(kAddress, 1, &len, out), -1);
    EXPECT_EQ(len, 0);
    len = 77;
    answerNext(1, emu::fromHex("01"));
    EXPECT_EQ(hv.RK_Vetra_SamReset(kAddress, 1, &len, out), -2);
    EXPECT_EQ(len, 0);
    // Nothing is injected now: the emulated reader's own nine-byte SAM answer fills out and len.
    EXPECT_EQ(hv.RK_Vetra_SamReset(kAddress, 1, &len, out), 1);
    EXPECT_EQ(hex(out, len), "3b6d000080318065b0");
}

TEST_F(Vetra, UserFileWriteCountBounds)
{
    unsigned char data[1100];
    for (int i = 0; i < 1100; ++i) data[i] = (unsigned char)i;
    // give the status word a value the refusals must keep
    unsigned int v = 0;
    // Reader status 5 with 6A 82 leaves word 0x6A82, which the refusals below must keep.
    answerNext(5, emu::fromHex("196a82"));
    ASSERT_EQ(hv.RK_Vetra_Balance(kAddress, &v), -2);
    reader->log.clear();

    // Counts above 1024 or below zero are refused with -2 unsent, without touching the status
    // word.
    EXPECT_EQ(hv.RK_Vetra_WriteUserFile(kAddress, 0, 0, 1025, data), -2);
    EXPECT_EQ(hv.RK_Vetra_WriteUserFile(kAddress, 0, 0, -1, data), -2);
    EXPECT_EQ(hv.RK_Vetra_GetStatus(0), 0x6A82);
    // within what the card takes but past one frame: not sent
    EXPECT_EQ(hv.RK_Vetra_WriteUserFile(kAddress, 0, 0, 1024, data), -1);
    // The frame is ten bytes plus the data (length 2, address 2, command, sub-function, file, two
    // offset bytes, check), so 191 bytes would make 201, one past the 200-byte frame.
    EXPECT_EQ(hv.RK_Vetra_WriteUserFile(kAddress, 0, 0, 191, data), -1);
    EXPECT_TRUE(reader->log.empty());

    // 190 data bytes make a 200-byte frame
    placeCard();
    unsigned char no[8];
    ASSERT_EQ(hv.RK_Vetra_Request(kAddress, no), 1);
    reader->log.clear();
    EXPECT_EQ(hv.RK_Vetra_WriteUserFile(kAddress, 0, 0x10, 190, data), 1);
    ASSERT_EQ(reader->log.size(), 1u);
    EXPECT_EQ(reader->log.back().request.size(), 200u);
    // The card's user file at offset 0x10 = 16 now holds the 190 counting bytes.
    EXPECT_EQ(reader->field.back()->get("user.16.190"), counting(190));
    // A write of nothing is refused unsent, like a count that does not fit.
    reader->log.clear();
    EXPECT_EQ(hv.RK_Vetra_WriteUserFile(kAddress, 0, 0x10, 0, data), -2);
    EXPECT_TRUE(reader->log.empty());
}

// Fixed images: a longer reply would run past the caller's area; a purse
// reply has no length, so it must be whole.
TEST_F(Vetra, FixedImagesTakeNoMoreThanTheirSize)
{
    unsigned char out[256];
    memset(out, 0xEE, sizeof out);
    int len = -5;
    // 51 bytes after the public-file echo is one more than the 50-byte image, so the call fails
    // with -1; the same holds for 101 bytes against the 100-byte holder image.
    answerNext(0, withEcho(0x13, Bytes(51, 0x41)));
    EXPECT_EQ(hv.RK_Vetra_ReadPublicFile(kAddress, &len, out), -1);
    answerNext(0, withEcho(0x15, Bytes(101, 0x41)));
    EXPECT_EQ(hv.RK_Vetra_ReadHolderFile(kAddress, 0, &len, out), -1);
    // Purse replies must be exactly 40 bytes: 41 after echo 0x1A and 39 after echo 0x1B both give
    // -4.
    answerNext(0, withEcho(0x1A, Bytes(41, 0x41)));
    // The purse commands were answered, so the value may have moved: their
    // result must not read as "never sent" (-1), which invites a repeat.
    EXPECT_EQ(hv.RK_Vetra_Debit(kAddress, 0, 1, kDate, out), -4);
    answerNext(0, withEcho(0x1B, Bytes(39, 0x41)));
    EXPECT_EQ(hv.RK_Vetra_Consume(kAddress, 0, 1, kDate, out), -4);
    // None of those failures wrote len or the caller's buffer.
    EXPECT_EQ(len, -5);
    EXPECT_EQ(out[0], 0xEE);

    answerNext(0, withEcho(0x13, Bytes(50, 0x41)));
    EXPECT_EQ(hv.RK_Vetra_ReadPublicFile(kAddress, &len, out), 1);
    EXPECT_EQ(len, 50);
    EXPECT_EQ(out[50], 0xEE);
    // A holder image shorter than 100 bytes is accepted with its own length.
    answerNext(0, withEcho(0x15, Bytes(30, 0x42)));
    EXPECT_EQ(hv.RK_Vetra_ReadHolderFile(kAddress, 0, &len, out), 1);
    EXPECT_EQ(len, 30);
    answerNext(0, withEcho(0x1B, Bytes(40, 0x43)));
    // The forty 0x43 bytes overwrite out[0..39]; out[40] still holds 0x41 from the 50-byte public
    // read, so exactly 40 bytes were written.
    EXPECT_EQ(hv.RK_Vetra_Consume(kAddress, 0, 1, kDate, out), 1);
    EXPECT_EQ(hex(out, 41), repeated("43", 40) + "41");

    // the largest reply a frame carries: 192 bytes after the echo
    Bytes big(192);
    // Bytes i × 7, wrapping at 256, so neighbouring bytes always differ and a shifted copy would
    // not compare equal.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    answerNext(0, withEcho(0x1C, big));
    EXPECT_EQ(hv.RK_Vetra_Record(kAddress, &len, out), 1);
    EXPECT_EQ(len, 192);
    EXPECT_EQ(Bytes(out, out + 192), big);
}

// The whole road on the emulated card: request, files, purse, records, key.
TEST_F(Vetra, EmulatedCardSession)
{
    // The card starts with balance 10000; its public content is shorter than the 50-byte image,
    // which the card fills with zero bytes, as the public read shows.
    emu::Card &card = placeCard({{"cardno", "112233445566AABB"}, {"balance", "10000"},
                                 {"public", "0102"}, {"user", "41420043"}});
    unsigned char no[8], out[256];
    int len = 0;
    unsigned int value = 0;

    // no request yet: the reader refuses, without a status word
    EXPECT_EQ(hv.RK_Vetra_Balance(kAddress, &value), -2);
    EXPECT_EQ(hv.RK_Vetra_GetStatus(0), 0x9000);
    // The reader's refusal shows only as status byte 1, the word staying 0x9000.
    EXPECT_EQ(hv.RK_Vetra_GetStatus(1), 1);

    ASSERT_EQ(hv.RK_Vetra_Request(kAddress, no), 1);
    EXPECT_EQ(hex(no, 8), "112233445566aabb");
    ASSERT_EQ(hv.RK_Vetra_Balance(kAddress, &value), 1);
    EXPECT_EQ(value, 10000u);

    ASSERT_EQ(hv.RK_Vetra_ReadPublicFile(kAddress, &len, out), 1);
    EXPECT_EQ(hex(out, len), "0102" + repeated("00", 48));
    ASSERT_EQ(hv.RK_Vetra_ReadUserFile(kAddress, 0, 0, 4, &len, out), 1);
    EXPECT_EQ(hex(out, len), "41420043");

    // a read past the file: the card's status word comes back
    EXPECT_EQ(hv.RK_Vetra_ReadUserFile(kAddress, 0, 2047, 2, &len, out), -2);
    EXPECT_EQ(hv.RK_Vetra_GetStatus(0), 0x6B00);

    // RK_Vetra_Debit raises the balance by 100 here: the reply's four bytes at offset 29 are 00 00
    // 27 74 = 10100.
    ASSERT_EQ(hv.RK_Vetra_Debit(kAddress, 1, 100, kDate, out), 1);
    EXPECT_EQ(hex(out + 29, 4), "00002774");   // 10100
    EXPECT_EQ(card.get("last.date"), "20240517093000");
    // 10101 is more than the 10100 balance: the card refuses with word 0x9401 and keeps the
    // balance, so the next consume of 100 brings it to 10000.
    ASSERT_EQ(hv.RK_Vetra_Consume(kAddress, 1, 10101, kDate, out), -2);
    EXPECT_EQ(hv.RK_Vetra_GetStatus(0), 0x9401);
    ASSERT_EQ(hv.RK_Vetra_Consume(kAddress, 1, 100, kDate, out), 1);
    EXPECT_EQ(card.get("balance"), "10000");

    ASSERT_EQ(hv.RK_Vetra_Record(kAddress, &len, out), 1);
    // Two records of 23 bytes each; the second, at out + 23, holds the amount 0x64 = 100 and ends
    // with the seven kDate bytes.
    EXPECT_EQ(len, 46);
    EXPECT_EQ(hex(out + 23, 23), "0002000000000000640611223344556620240517093000");

    unsigned char oldKey[16], newKey[16];
    memset(oldKey, 0xFF, 16);
    memset(newKey, 0x5A, 16);
    memset(no, 0, sizeof no);
    // Key sources 0xFF with an all-FF old key, which the emulated card accepts; no is cleared
    // first so the card number shown comes from this reply.
    ASSERT_EQ(hv.RK_Vetra_ChangeKey(kAddress, oldKey, 0xFF, newKey, 0xFF, no), 1);
    EXPECT_EQ(card.get("key"), repeated("5a", 16));
    EXPECT_EQ(hex(no, 8), "112233445566aabb");
    // The old key is no longer the card's key, so repeating the change is refused with word
    // 0x6982.
    EXPECT_EQ(hv.RK_Vetra_ChangeKey(kAddress, oldKey, 0xFF, newKey, 0xFF, no), -2);
    EXPECT_EQ(hv.RK_Vetra_GetStatus(0), 0x6982);
}

}  // namespace
