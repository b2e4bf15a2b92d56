// How module answers and reader replies turn into results, and that what
// the module claims is bounded by what arrived and by the caller's buffers.
#include <cstring>
#include <functional>

#include "emu_reader.h"
#include "fakeusb.h"
#include "uhf_fixture.h"

namespace {

using Kind = emu::ModuleFault::Kind;
unsigned char kEpc[] = {0x30, 0x08, 0x33, 0xB2};

class UhfReplies : public UhfTest {
public:
    void SetUp() override {
        UhfTest::SetUp();
        place({{"epc", "300833B2"}, {"tid", "E28011052000AABBCCDDEEFF"}});
    }
    void coreFault(emu::Fault kind, int value = 0, int count = 1) {
        emu::FaultSpec f{kind, value, {}, count};
        reader->inject(f);
    }
    void raw(const char *hex, int after = 0) {
        moduleFault(Kind::Raw, 0, after, 1, emu::fromHex(hex));
    }
    // An answer packet for module command `cmd` with these parameters.
    static emu::Bytes packet(unsigned char cmd, const emu::Bytes &params) {
        emu::Bytes p = {0xBB, 0x01, cmd, (unsigned char)(params.size() >> 8), (unsigned char)params.size()};
        p.insert(p.end(), params.begin(), params.end());
        unsigned sum = 0;
        for (size_t i = 1; i < p.size(); i++) sum += p[i];
        p.push_back((unsigned char)sum);
        p.push_back(0x7E);
        return p;
    }
};

TEST_F(UhfReplies, InventoryAnswersAndFailures)
{
    struct Row {
        const char *name;
        std::function<void(UhfReplies &)> setup;
        int result;
    };
    std::vector<Row> rows = {
        {"answer", [](UhfReplies &) {}, 9},
        {"error packet 0x10", [](UhfReplies &t) { t.raw("bb 00 ff 00 01 10 10 7e"); }, -16},
        {"error packet without code", [](UhfReplies &t) { t.raw("bb 00 ff 00 00 ff 7e"); }, -1},
        {"error packet 0xA3", [](UhfReplies &t) { t.moduleFault(Kind::ErrorPacket, 0xA3); }, -163},
        {"another module command", [](UhfReplies &t) { t.moduleFault(Kind::OtherCommand, 0x39); }, -2},
        {"not a module packet", [](UhfReplies &t) { t.moduleFault(Kind::NotModule, 0xAA); }, -2},
        {"bad checksum, no end mark", [](UhfReplies &t) { t.moduleFault(Kind::BadChecksum); }, 9},
        {"length claims one byte more", [](UhfReplies &t) { t.moduleFault(Kind::LongLength, 1); }, -2},
        {"too short for RSSI, PC and CRC", [](UhfReplies &t) { t.raw("bb 01 22 00 04 c8 30 00 00 1f 7e"); }, -2},
        {"status 0x80", [](UhfReplies &t) { t.coreFault(emu::Fault::Status, 0x80); }, -128},
        {"status 0x85", [](UhfReplies &t) { t.coreFault(emu::Fault::Status, 0x85); }, -123},
        {"status 0xFF", [](UhfReplies &t) { t.coreFault(emu::Fault::Status, 0xFF); }, -1},
        {"status 0x01", [](UhfReplies &t) { t.coreFault(emu::Fault::Status, 0x01); }, -1},
        {"status 0x7F", [](UhfReplies &t) { t.coreFault(emu::Fault::Status, 0x7F); }, -1},
        {"reply to reader command 0xF8", [](UhfReplies &t) { t.coreFault(emu::Fault::WrongCommand, 0xF8); }, 0},
        {"bad frame check", [](UhfReplies &t) { t.coreFault(emu::Fault::BadCheck); }, -1},
        {"silence", [](UhfReplies &t) { t.coreFault(emu::Fault::Silence); }, -1},
    };
    for (auto &row : rows) {
        SCOPED_TRACE(row.name);
        state().faults.clear();
        reader->faults.clear();
        row.setup(*this);
        int tags = -7, len = -7;
        unsigned char data[70];
        std::fill(data, data + sizeof data, 0xEE);
        int r = api.RK_G2_Inventory(1, true, 0, 12, &tags, &len, data);
        EXPECT_EQ(row.result, r);
        if (r > 0) {
            EXPECT_EQ(1, tags);
            EXPECT_EQ(4, len);
            EXPECT_EQ("04300833b2", emu::toHex(emu::Bytes(data, data + 5)));
        } else {
            EXPECT_EQ(-7, tags);
            EXPECT_EQ(-7, len);
            EXPECT_EQ(0, data[0]);
            EXPECT_EQ(0xEE, data[1]);
        }
    }
}

TEST_F(UhfReplies, InventoryRefusesAnEpcBeyondTheGen2Maximum)
{
    // 63 EPC bytes: more than a PC can describe, more than the buffer holds.
    std::string p = "c8 f8 00";
    for (int i = 0; i < 63; i++) p += " 11";
    p += " 00 00";
    moduleFault(Kind::Raw, 0, 0, 1, packet(0x22, emu::fromHex(p)));

    int tags = -7, len = -7;
    unsigned char data[80] = {0};
    EXPECT_EQ(-2, api.RK_G2_Inventory(1, true, 0, 12, &tags, &len, data));
    EXPECT_EQ(-7, len);
    EXPECT_EQ(0, data[1]);
}

// The answer to a command addressed by EPC must name that tag: UL (P[0])
// counts the PC and EPC after it, and the EPC must equal the named one in
// length and bytes. The named EPC is 30 08 33 B2; the kill has no retry.
// The kill's answer follows those of the selection and the confirming read.
TEST_F(UhfReplies, AnAnswerMustNameTheTagNamed)
{
    struct Row {
        const char *name;
        const char *params;
        int result;
    } rows[] = {
        {"the tag named", "06 10 00 30 08 33 b2 00", 1},
        {"a longer EPC that begins with it", "08 18 00 30 08 33 b2 44 55 00", ULVANE_OTHER_TAG},
        {"a shorter EPC it begins with", "04 08 00 30 08 00", ULVANE_OTHER_TAG},
        {"the last byte differs", "06 10 00 30 08 33 b3 00", ULVANE_OTHER_TAG},
        {"the first byte differs", "06 10 00 b0 08 33 b2 00", ULVANE_OTHER_TAG},
        {"no EPC: UL 2", "02 00 00 00", ULVANE_OTHER_TAG},
        // Without a tag head nobody can tell which tag died.
        {"one byte, no tag head", "00", -2},
        {"no parameters", "", -2},
        {"UL past the parameters", "08 10 00 30 08 33 b2", -2},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.name);
        reader->log.clear();
        moduleFault(Kind::Raw, 0, 3, 1, packet(0x65, emu::fromHex(r.params)));
        unsigned char epc[8] = {0x30, 0x08, 0x33, 0xB2, 0x5A, 0x5A, 0x5A, 0x5A};
        EXPECT_EQ(r.result, api.RK_G2_KillTag(1, 4, epc, 0x87654321));
        EXPECT_EQ("300833b25a5a5a5a", emu::toHex(emu::Bytes(epc, epc + 8)));
        EXPECT_EQ(4u, reader->log.size());
    }
}

