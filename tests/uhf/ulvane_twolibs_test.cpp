// Both reader libraries in one process: each keeps its own link, and
// neither exports or borrows the other's internals.
#include <cstdio>
#include <set>
#include <string>

#include "holvex.h"
#include "uhf_fixture.h"

namespace {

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
    EXPECT_EQ(1, api.RK_GetReaderID(0));

    EXPECT_EQ(1, api.RK_USBHIDFree());
    EXPECT_EQ(-1, api.RK_GetReaderID(0));
    EXPECT_EQ(0x0102, hf.RK_GetReaderID(0));
    unsigned char serial[200];
    EXPECT_GE(hf.RK_GetReaderSerial(0x0102, serial), 0);

    ASSERT_EQ(1, api.RK_USBHIDInitial());
    EXPECT_EQ(1, hf.RK_USBHIDFree());
    EXPECT_EQ(-1, hf.RK_GetReaderID(0));
    EXPECT_EQ(1, api.RK_GetReaderID(0));
    EXPECT_EQ(1, api.RK_SetPower(1, 1000));

    // Every frame went to its own reader.
    for (auto &e : hfReader.log) EXPECT_NE(0xF8, e.request[4]);
    for (auto &e : reader->log) EXPECT_NE(0x05, e.request[4]);
}

TEST_F(TwoLibs, OpeningUhfDoesNotCloseHf)
{
    ASSERT_EQ(1, api.RK_USBHIDInitial());   // re-open while HF is open
    EXPECT_EQ(0x0102, hf.RK_GetReaderID(0));
    ASSERT_EQ(1, hf.RK_USBHIDInitial());
    EXPECT_EQ(1, api.RK_GetReaderID(0));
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
        bool api = s.rfind("_ZN6Ulvane", 0) == 0 || s.rfind("Java_julvane_", 0) == 0;
        EXPECT_TRUE(api) << "libulvane exports " << s;
    }
    EXPECT_TRUE(uhfDefined.count("_ZN6Ulvane10RK_G2_ReadEiiPhhhhjPiS0_"));
    for (auto &s : hfDefined) {
        EXPECT_EQ(0u, uhfDefined.count(s)) << "both libraries define " << s;
        EXPECT_EQ(0u, uhfUndefined.count(s)) << "libulvane would bind " << s << " to libholvex";
    }
    for (auto &s : uhfDefined)
        EXPECT_EQ(0u, hfUndefined.count(s)) << "libholvex would bind " << s << " to libulvane";
}

}  // namespace
