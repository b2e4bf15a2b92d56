// The reader emulator: a model of the readers' firmware that stands in for
// hardware in every test. It is written from the reader protocol alone and
// never uses the libraries' frame code, so a fault in one cannot hide in the
// other.
//
// It lives inside the fake libusb (libusb-1.0.so.0 of tests/emulator), which
// presents the emulated readers as USB HID devices. In-process tests call the
// API below directly; other processes (cardgate, java) drive it through the
// control channel (control.h).
//
// Card families plug in without touching the core: a family source defines
// its Card subclasses, registers its reader-command handlers with
// EMU_HANDLER, and its card kinds for the control channel with EMU_CARD_KIND.
#ifndef EMU_EMULATOR_H
#define EMU_EMULATOR_H

#include <cstdint>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

namespace emu {

using Bytes = std::vector<uint8_t>;

Bytes fromHex(const std::string &hex);        // "0a 0B0c" -> {0x0a,0x0b,0x0c}
std::string toHex(const Bytes &b);            // lower case, no separators

// Something that sits in a reader's field: a card, a tag.
class Card {
public:
    virtual ~Card() = default;
    std::string kind;   // the control-channel kind name, e.g. "mifare1k"
    // Lets tests in another process inspect a card through the control
    // channel ("get <key>"): keys are the family's own, e.g. "block.4".
    virtual std::string get(const std::string &key) const { (void)key; return ""; }
};

// What a reader answers to one command: status byte and reply data.
struct Reply {
    uint8_t status = 0;
    Bytes data;
    bool silent = false;   // the firmware sends nothing back
};

enum class ReaderKind { HF, UHF };

// One-shot faults applied to the next reply frames.
enum class Fault {
    Silence,       // no reply at all
    BadCheck,      // last byte of the reply frame flipped
    Status,        // reply status byte forced to `value`
    Short,         // reply frame cut to `value` bytes
    Oversized,     // reply frame padded to `value` bytes (with a valid check)
    WrongEcho,     // first reply data byte XOR 0xFF (sub-function echo)
    WrongAddress,  // reply carries address `value`
    WrongCommand,  // reply carries command byte `value`
    Garbage,       // reply replaced by `data` verbatim (raw frame bytes)
};
struct FaultSpec {
    Fault kind;
    int value;
    Bytes data;
    int count;   // how many replies it affects
    // {Fault::Status, 5}, {Fault::Garbage, 0, bytes}, {Fault::Silence, 0, {}, 3}
    FaultSpec(Fault k = Fault::Silence, int v = 0, Bytes d = {}, int c = 1)
        : kind(k), value(v), data(std::move(d)), count(c) {}
};

// USB-level faults of one emulated device, for the library's open and
// transfer failure paths. Counters count down as they fire.
struct UsbFaults {
    int openError = 0;           // libusb_open fails with this code while non-zero
    int claimFailures = 0;       // this many claims fail with LIBUSB_ERROR_BUSY
    bool kernelDriver = false;   // a kernel driver holds the interface: claims fail until detached
    int detachError = 0;         // libusb_detach_kernel_driver fails with this code while non-zero
    int descriptorError = 0;     // device/config descriptor reads fail with this code while non-zero
    int writeFailures = 0;       // this many OUT transfers fail with LIBUSB_ERROR_IO
    int readFailures = 0;        // this many IN transfers fail with LIBUSB_ERROR_IO
    // A slow reader: each reply becomes readable this many ms after its
    // request; a read waits for it within its own time-out.
    int replyDelayMs = 0;
};

struct LogEntry {
    Bytes request;   // the request frame as the reader received it (HID form, unstuffed)
    Bytes reply;     // the reply frame as sent (empty: silence)
};

class Reader {
public:
    Reader(ReaderKind kind, uint16_t address);

    ReaderKind kind;
    uint16_t address;
    uint16_t vid, pid;     // USB identity (HF 0471:114A, UHF 0471:124A)
    bool attached = true;  // false: unplugged, absent from the USB device list

