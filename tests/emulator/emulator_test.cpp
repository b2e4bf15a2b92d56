// Tests of the emulator itself; the library tests are its real users.
#include "control.h"
#include "control_client.h"
#include "emu_reader.h"
#include "emulator.h"
#include "fakeusb.h"
#include "generous_wait.h"
#include "serialport.h"

#include <gtest/gtest.h>
#include <libusb.h>
#include <link.h>

#include <holvex.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>

using namespace emu;

namespace {

// Every test starts from the default scene and must leave no USB resources behind: the fake's
// counts of open handles, contexts, live devices and config descriptors are checked after each
// test, so a test that leaks one fails in TearDown, not in some later test.
class EmulatorTest : public ::testing::Test {
protected:
    // Faults, fields, logs and extra readers from the previous test would otherwise still be
    // there. The reset scene has one HF reader at address 0.
    void SetUp() override { Emulator::instance().reset(); }
    // Counters that are not zero here mean a libusb_close, libusb_exit, libusb_free_device_list or
    // libusb_free_config_descriptor was skipped on some path of the test.
    void TearDown() override {
        EXPECT_EQ(openHandleCount(), 0u);
        EXPECT_EQ(contextCount(), 0u);
        EXPECT_EQ(liveDeviceCount(), 0u);
        EXPECT_EQ(configDescriptorCount(), 0u);
    }
    // Dereferenced without a check: this relies on reset() leaving an HF reader at index 0, and on
    // no test removing it.
    Reader &hf() { return *Emulator::instance().hf(); }
};

// What dl_iterate_phdr found: the path of each loaded object whose name contains "libusb-1.0", so
// a second copy shows up as a second entry, and whether any libholvex object is loaded.
struct Loaded {
    std::vector<std::string> libusb;
    bool holvex = false;
};

// Callback for dl_iterate_phdr. It returns 0 so the walk goes on through every loaded object.
// dlpi_name is guarded because a null name must not build a std::string.
int collect(dl_phdr_info *info, size_t, void *arg) {
    auto *l = static_cast<Loaded *>(arg);
    std::string name = info->dlpi_name ? info->dlpi_name : "";
    if (name.find("libusb-1.0") != std::string::npos) l->libusb.push_back(name);
    if (name.find("libholvex") != std::string::npos) l->holvex = true;
    return 0;
}

// An opened and claimed reader on the default context.
struct Usb {
    libusb_device_handle *h = nullptr;
    // Opens the first device with the reader vendor ID and `pid` on the default context, then
    // claims interface 0. A failure is only an EXPECT, so h may stay null; the destructor then
    // just ends the context.
    explicit Usb(uint16_t pid = kHfPid) {
        EXPECT_EQ(libusb_init(nullptr), 0);
        h = libusb_open_device_with_vid_pid(nullptr, kReaderVid, pid);
        EXPECT_NE(h, nullptr);
        if (h) {
            EXPECT_EQ(libusb_claim_interface(h, 0), 0);
        }
    }
    // Release and close come before libusb_exit, in that order, so the fixture's handle and
    // context counts are back to zero by TearDown.
    ~Usb() {
        if (h) {
            libusb_release_interface(h, 0);
            libusb_close(h);
        }
        libusb_exit(nullptr);
    }
    int write(Bytes report) { return transfer(kEndpointOut, report); }
    // The buffer is sized to a whole report before the transfer; on success, transfer() shrinks it
    // to the bytes actually delivered.
    int read(Bytes &report) {
        report.assign(kReportSize, 0);
        return transfer(kEndpointIn, report);
    }
    int transfer(uint8_t ep, Bytes &b) {
        // `done` is read only when the transfer returned 0. On an error the buffer keeps its size
        // and contents. Every transfer here waits at most 2000 ms.
        int done = -1;
        int rc = libusb_interrupt_transfer(h, ep, b.data(), int(b.size()), &done, 2000);
        if (rc == 0) b.resize(size_t(done));
        return rc;
    }
    // Sends a frame as the library does: 63-byte payloads, 64-byte reports.
    void send(const Bytes &frame) {
        // ASSERT inside this void helper stops sending at the first failed report, so a half-sent
        // frame is not followed by more reports.
        for (auto &rep : frameToReports(frame)) ASSERT_EQ(write(rep), 0);
    }
};

}  // namespace