TEST_F(UhfReplies, ReadBoundsTheAnswerByTheRequest)
{
    // Answer: UL 6 (PC + the 4-byte EPC named), then 4 data bytes.
    const char *answer = "bb 01 39 00 0b 06 10 00 30 08 33 b2 01 02 03 04 82 7e";

    // Asked for 4 bytes: taken; the EPC named is only read.
    raw(answer, 2);
    unsigned char epc[5];
    std::memcpy(epc, kEpc, 4);
    epc[4] = 0x5A;
    unsigned char data[8] = {0};
    int n = 0;
    EXPECT_EQ(0x0b, api.RK_G2_Read(1, 4, epc, 2, 0, 4, 0, &n, data));
    EXPECT_EQ(4, n);
    EXPECT_EQ("01020304", emu::toHex(emu::Bytes(data, data + 4)));
    EXPECT_EQ("300833b25a", emu::toHex(emu::Bytes(epc, epc + 5)));

    // Asked for 2 bytes, 4 came: refused on both tries, nothing written.
    raw(answer, 2);
    raw(answer, 2);
    unsigned char epc2[4] = {0x30, 0x08, 0x33, 0xB2};
    int n2 = -7;
    unsigned char data2[4] = {0};
    EXPECT_EQ(-2, api.RK_G2_Read(1, 4, epc2, 2, 0, 2, 0, &n2, data2));
    EXPECT_EQ(-7, n2);

    // UL pointing past the parameters.
    raw("bb 01 39 00 03 20 30 00 8d 7e", 2);
    raw("bb 01 39 00 03 20 30 00 8d 7e", 2);
    EXPECT_EQ(-2, api.RK_G2_Read(1, 4, epc2, 2, 0, 4, 0, &n2, data2));
    EXPECT_EQ(-7, n2);

    // UL claiming a 64-byte EPC, more than a PC can count: refused.
    emu::Bytes longUl = {0xBB, 0x01, 0x39, 0x00, 1 + 66 + 4, 66, 0x30, 0x00};
    longUl.resize(longUl.size() + 64 + 4, 0xEE);
    longUl.insert(longUl.end(), {0x00, 0x7E});
    moduleFault(Kind::Raw, 0, 2, 1, longUl);
    moduleFault(Kind::Raw, 0, 2, 1, longUl);
    EXPECT_EQ(-2, api.RK_G2_Read(1, 4, epc, 2, 0, 4, 0, &n2, data2));
    EXPECT_EQ(-7, n2);
}

