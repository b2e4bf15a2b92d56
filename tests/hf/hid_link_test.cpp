// The HF link over USB HID: request frames, reply collection and checks,
// the link selector, opening, closing and the reader scan.
#include "hf_fixture.h"
#include "emu_reader.h"

#include <libusb.h>

#include <dlfcn.h>

#include <cstring>
#include <functional>
#include <vector>

// Every IN transfer the library asks for, delivered or not: the fake
// libusb's own record holds only the reports it delivered. Defined here, it
// takes the library's calls and passes them on to the fake libusb.
static int g_inTransfers = 0;

extern "C" int LIBUSB_CALL libusb_interrupt_transfer(libusb_device_handle *h,
                                                     unsigned char endpoint, unsigned char *data,
                                                     int length, int *transferred,
                                                     unsigned int timeout)
{
    using Transfer = int(LIBUSB_CALL *)(libusb_device_handle *, unsigned char, unsigned char *,
                                        int, int *, unsigned int);
    static const Transfer next =
        reinterpret_cast<Transfer>(dlsym(RTLD_NEXT, "libusb_interrupt_transfer"));
    if (endpoint & LIBUSB_ENDPOINT_IN)
        ++g_inTransfers;
    return next(h, endpoint, data, length, transferred, timeout);
}

using namespace hftest;
using emu::Bytes;
using emu::Emulator;
using emu::Fault;
using emu::FaultSpec;