// The fake must stand in for libusb for the library as well as for the test
// program: exactly one libusb-1.0 is loaded, and it is the fake.
TEST_F(EmulatorTest, FakeIsTheOnlyLibusbLoaded) {
    Holvex h;   // keeps libholvex among the program's dependencies
    (void)h;
    // Holding a Holvex object makes the library a real, loaded dependency. Finding one libusb
    // path, and only the fake's, shows that the library's libusb was resolved to the fake too.
    Loaded l;
    dl_iterate_phdr(collect, &l);
    EXPECT_TRUE(l.holvex);
    ASSERT_EQ(l.libusb.size(), 1u);
    EXPECT_EQ(l.libusb[0], FAKEUSB_FILE_DIR "/libusb-1.0.so.0");

    // The default scene: the foreign device first, then the HF reader.
    Emulator::instance().addReader(ReaderKind::UHF, 1);
    // An unplugged HF reader at address 2 is added as well and must not be listed, so the list
    // holds 3 devices: foreign, HF at 0, UHF at 1.
    Emulator::instance().addReader(ReaderKind::HF, 2).attached = false;
    libusb_context *ctx = nullptr;
    ASSERT_EQ(libusb_init(&ctx), 0);
    libusb_device **list = nullptr;
    // libusb_get_device_list returns the number of devices, so 3 also checks that the detached
    // reader is left out.
    ASSERT_EQ(libusb_get_device_list(ctx, &list), 3);
    // The expected order: the foreign device first, then readers in the order they were added.
    const uint16_t ids[3][2] = {{kForeignVid, kForeignPid}, {kReaderVid, kHfPid}, {kReaderVid, kUhfPid}};
    for (int i = 0; i < 3; ++i) {
        libusb_device_descriptor d{};
        ASSERT_EQ(libusb_get_device_descriptor(list[i], &d), 0);
        EXPECT_EQ(d.idVendor, ids[i][0]) << i;
        EXPECT_EQ(d.idProduct, ids[i][1]) << i;
    }
    libusb_config_descriptor *cfg = nullptr;
    // list[1] is the HF reader. Interface class 3 is HID. 0x81 is the IN endpoint and 0x01 the OUT
    // endpoint, and the low two bits of bmAttributes give the transfer type.
    ASSERT_EQ(libusb_get_config_descriptor(list[1], 0, &cfg), 0);
    const libusb_interface_descriptor &alt = cfg->interface[0].altsetting[0];
    EXPECT_EQ(alt.bInterfaceClass, 3);
    ASSERT_EQ(alt.bNumEndpoints, 2);
    EXPECT_EQ(alt.endpoint[0].bEndpointAddress, 0x81);
    EXPECT_EQ(alt.endpoint[1].bEndpointAddress, 0x01);
    EXPECT_EQ(alt.endpoint[0].bmAttributes & 3, LIBUSB_TRANSFER_TYPE_INTERRUPT);
    libusb_free_config_descriptor(cfg);
    // Passing unref = 1 drops the list's device references, so liveDeviceCount returns to zero.
    libusb_free_device_list(list, 1);
    libusb_exit(ctx);
}

// A literal frame first, then one changed field per row.
TEST_F(EmulatorTest, RequestFrameChecks) {
    // Each row gives a request, and the expected reply or "" for silence. The length field counts
    // the whole frame, check byte included. The first check byte is 00^06^00^00^03 = 05. In
    // "length field too big", 00^07^00^00^03 = 04, so only the length is wrong. The unknown
    // command's reply check is 07^ee^01 = e8.
    struct Row {
        const char *name, *request, *reply;
    } rows[] = {
        {"address query", "00 06 00 00 03 05", "00 09 00 00 03 00 00 00 0a"},
        {"bad check byte", "00 06 00 00 03 04", ""},
        {"length field too big", "00 07 00 00 03 04", ""},
        {"too short", "00 03 00 03", ""},
        {"another reader's address", "00 06 00 05 03 00", ""},
        {"unknown command: status 1", "00 06 00 00 ee e8", "00 07 00 00 ee 01 e8"},
    };
    // The log is cleared per row because every request is logged exactly once, as received, even
    // one that got no reply.
    for (auto &row : rows) {
        hf().log.clear();
        EXPECT_EQ(toHex(hf().handleFrame(fromHex(row.request))), toHex(fromHex(row.reply))) << row.name;
        ASSERT_EQ(hf().log.size(), 1u) << row.name;
        EXPECT_EQ(toHex(hf().log[0].request), toHex(fromHex(row.request))) << row.name;
    }
}

TEST_F(EmulatorTest, FrameLogKeepsTheNewestEntriesInOrder) {
    // Each request carries its sequence number, so what the log kept shows.
    auto request = [](size_t i) { return requestFrame(0, 0x03, {uint8_t(i >> 8), uint8_t(i)}); };
    const size_t total = 2 * kFrameLogMax + 7;
    // The bound is checked after every request, not only at the end, so a log that overshoots
    // between trims still fails.
    for (size_t i = 0; i < total; i++) {
        hf().handleFrame(request(i));
        ASSERT_LE(hf().log.size(), kFrameLogMax);
    }
    const auto &log = hf().log;
    // With 8199 requests and trimming a quarter at a time, at least 3072 entries must remain. They
    // must be exactly the newest ones, consecutive and oldest first: entry k is request first + k.
    ASSERT_GE(log.size(), kFrameLogMax * 3 / 4);
    const size_t first = total - log.size();
    for (size_t k = 0; k < log.size(); k++)
        ASSERT_EQ(log[k].request, request(first + k)) << k;
}