TEST_F(UhfReplies, EasStateAndPowerMustFit)
{
    unsigned char eas[2] = {0x55, 0x55};
    raw("bb 01 e4 00 02 01 01 e9 7e");
    EXPECT_EQ(-2, api.RK_G2_TestEASAlert(1, eas));
    EXPECT_EQ(0x55, eas[0]);

    raw("bb 01 b7 00 01 0a c3 7e");
    EXPECT_EQ(-2, api.RK_GetPower(1));
}

TEST_F(UhfReplies, ReaderParametersNeedStatusZeroAndAValue)
{
    state().minRssi = 0x37;
    EXPECT_EQ(55, api.RK_GetInventoryThreshold(1));
    coreFault(emu::Fault::Status, 1);
    EXPECT_EQ(-1, api.RK_GetInventoryThreshold(1));
    coreFault(emu::Fault::Status, 1);
    EXPECT_EQ(-1, api.RK_SetPower(1, 100));
    // A reply cut before the value.
    coreFault(emu::Fault::Garbage);
    reader->faults.back().data = emu::fromHex("000900 01f8 000200 f2");
    EXPECT_EQ(-1, api.RK_GetInventoryThreshold(1));
}

TEST_F(UhfReplies, ReaderControl)
{
    emu::ReaderControl &ctl = reader->state<emu::ReaderControl>();
    ctl.version = 0x0105;
    ctl.serial = emu::fromHex("55484630303031");   // "UHF0001"
    ctl.number = emu::fromHex("0007");
    EXPECT_EQ(0x0105, api.RK_GetReaderVersion(1));
    char serial[200];
    std::fill(serial, serial + sizeof serial, 'x');
    EXPECT_EQ(7, api.RK_GetReaderSerial(1, serial));
    EXPECT_EQ("UHF0001", std::string(serial, 7));
    EXPECT_EQ('x', serial[7]);

    // A non-zero status: the length comes back, the buffer stays as it was.
    std::fill(serial, serial + sizeof serial, 'x');
    coreFault(emu::Fault::Status, 2);
    EXPECT_EQ(7, api.RK_GetReaderSerial(1, serial));
    EXPECT_EQ('x', serial[0]);

    char no[8] = {0};
    EXPECT_EQ(2, api.RK_GetReaderNo(1, no));
    EXPECT_EQ(7, no[1]);

    coreFault(emu::Fault::Status, 1);
    EXPECT_EQ(0, api.RK_GetReaderID(0));
    coreFault(emu::Fault::Status, 1);
    EXPECT_EQ(1, api.RK_SetReaderID(1, 5));   // accepted whatever the status
    EXPECT_EQ(5, reader->address);
    EXPECT_EQ(5, api.RK_GetReaderID(0));
    EXPECT_EQ(1, api.RK_SetReaderID(5, 1));
    EXPECT_EQ(1, api.RK_GetReaderID(0));
    EXPECT_EQ("0000", emu::toHex(ctl.addressExtra));

    EXPECT_EQ(1, api.RK_Led(1, 1, 2, 3, 4, 5));
    EXPECT_EQ("0102030405", emu::toHex(ctl.led));
    coreFault(emu::Fault::Status, 1);
    EXPECT_EQ(-1, api.RK_Buzzer(1, 1, 1, 1));
}