namespace {

class HidLink : public HfReader {};

struct RequestRow {
    const char *what;
    std::function<int(Holvex &)> call;
    const char *request;   // HID form, worked out by hand
    int result;
};

TEST_F(HidLink, RequestFramesAndResults)
{
    const unsigned char mem[2] = {0xAA, 0xBB};
    const unsigned char param[2] = {0x01, 0x02};
    const unsigned char module[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned char pass[1] = {0x55};
    unsigned char out[256];
    int outLen = 0;
    const std::vector<RequestRow> rows = {
        {"address query", [](Holvex &h) { return h.RK_GetReaderID(kAddress); }, "000601020306", 0x0102},
        {"version", [](Holvex &h) { return h.RK_GetReaderVersion(kAddress); }, "000601020401", 0x0203},
        {"buzzer", [](Holvex &h) { return h.RK_Buzzer(kAddress, 10, 20, 3); }, "00090102060a140311", 1},
        {"led", [](Holvex &h) { return h.RK_Led(kAddress, 1, 2, 3, 4, 5); }, "000b01020701020304050e", 1},
        {"search mode", [](Holvex &h) { return h.RK_SearchCardMode(kAddress, 'A'); }, "00070102204165", 1},
        {"search mode ex", [](Holvex &h) { return h.RK_SearchCardModeEx(kAddress, '1', 2); },
         "0008010220310218", 1},
        {"antenna", [](Holvex &h) { return h.RK_HFSelectAntenna(kAddress, 3); }, "00070102fe03f9", 1},
        {"rf field on", [](Holvex &h) { return h.RK_AntennaStatus(kAddress, true); }, "00070102210124", 1},
        {"baud to address 0", [](Holvex &h) { return h.RK_ComNewBound(5, 115200); }, "00070000010701", 0},
        {"serial", [&](Holvex &h) { return h.RK_GetReaderSerial(kAddress, out); }, "000601020500", 8},
        {"reader number", [&](Holvex &h) { return h.RK_GetReaderNo(kAddress, out); }, "00060102080d", 4},
        {"read memory", [&](Holvex &h) { return h.RK_ReadReaderMemory(kAddress, 0x10, 4, out); },
         "000c0102b1000000100004aa", 1},
        {"write memory", [&](Holvex &h) { return h.RK_WriteReaderMemory(kAddress, 0x20, 2, mem); },
         "000e0102b2000000200002aabb8c", 1},
        {"set param", [&](Holvex &h) { return h.RK_SetParam(kAddress, 5, 2, param); },
         "000901020f05010203", 1},
        {"set 433", [&](Holvex &h) { return h.RK_Set433ModuleParam(kAddress, module); },
         "000f0102fc010102030405060708f9", 1},
        {"get 433", [&](Holvex &h) { return h.RK_Get433ModuleParam(kAddress, out); }, "00070102fc00f8", 1},
        {"pass-through", [&](Holvex &) { return RK_SendCMD(kAddress, 7, 30, 1, pass, outLen, out); },
         "00090102fb071e55bd", 1},
        {"display", [](Holvex &h) { return h.RK_LEDDisplay(kAddress, 1, "12.5"); },
         "000b0102090431322e351d", 1},
    };
    for (const RequestRow &row : rows) {
        SCOPED_TRACE(row.what);
        reader->log.clear();
        EXPECT_EQ(row.call(hv), row.result);
        EXPECT_EQ(lastRequest(), row.request);
    }
}

// Reply checks: a literal good reply first, then one changed field per row.
struct ReplyRow {
    const char *what;
    FaultSpec fault;
    int result;
};

TEST_F(HidLink, ReplyChecks)
{
    const std::vector<ReplyRow> rows = {
        {"bad check byte", {Fault::BadCheck}, -1},
        {"non-zero status", {Fault::Status, 1}, 0},
        {"silence", {Fault::Silence}, -1},
        {"another address", {Fault::WrongAddress, 0x0777}, 0x0203},
        {"another command", {Fault::WrongCommand, 0x44}, 0x0203},
        {"short of status", {Fault::Short, 5}, -1},
        {"over the frame limit", {Fault::Oversized, 201}, -1},
        {"five reports long", {Fault::Oversized, 300}, -1},
        {"at the frame limit", {Fault::Oversized, 200}, 0x0203},
        // Length field 0x0030, XOR still 0: the field is not compared.
        {"wrong length field", {Fault::Garbage, 0, emu::fromHex("003001020400020336")}, 0x0203},
    };
    EXPECT_EQ(hv.RK_GetReaderVersion(kAddress), 0x0203);
    for (const ReplyRow &row : rows) {
        SCOPED_TRACE(row.what);
        reader->inject(row.fault);
        EXPECT_EQ(hv.RK_GetReaderVersion(kAddress), row.result);
        EXPECT_TRUE(reader->faults.empty());
        // Nothing is left behind for the next command.
        EXPECT_TRUE(emu::usbLink(*reader).pending.empty());
    }
}

// A reply that did not end cleanly leaves the link resynchronised: whatever
// was still queued (the rest of an over-long reply, a late one) is dropped
// before the next request, which then gets its own answer.
struct ResyncRow {
    const char *what;
    std::function<void(emu::Reader &)> before;   // sets up the failing exchange
    std::function<void(emu::Reader &)> after;    // what arrives once it failed
};

TEST_F(HidLink, NextCommandSucceedsAfterAnUncleanReply)
{
    // A reply the reader never sent for the next command: version 0x0909.
    const Bytes stale = replyFrame(kAddress, 0x04, 0, {0x09, 0x09});
    auto queueFrame = [](emu::Reader &r, const Bytes &frame) {
        for (const Bytes &rep : emu::frameToReports(frame))
            emu::queueInReport(r, rep);
    };
    Bytes badCheck = stale;
    badCheck.back() ^= 0x01;
    const std::vector<ResyncRow> rows = {
        {"reply of 1000 bytes, past the report limit",
         [](emu::Reader &r) { r.inject({Fault::Oversized, 1000}); }, nullptr},
        {"reply of 4000 bytes", [](emu::Reader &r) { r.inject({Fault::Oversized, 4000}); }, nullptr},
        {"late reply after a time-out", [](emu::Reader &r) { r.inject({Fault::Silence}); },
         [&](emu::Reader &r) { queueFrame(r, stale); }},
        {"reply failing its check, another queued behind it",
         [&](emu::Reader &r) {
             r.inject({Fault::Silence});
             queueFrame(r, badCheck);
             queueFrame(r, stale);
         },
         nullptr},
        {"empty report, another reply queued behind it",
         [&](emu::Reader &r) {
             r.inject({Fault::Silence});
             emu::queueInReport(r, Bytes(64, 0));
             queueFrame(r, stale);
         },
         nullptr},
        {"report count past the payload, the rest queued behind it",
         [&](emu::Reader &r) {
             r.inject({Fault::Silence});
             Bytes report(64, 0);
             report[0] = 64;
             emu::queueInReport(r, report);
             queueFrame(r, stale);
         },
         nullptr},
    };
    for (const ResyncRow &row : rows) {
        SCOPED_TRACE(row.what);
        row.before(*reader);
        EXPECT_EQ(hv.RK_GetReaderVersion(kAddress), -1);
        if (row.after)
            row.after(*reader);
        reader->log.clear();
        EXPECT_EQ(hv.RK_GetReaderVersion(kAddress), 0x0203);
        EXPECT_EQ(lastRequest(), "000601020401");
        EXPECT_TRUE(emu::usbLink(*reader).pending.empty());
    }
}

TEST_F(HidLink, CleanRepliesCostNoExtraRead)
{
    auto &ctl = reader->state<emu::ReaderControl>();
    ctl.serial.resize(129);   // a reply of three reports
    unsigned char out[256];
    for (int i = 0; i < 2; i++) {
        g_inTransfers = 0;
        EXPECT_EQ(hv.RK_GetReaderVersion(kAddress), 0x0203);
        EXPECT_EQ(g_inTransfers, 1);
        g_inTransfers = 0;
        EXPECT_EQ(hv.RK_GetReaderSerial(kAddress, out), 129);
        EXPECT_EQ(g_inTransfers, 3);
    }
    // After a failed exchange only the next request drains the input; the
    // one after it is back to the reply's own reads.
    reader->inject({Fault::Silence});
    EXPECT_EQ(hv.RK_GetReaderVersion(kAddress), -1);
    g_inTransfers = 0;
    EXPECT_EQ(hv.RK_GetReaderVersion(kAddress), 0x0203);
    EXPECT_EQ(g_inTransfers, 2);   // one empty drain read, one report
    g_inTransfers = 0;
    EXPECT_EQ(hv.RK_GetReaderVersion(kAddress), 0x0203);
    EXPECT_EQ(g_inTransfers, 1);
}

TEST_F(HidLink, ReplyOverThreeReports)
{
    auto &ctl = reader->state<emu::ReaderControl>();
    ctl.serial.resize(129);   // frame of 136 bytes: 63, 63 and 10 payload bytes
    for (size_t i = 0; i < ctl.serial.size(); i++) ctl.serial[i] = uint8_t(i * 7);
    unsigned char out[256];
    memset(out, 0xEE, sizeof out);
    ASSERT_EQ(hv.RK_GetReaderSerial(kAddress, out), 129);
    EXPECT_EQ(Bytes(out, out + 129), ctl.serial);
    EXPECT_EQ(out[129], 0xEE);
    EXPECT_EQ(emu::usbLink(*reader).in.size(), 3u);
}

TEST_F(HidLink, ReplyOfOneFullReport)
{
    unsigned char out[256];
    // 56 data bytes make a 63-byte frame: with the reader's trailing empty
    // report the reply ends there.
    reader->state<emu::ReaderControl>().serial = Bytes(56, 0x5A);
    ASSERT_EQ(hv.RK_GetReaderSerial(kAddress, out), 56);
    EXPECT_EQ(emu::usbLink(*reader).in.size(), 2u);

    // Without it, the library reads on until its report limit and still
    // takes the 63 bytes it has.
    reader->inject({Fault::Silence});
    Bytes frame = replyFrame(kAddress, 0x05, 0, Bytes(56, 0x3C));
    ASSERT_EQ(frame.size(), 63u);
    Bytes report(64, 0);
    report[0] = 63;
    std::copy(frame.begin(), frame.end(), report.begin() + 1);
    emu::queueInReport(*reader, report);
    ASSERT_EQ(hv.RK_GetReaderSerial(kAddress, out), 56);
    EXPECT_EQ(Bytes(out, out + 56), Bytes(56, 0x3C));
}

TEST_F(HidLink, ReportCountOverPayloadIsRejected)
{
    reader->inject({Fault::Silence});
    Bytes report(64, 0);
    report[0] = 64;   // more than a report can carry
    emu::queueInReport(*reader, report);
    unsigned char out[256];
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(hv.RK_GetReaderSerial(kAddress, out), -1);
    EXPECT_EQ(out[0], 0xEE);
}

TEST_F(HidLink, FramesOf63And64BytesSplitIntoReports)
{
    unsigned char param[64] = {0};
    unsigned char out[256];
    int outLen = 0;
    // 55 parameter bytes: 57 data bytes, a frame of 63.
    ASSERT_EQ(RK_SendCMD(kAddress, 1, 1, 55, param, outLen, out), 1);
    auto &sent = emu::usbLink(*reader).out;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][0], 63);
    EXPECT_EQ(sent[1][0], 0);
    EXPECT_EQ(sent[1], Bytes(64, 0));
    EXPECT_EQ(outLen, 55);