TEST_F(EmulatorTest, FaultsChangeTheNextReplies) {
    // A non-zero address puts address bytes into the reply, so WrongAddress has something visible
    // to change.
    hf().address = 0x0102;
    const Bytes query = requestFrame(0x0102, 0x04, {});   // version 0x0203
    // Reply length 9, then address 0102, command 04, status 00, version 02 03. The check is
    // 09^01^02^04^00^02^03 = 0f.
    EXPECT_EQ(toHex(hf().handleFrame(query)), "00090102040002030f");
    // Worked checks. BadCheck flips all bits of 0f to f0. Status 5 gives 0f^05 = 0a. Oversized
    // pads two zero bytes before a new check, 0f^09^0b = 0d. WrongEcho turns 02 into fd, giving
    // f0. The address 0a0b gives 0f^01^02^0a^0b = 0d. Command 33 gives 0f^04^33 = 38.
    struct Row {
        FaultSpec fault;
        const char *reply;
    } rows[] = {
        {{Fault::Silence}, ""},
        {{Fault::BadCheck}, "0009010204000203f0"},
        {{Fault::Status, 5}, "00090102040502030a"},
        {{Fault::Short, 4}, "00090102"},
        {{Fault::Oversized, 11}, "000b01020400020300000d"},
        {{Fault::WrongEcho}, "000901020400fd03f0"},
        {{Fault::WrongAddress, 0x0A0B}, "00090a0b04000203" "0d"},
        {{Fault::WrongCommand, 0x33}, "000901023300020338"},
        {{Fault::Garbage, 0, fromHex("0102")}, "0102"},
    };
    // Each fault has the default count of 1, so one reply uses it up and the queue is empty again.
    for (auto &row : rows) {
        hf().inject(row.fault);
        EXPECT_EQ(toHex(hf().handleFrame(query)), row.reply) << int(row.fault.kind);
        EXPECT_TRUE(hf().faults.empty());
    }
    // A count of 2 silences the next two replies; the third is normal again.
    hf().inject({Fault::Silence, 0, {}, 2});
    EXPECT_TRUE(hf().handleFrame(query).empty());
    EXPECT_TRUE(hf().handleFrame(query).empty());
    EXPECT_FALSE(hf().handleFrame(query).empty());
}

// One command byte shared by sub-function: each handler sees the whole data;
// `applies` picks between two meanings of one sub-function.
TEST_F(EmulatorTest, SubFunctionsShareOneCommandByte) {
    constexpr uint8_t cmd = 0xE7;   // no family uses it
    struct Flag { bool on = false; };
    // Each handler returns the whole request data plus its own tag byte, so a reply shows both
    // which handler ran and that it received the sub-function byte d[0].
    auto tagged = [](uint8_t tag) {
        return [tag](Reader &, const Bytes &d) {
            Reply r;
            r.data = d;
            r.data.push_back(tag);
            return r;
        };
    };
    Emulator::addSubHandler(ReaderKind::HF, cmd, 0x01, tagged(0xA1));
    Emulator::addSubHandler(ReaderKind::HF, cmd, 0x02, tagged(0xA2));
    // A second handler for sub-function 0x01, limited by a predicate on per-reader state.
    // state<T>() is non-const because it creates the state on first use, hence the const_cast.
    Emulator::addSubHandler(ReaderKind::HF, cmd, 0x01, tagged(0xB1),
                            [](const Reader &r) { return const_cast<Reader &>(r).state<Flag>().on; });
    // Strips the 5 header bytes (length, address, command) and the trailing check, leaving status
    // then data.
    auto reply = [&](const Bytes &data) {
        Bytes f = hf().handleFrame(requestFrame(0, cmd, data));
        return toHex(Bytes(f.begin() + 5, f.end() - 1));   // status and data
    };
    // 00 is the status, 01 55 the data echoed with its sub-function, and a1 is the tag of the
    // handler without a predicate.
    EXPECT_EQ(reply({0x01, 0x55}), "000155a1");   // fallback while the predicate fails
    EXPECT_EQ(reply({0x02}), "0002a2");
    EXPECT_EQ(reply({0x03}), "01");               // nobody's sub-function
    EXPECT_EQ(reply({}), "01");                   // no sub-function at all
    // Once the predicate holds, the 0xB1 handler takes sub-function 0x01. Sub-function 0x02 has no
    // competitor and is unaffected.
    hf().state<Flag>().on = true;
    EXPECT_EQ(reply({0x01, 0x55}), "000155b1");
    EXPECT_EQ(reply({0x02}), "0002a2");
}