// A reply is read report by report until one carries fewer than 63 bytes;
// the first transfer that brings nothing ends it with what has arrived.
TEST_F(UhfReplies, ReplyReportsEndAtAShortReportOrSilence)
{
    // The 63-byte frame 00 3f 00 01 05 00 [56 bytes 0x41..0x78] check.
    emu::Bytes frame63 = {0x00, 0x3F, 0x00, 0x01, 0x05, 0x00};
    for (int i = 0; i < 56; i++) frame63.push_back((unsigned char)(0x41 + i));
    frame63.push_back(emu::xorOf(frame63));
    emu::Bytes fullReport = {63};
    fullReport.insert(fullReport.end(), frame63.begin(), frame63.end());

    // A 200-byte frame 00 c8 00 01 05 00 [193 bytes 0x11] check, then 52
    // bytes more: four full reports, past what a frame may hold.
    emu::Bytes frame200 = {0x00, 0xC8, 0x00, 0x01, 0x05, 0x00};
    frame200.resize(199, 0x11);
    frame200.push_back(emu::xorOf(frame200));
    frame200.resize(252, 0x22);

    emu::ReaderControl &ctl = reader->state<emu::ReaderControl>();
    emu::UsbLink &link = emu::usbLink(*reader);
    struct Row {
        const char *name;
        std::function<void(UhfReplies &)> setup;
        int result;
        size_t reportsRead;
    };
    std::vector<Row> rows = {
        // The reader closes a 63-byte reply with an empty report.
        {"full report, then an empty one",
         [&](UhfReplies &) { ctl.serial.assign(frame63.begin() + 6, frame63.end() - 1); }, 56, 2},
        {"full report, then silence",
         [&](UhfReplies &t) { t.coreFault(emu::Fault::Silence); emu::queueInReport(*t.reader, fullReport); },
         56, 1},
        {"reports past 200 bytes",
         [&](UhfReplies &t) {
             t.coreFault(emu::Fault::Silence);
             for (size_t at = 0; at < frame200.size(); at += 63) {
                 emu::Bytes r = {63};
                 r.insert(r.end(), frame200.begin() + long(at), frame200.begin() + long(at + 63));
                 emu::queueInReport(*t.reader, r);
             }
         }, -1, 4},
        {"payload count 64",
         [&](UhfReplies &t) {
             t.coreFault(emu::Fault::Silence);
             emu::Bytes r = fullReport;
             r[0] = 64;
             emu::queueInReport(*t.reader, r);
         }, -1, 1},
    };
    for (auto &row : rows) {
        SCOPED_TRACE(row.name);
        reader->faults.clear();
        link.in.clear();
        row.setup(*this);
        char serial[256];
        std::fill(serial, serial + sizeof serial, 'x');
        EXPECT_EQ(row.result, api.RK_GetReaderSerial(1, serial));
        EXPECT_EQ(row.reportsRead, link.in.size());
        EXPECT_TRUE(link.pending.empty());
        if (row.result > 0)
            EXPECT_EQ(std::string(frame63.begin() + 6, frame63.end() - 1), std::string(serial, 56));
        else
            EXPECT_EQ('x', serial[0]);
        // Nothing is left over to spoil the next reply.
        EXPECT_EQ(0x0203, api.RK_GetReaderVersion(1));
    }
}

TEST_F(UhfReplies, WithoutAUhfReaderNothingOpensAndNothingIsSent)
{
    api.RK_USBHIDFree();
    emu::Emulator &e = emu::Emulator::instance();
    e.reset();   // the HF reader and the foreign device only
    EXPECT_EQ(-1, api.RK_USBHIDInitial());
    int tags = -7, len = -7;
    unsigned char d[64] = {0};
    EXPECT_EQ(-1, api.RK_G2_Inventory(1, true, 0, 12, &tags, &len, d));
    EXPECT_EQ(-7, tags);
    EXPECT_EQ(-1, api.RK_SetPower(1, 100));
    EXPECT_EQ(-1, api.RK_GetReaderID(0));
    EXPECT_TRUE(e.hf()->log.empty());
    EXPECT_EQ(0, e.foreignWrites);
    EXPECT_EQ(0u, emu::contextCount());
}

std::vector<int> g_found;
void Found(int id) { g_found.push_back(id); }

TEST_F(UhfReplies, ScanVisitsTheUhfReadersOnly)
{
    emu::Emulator &e = emu::Emulator::instance();
    e.addReader(emu::ReaderKind::UHF, 7);
    api.RK_USBHIDFree();
    g_found.clear();
    EXPECT_EQ(1, api.RK_SCANReader(Found));
    EXPECT_EQ((std::vector<int>{1, 7}), g_found);
    EXPECT_TRUE(e.hf()->log.empty());
    EXPECT_EQ(0, e.foreignWrites);
    EXPECT_EQ(0u, emu::openHandleCount());
}

TEST_F(UhfReplies, NoLinkNoFrames)
{
    api.RK_USBHIDFree();
    int n = 0;
    unsigned char d[8];
    EXPECT_EQ(-1, api.RK_G2_Read(1, 4, kEpc, 2, 0, 4, 0, &n, d));
    EXPECT_EQ(-1, api.RK_GetInventoryThreshold(1));
    EXPECT_EQ(-1, api.RK_GetReaderID(0));
    EXPECT_TRUE(reader->log.empty());
    EXPECT_EQ(0, api.RK_USBHIDFree());
}

TEST_F(UhfReplies, ReadProtectionIsNotOffered)
{
    int flag = 7;
    EXPECT_EQ(-1, api.RK_G2_SetReadProtected(1, 0));
    EXPECT_EQ(-1, api.RK_G2_SetUnlockReadProtected(1, 0));
    EXPECT_EQ(-1, api.RK_G2_TestReadProtected(1, &flag));
    EXPECT_EQ(7, flag);
    EXPECT_TRUE(reader->log.empty());
}

}  // namespace
