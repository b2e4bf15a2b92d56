// Fixture shared by the HF link and reader-control tests: one emulated HF
// reader at kAddress, opened over USB HID; teardown checks that the library
// gave back every USB resource it took.
#ifndef HF_FIXTURE_H
#define HF_FIXTURE_H

#include <gtest/gtest.h>

#include "emulator.h"
#include "fakeusb.h"
#include "holvex.h"
#include "generous_wait.h"
#include "serialport.h"

#include <chrono>
#include <iostream>
#include <memory>

namespace hftest {

constexpr int kAddress = 0x0102;

// An emulator with nothing in the field and its HF reader at kAddress.
inline emu::Reader *freshReader()
{
    emu::Emulator::instance().reset();
    emu::Reader *reader = emu::Emulator::instance().hf();
    reader->address = kAddress;
    return reader;
}

class HfReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        hv.RK_USBHIDFree();
        reader = freshReader();
        ASSERT_EQ(hv.RK_USBHIDInitial(), 1);
        reader->log.clear();
    }
    void TearDown() override
    {
        hv.RK_USBHIDFree();
        EXPECT_EQ(emu::openHandleCount(), 0u);
        EXPECT_EQ(emu::contextCount(), 0u);
        EXPECT_EQ(emu::liveDeviceCount(), 0u);
        EXPECT_EQ(emu::configDescriptorCount(), 0u);
    }

    // Request and select, as every Type A session starts.
    void selectTypeA()
    {
        unsigned short type = 0;
        unsigned char mem = 0, len = 0, uid[16];
        ASSERT_EQ(hv.RK_RequestCard(kAddress, 0x52, &type), 1);
        ASSERT_GT(hv.RK_AntiCollideAndSelect(kAddress, 0, &mem, &len, uid), 0);
    }
    std::string lastRequest() const
    {
        return reader->log.empty() ? "" : emu::toHex(reader->log.back().request);
    }
    // A reply frame in the HID form, built by hand: length, address,
    // command, status, data, XOR.
    static emu::Bytes replyFrame(uint16_t address, uint8_t cmd, uint8_t status, const emu::Bytes &data)
    {
        emu::Bytes f;
        size_t len = data.size() + 7;
        f.push_back(uint8_t(len >> 8));
        f.push_back(uint8_t(len));
        f.push_back(uint8_t(address >> 8));
        f.push_back(uint8_t(address));
        f.push_back(cmd);
        f.push_back(status);
        f.insert(f.end(), data.begin(), data.end());
        uint8_t x = 0;
        for (uint8_t b : f) x ^= b;
        f.push_back(x);
        return f;
    }

    Holvex hv;
    emu::Reader *reader = nullptr;
};

// The same reader on a serial line (a pseudo-terminal) at 9600 baud, for
// the reply windows, which bound only the serial link's reads.
class HfSerialReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        hv.RK_USBHIDFree();
        hv.RK_ComFree();
        reader = freshReader();
        port = std::make_unique<emu::SerialPort>(reader);
        ASSERT_TRUE(port->ok()) << port->error();
        ASSERT_EQ(hv.RK_ComInitial(port->portNumber(), 9600), 1);
    }
    void TearDown() override
    {
        hv.RK_ComFree();
        hv.RK_USBHIDFree();   // a scan may have opened the USB reader too
        port.reset();
    }

    // For a reply scripted to come in time: `attempt` scripts it and calls
    // the library. When the emulator's writer ran more than `slackMs` behind
    // the script (a busy machine), the outcome says nothing about the
    // library, and the attempt is made again, a few times at most.
    template <typename Attempt>
    int onSchedule(int slackMs, Attempt attempt)
    {
        int result = 0;
        for (int i = 0; i < kTimingAttempts; ++i) {
            const auto since = std::chrono::steady_clock::now();
            result = attempt();
            if (port->lastScriptOnSchedule(since, slackMs))
                break;
            std::cerr << "note: the emulated reply ran late, attempt " << i + 1 << " of " << kTimingAttempts << "\n";
            // Reopening the port drops what is left of the late reply.
            port->waitForScriptsWritten(testbounds::kGenerousWaitMs);
            EXPECT_EQ(hv.RK_ComInitial(port->portNumber(), 9600), 1);
        }
        return result;
    }
    static constexpr int kTimingAttempts = 5;

    Holvex hv;
    emu::Reader *reader = nullptr;
    std::unique_ptr<emu::SerialPort> port;
};

}  // namespace hftest

#endif
