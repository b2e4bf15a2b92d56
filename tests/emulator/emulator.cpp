// The emulator core: frame checking, dispatch, faults, registries.
#include "emulator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <stdexcept>

namespace emu {

namespace {

// Status a reader gives for a command byte it has no handler for. Readers
// answer unknown commands with a failure status rather than staying silent,
// so the library sees a decoded reply with a non-zero status.
constexpr uint8_t kUnknownCommandStatus = 0x01;

// HID-form offsets.
constexpr size_t kLenHi = 0, kLenLo = 1, kAddrHi = 2, kAddrLo = 3, kCmd = 4;
// A request frame holds this many bytes besides its data: length 2, address 2, command 1 and check
// 1. Three data bytes make a 9-byte frame whose length field is 9.
constexpr size_t kRequestOverhead = 6;   // length 2, address 2, command, check
// Replies put the status right after the command byte, so a reply frame is one byte longer than a
// request with the same data.
constexpr size_t kStatus = 5;

// The registry is a function-local static, so it exists at first use whatever the order in which
// static registrations elsewhere run.
std::map<std::pair<int, uint8_t>, Handler> &handlers() {
    static std::map<std::pair<int, uint8_t>, Handler> h;
    return h;
}
using SubKey = std::pair<std::pair<int, uint8_t>, uint8_t>;   // ((kind, command), sub-function)
struct SubHandler {
    Handler handle;
    Emulator::Applies applies;   // null: the fallback
};
std::map<SubKey, std::vector<SubHandler>> &subHandlers() {
    static std::map<SubKey, std::vector<SubHandler>> h;
    return h;
}
// A conditional handler whose test passes wins, in registration order; only when none passes is
// the fallback used. Null means the sub-function has no usable handler.
const Handler *pickSubHandler(const std::vector<SubHandler> &list, const Reader &r) {
    for (auto &s : list)
        if (s.applies && s.applies(r)) return &s.handle;
    for (auto &s : list)
        if (!s.applies) return &s.handle;
    return nullptr;
}
std::map<std::string, Emulator::CardFactory> &cardFactories() {
    static std::map<std::string, Emulator::CardFactory> k;
    return k;
}

// Returns -1 for any character that is not a hex digit, in either case.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Writes big-endian into bytes that must already exist at at and at + 1.
void putU16(Bytes &b, size_t at, unsigned v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

// Sets the last byte so that the XOR of the whole frame is zero, which is what requestIsSound
// checks.
void fixCheck(Bytes &frame) {
    if (frame.empty()) return;
    frame.back() = xorOf(frame, 0, frame.size() - 1);
}

// The length field must count the whole frame, check byte included, and the frame must fall
// between the bare overhead and kMaxFrame.
bool requestIsSound(const Bytes &req) {
    if (req.size() < kRequestOverhead || req.size() > kMaxFrame) return false;
    size_t len = (size_t(req[kLenHi]) << 8) | req[kLenLo];
    return len == req.size() && xorOf(req) == 0;
}

// Applies the first queued fault to a reply frame and uses one count of it.
Bytes applyFault(std::vector<FaultSpec> &faults, Bytes reply) {
    // With no queued fault the reply passes unchanged; faults that alter a field recompute the
    // check byte so only the intended defect shows.
    if (faults.empty()) return reply;
    FaultSpec &f = faults.front();
    switch (f.kind) {
    case Fault::Silence: reply.clear(); break;
    case Fault::BadCheck: reply.back() ^= 0xFF; break;
    case Fault::Status: reply[kStatus] = uint8_t(f.value); fixCheck(reply); break;
    case Fault::Short:
        // A length at or above the reply's size leaves it whole.
        if (f.value >= 0 && size_t(f.value) < reply.size()) reply.resize(size_t(f.value));
        break;
    case Fault::Oversized:
        if (f.value > 0 && size_t(f.value) > reply.size()) {
            // Zeros go before the check byte until the frame is value bytes long: a 7-byte reply
            // with value 10 gets 3 zeros and length field 10.
            reply.insert(reply.end() - 1, size_t(f.value) - reply.size(), 0);
            putU16(reply, kLenHi, unsigned(f.value));
            fixCheck(reply);
        }
        break;
    case Fault::WrongEcho:
        if (reply.size() > kStatus + 2) { reply[kStatus + 1] ^= 0xFF; fixCheck(reply); }
        break;
    case Fault::WrongAddress: putU16(reply, kAddrHi, unsigned(f.value)); fixCheck(reply); break;
    case Fault::WrongCommand: reply[kCmd] = uint8_t(f.value); fixCheck(reply); break;
    case Fault::Garbage: reply = f.data; break;
    }
    // A fault with count 3 spoils three replies in a row, then leaves the queue.
    if (--f.count <= 0) faults.erase(faults.begin());
    return reply;
}

}  // namespace

// Spaces, ':' and '-' are skipped anywhere, even between the two digits of one byte, so "1 1"
// gives 0x11; any other character or an odd digit count throws.
Bytes fromHex(const std::string &hex) {
    Bytes out;
    int hi = -1;
    for (char c : hex) {
        int d = hexDigit(c);
        if (d < 0) {
            if (std::isspace(static_cast<unsigned char>(c)) || c == ':' || c == '-') continue;
            throw std::invalid_argument("not hex: " + hex);
        }
        if (hi < 0) {
            hi = d;
        } else {
            out.push_back(uint8_t(hi << 4 | d));
            hi = -1;
        }
    }
    if (hi >= 0) throw std::invalid_argument("odd number of hex digits: " + hex);
    return out;
}

// Always lowercase, two digits per byte.
std::string toHex(const Bytes &b) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(b.size() * 2);
    for (uint8_t v : b) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

uint8_t xorOf(const Bytes &b, size_t from, size_t to) {
    uint8_t x = 0;
    // The end is clamped to the buffer's size, so an end past it reads no further.
    for (size_t i = from; i < std::min(to, b.size()); ++i) x ^= b[i];
    return x;
}

// A missing key gives the fallback, but a value that is not hex gives empty bytes, so callers can
// tell a bad value by its size.
Bytes hexParam(const std::map<std::string, std::string> &params, const std::string &key,
               const Bytes &fallback) {
    auto it = params.find(key);
    if (it == params.end()) return fallback;
    try {
        return fromHex(it->second);
    } catch (const std::exception &) {
        return {};
    }
}

// The sub-function byte always comes first, then the data; status is left to the caller.
Reply echoReply(uint8_t sub, const Bytes &data, uint8_t status) {
    Reply r;
    r.status = status;
    r.data.reserve(1 + data.size());   // also keeps g++ 12's -Warray-bounds quiet
    r.data.push_back(sub);
    r.data.insert(r.data.end(), data.begin(), data.end());
    return r;
}

// The frame is built with a zero check byte, then fixCheck fills it in.
Bytes requestFrame(uint16_t address, uint8_t cmd, const Bytes &data) {
    Bytes f(5);
    putU16(f, kLenHi, unsigned(data.size() + kRequestOverhead));
    putU16(f, kAddrHi, address);
    f[kCmd] = cmd;
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(0);
    fixCheck(f);
    return f;
}

Reader::Reader(ReaderKind k, uint16_t addr)
    : kind(k), address(addr), vid(kReaderVid), pid(k == ReaderKind::HF ? kHfPid : kUhfPid) {}

Bytes Reader::buildReply(uint8_t cmd, const Reply &r) const {
    Bytes f(6);
    // 7 is length 2, address 2, command, status and check.
    putU16(f, kLenHi, unsigned(r.data.size() + 7));
    putU16(f, kAddrHi, address);
    f[kCmd] = cmd;
    f[kStatus] = r.status;
    f.insert(f.end(), r.data.begin(), r.data.end());
    f.push_back(0);
    fixCheck(f);
    return f;
}

Bytes Reader::handleFrame(const Bytes &request) {
    // The emulator's recursive mutex serialises frames against all other emulator state changes,
    // and lets code already holding it call in again.
    std::lock_guard<std::recursive_mutex> lock(Emulator::instance().mutex);
    Bytes reply;
    // A reader on a shared line answers its own address and address 0 only.
    if (requestIsSound(request)) {
        uint16_t to = uint16_t(request[kAddrHi] << 8 | request[kAddrLo]);
        if (to == address || to == 0) {
            uint8_t cmd = request[kCmd];
            // The data runs from after the command byte up to, not including, the check byte.
            Bytes data(request.begin() + kCmd + 1, request.end() - 1);
            Reply r;
            if (const Handler *h = Emulator::handler(kind, cmd))
                r = (*h)(*this, data);
            else
                r.status = kUnknownCommandStatus;
            // A silent reply builds no frame and consumes no queued fault; a frame that fails the
            // checks or is for another address gets no reply either.
            if (!r.silent) reply = applyFault(faults, buildReply(cmd, r));
        }
    }
    // When the log is full its oldest quarter is dropped, so memory stays bounded while recent
    // frames remain; every request is logged, even one with no reply.
    if (log.size() >= kFrameLogMax)
        log.erase(log.begin(), log.begin() + kFrameLogMax / 4);
    log.push_back({request, reply});
    return reply;
}

Emulator &Emulator::instance() {
    // Built once on first use with reset applied, so the initial state matches the state after any
    // later reset.
    static Emulator *e = [] {
        auto *p = new Emulator;   // never destroyed: threads may use it at exit
        p->reset();
        return p;
    }();
    return *e;
}

void Emulator::reset() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // After a reset exactly one HF reader exists, at address 0; generation lets holders of old
    // state notice the reset.
    readers.clear();
    addReader(ReaderKind::HF, 0);
    foreignDevice = true;
    foreignWrites = 0;
    initFailures = 0;
    listFailures = 0;
    ++generation;
}

Reader &Emulator::addReader(ReaderKind kind, uint16_t address) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Readers are held by unique_ptr, so references returned here stay valid when the vector
    // grows.
    readers.push_back(std::make_unique<Reader>(kind, address));
    return *readers.back();
}

