// The fake libusb: the libusb functions the libraries call, presenting the
// emulated readers (and one foreign HID device) as USB HID devices.
//
// Transfers never block on silence: an IN transfer with nothing pending
// times out at once, so a test of a silent reader costs no wall-clock time.
// Only a reply held back by a reply delay is waited for.
#include "fakeusb.h"

#include <libusb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

// The opaque libusb types, given a body here.
struct libusb_context {
    bool isDefault = false;
};

// Reference-counted: newDevice starts it at 1 for the list that holds it, and libusb_unref_device
// deletes it when the count reaches 0. Every listing makes fresh objects, so two lists never share
// a device.
struct libusb_device {
    int refs = 1;
    emu::Reader *reader = nullptr;   // null: the foreign device
    // deviceAlive compares this with the emulator's current generation, so an emulator reset makes
    // every earlier device dead even while the object lives on until its last reference is
    // dropped.
    unsigned generation = 0;         // emulator generation it was listed in
    // The foreign device gets 1 and readers get 2 onward. This is also returned as the port
    // number.
    uint8_t address = 0;             // USB device address on the bus
};

// Holds its own reference to dev, taken in openDevice and dropped in libusb_close. claimed is per
// handle, while the reader's UsbLink::claimedBy records which single handle holds the interface.
struct libusb_device_handle {
    libusb_device *dev = nullptr;
    bool claimed = false;
};

