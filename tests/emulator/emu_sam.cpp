// The HF reader's SAM slots: baud rate, reset with answer to reset, APDU
// exchange and PPS, reader commands 0x10 to 0x1B (slot 1 0x10-0x13, slot 2
// 0x14-0x17, slot 3 0x18-0x1B; offsets +0 baud, +1 reset, +2 APDU, +3 PPS).
//
// Card kind "sam": a module in one slot, e.g.
//   `place hf 0 sam slot=2 atr=3B6D000080318065B0 apdu.0084000008=11223344556677889000`
// Parameters (all optional):
//   slot=<1|2|3>             decimal, default 1
//   atr=<bytes>              answer to reset, hex (default 3B6D000080318065B0)
//   apdu.<command>=<response> hex: the response (data, SW1 SW2) to one
//                            command APDU, matched byte for byte
//   default=<response>       hex: the response to any other APDU (default 6D00)
// A slot with no module placed in it is empty. When two modules name the
// same slot, the first placed is in it.
//
// Inspection keys (Card::get): "slot", "atr", "powered" ("1"/"0"),
// "voltage" (hex of the last reset's voltage byte, empty without one),
// "pps" (hex of the last PPS request data), "apdu.last" (hex),
// "apdu.count" (decimal). The baud rate of each slot is reader state
// (SamBauds), set whether or not the slot holds a module.
//
// Reader firmware model:
// - base+0 [baud]: sets the slot's baud index.
// - base+1 [] or [voltage]: powers the module and replies its answer to
//   reset; status 0x01 for an empty slot.
// - base+2 [APDU]: the powered module's response; 0x01 when the slot is
//   empty or the module not reset, 0x03 for an empty APDU.
// - base+3 [baud] or [baud, protocol]: PPS; 0x01 unless powered.
// Status 0x03 also for request data of the wrong length.
#include "emu_reader.h"

#include <array>
#include <cstdlib>
#include <exception>

namespace emu {

namespace {

enum : uint8_t { ST_OK = 0x00, ST_EMPTY = 0x01, ST_BAD_REQUEST = 0x03 };

class SamModule : public Card {
public:
    int slot = 1;
    Bytes atr;
    std::map<Bytes, Bytes> script;
    Bytes fallback;
    bool powered = false;
    Bytes voltage, pps, lastApdu;
    size_t apduCount = 0;

    std::string get(const std::string &key) const override
    {
        if (key == "slot") return std::to_string(slot);
        if (key == "atr") return toHex(atr);
        if (key == "powered") return powered ? "1" : "0";
        if (key == "voltage") return toHex(voltage);
        if (key == "pps") return toHex(pps);
        if (key == "apdu.last") return toHex(lastApdu);
        if (key == "apdu.count") return std::to_string(apduCount);
        return "";
    }
};

Reply fail(uint8_t status) { Reply r; r.status = status; return r; }
Reply ok(Bytes data = {}) { Reply r; r.data = std::move(data); return r; }

SamModule *inSlot(Reader &r, int slot)
{
    for (SamModule *m : r.findAll<SamModule>())
        if (m->slot == slot) return m;
    return nullptr;
}

Reply baud(Reader &r, int slot, const Bytes &d)
{
    if (d.size() != 1) return fail(ST_BAD_REQUEST);
    r.state<SamBauds>().baud[slot] = d[0];
    return ok();
}

Reply reset(Reader &r, int slot, const Bytes &d)
{
    if (d.size() > 1) return fail(ST_BAD_REQUEST);
    SamModule *m = inSlot(r, slot);
    if (!m) return fail(ST_EMPTY);
    m->powered = true;
    m->voltage = d;
    return ok(m->atr);
}

Reply apdu(Reader &r, int slot, const Bytes &d)
{
    SamModule *m = inSlot(r, slot);
    if (!m || !m->powered) return fail(ST_EMPTY);
    if (d.empty()) return fail(ST_BAD_REQUEST);
    m->lastApdu = d;
    ++m->apduCount;
    auto it = m->script.find(d);
    return ok(it != m->script.end() ? it->second : m->fallback);
}

Reply pps(Reader &r, int slot, const Bytes &d)
{
    if (d.empty() || d.size() > 2) return fail(ST_BAD_REQUEST);
    SamModule *m = inSlot(r, slot);
    if (!m || !m->powered) return fail(ST_EMPTY);
    m->pps = d;
    return ok();
}

using Op = Reply (*)(Reader &, int, const Bytes &);

// Registers the four commands of one slot.
struct SlotCommands {
    SlotCommands(int slot, uint8_t base)
    {
        const Op ops[4] = {baud, reset, apdu, pps};
        for (int i = 0; i < 4; ++i) {
            Op op = ops[i];
            Emulator::addHandler(ReaderKind::HF, uint8_t(base + i),
                                 [slot, op](Reader &r, const Bytes &d) { return op(r, slot, d); });
        }
    }
};
SlotCommands slot1(1, 0x10), slot2(2, 0x14), slot3(3, 0x18);


EMU_CARD_KIND("sam", [](const std::map<std::string, std::string> &p) {
    auto m = std::make_shared<SamModule>();
    auto it = p.find("slot");
    if (it != p.end()) {
        long s = std::strtol(it->second.c_str(), nullptr, 10);
        if (s >= 1 && s <= 3) m->slot = int(s);
    }
    m->atr = hexParam(p, "atr", fromHex("3B6D000080318065B0"));
    m->fallback = hexParam(p, "default", fromHex("6D00"));
    for (const auto &kv : p) {
        if (kv.first.rfind("apdu.", 0) != 0) continue;
        Bytes cmd = hexParam({{"k", kv.first.substr(5)}}, "k", {});
        if (!cmd.empty()) m->script[cmd] = hexParam(p, kv.first, {});
    }
    return std::shared_ptr<Card>(m);
});

}  // namespace
}  // namespace emu
