// SLE4442 memory cards in the HF reader's contact slot, reached through
// reader command 0xC3 with one sub-function per card operation.
//
// Card kind "sle4442", e.g. `place hf 0 sle4442 psc=123456`. The card sits
// in the reader's field list as its slot. Parameters (all optional):
//   psc=<6 hex>     programmable security code (default FFFFFF)
//   ec=<hex>        error counter bits, 0 to 7 (default 07: three tries)
//   prom=<8 hex>    protection memory, bit n of byte n/8 (LSB first) clear
//                   = byte n protected (default FFFFFFFF: none)
//   data=<hex>      main memory from address 0 (the rest FF)
//   atr=<hex>       answer to reset (default A2131091)
//   unlocked=1      the PSC counts as verified from the start
//
// Inspection keys (Card::get): "main" (256 bytes, hex), "main.<addr>" (hex),
// "prom", "psc", "ec" (hex), "unlocked" ("1"/"0").
//
// Reader firmware model: request data [sub-function][parameters], reply
// [sub-function][answer]:
// - 1 reset: the answer to reset; the card is locked again
// - 2 [addr][len]: len bytes from addr (fewer when they pass address 255)
// - 3 [addr][data]: writes the bytes that are unprotected, only when unlocked;
//   otherwise the card ignores the write and the reader still says 0
// - 4: the 4 protection memory bytes
// - 5 [addr][data]: for addresses below 32, when unlocked: writes each byte
//   that is not yet protected and then protects it
// - 6: [error counter][PSC], the PSC read as 00 00 00 while locked
// - 7 [PSC]: the new PSC, only when unlocked (else ignored, status 0)
// - 8 [PSC]: a match unlocks and restores the counter to 07; a mismatch
//   clears one counter bit and gives status 0x02, as does a counter of 0
// Status bytes: 0x02 the card refused, 0x03 malformed request (wrong
// parameter count, or a read whose reply would not fit a frame).
// These handlers apply only while an sle4442 card is in the slot: the
// display reader gives the same sub-functions other meanings.
#include <sstream>

#include "emulator.h"

namespace emu {
namespace {

enum : uint8_t { ST_OK = 0x00, ST_REFUSED = 0x02, ST_BAD_REQUEST = 0x03 };
enum : uint8_t {
    CMD_SLE = 0xC3, SUB_RESET = 1, SUB_READ_MAIN, SUB_WRITE_MAIN, SUB_READ_PROM,
    SUB_WRITE_PROTECTED, SUB_READ_SECURITY, SUB_WRITE_PSC, SUB_VERIFY_PSC,
};
constexpr size_t kMain = 256, kProtected = 32, kPscLen = 3;
constexpr uint8_t kFullCounter = 0x07;
constexpr size_t kMaxReplyData = kMaxFrame - 7;

class Sle4442Card : public Card {
public:
    Bytes main = Bytes(kMain, 0xFF);
    Bytes prom = Bytes(kProtected / 8, 0xFF);
    Bytes psc = Bytes(kPscLen, 0xFF);
    Bytes atr{0xA2, 0x13, 0x10, 0x91};
    uint8_t ec = kFullCounter;
    bool unlocked = false;

    bool isProtected(size_t addr) const
    {
        return addr < kProtected && !(prom[addr / 8] & (1u << (addr % 8)));
    }