namespace emu {
namespace {

constexpr uint8_t kHidClass = 3;
constexpr uint8_t kInterruptType = 3;   // LIBUSB_TRANSFER_TYPE_INTERRUPT

// Bookkeeping behind the leak counters the tests read. handles doubles as the set of live handles:
// most entry points check membership, so a closed handle yields LIBUSB_ERROR_INVALID_PARAM instead
// of being used.
struct Books {
    int defaultRefs = 0;                 // libusb_init(NULL) calls not yet exited
    libusb_context defaultCtx{true};
    // Contexts made by libusb_init with a non-null pointer. libusb_exit erases and deletes them.
    std::set<libusb_context *> contexts;
    std::set<libusb_device_handle *> handles;
    // libusb_device objects not yet deleted: raised in newDevice, lowered when the last reference
    // goes.
    size_t devices = 0;
    // Config descriptors handed out by libusb_get_config_descriptor and not yet freed.
    size_t configs = 0;
};

Books &books() {
    static Books *b = new Books;   // outlives static destructors, like the emulator
    return *b;
}

// All fake libusb state is guarded by the emulator's mutex. It is recursive because entry points
// call each other while holding it, as libusb_open_device_with_vid_pid does through
// libusb_get_device_list and libusb_free_device_list.
std::recursive_mutex &mu() { return Emulator::instance().mutex; }

// A null context and the address of defaultCtx both mean the default context, which is valid only
// while libusb_init(NULL) calls outnumber the matching exits.
bool contextValid(libusb_context *ctx) {
    Books &b = books();
    if (!ctx || ctx == &b.defaultCtx) return b.defaultRefs > 0;
    return b.contexts.count(ctx) > 0;
}

// A device is usable while the emulator has not been reset since it was
// listed and its reader is still plugged in.
bool deviceAlive(const libusb_device *dev) {
    Emulator &e = Emulator::instance();
    if (!dev || dev->generation != e.generation) return false;
    return dev->reader ? dev->reader->attached : e.foreignDevice;
}

uint16_t vidOf(const libusb_device *d) { return d->reader ? d->reader->vid : kForeignVid; }
uint16_t pidOf(const libusb_device *d) { return d->reader ? d->reader->pid : kForeignPid; }

// Faults of the device, or none for the foreign device.
UsbFaults *faultsOf(libusb_device *d) {
    // The shared static is zeroed on each call, so the foreign device reports no open or
    // descriptor error whatever a caller wrote into it earlier.
    static UsbFaults none;
    if (!d->reader) {
        none = UsbFaults{};
        return &none;
    }
    return &d->reader->usb;
}

// Takes one count of a countdown fault.
bool fire(int &counter) {
    // A counter of 2 makes the next two calls fail and the third succeed. Zero or a negative count
    // never fires.
    if (counter <= 0) return false;
    --counter;
    return true;
}

// The caller holds the lock. The initial reference belongs to the device list and is dropped by
// libusb_free_device_list with unref set.
libusb_device *newDevice(Reader *r, uint8_t address) {
    auto *d = new libusb_device;
    d->reader = r;
    d->generation = Emulator::instance().generation;
    d->address = address;
    ++books().devices;
    return d;
}

// The reader's firmware side of an OUT report: reassemble the frame that the
// reports carry and queue the reply as IN reports.
int receiveReport(Reader &r, const uint8_t *data, int length) {
    // Each report carries a payload count in byte 0 (0 to 63) followed by the payload. A count of
    // 63 means more reports follow, and a shorter one ends the write. The reassembled frame starts
    // with a big-endian length that counts the whole frame, these two bytes included.
    UsbLink &link = usbLink(r);
    Bytes report(data, data + length);
    // Recorded before any check, so rejected reports show up in out too.
    link.out.push_back(report);
    size_t count = report[0];
    // A count over 63, or one that runs past the end of the report, drops whatever was being
    // reassembled.
    if (count > kReportPayload || count + 1 > report.size()) {
        ++link.badReports;
        link.partial.clear();
        link.discarding = false;
        return LIBUSB_ERROR_IO;
    }
    bool last = count < kReportPayload;
    // Skips the remaining reports of a frame already rejected, until the write's last report.
    if (link.discarding) {
        if (last) link.discarding = false;
        return 0;
    }
    link.partial.insert(link.partial.end(), report.begin() + 1, report.begin() + 1 + long(count));
    // The frame length cannot be read until two payload bytes have arrived.
    if (link.partial.size() < 2) {
        // The trailing empty report of a frame of 63 bytes lands here.
        if (last) link.partial.clear();
        return 0;
    }
    // For example, a payload starting 0x00 0x0A gives need 10: a frame of 10 bytes, the length
    // bytes among them.
    size_t need = size_t(link.partial[0]) << 8 | link.partial[1];
    if (need < 6 || need > kMaxFrame) {
        // No sound frame has this length: hand it over to be logged and
        // dropped, and skip the rest of this write.
        r.handleFrame(link.partial);
        link.partial.clear();
        // If this report was already the last one, there is nothing left to skip.
        link.discarding = !last;
        return 0;
    }
    // The frame is incomplete: wait for more reports, unless this write has ended.
    if (link.partial.size() < need) {
        if (last) {
            // The write ended early: the frame is short.
            r.handleFrame(link.partial);
            link.partial.clear();
        }
        return 0;
    }
    // Payload bytes past need are dropped by the clear below. With need 10 and a first report of
    // 63 bytes, 53 bytes are lost.
    Bytes frame(link.partial.begin(), link.partial.begin() + long(need));
    link.partial.clear();
    // The reply frame goes out as reports in pending, read one per IN transfer.
    for (Bytes &rep : frameToReports(r.handleFrame(frame))) link.pending.push_back(std::move(rep));
    // heldUntil is set only when a delay is configured. Otherwise it keeps its old value, which is
    // normally already past.
    if (r.usb.replyDelayMs > 0)
        link.heldUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(r.usb.replyDelayMs);
    return 0;
}

// Whether a pending reply may be read now. A reply held back is waited for
// within the read's time-out (0: none), with the emulator let go meanwhile
// so that the control channel keeps answering.
bool replyDue(std::unique_lock<std::recursive_mutex> &lock, libusb_device_handle *h, unsigned timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = usbLink(*h->dev->reader).heldUntil;
    Clock::duration wait = until - Clock::now();
    // If nothing is held back, or the hold has expired, the read goes ahead without waiting.
    if (wait <= Clock::duration::zero()) return true;
    // With 500 ms still to go and a time-out of 100, it sleeps 100 ms and then reports not due, so
    // the transfer times out. A time-out of 0 sleeps the full remaining delay.
    if (timeout > 0) wait = std::min<Clock::duration>(wait, std::chrono::milliseconds(timeout));
    lock.unlock();
    std::this_thread::sleep_for(wait);
    lock.lock();
    // The scene may have changed meanwhile.
    return books().handles.count(h) && deviceAlive(h->dev) && h->dev->reader
           && Clock::now() >= usbLink(*h->dev->reader).heldUntil;
}

// Backs libusb_interrupt_transfer for both directions. Which endpoint is used decides the path;
// any other endpoint is LIBUSB_ERROR_NOT_FOUND.
int transfer(libusb_device_handle *h, unsigned char endpoint, unsigned char *data, int length,
             int *transferred, unsigned int timeout) {
    std::unique_lock<std::recursive_mutex> lock(mu());
    // Zeroed first so every error return reports nothing transferred.
    if (transferred) *transferred = 0;
    if (!h || !books().handles.count(h)) return LIBUSB_ERROR_INVALID_PARAM;
    if (!deviceAlive(h->dev)) return LIBUSB_ERROR_NO_DEVICE;
    if (!h->claimed) return LIBUSB_ERROR_IO;   // the library must claim before it talks
    if (!data || length <= 0) return LIBUSB_ERROR_INVALID_PARAM;
    Reader *r = h->dev->reader;
    // Time-outs are recorded once the handle, device, claim and buffer checks pass, and before
    // injected faults, so failed transfers are logged too.
    if (r && endpoint == kEndpointIn) usbLink(*r).inTimeouts.push_back(timeout);
    if (r && endpoint == kEndpointOut) usbLink(*r).outTimeouts.push_back(timeout);
    if (endpoint == kEndpointOut) {
        // Reports shorter than 64 bytes are accepted; receiveReport only checks the count against
        // what was passed.
        if (size_t(length) > kReportSize) return LIBUSB_ERROR_INVALID_PARAM;
        // Writes to the foreign device are accepted in full and counted, reaching no reader.
        if (!r) {
            ++Emulator::instance().foreignWrites;
            if (transferred) *transferred = length;
            return 0;
        }
        // An injected write failure uses up one count and never reaches the firmware side.
        if (fire(r->usb.writeFailures)) return LIBUSB_ERROR_IO;
        int rc = receiveReport(*r, data, length);
        if (rc == 0 && transferred) *transferred = length;
        return rc;
    }
    if (endpoint == kEndpointIn) {
        // The foreign device never answers, so its reads time out at once.
        if (!r) return LIBUSB_ERROR_TIMEOUT;
        if (fire(r->usb.readFailures)) return LIBUSB_ERROR_IO;
        // replyDue may release the lock and sleep, so state read before this call may be stale
        // afterwards.
        if (usbLink(*r).pending.empty() || !replyDue(lock, h, timeout)) return LIBUSB_ERROR_TIMEOUT;
        // The link is fetched again through the handle and pending checked again, since another
        // thread may have read the reply while the lock was free.
        UsbLink &link = usbLink(*h->dev->reader);
        if (link.pending.empty()) return LIBUSB_ERROR_TIMEOUT;
        Bytes rep = std::move(link.pending.front());
        link.pending.pop_front();
        // The report is consumed and logged before the size check, so a read with a buffer too
        // small loses it.
        link.in.push_back(rep);
        if (rep.size() > size_t(length)) return LIBUSB_ERROR_OVERFLOW;
        std::memcpy(data, rep.data(), rep.size());
        if (transferred) *transferred = int(rep.size());
        return 0;
    }
    return LIBUSB_ERROR_NOT_FOUND;
}

// The caller holds the lock. The handle takes its own device reference, so the handle stays usable
// after the device list is freed.
int openDevice(libusb_device *dev, libusb_device_handle **out) {
    if (!deviceAlive(dev)) return LIBUSB_ERROR_NO_DEVICE;
    if (int e = faultsOf(dev)->openError) return e;
    auto *h = new libusb_device_handle;
    h->dev = libusb_ref_device(dev);
    books().handles.insert(h);
    *out = h;
    return 0;
}

}  // namespace

size_t openHandleCount() {
    std::lock_guard<std::recursive_mutex> lock(mu());
    return books().handles.size();
}

size_t contextCount() {
    std::lock_guard<std::recursive_mutex> lock(mu());
    // The default context counts once, however many libusb_init(NULL) calls are outstanding.
    return books().contexts.size() + (books().defaultRefs > 0 ? 1 : 0);
}

size_t liveDeviceCount() {
    std::lock_guard<std::recursive_mutex> lock(mu());
    return books().devices;
}

size_t configDescriptorCount() {
    std::lock_guard<std::recursive_mutex> lock(mu());
    return books().configs;
}

UsbLink &usbLink(Reader &r) { return r.state<UsbLink>(); }

// The report goes into pending as given: not split, not padded and not checked. A pending reply
// delay still applies when it is read.
void queueInReport(Reader &r, Bytes report) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    usbLink(r).pending.push_back(std::move(report));
}