    sent.clear();
    ASSERT_EQ(RK_SendCMD(kAddress, 1, 1, 56, param, outLen, out), 1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][0], 63);
    EXPECT_EQ(sent[1][0], 1);
    EXPECT_EQ(reader->log.back().request.size(), 64u);
}

TEST_F(HidLink, FailedReportWriteFails)
{
    reader->usb.writeFailures = 1;
    EXPECT_EQ(hv.RK_Buzzer(kAddress, 1, 1, 1), -1);
    EXPECT_EQ(hv.RK_Buzzer(kAddress, 1, 1, 1), 1);
}

TEST_F(HidLink, ComFreeDeselectsTheOpenUsbReader)
{
    EXPECT_EQ(hv.RK_ComFree(), 1);
    EXPECT_EQ(hv.RK_GetReaderID(0), -1);
    EXPECT_EQ(hv.RK_Buzzer(kAddress, 1, 1, 1), -1);
    EXPECT_TRUE(reader->log.empty());
    EXPECT_EQ(emu::openHandleCount(), 1u);   // the device stays open

    // Opening again selects the HID link; the old device is closed first.
    ASSERT_EQ(hv.RK_USBHIDInitial(), 1);
    EXPECT_EQ(emu::openHandleCount(), 1u);
    EXPECT_EQ(hv.RK_GetReaderID(0), kAddress);
}