// The index counts only readers of kind k: index 1 is the second HF reader, whatever UHF readers
// sit between.
static Reader *nthOfKind(std::vector<std::unique_ptr<Reader>> &rs, ReaderKind k, size_t index) {
    for (auto &r : rs)
        if (r->kind == k && index-- == 0) return r.get();
    return nullptr;
}

Reader *Emulator::hf(size_t index) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return nthOfKind(readers, ReaderKind::HF, index);
}

Reader *Emulator::uhf(size_t index) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return nthOfKind(readers, ReaderKind::UHF, index);
}

void Emulator::addHandler(ReaderKind kind, uint8_t cmd, Handler h) {
    // Two families claiming one command byte would silently shadow each other.
    if (!handlers().emplace(std::make_pair(int(kind), cmd), h).second) {
        std::fprintf(stderr, "fakeusb: %s command 0x%02x has two handlers; the last one wins\n",
                     kind == ReaderKind::HF ? "HF" : "UHF", cmd);
        handlers()[{int(kind), cmd}] = std::move(h);
    }
}

void Emulator::addSubHandler(ReaderKind kind, uint8_t cmd, uint8_t sub, Handler h, Applies applies) {
    const std::pair<int, uint8_t> key{int(kind), cmd};
    auto &list = subHandlers()[{key, sub}];
    // Only fallbacks replace one another; conditional handlers for one sub-function all
    // accumulate.
    if (!applies) {
        for (auto &s : list)
            if (!s.applies) {
                std::fprintf(stderr, "fakeusb: %s command 0x%02x sub-function 0x%02x has two fallback handlers; the last one wins\n",
                             kind == ReaderKind::HF ? "HF" : "UHF", cmd, sub);
                s.handle = std::move(h);
                return;
            }
    }
    list.push_back({std::move(h), std::move(applies)});
    // The first sub-function of a command installs its one dispatcher.
    static std::set<std::pair<int, uint8_t>> dispatched;
    // The static set makes the dispatcher install only once per kind and command; a plain handler
    // registered later would replace it again.
    if (!dispatched.insert(key).second) return;
    if (handlers().count(key))
        std::fprintf(stderr, "fakeusb: %s command 0x%02x has a plain handler; its sub-functions replace it\n",
                     kind == ReaderKind::HF ? "HF" : "UHF", cmd);
    handlers()[key] = [key](Reader &r, const Bytes &data) {
        // The dispatcher keys on the first data byte and passes the whole data, sub-function byte
        // included, to the chosen handler; empty data or no match gives the unknown-command
        // status.
        auto it = data.empty() ? subHandlers().end() : subHandlers().find({key, data[0]});
        const Handler *h = it == subHandlers().end() ? nullptr : pickSubHandler(it->second, r);
        if (!h) {
            Reply out;
            out.status = kUnknownCommandStatus;
            return out;
        }
        return (*h)(r, data);
    };
}

const Handler *Emulator::handler(ReaderKind kind, uint8_t cmd) {
    auto it = handlers().find({int(kind), cmd});
    return it == handlers().end() ? nullptr : &it->second;
}

void Emulator::addCardKind(const std::string &kind, CardFactory f) {
    // A second factory for one kind silently replaces the first.
    cardFactories()[kind] = std::move(f);
}

std::shared_ptr<Card> Emulator::makeCard(const std::string &kind,
                                         const std::map<std::string, std::string> &params) {
    auto it = cardFactories().find(kind);
    // An unknown kind gives null rather than throwing.
    if (it == cardFactories().end()) return nullptr;
    auto card = it->second(params);
    // The registered kind name fills in only when the factory left kind empty.
    if (card && card->kind.empty()) card->kind = kind;
    return card;
}

std::vector<std::string> Emulator::cardKinds() {
    std::vector<std::string> kinds;
    // Names come back sorted, the order of the std::map.
    for (auto &k : cardFactories()) kinds.push_back(k.first);
    return kinds;
}

}  // namespace emu
