// libholvex before any link has been opened: the selector names the HID
// link but no reader is open, so every operation fails without a byte sent.
// Its own program, so that no earlier test has opened anything.
#include <gtest/gtest.h>

#include "emulator.h"
#include "fakeusb.h"
#include "holvex.h"

TEST(BeforeAnyOpen, OperationsFailAndNothingIsWritten)
{
    emu::Emulator::instance().reset();
    emu::Reader *reader = emu::Emulator::instance().hf();
    Holvex hv;
    unsigned char out[256];
    EXPECT_EQ(hv.RK_GetDLLVersion(), 7);
    EXPECT_EQ(hv.RK_GetReaderID(0), -1);
    EXPECT_EQ(hv.RK_Buzzer(0, 1, 1, 1), -1);
    EXPECT_EQ(hv.RK_GetReaderSerial(0, out), -1);
    EXPECT_EQ(hv.RK_AntennaStatus(0, true), -1);
    EXPECT_EQ(hv.RK_USBHIDFree(), 0);
    EXPECT_TRUE(reader->log.empty());
    EXPECT_TRUE(emu::usbLink(*reader).out.empty());

    // Opening selects the HID link it already named.
    ASSERT_EQ(hv.RK_USBHIDInitial(), 1);
    EXPECT_EQ(hv.RK_GetReaderID(0), 0);
    EXPECT_EQ(hv.RK_USBHIDFree(), 1);
    EXPECT_EQ(emu::openHandleCount(), 0u);
    EXPECT_EQ(emu::contextCount(), 0u);
}
