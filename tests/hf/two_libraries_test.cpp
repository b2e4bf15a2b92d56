// libholvex and libulvane in one process: each library works its own link,
// so closing or querying one reader never touches the other.
#include <gtest/gtest.h>

#include "emu_reader.h"
#include "emulator.h"
#include "fakeusb.h"
#include "holvex.h"
#include "ulvane.h"

#include <cstring>
#include <string>

using emu::Bytes;
using emu::Emulator;

TEST(TwoLibraries, EachClosesOnlyItsOwnReader)
{
    Emulator::instance().reset();
    emu::Reader *hf = Emulator::instance().hf();
    hf->address = 0x0102;
    hf->state<emu::ReaderControl>().serial = {'H', 'F', '-', '1'};
    emu::Reader &uhf = Emulator::instance().addReader(emu::ReaderKind::UHF, 1);
    uhf.state<emu::ReaderControl>().serial = {'U', 'H', 'F', '-', '2'};

    Holvex hv;
    Ulvane uv;
    ASSERT_EQ(hv.RK_USBHIDInitial(), 1);
    ASSERT_EQ(uv.RK_USBHIDInitial(), 1);

    EXPECT_EQ(hv.RK_USBHIDFree(), 1);
    unsigned char hfOut[256];
    char uhfOut[256];
    memset(uhfOut, 0, sizeof uhfOut);
    EXPECT_GT(uv.RK_GetReaderSerial(1, uhfOut), 0);
    EXPECT_FALSE(uhf.log.empty());
    EXPECT_EQ(hv.RK_GetReaderSerial(0x0102, hfOut), -1);
    EXPECT_TRUE(hf->log.empty());

    // And the other way round.
    ASSERT_EQ(hv.RK_USBHIDInitial(), 1);
    EXPECT_EQ(uv.RK_USBHIDFree(), 1);
    ASSERT_EQ(hv.RK_GetReaderSerial(0x0102, hfOut), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(hfOut), 4), "HF-1");
    EXPECT_EQ(hv.RK_USBHIDFree(), 1);
    EXPECT_EQ(emu::openHandleCount(), 0u);
    EXPECT_EQ(emu::contextCount(), 0u);
}