// Reader control commands: status and reply data, and the state they leave.
TEST_F(EmulatorTest, ReaderControlCommands) {
    // Rows run in order against one reader and one ReaderControl, so later rows see what earlier
    // ones left. 0xB2 writes 0a0b0c at 0x0010 and 0xB1 reads it back. 0xFC 01 stores eight bytes
    // that 0xFC 00 returns. 0x0F 05 12 sets what 0x0F 05 then reads.
    ReaderControl &c = hf().state<ReaderControl>();
    c.lfCardId = fromHex("0011223344");
    struct Row {
        uint8_t cmd;
        const char *data;
        uint8_t status;
        const char *reply;
    } rows[] = {
        {0x01, "07", 0, ""},                      // 115200
        {0x01, "08", 1, ""},                      // past the baud table
        {0x04, "", 0, "0203"},
        {0x05, "", 0, "5244303031323334"},
        {0x06, "0a0b0c", 0, ""},
        {0x06, "0a0b", 1, ""},
        {0x07, "0102030405", 0, ""},
        {0x09, "0400003132", 0, ""},
        {0x09, "0500003132", 1, ""},              // count says more than sent
        {0x20, "4201", 0, ""},
        {0x21, "00", 0, ""},
        {0xB2, "0000001000030a0b0c", 0, ""},
        {0xB1, "000000100003", 0, "0a0b0c"},
        {0xB1, "000003ff0002", 1, ""},            // past the end of memory
        {0x0F, "0512", 0, "12"},
        {0x0F, "05", 0, "12"},
        {0xFC, "010102030405060708", 0, ""},
        {0xFC, "00", 0, "0102030405060708"},
        {0xFD, "", 0, "0011223344"},
        {0xFE, "02", 0, ""},
        {0xFB, "011eaabb", 0, "aabb"},
        {0x02, "01020000", 0, ""},                // address 0x0102, last
    };
    // Every row is sent to hf().address as it is at that moment.
    for (auto &row : rows) {
        Bytes reply = hf().handleFrame(requestFrame(hf().address, row.cmd, fromHex(row.data)));
        // A reply has at least 7 bytes: two of length, two of address, command, status and check.
        // reply[5] is the status; the data lies between it and the check.
        ASSERT_GE(reply.size(), 7u) << std::hex << int(row.cmd) << " " << row.data;
        EXPECT_EQ(reply[5], row.status) << std::hex << int(row.cmd) << " " << row.data;
        EXPECT_EQ(toHex(Bytes(reply.begin() + 6, reply.end() - 1)), row.reply)
            << std::hex << int(row.cmd) << " " << row.data;
    }
    // Only accepted commands leave state. Baud index 7 stays because the 08 row failed. The buzzer
    // keeps 0a0b0c and was set once, since 0a0b was refused. The display has its leading count
    // byte 04 removed. 0x42 is 'B'. Pass-through 01 1e gives mode 1 and time-out 30.
    EXPECT_EQ(c.baudIndex, 7);
    EXPECT_EQ(toHex(c.buzzer), "0a0b0c");
    EXPECT_EQ(c.buzzerCount, 1);
    EXPECT_EQ(toHex(c.led), "0102030405");
    EXPECT_EQ(toHex(c.display), "00003132");
    EXPECT_EQ(c.searchMode, 'B');
    EXPECT_EQ(toHex(c.searchParam), "01");
    EXPECT_FALSE(c.rfOn);
    EXPECT_EQ(c.antenna, 2);
    EXPECT_EQ(c.passMode, 1);
    EXPECT_EQ(c.passTimeOut, 30);
    EXPECT_EQ(hf().address, 0x0102);
    // The new address answers, and address 0 still does.
    EXPECT_EQ(toHex(hf().handleFrame(requestFrame(0, 0x03, {}))).substr(12, 4), "0102");
}