// A 100-byte frame gives reports with counts 63 and 37. A 63-byte frame gives 63 and then 0. Each
// report is padded with zeros to 64 bytes, and an empty frame gives none.
std::vector<Bytes> frameToReports(const Bytes &frame) {
    std::vector<Bytes> reports;
    if (frame.empty()) return reports;
    // A frame that fills its last report exactly is closed by an empty one.
    for (size_t at = 0; at <= frame.size(); at += kReportPayload) {
        size_t n = std::min(kReportPayload, frame.size() - at);
        Bytes rep(kReportSize, 0);
        rep[0] = uint8_t(n);
        std::copy(frame.begin() + long(at), frame.begin() + long(at + n), rep.begin() + 1);
        reports.push_back(std::move(rep));
        if (n < kReportPayload) break;
    }
    return reports;
}

}  // namespace emu

using namespace emu;

extern "C" {

// initFailures makes init fail before anything is counted. A null ctx only bumps the default
// context's count.
int LIBUSB_CALL libusb_init(libusb_context **ctx) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    if (fire(Emulator::instance().initFailures)) return LIBUSB_ERROR_OTHER;
    Books &b = books();
    if (!ctx) {
        ++b.defaultRefs;
        return 0;
    }
    auto *c = new libusb_context;
    b.contexts.insert(c);
    *ctx = c;
    return 0;
}

