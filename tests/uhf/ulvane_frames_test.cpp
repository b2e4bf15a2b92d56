// Exact frames that Ulvane calls put on the wire, and what the emulated tag
// makes of them. Expected bytes are worked out by hand from the frame
// (length, address, command, data, XOR) and the module packet
// (BB 00 cmd 00 PL params sum 7E).
#include <functional>

#include "uhf_fixture.h"

namespace {

const unsigned int kPw = 0x01020304;
unsigned char kEpc[] = {0x30, 0x08, 0x33, 0xB2};

// Selection of EPC 30 08 33 B2: module 0x0C [01][00 00 00 20][20][00][EPC],
// then module 0x12 [02].
const char *kSelect = "00 18 00 01 f7 bb 00 0c 00 0b 01 00 00 00 20 20 00 30 08 33 b2 75 7e e1";
const char *kDoSelect = "00 0e 00 01 f7 bb 00 12 00 01 02 15 7e 39";
// A command that changes the tag first reads the PC through that selection,
// no password: module 0x39 [00 00 00 00][01: EPC bank][00 01: word 1][00 01].
// A write over the PC or the EPC then reads six TID words:
// [00 00 00 00][02: TID][00 00][00 06].
const char *kConfirm = "00 16 00 01 f7 bb 00 39 00 09 00 00 00 00 01 00 01 00 01 45 7e 51";
const char *kTakeTid = "00 16 00 01 f7 bb 00 39 00 09 00 00 00 00 02 00 00 00 06 4a 7e 5b";

struct Row {
    const char *name;
    std::function<int(Ulvane &)> call;
    int result;
    std::vector<std::string> frames;
};

class UhfFrames : public UhfTest {
protected:
    void placeTag() {
        place({{"epc", "300833B2"}, {"tid", "E28011052000AABBCCDDEEFF"},
               {"accesspw", "01020304"}, {"killpw", "87654321"}});
    }
};

TEST_F(UhfFrames, CallsSendExactFrames)
{
    std::vector<Row> rows = {
        {"inventory", [](Ulvane &u) { int n = -9, len = -9; unsigned char b[64];
            return u.RK_G2_Inventory(1, true, 0, 12, &n, &len, b); },
         9, {"00 0d 00 01 f7 bb 00 22 00 00 22 7e 3e"}},
        // StartPos 4 and ReadLen 4: word address 2, word count 2.
        {"read", [](Ulvane &u) { int n = 0; unsigned char d[16];
            return u.RK_G2_Read(1, 4, kEpc, 2, 4, 4, kPw, &n, d); },
         11, {kSelect, kDoSelect,
              "00 16 00 01 f7 bb 00 39 00 09 01 02 03 04 02 00 02 00 02 52 7e 41"}},
        {"write", [](Ulvane &u) { unsigned char d[] = {0xAA, 0xBB, 0xCC, 0xDD};
            return u.RK_G2_Write(1, 4, kEpc, 3, 4, kPw, 4, d); },
         1, {kSelect, kDoSelect, kConfirm,
             "00 1a 00 01 f7 bb 00 49 00 0d 01 02 03 04 03 00 02 00 02 aa bb cc dd 75 7e 1f"}},
        {"erase", [](Ulvane &u) { return u.RK_G2_Earse(1, 4, kEpc, 3, 4, 4, kPw); },
         1, {kSelect, kDoSelect, kConfirm,
             "00 1a 00 01 f7 bb 00 49 00 0d 01 02 03 04 03 00 02 00 02 00 00 00 00 67 7e 0d"}},
        // Access password, permanently writable: payload 03 00 40.
        {"lock", [](Ulvane &u) { return u.RK_G2_SetProtected(1, 4, kEpc, 1, 1, kPw); },
         1, {kSelect, kDoSelect, kConfirm, "00 14 00 01 f7 bb 00 82 00 07 01 02 03 04 03 00 40 d6 7e 33"}},
        // Block 17: pointer 1, mask 40 00.
        {"lock user block", [](Ulvane &u) { return u.RK_G2_LockUser(1, 4, kEpc, kPw, 17); },
         1, {kSelect, kDoSelect, kConfirm,
             "00 18 00 01 f7 bb 00 d3 00 0b 01 02 03 04 01 03 00 01 01 40 00 2e 7e 9b"}},
        {"kill", [](Ulvane &u) { return u.RK_G2_KillTag(1, 4, kEpc, 0x87654321); },
         1, {kSelect, kDoSelect, kConfirm, "00 11 00 01 f7 bb 00 65 00 04 87 65 43 21 b9 7e 7a"}},
        {"set EAS", [](Ulvane &u) { return u.RK_G2_SetEASAlert(1, 4, kEpc, kPw, 1); },
         1, {kSelect, kDoSelect, kConfirm, "00 12 00 01 f7 bb 00 e3 00 05 01 02 03 04 01 f3 7e 31"}},
        {"test EAS", [](Ulvane &u) { unsigned char e = 0x55; return u.RK_G2_TestEASAlert(1, &e); },
         1, {"00 0d 00 01 f7 bb 00 e4 00 00 e4 7e 3e"}},
        // Old EPC 30 08 33 B2 under PC 10 00; the new 8-byte EPC gets PC 20 00
        // and goes to the EPC bank from word 1.
        {"write EPC", [](Ulvane &u) { unsigned char e[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
            return u.RK_G2_WriteEPC(1, 8, e, kPw); },
         1, {"00 0d 00 01 f7 bb 00 22 00 00 22 7e 3e", kSelect, kDoSelect, kConfirm, kTakeTid,
             "00 20 00 01 f7 bb 00 49 00 13 01 02 03 04 01 00 01 00 05 20 00 11 22 33 44 55 66 77 88 f1 7e 11"}},
        {"set power", [](Ulvane &u) { return u.RK_SetPower(1, 2600); },
         1, {"00 09 00 01 f8 01 0a 28 d3"}},
        // The largest threshold the field holds (larger ones are refused below).
        {"set threshold", [](Ulvane &u) { return u.RK_SetInventoryThreshold(1, 65535); },
         1, {"00 09 00 01 f8 02 ff ff f2"}},
        {"get threshold", [](Ulvane &u) { return u.RK_GetInventoryThreshold(1); },
         0, {"00 07 00 01 f8 02 fc"}},
        // The power is read from the module, not with reader command 0xF8.
        {"get power", [](Ulvane &u) { return u.RK_GetPower(1); },
         2600, {"00 0d 00 01 f7 bb 00 b7 00 00 b7 7e 3e"}},
        {"buzzer", [](Ulvane &u) { return u.RK_Buzzer(1, 3, 0, 2); },
         1, {"00 09 00 01 06 03 00 02 0f"}},
        {"get address", [](Ulvane &u) { return u.RK_GetReaderID(0); },
         1, {"00 06 00 00 03 05"}},
    };
    for (auto &row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();   // a fresh scene per row
        SetUp();
        placeTag();
        EXPECT_EQ(row.result, row.call(api));
        EXPECT_EQ(row.frames, requests());
    }
}

// Values that the frame's 16-bit fields cannot hold are refused with nothing
// sent; cut, each would have changed the reader (or, through address 0, every
// reader on the line). Their neighbours at the edges still go out.
TEST_F(UhfFrames, ValuesPastSixteenBitsAreRefusedUnsent)
{
    placeTag();
    emu::Gen2Tag &tag = *reader->find<emu::Gen2Tag>();
    auto snapshot = [&] {
        return std::to_string(reader->address) + "/" + std::to_string(state().power) + "/" +
               std::to_string(state().minRssi) + "/" + tag.get("epcbank") + "/" + tag.get("user");
    };
    const std::string before = snapshot();
    unsigned char w[2] = {0x12, 0x34};
    int n = 0, len = 0;
    unsigned char d[64];
    const struct {
        const char *name;
        std::function<int(Ulvane &)> call;
    } refused[] = {
        {"new address 65541 (would be 5)", [](Ulvane &u) { return u.RK_SetReaderID(1, 65541); }},
        {"new address -1", [](Ulvane &u) { return u.RK_SetReaderID(1, -1); }},
        {"power 65566 (would be 0x001E)", [](Ulvane &u) { return u.RK_SetPower(1, 65566); }},
        {"power -1", [](Ulvane &u) { return u.RK_SetPower(1, -1); }},
        {"threshold 70000 (would be 0x1170)", [](Ulvane &u) { return u.RK_SetInventoryThreshold(1, 70000); }},
        {"address 65536 (0, every reader) renames", [](Ulvane &u) { return u.RK_SetReaderID(65536, 7); }},
        {"address 65537 (reader 1) sets the power", [](Ulvane &u) { return u.RK_SetPower(65537, 100); }},
        {"address -65535 (reader 1) writes the tag", [&](Ulvane &u) { return u.RK_G2_Write(-65535, 4, kEpc, 3, 0, kPw, 2, w); }},
        {"address 65537 (reader 1) inventory", [&](Ulvane &u) { return u.RK_G2_Inventory(65537, true, 0, 12, &n, &len, d); }},
        {"address -1 (reader 65535) buzzer", [](Ulvane &u) { return u.RK_Buzzer(-1, 3, 0, 2); }},
    };
    for (auto &row : refused) {
        SCOPED_TRACE(row.name);
        reader->log.clear();
        EXPECT_EQ(-1, row.call(api));
        EXPECT_EQ(std::vector<std::string>{}, requests());
        EXPECT_EQ(before, snapshot());
    }

    // The edges: address 0 and 65535 reach the wire, and so do 16-bit values.
    reader->log.clear();
    EXPECT_EQ(1, api.RK_SetPower(0, 100));
    EXPECT_EQ(1, api.RK_SetReaderID(1, 65535));
    EXPECT_EQ(65535, reader->address);
    EXPECT_EQ(1, api.RK_SetPower(65535, 100));
    EXPECT_EQ((std::vector<std::string>{"00 09 00 00 f8 01 00 64 94", "00 0a 00 01 02 ff ff 00 00 09",
                                        "00 09 ff ff f8 01 00 64 94"}),
              requests());
}

TEST_F(UhfFrames, OperationsChangeTheTag)
{
    placeTag();
    emu::Gen2Tag &tag = *reader->find<emu::Gen2Tag>();

    unsigned char data[] = {0xAA, 0xBB, 0xCC, 0xDD};
    ASSERT_EQ(1, api.RK_G2_Write(1, 4, kEpc, 3, 4, kPw, 4, data));
    EXPECT_EQ("00000000aabbccdd", tag.get("user").substr(0, 16));

    int n = 0;
    unsigned char out[8] = {0};
    ASSERT_EQ(1 + 6 + 4, api.RK_G2_Read(1, 4, kEpc, 3, 4, 4, kPw, &n, out));
    EXPECT_EQ(4, n);
    EXPECT_EQ("aabbccdd", emu::toHex(emu::Bytes(out, out + 4)));

    // An erase of 5 bytes is refused whole, not cut to 2 words; 4 bytes clear.
    reader->log.clear();
    EXPECT_EQ(-1, api.RK_G2_Earse(1, 4, kEpc, 3, 4, 5, kPw));
    EXPECT_TRUE(reader->log.empty());
    EXPECT_EQ("00000000aabbccdd", tag.get("user").substr(0, 16));
    ASSERT_EQ(1, api.RK_G2_Earse(1, 4, kEpc, 3, 4, 4, kPw));
    EXPECT_EQ("000000000000000000000000", tag.get("user").substr(0, 24));

    ASSERT_EQ(1, api.RK_G2_SetEASAlert(1, 4, kEpc, kPw, 1));
    EXPECT_EQ("1", tag.get("eas"));
    unsigned char eas = 0;
    ASSERT_EQ(1, api.RK_G2_TestEASAlert(1, &eas));
    EXPECT_EQ(1, eas);

    ASSERT_EQ(1, api.RK_SetPower(1, 1800));
    EXPECT_EQ(1800, api.RK_GetPower(1));
    ASSERT_EQ(1, api.RK_SetInventoryThreshold(1, 55));
    EXPECT_EQ(55, api.RK_GetInventoryThreshold(1));
}

TEST_F(UhfFrames, WriteEpcKeepsTheLowPcBits)
{
    // PC 34 00 on a 12-byte EPC (6 words): a 16-byte EPC gives 44 00.
    place({{"epc", "E20000000000000000000001"}, {"pc", "3400"}});
    emu::Gen2Tag &tag = *reader->find<emu::Gen2Tag>();
    unsigned char e[16];
    for (int i = 0; i < 16; i++) e[i] = (unsigned char)(0xA0 + i);
    ASSERT_EQ(1, api.RK_G2_WriteEPC(1, 16, e, 0));
    EXPECT_EQ("4400", tag.get("pc"));
    EXPECT_EQ("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf", tag.get("epc"));

    // A 12-byte EPC on PC 30 00 keeps 30 00.
    TearDown();
    SetUp();
    place({{"epc", "E20000000000000000000001"}});
    emu::Gen2Tag &tag2 = *reader->find<emu::Gen2Tag>();
    unsigned char e12[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(1, api.RK_G2_WriteEPC(1, 12, e12, 0));
    EXPECT_EQ("3000", tag2.get("pc"));
    EXPECT_EQ("0102030405060708090a0b0c", tag2.get("epc"));
}

TEST_F(UhfFrames, LockPayloads)
{
    // Protect, ProtectMode -> the three payload bytes after the password.
    // (Areas past 4 are refused: UhfTags.CallsTheTagCannotTakeAsMeantAreRefusedUnsent.)
    struct { int protect, mode; const char *payload; } rows[] = {
        {0, 2, "0c0200"}, {1, 1, "030040"}, {2, 1, "00c010"},
        {3, 3, "00300c"}, {4, 3, "000c03"},
    };
    placeTag();
    for (auto &r : rows) {
        SCOPED_TRACE(r.protect);
        reader->log.clear();
        api.RK_G2_SetProtected(1, 4, kEpc, (unsigned char)r.protect, (unsigned char)r.mode, 0);
        ASSERT_EQ(4u, reader->log.size());
        const emu::Bytes &f = reader->log[3].request;
        // frame header 5, packet header 5, password 4, then the payload
        EXPECT_EQ(r.payload, emu::toHex(emu::Bytes(f.begin() + 14, f.begin() + 17)));
    }
}

TEST_F(UhfFrames, LockUserBlockPointerAndMask)
{
    struct { int addr; const char *tail; } rows[] = {
        {0, "0000018000"}, {15, "0000010001"}, {17, "0001014000"}, {255, "000f010001"},
    };
    placeTag();
    for (auto &r : rows) {
        SCOPED_TRACE(r.addr);
        reader->log.clear();
        api.RK_G2_LockUser(1, 4, kEpc, kPw, (unsigned char)r.addr);
        ASSERT_EQ(4u, reader->log.size());
        const emu::Bytes &f = reader->log[3].request;
        // after the password and the flag and bank bytes: pointer, range, mask
        EXPECT_EQ(r.tail, emu::toHex(emu::Bytes(f.begin() + 16, f.begin() + 21)));
    }
}

TEST_F(UhfFrames, SelectCarriesMaskLengthInBits)
{
    place({{"epc", "0102030405060708"}});
    unsigned char epc[] = {1, 2, 3, 4, 5, 6, 7, 8};
    int n = 0;
    unsigned char d[8];
    ASSERT_GT(api.RK_G2_Read(1, 8, epc, 1, 4, 2, 0, &n, d), 0);
    const emu::Bytes &f = reader->log[0].request;
    EXPECT_EQ(0x40, f[5 + 5 + 5]);   // 8 bytes -> 64 bits
}

}  // namespace