// A reply of exactly 63 bytes goes out as a full report and an empty one;
// with nothing left, a read times out at once.
TEST_F(EmulatorTest, ReportsReassembleAndSplit) {
    Usb usb;
    // Pass-through echoes its parameters: 56 of them make a 63-byte reply,
    // in a 64-byte request (a full report and one of 1 byte).
    Bytes params(56);
    for (size_t i = 0; i < params.size(); ++i) params[i] = uint8_t(i);
    auto passThrough = [&] {
        Bytes d{0x01, 0x1E};
        d.insert(d.end(), params.begin(), params.end());
        return requestFrame(0, 0xFB, d);
    };
    Bytes request = passThrough();
    ASSERT_EQ(request.size(), 64u);
    usb.send(request);
    // The fake's per-reader USB link. Its OUT reports were reassembled into one frame before the
    // reader saw it, as the single log entry shows.
    auto &link = usbLink(hf());
    ASSERT_EQ(link.out.size(), 2u);
    EXPECT_EQ(link.out[1][0], 1);
    ASSERT_EQ(hf().log.size(), 1u);
    EXPECT_EQ(hf().log[0].request, request);

    // The echoed reply: 2+2+1 header, status, 56 data bytes and check = 63 bytes. That fills one
    // report exactly, so an empty report follows to end the frame.
    Bytes expected = hf().buildReply(0xFB, Reply{0, params});
    ASSERT_EQ(expected.size(), 63u);
    Bytes rep;
    ASSERT_EQ(usb.read(rep), 0);
    ASSERT_EQ(rep.size(), 64u);
    EXPECT_EQ(rep[0], 63);
    EXPECT_EQ(Bytes(rep.begin() + 1, rep.end()), expected);
    ASSERT_EQ(usb.read(rep), 0);
    EXPECT_EQ(rep[0], 0);
    EXPECT_EQ(usb.read(rep), LIBUSB_ERROR_TIMEOUT);

    // A 64-byte reply: 63 bytes, then 1.
    params.push_back(0xAA);
    request = passThrough();
    usb.send(request);
    ASSERT_EQ(usb.read(rep), 0);
    EXPECT_EQ(rep[0], 63);
    ASSERT_EQ(usb.read(rep), 0);
    EXPECT_EQ(rep[0], 1);
    EXPECT_EQ(rep[1], hf().buildReply(0xFB, Reply{0, params}).back());
    EXPECT_EQ(usb.read(rep), LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(link.pending.size(), 0u);
}

TEST_F(EmulatorTest, BadReportsAndTransferFaults) {
    Usb usb;
    Bytes bad(kReportSize, 0);
    // Byte 0 of a report is its payload length, and 63 is the most a 64-byte report can carry.
    bad[0] = 64;   // more payload than a report holds
    EXPECT_EQ(usb.write(bad), LIBUSB_ERROR_IO);
    EXPECT_EQ(usbLink(hf()).badReports, 1);

    // The reader still takes the next sound frame.
    usb.send(fromHex("000600000305"));
    Bytes rep;
    ASSERT_EQ(usb.read(rep), 0);
    // Report byte 0 is 09, the payload length, followed by the 9-byte reply to the address query
    // at address 0.
    EXPECT_EQ(toHex(Bytes(rep.begin(), rep.begin() + 10)), "09000900000300000" "00a");

    // Each failure counter is 1, so exactly the next OUT transfer and the next IN transfer fail.
    hf().usb.writeFailures = 1;
    EXPECT_EQ(usb.write(frameToReports(fromHex("000600000305"))[0]), LIBUSB_ERROR_IO);
    hf().usb.readFailures = 1;
    EXPECT_EQ(usb.read(rep), LIBUSB_ERROR_IO);

    // A raw report is delivered as queued.
    queueInReport(hf(), Bytes(kReportSize, 0x50));
    ASSERT_EQ(usb.read(rep), 0);
    EXPECT_EQ(rep[0], 0x50);

    // Unplugged while open: transfers fail.
    hf().attached = false;
    EXPECT_EQ(usb.read(rep), LIBUSB_ERROR_NO_DEVICE);
}

// A slow reader: a reply is not readable before its time, and a read that
// waits long enough gets it. Set through the control channel's commands.
TEST_F(EmulatorTest, ASlowReaderHoldsEachReplyBack) {
    Usb usb;
    // A negative delay is refused with an "error" line. 1500 ms is far longer than the 1 ms read
    // below.
    EXPECT_EQ(runCommand("delay hf 0 -1")[0].rfind("error", 0), 0u);
    ASSERT_EQ(runCommand("delay hf 0 1500"), (std::vector<std::string>{"ok"}));
    usb.send(fromHex("000600000305"));
    Bytes rep(kReportSize, 0);
    int done = 0;
    // The read times out without losing anything: no bytes are delivered and the reply stays
    // queued for a later read.
    EXPECT_EQ(libusb_interrupt_transfer(usb.h, kEndpointIn, rep.data(), int(rep.size()), &done, 1),
              LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(usbLink(hf()).pending.size(), 1u) << "the reply is held back, not lost";
    // Time-out 0 waits as long as it takes.
    ASSERT_EQ(libusb_interrupt_transfer(usb.h, kEndpointIn, rep.data(), int(rep.size()), &done, 0), 0);
    EXPECT_EQ(toHex(Bytes(rep.begin(), rep.begin() + 10)), "09000900000300000" "00a");

    // Delay 0 makes a reply readable at once, so even a 1 ms read succeeds.
    ASSERT_EQ(runCommand("delay hf 0 0"), (std::vector<std::string>{"ok"}));
    usb.send(fromHex("000600000305"));
    EXPECT_EQ(libusb_interrupt_transfer(usb.h, kEndpointIn, rep.data(), int(rep.size()), &done, 1), 0);
}

TEST_F(EmulatorTest, OpenAndClaimFaults) {
    ASSERT_EQ(libusb_init(nullptr), 0);
    // openError acts while it is non-zero, so it must be cleared by hand before the next open can
    // succeed.
    hf().usb.openError = LIBUSB_ERROR_ACCESS;
    EXPECT_EQ(libusb_open_device_with_vid_pid(nullptr, kReaderVid, kHfPid), nullptr);
    hf().usb.openError = 0;

    libusb_device_handle *h = libusb_open_device_with_vid_pid(nullptr, kReaderVid, kHfPid);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(openHandleCount(), 1u);
    // A kernel driver makes claims fail with BUSY until it is detached; after the detach the same
    // claim succeeds.
    hf().usb.kernelDriver = true;
    EXPECT_EQ(libusb_claim_interface(h, 0), LIBUSB_ERROR_BUSY);
    EXPECT_EQ(libusb_kernel_driver_active(h, 0), 1);
    EXPECT_EQ(libusb_detach_kernel_driver(h, 0), 0);
    EXPECT_EQ(libusb_claim_interface(h, 0), 0);

    // A second handle cannot claim what the first holds.
    libusb_device_handle *h2 = libusb_open_device_with_vid_pid(nullptr, kReaderVid, kHfPid);
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(libusb_claim_interface(h2, 0), LIBUSB_ERROR_BUSY);
    libusb_close(h2);

    // The interface is released before closing, so the link records no close while claimed.
    EXPECT_EQ(libusb_release_interface(h, 0), 0);
    libusb_close(h);
    EXPECT_EQ(usbLink(hf()).closedWhileClaimed, 0);
    libusb_exit(nullptr);

    // The default context is not there until libusb_init(NULL).
    libusb_device **list = nullptr;
    // After libusb_exit(NULL) the default context is gone, so listing on it fails with a negative
    // code.
    EXPECT_LT(libusb_get_device_list(nullptr, &list), 0);
    Emulator::instance().initFailures = 1;
    // A failed init creates no context, so the fixture's contextCount stays at zero even though
    // libusb_exit is never called.
    EXPECT_NE(libusb_init(nullptr), 0);
}

TEST_F(EmulatorTest, ControlChannelRoundTrip) {
    // The process ID in the socket path keeps concurrent test runs from sharing one control
    // socket.
    std::string path = testing::TempDir() + "emu-control-" + std::to_string(getpid());
    ControlServer server;
    std::string error;
    ASSERT_TRUE(server.start(path, error)) << error;

    EXPECT_EQ(control(path, "reader add uhf 1"), (std::vector<std::string>{"ok"}));
    ASSERT_NE(Emulator::instance().uhf(), nullptr);
    EXPECT_EQ(Emulator::instance().uhf()->address, 1);
    // Status 6 turns the next address-query reply into 00 09 00 00 03 06 00 00 with check 0a^06 =
    // 0c, which the log command prints with "<". Requests are printed with ">".
    EXPECT_TRUE(controlOk(control(path, "fault hf 0 Status 6")));
    hf().handleFrame(fromHex("000600000305"));
    EXPECT_EQ(control(path, "log hf 0"),
              (std::vector<std::string>{"> 000600000305", "< 000900000306000" "00c", "ok"}));
    EXPECT_TRUE(controlOk(control(path, "reader hf 0 detach")));
    EXPECT_FALSE(hf().attached);
    EXPECT_TRUE(controlOk(control(path, "log clear")));
    EXPECT_TRUE(hf().log.empty());

    // An unknown kind is answered with the list of every registered kind, not with a bare error.
    auto answer = control(path, "place hf 0 no-such-kind");
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].rfind("error unknown card kind: no-such-kind; known kinds: ", 0), 0u) << answer[0];
    EXPECT_EQ(control(path, "fault uhf 3 Silence")[0].rfind("error", 0), 0u);
    EXPECT_EQ(control(path, "frobnicate")[0], "error unknown command: frobnicate");
    EXPECT_TRUE(controlOk(control(path, "reset")));
    EXPECT_EQ(Emulator::instance().uhf(), nullptr);
    server.stop();
    // Once the server has stopped, a client gets an "error connect" line rather than an exception
    // or a hang.
    EXPECT_EQ(control(path, "reset")[0].rfind("error connect", 0), 0u);
}