    // Cards in the field, in the order they were placed.
    std::vector<std::shared_ptr<Card>> field;
    template <class T> T *find() const {
        for (auto &c : field)
            if (auto *t = dynamic_cast<T *>(c.get())) return t;
        return nullptr;
    }
    template <class T> std::vector<T *> findAll() const {
        std::vector<T *> out;
        for (auto &c : field)
            if (auto *t = dynamic_cast<T *>(c.get())) out.push_back(t);
        return out;
    }
    void place(std::shared_ptr<Card> c) { field.push_back(std::move(c)); }
    void clearField() { field.clear(); }

    // Per-family reader state (key store, SAM slots, UHF module settings...),
    // created on first use: reader.state<SamSlots>().
    template <class T> T &state() {
        auto &p = states_[std::type_index(typeid(T))];
        if (!p) p = std::make_shared<T>();
        return *std::static_pointer_cast<T>(p);
    }

    // Takes one request frame (HID form: length, address, command, data, XOR)
    // and returns the reply frame (empty for silence). Checks the frame's
    // length field and XOR; a bad request gets no reply. Logs both.
    Bytes handleFrame(const Bytes &request);

    void inject(FaultSpec f) { faults.push_back(std::move(f)); }
    std::vector<FaultSpec> faults;
    std::vector<LogEntry> log;   // oldest first, at most kFrameLogMax entries
    UsbFaults usb;

    // Builds a reply frame (HID form) from this reader's address, the
    // command byte and a Reply; the XOR is computed here.
    Bytes buildReply(uint8_t cmd, const Reply &r) const;

private:
    std::map<std::type_index, std::shared_ptr<void>> states_;
};

// A command handler: the reader command byte's data in, the reply out.
using Handler = std::function<Reply(Reader &, const Bytes &data)>;

// All emulated readers. One instance per process, guarded by `mutex`:
// the fake libusb, the control channel and tests share it.
class Emulator {
public:
    static Emulator &instance();

    std::recursive_mutex mutex;

    // Back to the default scene: one HF reader at address 0 attached, no UHF
    // reader, the foreign device attached, empty fields, no faults, empty logs.
    void reset();

    Reader &addReader(ReaderKind kind, uint16_t address);
    Reader *hf(size_t index = 0);    // the index-th HF reader, or null
    Reader *uhf(size_t index = 0);
    std::vector<std::unique_ptr<Reader>> readers;
    bool foreignDevice = true;       // a non-reader HID device on the bus
    int foreignWrites = 0;           // OUT reports sent to the foreign device

    // Bus-level faults: libusb_init and libusb_get_device_list fail this
    // many times.
    int initFailures = 0;
    int listFailures = 0;

    // Bumped by reset(): USB devices and handles from before go stale.
    unsigned generation = 0;

