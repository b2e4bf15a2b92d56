// Test-side view of the fake libusb: what the library left open, and the
// raw reports that crossed the emulated USB link.
#ifndef EMU_FAKEUSB_H
#define EMU_FAKEUSB_H

#include "emulator.h"

#include <chrono>
#include <deque>

namespace emu {

constexpr size_t kReportSize = 64;
constexpr size_t kReportPayload = 63;
constexpr uint8_t kEndpointIn = 0x81, kEndpointOut = 0x01;

// USB state of one emulated reader, kept in reader.state<UsbLink>().
struct UsbLink {
    std::vector<Bytes> out;        // every OUT report received, as sent (64 bytes)
    std::vector<Bytes> in;         // every IN report delivered
    std::deque<Bytes> pending;     // IN reports not yet read
    Bytes partial;                 // request frame being reassembled
    bool discarding = false;       // skipping a rejected frame up to its last report
    const void *claimedBy = nullptr;   // the handle holding the HID interface
    int closedWhileClaimed = 0;    // handles closed without releasing the interface
    int badReports = 0;            // OUT reports with a payload count over 63
    // The time-out (ms) the library passed with each interrupt transfer,
    // in the order made, whether or not it delivered anything.
    std::vector<unsigned> inTimeouts, outTimeouts;
    // IN reports are held back until then (UsbFaults::replyDelayMs).
    std::chrono::steady_clock::time_point heldUntil{};
};

// Things the library has not given back. All 0 after a clean close.
size_t openHandleCount();
size_t contextCount();             // contexts not yet exited, the default one included
size_t liveDeviceCount();          // device objects still referenced
size_t configDescriptorCount();    // config descriptors not yet freed

// The reader's USB state (creates it on first use).
UsbLink &usbLink(Reader &r);
// Queues one raw IN report (up to 64 bytes, delivered as given), for replies
// that the frame path cannot produce: a count byte over 63, a reader that
// sends full reports and then goes silent.
void queueInReport(Reader &r, Bytes report);
// Splits a frame into 64-byte reports the way a reader sends it.
std::vector<Bytes> frameToReports(const Bytes &frame);

}  // namespace emu

#endif
