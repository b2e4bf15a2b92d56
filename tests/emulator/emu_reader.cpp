// Reader control commands: the commands that address the reader itself.
// A request whose data has the wrong size gets status 1 and no data, as the
// firmware refuses what it cannot parse.
#include "emu_reader.h"

namespace emu {
namespace {

constexpr uint8_t kRefused = 0x01;
constexpr size_t kMaxReplyData = kMaxFrame - 7;

Reply ok(Bytes data = {}) { return Reply{0, std::move(data), false}; }
Reply refused() { return Reply{kRefused, {}, false}; }
ReaderControl &ctl(Reader &r) { return r.state<ReaderControl>(); }
unsigned u16(const Bytes &d, size_t at) { return unsigned(d[at]) << 8 | d[at + 1]; }
Bytes be16(unsigned v) { return {uint8_t(v >> 8), uint8_t(v)}; }

Reply setAddress(Reader &r, const Bytes &d) {
    if (d.size() != 4) return refused();
    r.address = uint16_t(u16(d, 0));
    ctl(r).addressExtra = Bytes(d.begin() + 2, d.end());
    return ok();
}
Reply getAddress(Reader &r, const Bytes &d) { return d.empty() ? ok(be16(r.address)) : refused(); }
Reply version(Reader &r, const Bytes &d) { return d.empty() ? ok(be16(ctl(r).version)) : refused(); }
Reply serial(Reader &r, const Bytes &d) { return d.empty() ? ok(ctl(r).serial) : refused(); }
Reply number(Reader &r, const Bytes &d) { return d.empty() ? ok(ctl(r).number) : refused(); }
Reply buzzer(Reader &r, const Bytes &d) {
    if (d.size() != 3) return refused();
    ctl(r).buzzer = d;
    ++ctl(r).buzzerCount;
    return ok();
}
Reply led(Reader &r, const Bytes &d) {
    if (d.size() != 5) return refused();
    ctl(r).led = d;
    ++ctl(r).ledCount;
    return ok();
}

void both(uint8_t cmd, Handler h) {
    Emulator::addHandler(ReaderKind::HF, cmd, h);
    Emulator::addHandler(ReaderKind::UHF, cmd, h);
}

// The commands both reader kinds have.
struct Common {
    Common() {
        both(0x02, setAddress);
        both(0x03, getAddress);
        both(0x04, version);
        both(0x05, serial);
        both(0x06, buzzer);
        both(0x07, led);
        both(0x08, number);
    }
} common;

constexpr auto HF = ReaderKind::HF;

EMU_HANDLER(HF, 0x01, [](Reader &r, const Bytes &d) {
    if (d.size() != 1 || d[0] >= std::size(kBaudTable)) return refused();
    ctl(r).baudIndex = d[0];
    return ok();
});

// LED display: [n][n display bytes]; the display has 8 digits, each may
// carry a '.', so 16 bytes plus up to 8 leading blanks is the most it takes.
EMU_HANDLER(HF, 0x09, [](Reader &r, const Bytes &d) {
    if (d.empty() || d[0] != d.size() - 1 || d[0] > 24) return refused();
    ctl(r).display = Bytes(d.begin() + 1, d.end());
    return ok();
});

EMU_HANDLER(HF, 0x20, [](Reader &r, const Bytes &d) {
    if (d.empty() || d.size() > 2) return refused();
    ctl(r).searchMode = d[0];
    ctl(r).searchParam = Bytes(d.begin() + 1, d.end());
    return ok();
});

EMU_HANDLER(HF, 0x21, [](Reader &r, const Bytes &d) {
    if (d.size() != 1 || d[0] > 1) return refused();
    ctl(r).rfOn = d[0] == 1;
    return ok();
});

// Parameters: [index, bytes]. Bytes given replace the stored value; the
// reply is the value the index holds afterwards.
EMU_HANDLER(HF, 0x0F, [](Reader &r, const Bytes &d) {
    if (d.empty()) return refused();
    Bytes &value = ctl(r).params[d[0]];
    if (d.size() > 1) value.assign(d.begin() + 1, d.end());
    return ok(value);
});

// Memory: [0, 0, address hi, lo, length hi, lo] (read) and the same with
// the bytes after it (write).
bool memoryRange(Reader &r, const Bytes &d, size_t &at, size_t &len) {
    if (d.size() < 6 || d[0] != 0 || d[1] != 0) return false;
    at = u16(d, 2);
    len = u16(d, 4);
    return at + len <= ctl(r).memory.size();
}
EMU_HANDLER(HF, 0xB1, [](Reader &r, const Bytes &d) {
    size_t at, len;
    if (d.size() != 6 || !memoryRange(r, d, at, len) || len > kMaxReplyData) return refused();
    auto &m = ctl(r).memory;
    return ok(Bytes(m.begin() + long(at), m.begin() + long(at + len)));
});
EMU_HANDLER(HF, 0xB2, [](Reader &r, const Bytes &d) {
    size_t at, len;
    if (!memoryRange(r, d, at, len) || d.size() != 6 + len) return refused();
    std::copy(d.begin() + 6, d.end(), ctl(r).memory.begin() + long(at));
    return ok();
});

EMU_HANDLER(HF, 0xFB, [](Reader &r, const Bytes &d) {
    if (d.size() < 2) return refused();
    ReaderControl &c = ctl(r);
    c.passMode = d[0];
    c.passTimeOut = d[1];
    c.passParams.assign(d.begin() + 2, d.end());
    return c.passReplySet ? c.passReply : ok(c.passParams);
});

EMU_HANDLER(HF, 0xFC, [](Reader &r, const Bytes &d) {
    if (d.size() == 1 && d[0] == 0x00) return ok(ctl(r).module433);
    if (d.size() == 9 && d[0] == 0x01) {
        ctl(r).module433.assign(d.begin() + 1, d.end());
        return ok();
    }
    return refused();
});

EMU_HANDLER(HF, 0xFD, [](Reader &r, const Bytes &d) {
    if (!d.empty() || ctl(r).lfCardId.empty()) return refused();
    return ok(ctl(r).lfCardId);
});

EMU_HANDLER(HF, 0xFE, [](Reader &r, const Bytes &d) {
    if (d.size() != 1) return refused();
    ctl(r).antenna = d[0];
    return ok();
});

}  // namespace
}  // namespace emu