    // Registries filled by the family sources at load time.
    static void addHandler(ReaderKind kind, uint8_t cmd, Handler h);
    static const Handler *handler(ReaderKind kind, uint8_t cmd);
    // Commands shared by several families (0xC0 to 0xC4) carry a
    // sub-function as their first data byte: each family registers its own
    // sub-functions, and the command byte gets one dispatcher that hands the
    // whole data (sub-function included) to the matching handler. A request
    // without data or with an unregistered sub-function gets status 1, no data.
    // Two reader models may give one sub-function different meanings (0xC3:
    // SLE4442 slot and Dovr display): such handlers pass `applies`, and the
    // first registered one whose `applies` holds for the reader runs; a
    // handler without `applies` runs only when none of those holds.
    using Applies = std::function<bool(const Reader &)>;
    static void addSubHandler(ReaderKind kind, uint8_t cmd, uint8_t sub, Handler h,
                              Applies applies = nullptr);
    using CardFactory = std::function<std::shared_ptr<Card>(const std::map<std::string, std::string> &params)>;
    static void addCardKind(const std::string &kind, CardFactory f);
    // Null for a kind nobody registered; settings the kind refuses give null
    // or an exception, as the kind chose.
    static std::shared_ptr<Card> makeCard(const std::string &kind,
                                          const std::map<std::string, std::string> &params);
    // Every registered kind, sorted.
    static std::vector<std::string> cardKinds();
};

struct HandlerRegistration {
    HandlerRegistration(ReaderKind k, uint8_t cmd, Handler h) { Emulator::addHandler(k, cmd, std::move(h)); }
};
struct SubHandlerRegistration {
    SubHandlerRegistration(ReaderKind k, uint8_t cmd, uint8_t sub, Handler h,
                           Emulator::Applies applies = nullptr) {
        Emulator::addSubHandler(k, cmd, sub, std::move(h), std::move(applies));
    }
};
struct CardKindRegistration {
    CardKindRegistration(const std::string &kind, Emulator::CardFactory f) { Emulator::addCardKind(kind, std::move(f)); }
};

// Frame helpers shared by the USB and serial sides.
uint8_t xorOf(const Bytes &b, size_t from = 0, size_t to = SIZE_MAX);
// Request frame in the HID form, as a reader expects it (used by tests).
Bytes requestFrame(uint16_t address, uint8_t cmd, const Bytes &data);
// A card kind's hex parameter: `fallback` when absent. Placement text comes
// from other processes, so bad hex reads as no bytes.
Bytes hexParam(const std::map<std::string, std::string> &params, const std::string &key,
               const Bytes &fallback);
// The answer of a sub-function command (0xC0 to 0xC4): the sub-function
// echoed as the first data byte, then `data`.
Reply echoReply(uint8_t sub, const Bytes &data = {}, uint8_t status = 0);

// The foreign device's USB identity: same product ID as the HF reader,
// another vendor, so a match on one ID only picks the wrong device.
constexpr uint16_t kForeignVid = 0x1234, kForeignPid = 0x114A;
constexpr uint16_t kReaderVid = 0x0471, kHfPid = 0x114A, kUhfPid = 0x124A;
// Largest frame a reader takes or sends.
constexpr size_t kMaxFrame = 200;
// A reader's frame log keeps only its newest entries, so a long run (a
// fuzzer, a repeating request) cannot grow it without bound. It is trimmed
// a quarter at a time, so it always holds at least the newest 3/4 of this.
constexpr size_t kFrameLogMax = 4096;

#define EMU_CAT2(a, b) a##b
#define EMU_CAT(a, b) EMU_CAT2(a, b)
// EMU_HANDLER(emu::ReaderKind::HF, 0x22, [](emu::Reader &r, const emu::Bytes &d) { ... });
// (variadic, so a lambda body may hold unbracketed commas)
#define EMU_HANDLER(kind, cmd, ...) \
    static ::emu::HandlerRegistration EMU_CAT(emu_handler_, __LINE__)(kind, cmd, __VA_ARGS__)
// EMU_SUBHANDLER(emu::ReaderKind::HF, 0xC3, 0x02, [](emu::Reader &r, const emu::Bytes &d) { ... });
// d[0] is the sub-function; never register the same command with EMU_HANDLER.
// An optional last argument is the `applies` predicate (see addSubHandler).
#define EMU_SUBHANDLER(kind, cmd, sub, ...) \
    static ::emu::SubHandlerRegistration EMU_CAT(emu_subhandler_, __LINE__)(kind, cmd, sub, __VA_ARGS__)
// EMU_CARD_KIND("mifare1k", [](const std::map<std::string,std::string> &p) { ... });
// Each kind needs its entry, with an example, in README.md's "Card kinds".
#define EMU_CARD_KIND(name, ...) \
    static ::emu::CardKindRegistration EMU_CAT(emu_card_, __LINE__)(name, __VA_ARGS__)

}  // namespace emu

#endif