// An unknown context is ignored. The default count never goes below zero.
void LIBUSB_CALL libusb_exit(libusb_context *ctx) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    Books &b = books();
    if (!ctx || ctx == &b.defaultCtx) {
        if (b.defaultRefs > 0) --b.defaultRefs;
        return;
    }
    if (b.contexts.erase(ctx)) delete ctx;
}

// Debug level and options are accepted and ignored.
void LIBUSB_CALL libusb_set_debug(libusb_context *, int) {}

int LIBUSB_CALL libusb_set_option(libusb_context *, enum libusb_option, ...) { return 0; }

const char *LIBUSB_CALL libusb_error_name(int code) {
    switch (code) {
    case LIBUSB_SUCCESS: return "LIBUSB_SUCCESS";
    case LIBUSB_ERROR_IO: return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM: return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS: return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE: return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND: return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY: return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT: return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_OVERFLOW: return "LIBUSB_ERROR_OVERFLOW";
    case LIBUSB_ERROR_PIPE: return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_INTERRUPTED: return "LIBUSB_ERROR_INTERRUPTED";
    case LIBUSB_ERROR_NO_MEM: return "LIBUSB_ERROR_NO_MEM";
    case LIBUSB_ERROR_NOT_SUPPORTED: return "LIBUSB_ERROR_NOT_SUPPORTED";
    case LIBUSB_ERROR_OTHER: return "LIBUSB_ERROR_OTHER";
    default: return "**UNKNOWN**";
    }
}

// Returns the same text as libusb_error_name.
const char *LIBUSB_CALL libusb_strerror(int code) { return libusb_error_name(code); }

// Each call makes new device objects, one per attached reader plus the foreign device when
// present. The array gets a trailing null, and the returned count excludes it.
ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context *ctx, libusb_device ***list) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    if (!list || !contextValid(ctx)) return LIBUSB_ERROR_INVALID_PARAM;
    Emulator &e = Emulator::instance();
    if (fire(e.listFailures)) return LIBUSB_ERROR_NO_MEM;
    std::vector<libusb_device *> devs;
    // The foreign device comes first, so a loose match picks it.
    if (e.foreignDevice) devs.push_back(newDevice(nullptr, 1));
    // An address follows the reader's position in the emulator's list, attached or not, so with
    // reader A unplugged, reader B still gets address 3.
    uint8_t address = 2;
    for (auto &r : e.readers) {
        if (r->attached) devs.push_back(newDevice(r.get(), address));
        ++address;
    }
    // calloc with one spare slot leaves the terminating null that libusb_free_device_list walks
    // to.
    auto **arr = static_cast<libusb_device **>(std::calloc(devs.size() + 1, sizeof(libusb_device *)));
    std::copy(devs.begin(), devs.end(), arr);
    *list = arr;
    return ssize_t(devs.size());
}