// Splits at every occurrence of `separator`. Text without it gives one part; adjacent separators
// or a separator at either end give empty parts.
std::vector<std::string> splitAt(const std::string &text, const std::string &separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

TEST_F(EmulatorTest, UnknownKindNamesEveryKindThatPlaceTakes) {
    // "mifare1K" is given as a name that no card kind is registered under, so the answer must be
    // the unknown-kind error.
    const std::string prefix = "error unknown card kind: mifare1K; known kinds: ";
    auto answer = runCommand("place hf 0 mifare1K");
    ASSERT_EQ(answer.size(), 1u);
    ASSERT_EQ(answer[0].rfind(prefix, 0), 0u) << answer[0];
    // The listed kinds, separated by ", ", must equal cardKinds() in the same sorted order.
    const auto named = splitAt(answer[0].substr(prefix.size()), ", ");
    EXPECT_EQ(named, Emulator::cardKinds());
    for (auto &kind : named) {
        // Every listed kind must be placeable with no settings at all, and the card placed last
        // must carry that kind name.
        EXPECT_EQ(runCommand("place hf 0 " + kind).back(), "ok") << kind;
        EXPECT_EQ(hf().field.back()->kind, kind);
    }
}

TEST_F(EmulatorTest, SettingsAKindRefusesAreNotAnUnknownKind) {
    // Word 3 of each line is the kind. The answer must name the kind and its refused settings, not
    // call the kind unknown, and nothing may be placed.
    for (const char *line : {"place hf 0 topaz uid=01", "place hf 0 sle4442 psc=12", "place hf 0 dovr font=0102"}) {
        const std::string kind = splitAt(line, " ")[3];
        EXPECT_EQ(runCommand(line), (std::vector<std::string>{"error card " + kind + ": bad settings"})) << line;
    }
    EXPECT_TRUE(hf().field.empty());
}

// The kinds tests/emulator/README.md documents: the names in backticks on the
// headings of its "Card kinds" section, and its example lines there.
struct KindsDoc {
    std::set<std::string> headed;
    std::vector<std::string> examples;
};

// A "## " line switches the section on only when it is exactly "## Card kinds". Inside it, every
// backtick-quoted name on a "### " heading is collected, and an unmatched backtick ends that
// heading's scan. Example lines are indented four spaces in front of "place ", and that
// indentation is cut off. A file that cannot be opened yields an empty doc.
KindsDoc readKindsDoc(const char *path) {
    KindsDoc doc;
    std::ifstream in(path);
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Card kinds";
        if (!inSection) continue;
        if (line.rfind("### ", 0) == 0) {
            for (size_t open = line.find('`'); open != std::string::npos;) {
                size_t close = line.find('`', open + 1);
                if (close == std::string::npos) break;
                doc.headed.insert(line.substr(open + 1, close - open - 1));
                open = line.find('`', close + 1);
            }
        } else if (line.rfind("    place ", 0) == 0) {
            doc.examples.push_back(line.substr(4));
        }
    }
    return doc;
}