TEST_F(HidLink, CloseTwiceAndOperationsAfterClose)
{
    EXPECT_EQ(hv.RK_USBHIDFree(), 1);
    EXPECT_EQ(hv.RK_USBHIDFree(), 0);
    EXPECT_EQ(hv.RK_GetReaderVersion(kAddress), -1);
    EXPECT_EQ(hv.RK_AntennaStatus(kAddress, true), -1);
    EXPECT_TRUE(reader->log.empty());
}

TEST_F(HidLink, TwoObjectsShareTheOneLink)
{
    Holvex other;
    EXPECT_EQ(other.RK_GetReaderID(0), kAddress);
    EXPECT_EQ(other.RK_GetDLLVersion(), 7);
}

// Failed opens give back everything they took and leave the selector on
// the HID link, whose operations then fail at the send.
struct OpenFailureRow {
    const char *what;
    std::function<void(emu::Reader &)> arrange;
    int result;
};

TEST_F(HidLink, FailedOpensReleaseEverything)
{
    const std::vector<OpenFailureRow> rows = {
        {"device will not open", [](emu::Reader &r) { r.usb.openError = LIBUSB_ERROR_ACCESS; }, -2},
        {"claim refused, detach refused",
         [](emu::Reader &r) {
             r.usb.kernelDriver = true;
             r.usb.detachError = LIBUSB_ERROR_ACCESS;
         },
         -1},
        {"no reader attached", [](emu::Reader &r) { r.attached = false; }, -1},
        {"descriptor unreadable", [](emu::Reader &r) { r.usb.descriptorError = LIBUSB_ERROR_IO; }, -1},
    };
    for (const OpenFailureRow &row : rows) {
        SCOPED_TRACE(row.what);
        hv.RK_USBHIDFree();
        Emulator::instance().reset();
        reader = Emulator::instance().hf();
        row.arrange(*reader);
        EXPECT_EQ(hv.RK_USBHIDInitial(), row.result);
        EXPECT_EQ(emu::openHandleCount(), 0u);
        EXPECT_EQ(emu::contextCount(), 0u);
        EXPECT_EQ(emu::liveDeviceCount(), 0u);
        EXPECT_EQ(emu::configDescriptorCount(), 0u);
        EXPECT_EQ(hv.RK_Buzzer(0, 1, 1, 1), -1);
        EXPECT_TRUE(reader->log.empty());
    }
    Emulator::instance().reset();
    Emulator::instance().initFailures = 1;
    EXPECT_EQ(hv.RK_USBHIDInitial(), -1);
    EXPECT_EQ(emu::contextCount(), 0u);
}