// Relies on the null terminator, so it takes only arrays from libusb_get_device_list.
void LIBUSB_CALL libusb_free_device_list(libusb_device **list, int unref_devices) {
    if (!list) return;
    if (unref_devices)
        for (libusb_device **d = list; *d; ++d) libusb_unref_device(*d);
    std::free(list);
}

libusb_device *LIBUSB_CALL libusb_ref_device(libusb_device *dev) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    if (dev) ++dev->refs;
    return dev;
}

void LIBUSB_CALL libusb_unref_device(libusb_device *dev) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    if (!dev || --dev->refs > 0) return;
    --books().devices;
    delete dev;
}

// A dead device still gets a descriptor. The injected descriptor error applies only while it is
// alive.
int LIBUSB_CALL libusb_get_device_descriptor(libusb_device *dev, struct libusb_device_descriptor *desc) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    if (!dev || !desc) return LIBUSB_ERROR_INVALID_PARAM;
    if (deviceAlive(dev))
        if (int e = faultsOf(dev)->descriptorError) return e;
    std::memset(desc, 0, sizeof *desc);
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    desc->bcdUSB = 0x0110;
    desc->bMaxPacketSize0 = 8;
    // The reader's configured IDs, or the foreign IDs for the foreign device.
    desc->idVendor = vidOf(dev);
    desc->idProduct = pidOf(dev);
    desc->bcdDevice = 0x0100;
    desc->iManufacturer = 1;
    desc->iProduct = 2;
    desc->bNumConfigurations = 1;
    return 0;
}

// One configuration, one HID interface, interrupt IN 0x81 and OUT 0x01.
namespace {
// One block holds every piece of the descriptor tree, so the single free in
// libusb_free_config_descriptor releases it all. config comes first, so its address is the
// block's.
struct ConfigBlock {
    libusb_config_descriptor config;
    libusb_interface iface;
    libusb_interface_descriptor alt;
    libusb_endpoint_descriptor eps[2];
};
}  // namespace

int LIBUSB_CALL libusb_get_config_descriptor(libusb_device *dev, uint8_t index,
                                             struct libusb_config_descriptor **config) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    if (!dev || !config) return LIBUSB_ERROR_INVALID_PARAM;
    if (index != 0) return LIBUSB_ERROR_NOT_FOUND;
    if (deviceAlive(dev))
        if (int e = faultsOf(dev)->descriptorError) return e;
    // calloc leaves every field not set below at zero.
    auto *b = static_cast<ConfigBlock *>(std::calloc(1, sizeof(ConfigBlock)));
    for (int i = 0; i < 2; ++i) {
        libusb_endpoint_descriptor &ep = b->eps[i];
        ep.bLength = LIBUSB_DT_ENDPOINT_SIZE;
        ep.bDescriptorType = LIBUSB_DT_ENDPOINT;
        ep.bEndpointAddress = i == 0 ? kEndpointIn : kEndpointOut;
        ep.bmAttributes = kInterruptType;
        ep.wMaxPacketSize = kReportSize;
        ep.bInterval = 1;
    }
    libusb_interface_descriptor &alt = b->alt;
    alt.bLength = LIBUSB_DT_INTERFACE_SIZE;
    alt.bDescriptorType = LIBUSB_DT_INTERFACE;
    alt.bInterfaceNumber = 0;
    alt.bNumEndpoints = 2;
    alt.bInterfaceClass = kHidClass;
    alt.endpoint = b->eps;
    b->iface.altsetting = &b->alt;
    b->iface.num_altsetting = 1;
    libusb_config_descriptor &c = b->config;
    c.bLength = LIBUSB_DT_CONFIG_SIZE;
    c.bDescriptorType = LIBUSB_DT_CONFIG;
    // With libusb's sizes of 9 for the config and interface and 7 per endpoint, this sums to 9 + 9
    // + 9 + 14 = 41.
    c.wTotalLength = LIBUSB_DT_CONFIG_SIZE + LIBUSB_DT_INTERFACE_SIZE + 9 + 2 * LIBUSB_DT_ENDPOINT_SIZE;
    c.bNumInterfaces = 1;
    c.bConfigurationValue = 1;
    c.bmAttributes = 0x80;
    c.MaxPower = 50;
    c.interface = &b->iface;
    *config = &b->config;
    ++books().configs;
    return 0;
}

// The only configuration is the active one.
int LIBUSB_CALL libusb_get_active_config_descriptor(libusb_device *dev,
                                                    struct libusb_config_descriptor **config) {
    return libusb_get_config_descriptor(dev, 0, config);
}