// Names in `a` that are not in `b`, one line.
std::string missing(const std::set<std::string> &a, const std::set<std::string> &b) {
    std::string out;
    for (auto &n : a)
        if (!b.count(n)) out += (out.empty() ? "" : " ") + n;
    return out;
}

TEST_F(EmulatorTest, ReadmeListsEveryCardKindWithAnExampleThatWorks) {
    const KindsDoc doc = readKindsDoc(EMULATOR_README);
    const auto registered = Emulator::cardKinds();
    const std::set<std::string> kinds(registered.begin(), registered.end());
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(missing(kinds, doc.headed), "") << "kinds the README has no heading for";
    EXPECT_EQ(missing(doc.headed, kinds), "") << "headings that name no kind";

    std::set<std::string> exampled;
    for (auto &line : doc.examples) {
        // Each example runs on a fresh scene plus a UHF reader at address 0, so examples for
        // either reader type find their reader. Each must answer exactly "0" then "ok".
        Emulator::instance().reset();
        Emulator::instance().addReader(ReaderKind::UHF, 0);
        const auto answer = runCommand(line);
        EXPECT_EQ(answer, (std::vector<std::string>{"0", "ok"})) << line;
        const auto words = splitAt(line, " ");
        // Word 3 of "place <reader> <index> <kind> ..." is the kind the example covers.
        if (words.size() > 3) exampled.insert(words[3]);
    }
    EXPECT_EQ(missing(kinds, exampled), "") << "kinds without an example";
}

// Request to 0x0102, command 3: its length, address and check bytes need
// stuffing both ways.
TEST_F(EmulatorTest, SerialLineStuffsAndAnswers) {
    hf().address = 0x0102;
    // The port's thread writes the log: read it under the emulator's lock.
    auto log = [this] {
        std::lock_guard<std::recursive_mutex> lock(Emulator::instance().mutex);
        return hf().log;
    };
    // An optional lets the port be destroyed before the test ends, so the removal of its device
    // path can be checked.
    std::optional<SerialPort> port;
    port.emplace(&hf());
    ASSERT_TRUE(port->ok()) << port->error();
    ASSERT_GE(port->portNumber(), 64);
    int fd = ::open(port->devicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    // Raw mode keeps the terminal layer from changing or holding back the bytes sent and received.
    cfmakeraw(&t);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);

    // Bytes 02 and 03 mark a frame's start and end, and a data byte 02, 03 or 10 is sent with a 10
    // in front of it. Here the address 01 02 becomes 01 10 02 and the command 03 becomes 10 03.
    // The check 06^01^02^03 = 06 needs no prefix.
    Bytes req = fromHex("02 00 06 01 10 02 10 03 06 03");
    ASSERT_EQ(::write(fd, req.data(), req.size()), ssize_t(req.size()));
    ASSERT_TRUE(port->waitForFrames(1, testbounds::kGenerousWaitMs));
    EXPECT_EQ(port->received()[0], req);
    ASSERT_EQ(log().size(), 1u);
    // The port keeps the raw stuffed bytes, while the reader logs the unstuffed HID-form frame.
    EXPECT_EQ(toHex(log()[0].request), "000601020306");

    // Reply status 00 carries data 01 02 (the reader's address), with check 09^01^02^03^00^01^02 =
    // 0a. Both 02 bytes and the command byte are stuffed.
    Bytes want = fromHex("02 00 09 01 10 02 10 03 00 01 10 02 0a 03"), got;
    // Polls until the whole reply has come, because a read may return only part of it.
    while (got.size() < want.size()) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, testbounds::kGenerousWaitMs), 1);
        uint8_t buf[64];
        ssize_t n = ::read(fd, buf, sizeof buf);
        ASSERT_GT(n, 0);
        got.insert(got.end(), buf, buf + n);
    }
    EXPECT_EQ(toHex(got), toHex(want));

    // A scripted answer replaces the reader's reply, piece by piece.
    port->answerNextWith({{fromHex("02 00"), 0}, {fromHex("07 03"), 20}});
    ASSERT_EQ(::write(fd, req.data(), req.size()), ssize_t(req.size()));
    got.clear();
    while (got.size() < 4) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, testbounds::kGenerousWaitMs), 1);
        uint8_t buf[64];
        ssize_t n = ::read(fd, buf, sizeof buf);
        ASSERT_GT(n, 0);
        got.insert(got.end(), buf, buf + n);
    }
    EXPECT_EQ(toHex(got), "02000703");
    EXPECT_EQ(log().size(), 2u);
    ::close(fd);
    std::string path = port->devicePath();
    EXPECT_EQ(toHex(fromSerial(toSerial(fromHex("10 02 03 05")))), "10020305");
    // 10, 02 and 03 each get a 10 in front and 05 does not, all between 02 and 03.
    EXPECT_EQ(toHex(toSerial(fromHex("10 02 03 05"))), "021010100210030503");
    // Destroying the port must remove its device path.
    port.reset();
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "link left behind: " << path;
}