    std::string get(const std::string &key) const override
    {
        if (key == "main") return toHex(main);
        if (key == "prom") return toHex(prom);
        if (key == "psc") return toHex(psc);
        if (key == "ec") return toHex({ec});
        if (key == "unlocked") return unlocked ? "1" : "0";
        if (key.rfind("main.", 0) == 0) {
            std::istringstream in(key.substr(5));
            size_t a = 0;
            if (in >> a && a < kMain) return toHex({main[a]});
        }
        return "";
    }
};

Sle4442Card *card(const Reader &r) { return r.find<Sle4442Card>(); }
bool inSlot(const Reader &r) { return card(r) != nullptr; }

Reply answer(uint8_t sub, const Bytes &a = {}, uint8_t status = ST_OK)
{
    return echoReply(sub, a, status);
}
Reply refused(uint8_t status)
{
    Reply out;
    out.status = status;
    return out;
}

Reply reset(Reader &r, const Bytes &d)
{
    if (d.size() != 1) return refused(ST_BAD_REQUEST);
    Sle4442Card &c = *card(r);
    c.unlocked = false;
    return answer(d[0], c.atr);
}

Reply readMain(Reader &r, const Bytes &d)
{
    if (d.size() != 3 || size_t(d[2]) + 1 > kMaxReplyData) return refused(ST_BAD_REQUEST);
    Sle4442Card &c = *card(r);
    size_t from = d[1], to = std::min(kMain, from + d[2]);
    return answer(d[0], Bytes(c.main.begin() + long(from), c.main.begin() + long(to)));
}

Reply writeMain(Reader &r, const Bytes &d)
{
    if (d.size() < 2) return refused(ST_BAD_REQUEST);
    Sle4442Card &c = *card(r);
    for (size_t i = 2; i < d.size(); ++i) {
        size_t addr = size_t(d[1]) + i - 2;
        if (c.unlocked && addr < kMain && !c.isProtected(addr)) c.main[addr] = d[i];
    }
    return answer(d[0]);
}

Reply readProm(Reader &r, const Bytes &d)
{
    if (d.size() != 1) return refused(ST_BAD_REQUEST);
    return answer(d[0], card(r)->prom);
}

Reply writeProtected(Reader &r, const Bytes &d)
{
    if (d.size() < 2) return refused(ST_BAD_REQUEST);
    Sle4442Card &c = *card(r);
    for (size_t i = 2; i < d.size(); ++i) {
        size_t addr = size_t(d[1]) + i - 2;
        if (!c.unlocked || addr >= kProtected || c.isProtected(addr)) continue;
        c.main[addr] = d[i];
        c.prom[addr / 8] = uint8_t(c.prom[addr / 8] & ~(1u << (addr % 8)));
    }
    return answer(d[0]);
}

Reply readSecurity(Reader &r, const Bytes &d)
{
    if (d.size() != 1) return refused(ST_BAD_REQUEST);
    Sle4442Card &c = *card(r);
    Bytes a;
    a.reserve(1 + kPscLen);   // also keeps g++ 12's -Warray-bounds quiet
    a.push_back(c.ec);
    if (c.unlocked)
        a.insert(a.end(), c.psc.begin(), c.psc.end());
    else
        a.insert(a.end(), kPscLen, 0x00);
    return answer(d[0], a);
}

Reply writePsc(Reader &r, const Bytes &d)
{
    if (d.size() != 1 + kPscLen) return refused(ST_BAD_REQUEST);
    Sle4442Card &c = *card(r);
    if (c.unlocked) c.psc.assign(d.begin() + 1, d.end());
    return answer(d[0]);
}

Reply verifyPsc(Reader &r, const Bytes &d)
{
    if (d.size() != 1 + kPscLen) return refused(ST_BAD_REQUEST);
    Sle4442Card &c = *card(r);
    if (c.ec == 0) return answer(d[0], {c.ec}, ST_REFUSED);
    if (Bytes(d.begin() + 1, d.end()) != c.psc) {
        // Each failed try burns the highest counter bit still set.
        for (int bit = 2; bit >= 0; --bit)
            if (c.ec & (1u << bit)) {
                c.ec = uint8_t(c.ec & ~(1u << bit));
                break;
            }
        return answer(d[0], {c.ec}, ST_REFUSED);
    }
    c.ec = kFullCounter;
    c.unlocked = true;
    return answer(d[0]);
}

EMU_SUBHANDLER(ReaderKind::HF, CMD_SLE, SUB_RESET, reset, inSlot);
EMU_SUBHANDLER(ReaderKind::HF, CMD_SLE, SUB_READ_MAIN, readMain, inSlot);
EMU_SUBHANDLER(ReaderKind::HF, CMD_SLE, SUB_WRITE_MAIN, writeMain, inSlot);
EMU_SUBHANDLER(ReaderKind::HF, CMD_SLE, SUB_READ_PROM, readProm, inSlot);
EMU_SUBHANDLER(ReaderKind::HF, CMD_SLE, SUB_WRITE_PROTECTED, writeProtected, inSlot);
EMU_SUBHANDLER(ReaderKind::HF, CMD_SLE, SUB_READ_SECURITY, readSecurity, inSlot);
EMU_SUBHANDLER(ReaderKind::HF, CMD_SLE, SUB_WRITE_PSC, writePsc, inSlot);
EMU_SUBHANDLER(ReaderKind::HF, CMD_SLE, SUB_VERIFY_PSC, verifyPsc, inSlot);

std::shared_ptr<Card> makeCard(const std::map<std::string, std::string> &p)
{
    auto c = std::make_shared<Sle4442Card>();
    auto bytes = [&](const char *key, Bytes &into, size_t exact, size_t most) {
        if (!p.count(key)) return true;
        Bytes b = fromHex(p.at(key));
        if ((exact && b.size() != exact) || b.size() > most) return false;
        std::copy(b.begin(), b.end(), into.begin());
        return true;
    };
    if (!bytes("psc", c->psc, kPscLen, kPscLen) || !bytes("prom", c->prom, kProtected / 8, kProtected / 8) ||
        !bytes("data", c->main, 0, kMain))
        return nullptr;
    if (p.count("atr")) c->atr = fromHex(p.at("atr"));
    if (p.count("ec")) {
        Bytes e = fromHex(p.at("ec"));
        if (e.size() != 1 || e[0] > kFullCounter) return nullptr;
        c->ec = e[0];
    }
    c->unlocked = p.count("unlocked") && p.at("unlocked") == "1";
    return c;
}

EMU_CARD_KIND("sle4442", makeCard);

}  // namespace
}  // namespace emu