int LIBUSB_CALL libusb_get_config_descriptor_by_value(libusb_device *dev, uint8_t value,
                                                      struct libusb_config_descriptor **config) {
    // Configuration value 1 is index 0. Any other value is not found.
    if (value != 1) return LIBUSB_ERROR_NOT_FOUND;
    return libusb_get_config_descriptor(dev, 0, config);
}

void LIBUSB_CALL libusb_free_config_descriptor(struct libusb_config_descriptor *config) {
    if (!config) return;
    std::lock_guard<std::recursive_mutex> lock(mu());
    --books().configs;
    std::free(config);   // config is the first member of its ConfigBlock
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device *) { return 1; }
uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device *dev) { return dev ? dev->address : 0; }
uint8_t LIBUSB_CALL libusb_get_port_number(libusb_device *dev) { return dev ? dev->address : 0; }
int LIBUSB_CALL libusb_get_device_speed(libusb_device *) { return LIBUSB_SPEED_FULL; }
int LIBUSB_CALL libusb_get_max_packet_size(libusb_device *, unsigned char) { return int(kReportSize); }

// Dead devices fail with LIBUSB_ERROR_NO_DEVICE, and injected open errors come back as given.
int LIBUSB_CALL libusb_open(libusb_device *dev, libusb_device_handle **handle) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    if (!dev || !handle) return LIBUSB_ERROR_INVALID_PARAM;
    return openDevice(dev, handle);
}

// Only the first matching device is tried, even if opening it fails. Since the foreign device is
// listed first, it wins when its IDs match. The list is freed with unref, leaving the handle's own
// reference.
libusb_device_handle *LIBUSB_CALL libusb_open_device_with_vid_pid(libusb_context *ctx, uint16_t vid,
                                                                  uint16_t pid) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    libusb_device **list = nullptr;
    if (libusb_get_device_list(ctx, &list) < 0) return nullptr;
    libusb_device_handle *h = nullptr;
    for (libusb_device **d = list; *d; ++d) {
        if (vidOf(*d) == vid && pidOf(*d) == pid) {
            if (openDevice(*d, &h) != 0) h = nullptr;
            break;
        }
    }
    libusb_free_device_list(list, 1);
    return h;
}

void LIBUSB_CALL libusb_close(libusb_device_handle *h) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    // Closing an unknown or already closed handle does nothing.
    if (!h || !books().handles.erase(h)) return;
    // Closing the device file lets go of the interface, as the kernel does.
    if (h->claimed && deviceAlive(h->dev) && h->dev->reader) {
        UsbLink &link = usbLink(*h->dev->reader);
        ++link.closedWhileClaimed;
        if (link.claimedBy == h) link.claimedBy = nullptr;
    }
    libusb_unref_device(h->dev);
    delete h;
}

libusb_device *LIBUSB_CALL libusb_get_device(libusb_device_handle *h) { return h ? h->dev : nullptr; }

int LIBUSB_CALL libusb_set_configuration(libusb_device_handle *h, int configuration) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    if (!h || !books().handles.count(h)) return LIBUSB_ERROR_INVALID_PARAM;
    if (!deviceAlive(h->dev)) return LIBUSB_ERROR_NO_DEVICE;
    // -1, the unconfigured state, is accepted like configuration 1.
    return configuration == 1 || configuration == -1 ? 0 : LIBUSB_ERROR_NOT_FOUND;
}

