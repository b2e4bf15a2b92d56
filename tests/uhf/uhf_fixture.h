// One UHF reader (address 1) on the emulated bus, opened through Ulvane,
// with the frames it received readable as hex.
#ifndef TESTS_UHF_FIXTURE_H
#define TESTS_UHF_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu_uhf.h"
#include "fakeusb.h"
#include "ulvane.h"

class UhfTest : public ::testing::Test {
public:
    static constexpr int kAddr = 1;

    void SetUp() override {
        emu::Emulator &e = emu::Emulator::instance();
        // Resetting first leaves the emulator with only the reader added on the next line, at
        // address kAddr.
        e.reset();
        reader = &e.addReader(emu::ReaderKind::UHF, kAddr);
        // RK_USBHIDInitial must return 1, or the test stops here.
        ASSERT_EQ(1, api.RK_USBHIDInitial());
        // Clearing after opening keeps the open's own traffic out of requests().
        reader->log.clear();
    }
    void TearDown() override {
        api.RK_USBHIDFree();
        // Every handle opened since SetUp must be closed by RK_USBHIDFree, so a test may call
        // TearDown and SetUp again for a fresh reader.
        EXPECT_EQ(0u, emu::openHandleCount());
    }

    emu::Gen2Tag &place(std::map<std::string, std::string> params) {
        auto t = emu::makeGen2Tag(params);
        reader->place(t);
        return *t;
    }
    emu::UhfState &state() { return reader->state<emu::UhfState>(); }
    // Arguments come in a different order from the ModuleFault fields: after and count are passed
    // last but stored before them.
    void moduleFault(emu::ModuleFault::Kind kind, int value = 0, int after = 0, int count = 1,
                     emu::Bytes data = {}) {
        emu::ModuleFault f{kind, value, data, count, after};
        state().faults.push_back(f);
    }

    // Request frames since the last clear, as spaced lower-case hex.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        for (auto &e : reader->log) out.push_back(spaced(e.request));
        return out;
    }
    static std::string spaced(const emu::Bytes &b) {
        // Each two-character hex pair becomes one token, so bytes 00 0D read "00 0d".
        std::string h = emu::toHex(b), s;
        for (size_t i = 0; i < h.size(); i += 2) {
            if (i) s += ' ';
            s += h.substr(i, 2);
        }
        return s;
    }

    Ulvane api;
    emu::Reader *reader = nullptr;
};

#endif