TEST_F(HidLink, KernelDriverIsDetachedOnce)
{
    hv.RK_USBHIDFree();
    reader->usb.kernelDriver = true;
    ASSERT_EQ(hv.RK_USBHIDInitial(), 1);
    EXPECT_EQ(hv.RK_GetReaderID(0), kAddress);
}

// ---- scan and open by address ----

std::vector<int> g_found;
void found(int id) { g_found.push_back(id); }

class TwoReaders : public HfReader {
protected:
    void SetUp() override
    {
        HfReader::SetUp();
        hv.RK_USBHIDFree();
        reader->address = 1;
        second = &Emulator::instance().addReader(emu::ReaderKind::HF, 2);
        g_found.clear();
    }
    emu::Reader *second = nullptr;
};

TEST_F(TwoReaders, ScanReportsEachAddressAndLeavesNoneOpen)
{
    EXPECT_GE(hv.RK_SCANReader(found), 0);
    EXPECT_EQ(g_found, (std::vector<int>{1, 2}));
    EXPECT_EQ(emu::openHandleCount(), 0u);
    EXPECT_EQ(emu::contextCount(), 0u);
    // Both were asked at address 0; the foreign device was never written.
    ASSERT_EQ(reader->log.size(), 1u);
    EXPECT_EQ(emu::toHex(reader->log[0].request), "000600000305");
    ASSERT_EQ(second->log.size(), 1u);
    EXPECT_EQ(Emulator::instance().foreignWrites, 0);
    // The HID link is selected but no reader is open.
    EXPECT_EQ(hv.RK_GetReaderID(0), -1);
}

TEST_F(TwoReaders, ScanReportsAReaderThatDoesNotAnswer)
{
    second->inject({Fault::Silence});
    reader->inject({Fault::Status, 1});
    hv.RK_SCANReader(found);
    EXPECT_EQ(g_found, (std::vector<int>{0, -1}));
}

TEST_F(TwoReaders, ScanWithNoReaderCallsNothing)
{
    reader->attached = false;
    second->attached = false;
    hv.RK_SCANReader(found);
    EXPECT_TRUE(g_found.empty());
    EXPECT_EQ(emu::openHandleCount(), 0u);
}

TEST_F(TwoReaders, ScanClosesAReaderLeftOpen)
{
    ASSERT_EQ(hv.RK_USBHIDInitial(), 1);
    hv.RK_SCANReader(found);
    EXPECT_EQ(g_found, (std::vector<int>{1, 2}));
    EXPECT_EQ(emu::openHandleCount(), 0u);
}

TEST_F(TwoReaders, ScanFailures)
{
    Emulator::instance().initFailures = 1;
    EXPECT_EQ(hv.RK_SCANReader(found), -1);
    Emulator::instance().listFailures = 1;
    EXPECT_EQ(hv.RK_SCANReader(found), -2);
    EXPECT_TRUE(g_found.empty());
    EXPECT_EQ(emu::contextCount(), 0u);
}

TEST_F(TwoReaders, OpenByAddress)
{
    ASSERT_EQ(hv.RK_USBHIDInitialEx2(2), 2);
    EXPECT_EQ(emu::openHandleCount(), 1u);
    EXPECT_EQ(hv.RK_Buzzer(2, 1, 2, 3), 1);
    EXPECT_EQ(second->state<emu::ReaderControl>().buzzerCount, 1);
    EXPECT_EQ(reader->state<emu::ReaderControl>().buzzerCount, 0);
    EXPECT_EQ(hv.RK_USBHIDFree(), 1);
}

TEST_F(TwoReaders, OpenByAddressNobodyHas)
{
    EXPECT_EQ(hv.RK_USBHIDInitialEx2(7), -1);
    EXPECT_EQ(emu::openHandleCount(), 0u);
    EXPECT_EQ(emu::contextCount(), 0u);
    EXPECT_EQ(reader->log.size(), 1u);
    EXPECT_EQ(second->log.size(), 1u);

    // A negative address asks no reader.
    EXPECT_EQ(hv.RK_USBHIDInitialEx2(-1), -1);
    EXPECT_EQ(reader->log.size(), 1u);
    EXPECT_EQ(second->log.size(), 1u);

    Emulator::instance().listFailures = 1;
    EXPECT_EQ(hv.RK_USBHIDInitialEx2(1), -2);
    EXPECT_EQ(emu::contextCount(), 0u);
}

}  // namespace