// Answers 1 for any handle without checking it or taking the lock.
int LIBUSB_CALL libusb_get_configuration(libusb_device_handle *h, int *config) {
    if (!h || !config) return LIBUSB_ERROR_INVALID_PARAM;
    *config = 1;
    return 0;
}

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle *h, int iface) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    if (!h || !books().handles.count(h)) return LIBUSB_ERROR_INVALID_PARAM;
    if (!deviceAlive(h->dev)) return LIBUSB_ERROR_NO_DEVICE;
    if (iface != 0) return LIBUSB_ERROR_NOT_FOUND;
    // Claiming again through the same handle succeeds without further checks.
    if (h->claimed) return 0;
    if (Reader *r = h->dev->reader) {
        UsbLink &link = usbLink(*r);
        // An attached kernel driver or an injected claim failure makes the interface busy, as does
        // a claim held by another handle. The foreign device has no UsbLink and claims without
        // these checks.
        if (r->usb.kernelDriver || fire(r->usb.claimFailures)) return LIBUSB_ERROR_BUSY;
        if (link.claimedBy && link.claimedBy != h) return LIBUSB_ERROR_BUSY;
        link.claimedBy = h;
    }
    h->claimed = true;
    return 0;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle *h, int iface) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    if (!h || !books().handles.count(h)) return LIBUSB_ERROR_INVALID_PARAM;
    if (iface != 0 || !h->claimed) return LIBUSB_ERROR_NOT_FOUND;
    // The flag is cleared before the device check, so releasing on an unplugged device still frees
    // the handle's claim while returning LIBUSB_ERROR_NO_DEVICE.
    h->claimed = false;
    if (deviceAlive(h->dev) && h->dev->reader) {
        UsbLink &link = usbLink(*h->dev->reader);
        if (link.claimedBy == h) link.claimedBy = nullptr;
    } else {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    return 0;
}

int LIBUSB_CALL libusb_kernel_driver_active(libusb_device_handle *h, int iface) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    if (!h || !books().handles.count(h)) return LIBUSB_ERROR_INVALID_PARAM;
    if (!deviceAlive(h->dev)) return LIBUSB_ERROR_NO_DEVICE;
    if (iface != 0) return LIBUSB_ERROR_NOT_FOUND;
    // The foreign device never reports a kernel driver.
    return h->dev->reader && h->dev->reader->usb.kernelDriver ? 1 : 0;
}

int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle *h, int iface) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    if (!h || !books().handles.count(h)) return LIBUSB_ERROR_INVALID_PARAM;
    if (!deviceAlive(h->dev)) return LIBUSB_ERROR_NO_DEVICE;
    if (iface != 0) return LIBUSB_ERROR_NOT_FOUND;
    Reader *r = h->dev->reader;
    // An injected detach error comes before the driver check. Without a driver, detaching reports
    // not found.
    if (r && r->usb.detachError) return r->usb.detachError;
    if (!r || !r->usb.kernelDriver) return LIBUSB_ERROR_NOT_FOUND;
    r->usb.kernelDriver = false;
    return 0;
}

int LIBUSB_CALL libusb_attach_kernel_driver(libusb_device_handle *h, int iface) {
    std::lock_guard<std::recursive_mutex> lock(mu());
    if (!h || !books().handles.count(h)) return LIBUSB_ERROR_INVALID_PARAM;
    if (!deviceAlive(h->dev)) return LIBUSB_ERROR_NO_DEVICE;
    if (iface != 0 || !h->dev->reader) return LIBUSB_ERROR_NOT_FOUND;
    // Reattaching is refused while this handle holds the interface.
    if (h->claimed) return LIBUSB_ERROR_BUSY;
    h->dev->reader->usb.kernelDriver = true;
    return 0;
}

// Unsupported, so a library must detach the kernel driver itself.
int LIBUSB_CALL libusb_set_auto_detach_kernel_driver(libusb_device_handle *, int) {
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

int LIBUSB_CALL libusb_interrupt_transfer(libusb_device_handle *h, unsigned char endpoint,
                                          unsigned char *data, int length, int *transferred,
                                          unsigned int timeout) {
    return transfer(h, endpoint, data, length, transferred, timeout);
}

// Clears transferred like the interrupt path before failing.
int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle *, unsigned char, unsigned char *, int,
                                     int *transferred, unsigned int) {
    if (transferred) *transferred = 0;
    return LIBUSB_ERROR_PIPE;   // the readers have no bulk endpoints
}

int LIBUSB_CALL libusb_control_transfer(libusb_device_handle *, uint8_t, uint8_t, uint16_t, uint16_t,
                                        unsigned char *, uint16_t, unsigned int) {
    return LIBUSB_ERROR_PIPE;   // the readers' firmware stalls class requests
}

// Clearing a halt and resetting succeed for any non-null handle and change no state.
int LIBUSB_CALL libusb_clear_halt(libusb_device_handle *h, unsigned char) {
    return h ? 0 : LIBUSB_ERROR_INVALID_PARAM;
}

int LIBUSB_CALL libusb_reset_device(libusb_device_handle *h) { return h ? 0 : LIBUSB_ERROR_INVALID_PARAM; }

}  // extern "C"