// ISO 15693: which tags a request reaches by its flags, what the reader
// hears, and what each tag did. Tags A and B are placed in that order; a row
// may first send one request of its own (stay quiet, select).
TEST_F(EmulatorTest, Iso15693RequestsReachTheTagsTheirFlagsName) {
    // Each hex UID is the tag's UID reversed byte by byte: E004010012345678 is sent as
    // 78563412000104e0. `none` belongs to no placed tag.
    const std::string a = "78563412000104e0", b = "21436587000104e0", none = "0100000000000ae0";
    // The flag byte chooses who is reached. 02 reaches every tag that is not quiet, and 06 does
    // too. Adding 0x20 (22) reaches only the tag whose UID follows. Adding 0x10 (12) reaches only
    // the selected tag. A status of 01 means the answers collided or no tag answered, 00 means
    // exactly one tag answered.
    struct Row {
        const char *name;
        const char *aLocked;   // blocks of tag A locked from the start
        std::string before;    // command byte and data, hex; empty: nothing
        std::string request;   // command byte, flags, UID, rest
        const char *reply;     // status and data
        const char *key, *wantA, *wantB;
    } rows[] = {
        {"unaddressed write: both write, answers collide", "", "", "75 02" + a + "05 a1a2a3a4", "01",
         "block.5", "a1a2a3a4", "a1a2a3a4"},
        {"inventory flag makes it unaddressed", "", "", "75 06" + a + "05 a1a2a3a4", "01",
         "block.5", "a1a2a3a4", "a1a2a3a4"},
        {"unaddressed lock: both lock", "", "", "76 02" + a + "03", "01", "lock.3", "1", "1"},
        {"A refuses, B writes: still two answers", "5", "", "75 02" + a + "05 a1a2a3a4", "01",
         "block.5", "00000000", "a1a2a3a4"},
        {"addressed to B", "", "", "75 22" + b + "05 a1a2a3a4", "00", "block.5", "00000000", "a1a2a3a4"},
        {"addressed to no tag here", "", "", "75 22" + none + "05 a1a2a3a4", "01",
         "block.5", "00000000", "00000000"},
        {"unaddressed, B quiet: A alone answers", "", "71" + b, "75 02" + a + "05 a1a2a3a4", "00",
         "block.5", "a1a2a3a4", "00000000"},
        {"addressed to quiet B", "", "71" + b, "75 22" + b + "05 a1a2a3a4", "00",
         "block.5", "00000000", "a1a2a3a4"},
        {"select flag: the selected tag only", "", "72" + b, "75 12" + a + "05 a1a2a3a4", "00",
         "block.5", "00000000", "a1a2a3a4"},
    };
    // The first byte of the hex string is the command; the rest is its data. The result is the
    // status and data of the reply.
    auto send = [this](const std::string &hex) {
        const Bytes all = fromHex(hex);
        const Bytes f = hf().handleFrame(requestFrame(0, all[0], Bytes(all.begin() + 1, all.end())));
        return toHex(Bytes(f.begin() + 5, f.end() - 1));
    };
    for (const Row &row : rows) {
        // Every row starts over with two new tags, A then B, so no write, lock, quiet or select
        // state carries over from one row to the next.
        hf().clearField();
        auto tagA = Emulator::makeCard("iso15693", {{"uid", "E004010012345678"}, {"locked", row.aLocked}});
        auto tagB = Emulator::makeCard("iso15693", {{"uid", "E004010087654321"}});
        ASSERT_TRUE(tagA && tagB);
        hf().place(tagA);
        hf().place(tagB);
        if (!row.before.empty()) {
            // The stay-quiet or select request sent first must be answered with status 00 by the
            // tag it names.
            ASSERT_EQ(send(row.before), "00") << row.name;
        }
        EXPECT_EQ(send(row.request), row.reply) << row.name;
        EXPECT_EQ(tagA->get(row.key), row.wantA) << row.name;
        EXPECT_EQ(tagB->get(row.key), row.wantB) << row.name;
    }
}
