// Both reader libraries in one process: each keeps its own link, and
// neither exports or borrows the other's internals.
#include <cstdio>
#include <set>
#include <string>

#include "holvex.h"
#include "uhf_fixture.h"

namespace {

// Runs nm -D with the given filter flag on lib and keeps the last space-separated token of each
// output line, which is the symbol name, so "0000000000012340 T foo" and "                 U bar"
// give "foo" and "bar". A failed popen yields an empty set.
std::set<std::string> symbols(const char *lib, const char *which)
{
    std::set<std::string> out;
    std::string cmd = std::string("nm -D ") + which + " " + lib;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char line[1024];
    while (fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // A line with no space is kept whole instead of being cut.
        size_t sp = s.rfind(' ');
        out.insert(sp == std::string::npos ? s : s.substr(sp + 1));
    }
    pclose(p);
    return out;
}

class TwoLibs : public UhfTest {
protected:
    void SetUp() override {
        UhfTest::SetUp();
        // The HF reader gets address 0x0102 before Holvex opens it, so its ID can be told apart
        // from the UHF link's ID of 1.
        emu::Emulator::instance().hf()->address = 0x0102;
        ASSERT_EQ(1, hf.RK_USBHIDInitial());
    }
    void TearDown() override {
        hf.RK_USBHIDFree();
        UhfTest::TearDown();
    }
    Holvex hf;
};

TEST_F(TwoLibs, ClosingOneLinkLeavesTheOtherWorking)
{
    emu::Reader &hfReader = *emu::Emulator::instance().hf();
    EXPECT_EQ(0x0102, hf.RK_GetReaderID(0));
    // api is the UHF link the fixture opened, so both links are live here.
    EXPECT_EQ(1, api.RK_GetReaderID(0));

    EXPECT_EQ(1, api.RK_USBHIDFree());
    // -1 shows the UHF link is closed while the HF link keeps answering.
    EXPECT_EQ(-1, api.RK_GetReaderID(0));
    EXPECT_EQ(0x0102, hf.RK_GetReaderID(0));
    unsigned char serial[200];
    EXPECT_GE(hf.RK_GetReaderSerial(0x0102, serial), 0);

    // UHF is reopened before HF closes, so the second half checks the opposite order of closing.
    ASSERT_EQ(1, api.RK_USBHIDInitial());
    EXPECT_EQ(1, hf.RK_USBHIDFree());
    EXPECT_EQ(-1, hf.RK_GetReaderID(0));
    EXPECT_EQ(1, api.RK_GetReaderID(0));
    EXPECT_EQ(1, api.RK_SetPower(1, 1000));

    // Every frame went to its own reader.
    for (auto &e : hfReader.log) EXPECT_NE(0xF8, e.request[4]);
    // Byte 4 of each logged request must differ from the other library's value: 0xF8 never reaches
    // the HF reader and 0x05 never reaches the UHF reader.
    for (auto &e : reader->log) EXPECT_NE(0x05, e.request[4]);
}

TEST_F(TwoLibs, OpeningUhfDoesNotCloseHf)
{
    // The fixture already holds UHF open, so this re-initialises it while HF is open.
    ASSERT_EQ(1, api.RK_USBHIDInitial());   // re-open while HF is open
    EXPECT_EQ(0x0102, hf.RK_GetReaderID(0));
    ASSERT_EQ(1, hf.RK_USBHIDInitial());
    EXPECT_EQ(1, api.RK_GetReaderID(0));
}

// Ulvane's DES members reach the same ciphers as Holvex's, with the triple
// DES CBC arguments in their own order.
TEST(TwoLibsDes, UlvaneCiphersMatch)
{
    Ulvane u;
    Holvex h;
    unsigned char key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    unsigned char in[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    unsigned char out[8] = {0};
    EXPECT_EQ(1, u.DES(0, key, in, out));
    EXPECT_EQ("85e813540f0ab405", emu::toHex(emu::Bytes(out, out + 8)));

    unsigned char key16[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                               0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    unsigned char iv[8] = {0xA5, 0x5A, 0x0F, 0xF0, 0x11, 0x22, 0x33, 0x44};
    // Holvex's return values are ignored. Only the output blocks are compared, for each cipher in
    // both modes.
    for (unsigned char mode : {0, 1}) {
        SCOPED_TRACE(int(mode));
        unsigned char mine[8], theirs[8];
        EXPECT_EQ(1, u.DES(mode, key, in, mine));
        h.DES(mode, key, in, theirs);
        EXPECT_EQ(emu::Bytes(theirs, theirs + 8), emu::Bytes(mine, mine + 8));
        EXPECT_EQ(1, u.DES3(mode, key16, in, mine));
        h.DES3(mode, key16, in, theirs);
        EXPECT_EQ(emu::Bytes(theirs, theirs + 8), emu::Bytes(mine, mine + 8));
        // DES3_CBC reports 0 here, while DES and DES3 report 1.
        EXPECT_EQ(0, u.DES3_CBC(mode, key16, in, mine, iv));
        h.DES3_CBC(mode, key16, in, theirs, iv);
        EXPECT_EQ(emu::Bytes(theirs, theirs + 8), emu::Bytes(mine, mine + 8));
    }
}

TEST(TwoLibsSymbols, EachLibraryExportsOnlyItsApi)
{
    std::set<std::string> uhfDefined = symbols(ULVANE_FILE, "--defined-only");
    std::set<std::string> hfDefined = symbols(HOLVEX_FILE, "--defined-only");
    std::set<std::string> uhfUndefined = symbols(ULVANE_FILE, "--undefined-only");
    std::set<std::string> hfUndefined = symbols(HOLVEX_FILE, "--undefined-only");
    ASSERT_FALSE(uhfDefined.empty());
    ASSERT_FALSE(hfDefined.empty());

    for (auto &s : uhfDefined) {
        // Every defined dynamic symbol must carry the Ulvane class prefix or the Java_julvane_ JNI
        // prefix.
        bool api = s.rfind("_ZN6Ulvane", 0) == 0 || s.rfind("Java_julvane_", 0) == 0;
        EXPECT_TRUE(api) << "libulvane exports " << s;
    }
    // Requiring one known member stops the prefix check from passing on a near-empty export list.
    EXPECT_TRUE(uhfDefined.count("_ZN6Ulvane10RK_G2_ReadEiiPhhhhjPiS0_"));
    for (auto &s : hfDefined) {
        EXPECT_EQ(0u, uhfDefined.count(s)) << "both libraries define " << s;
        // A Holvex symbol that libulvane leaves undefined would be resolved from libholvex at load
        // time.
        EXPECT_EQ(0u, uhfUndefined.count(s)) << "libulvane would bind " << s << " to libholvex";
    }
    // Same check in reverse, for symbols libholvex leaves undefined.
    for (auto &s : uhfDefined)
        EXPECT_EQ(0u, hfUndefined.count(s)) << "libholvex would bind " << s << " to libulvane";
}

}  // namespace
