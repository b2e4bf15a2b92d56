// MIFARE Plus cards and the reader commands 0x90 to 0x9F that reach them.
// The reader runs the card protocol and the AES cryptography itself, so
// this models what the reader answers, not the card's crypto: a key is
// right when it equals the key the card holds at that address.
//
// Card kind "mfplus", e.g. `place hf 0 mfplus level=3 key.4002=00112233445566778899AABBCCDDEEFF`
// Parameters (all optional; hex unless noted):
//   uid=, atqa=, sak=     Type A identity (default 04112233445566, 0044, 20)
//   level=<0-3>           security level (default 0)
//   commit=<1|3>          level that commit perso leads to (default 1)
//   blocks=<decimal>      128 or 256 (default 256)
//   block.<n>=<bytes>     initial block data, zero-padded to 16 bytes
//   value.<n>=<decimal>   block n formatted as a value block
//   key.<address>=<16 bytes>  an AES key at a card address (4 hex digits)
//
// Key addresses: sector keys 0x4000 + 2 x sector (key A) and + 1 (key B);
// level switch keys 0x9002 (to level 2) and 0x9003 (to level 3). Every key
// is 16 bytes of 0xFF unless placed otherwise.
//
// Inspection keys (Card::get): "uid", "state" (as every Type A card),
// "level" (decimal), "block.<n>" (hex), "value.<n>" (decimal, empty when
// not a value block), "key.<address>" (hex), "perso.<address>" (hex of a
// pending perso write, empty when none), "auth" (authenticated sector and
// key, e.g. "5b", or empty), "session" ("1" after a first authentication).
//
// Reader firmware model (every command needs a selected mfplus card):
// - 0x90 [addr(2, high first), data(16)]: level 0 only; the write waits in
//   the card until commit perso. Addresses: a block, a key address above.
// - 0x91: level 0 only; applies the perso writes, goes to the commit level.
// - 0x92 [level, key(16)]: from level 1 or 2 to a higher level 2 or 3 with
//   that level's switch key. Ends the session.
// - 0x93 [0x00 key A / 0x01 key B, block, key(16)]: level 3; authenticates
//   the block's sector. 0x9B [addr(2), key(16)]: level 1 or above; first
//   authentication with the key at addr, opening its sector when addr is a
//   sector key. 0x9C: the same, following a first authentication. A wrong
//   key ends the session.
// - 0x94 [first, count] / 0x9E [first(2), count]: level 3, count 1 to 12,
//   every block in the authenticated sector; replies the blocks.
// - 0x95 [first, count, data(16 x count)] / 0x9F [first(2), count, data]:
//   the same checks; block 0 is read-only. Written all or nothing.
// - 0x96 [block, value(4, LSB first)] formats a value block; 0x97 [block]
//   replies its value; 0x98 / 0x99 [block, amount] add / subtract;
//   0x9A [block, dest] copies a value block within the sector.
// Status bytes: 0x01 no card selected, 0x02 the card refused (level,
// authentication, range), 0x03 malformed request.
#include "emu_typea.h"

#include <cstdlib>

namespace emu {
namespace {

constexpr size_t BLOCK = 16, KEY = 16;
constexpr size_t READ_MAX_BLOCKS = (200 - 7) / BLOCK;   // what one reply carries
constexpr uint16_t SECTOR_KEY_BASE = 0x4000, SWITCH_KEY_BASE = 0x9000;

uint32_t le32(const Bytes &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
Bytes toLe32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

class MifarePlusCard : public TypeACard {
public:
    int level = 0, commitLevel = 1;
    std::vector<Bytes> blocks;
    std::map<uint16_t, Bytes> keys;
    std::map<uint16_t, Bytes> perso;
    int authSector = -1;
    bool authKeyB = false, session = false;

    void endSession() override
    {
        authSector = -1;
        session = false;
    }

    size_t sectorCount() const { return blocks.size() > 128 ? 40 : 32; }
    static int sectorOf(size_t block) { return block < 128 ? int(block / 4) : int(32 + (block - 128) / 16); }
    bool isSectorKey(uint16_t a) const { return a >= SECTOR_KEY_BASE && a < SECTOR_KEY_BASE + 2 * sectorCount(); }
    bool isKeyAddress(uint16_t a) const { return isSectorKey(a) || (a >= SWITCH_KEY_BASE && a <= SWITCH_KEY_BASE + 4); }
    Bytes keyAt(uint16_t a) const
    {
        auto it = keys.find(a);
        return it != keys.end() ? it->second : Bytes(KEY, 0xFF);
    }
    // Blocks [first, first + count) all in range and in the open sector.
    bool open(size_t first, size_t count) const
    {
        if (level != 3 || count == 0 || first + count > blocks.size()) return false;
        for (size_t b = first; b < first + count; ++b)
            if (sectorOf(b) != authSector) return false;
        return true;
    }

    static bool valueFormat(const Bytes &b)
    {
        for (int i = 0; i < 4; ++i)
            if (b[i] != b[8 + i] || uint8_t(~b[i]) != b[4 + i]) return false;
        return b[12] == b[14] && b[13] == b[15] && uint8_t(~b[12]) == b[13];
    }
    static Bytes valueBlock(uint32_t v, uint8_t addr)
    {
        Bytes b = toLe32(v), inv = toLe32(~v), again = toLe32(v);
        b.insert(b.end(), inv.begin(), inv.end());
        b.insert(b.end(), again.begin(), again.end());
        b.insert(b.end(), {addr, uint8_t(~addr), addr, uint8_t(~addr)});
        return b;
    }

    std::string get(const std::string &key) const override
    {
        if (key == "uid") return toHex(uid);
        if (key == "state") return stateName();
        if (key == "level") return std::to_string(level);
        if (key == "session") return session ? "1" : "0";
        if (key == "auth") return authSector < 0 ? "" : std::to_string(authSector) + (authKeyB ? "b" : "a");
        size_t n = 0;
        if (key.rfind("block.", 0) == 0 && decimal(key.substr(6), n) && n < blocks.size()) return toHex(blocks[n]);
        if (key.rfind("value.", 0) == 0 && decimal(key.substr(6), n) && n < blocks.size() && valueFormat(blocks[n]))
            return std::to_string(int32_t(le32(blocks[n], 0)));
        if (key.rfind("key.", 0) == 0 && address(key.substr(4), n) && isKeyAddress(uint16_t(n)))
            return toHex(keyAt(uint16_t(n)));
        if (key.rfind("perso.", 0) == 0 && address(key.substr(6), n)) {
            auto it = perso.find(uint16_t(n));
            return it == perso.end() ? "" : toHex(it->second);
        }
        return "";
    }

    static bool decimal(const std::string &s, size_t &n) { return number(s, 10, n); }
    static bool address(const std::string &s, size_t &n) { return number(s, 16, n) && n <= 0xFFFF; }

private:
    static bool number(const std::string &s, int base, size_t &n)
    {
        char *end = nullptr;
        unsigned long v = std::strtoul(s.c_str(), &end, base);
        if (s.empty() || *end != '\0') return false;
        n = v;
        return true;
    }
};

using Mfp = MifarePlusCard;

Reply fail(uint8_t status) { Reply r; r.status = status; return r; }
Reply ok(Bytes data = {}) { Reply r; r.data = std::move(data); return r; }

// The selected mfplus card, or a status: none selected, or another kind.
Mfp *selected(Reader &r, uint8_t &status)
{
    TypeACard *c = selectedTypeA(r);
    auto *m = dynamic_cast<Mfp *>(c);
    status = !c ? TA_ST_NO_CARD : TA_ST_REFUSED;
    return m;
}

uint16_t be16(const Bytes &d, size_t at) { return uint16_t(d[at] << 8 | d[at + 1]); }
Bytes slice(const Bytes &d, size_t at, size_t n) { return Bytes(d.begin() + long(at), d.begin() + long(at + n)); }

// Runs fn(card) when the request has exactly `size` bytes and an mfplus
// card is selected.
template <class Fn>
Reply withCard(Reader &r, const Bytes &d, size_t size, Fn fn)
{
    if (d.size() != size) return fail(TA_ST_BAD_REQUEST);
    uint8_t st = 0;
    Mfp *c = selected(r, st);
    if (!c) return fail(st);
    return fn(*c);
}

Reply cmdPersoWrite(Reader &r, const Bytes &d)
{
    return withCard(r, d, 2 + BLOCK, [&](Mfp &c) {
        uint16_t a = be16(d, 0);
        if (c.level != 0 || (a >= c.blocks.size() && !c.isKeyAddress(a))) return fail(TA_ST_REFUSED);
        c.perso[a] = slice(d, 2, BLOCK);
        return ok();
    });
}

Reply cmdCommitPerso(Reader &r, const Bytes &d)
{
    return withCard(r, d, 0, [&](Mfp &c) {
        if (c.level != 0) return fail(TA_ST_REFUSED);
        for (const auto &kv : c.perso) {
            if (kv.first < c.blocks.size()) c.blocks[kv.first] = kv.second;
            else c.keys[kv.first] = kv.second;
        }
        c.perso.clear();
        c.level = c.commitLevel;
        c.endSession();
        return ok();
    });
}

Reply cmdSwitchLevel(Reader &r, const Bytes &d)
{
    return withCard(r, d, 1 + KEY, [&](Mfp &c) {
        int to = d[0];
        if (c.level < 1 || (to != 2 && to != 3) || to <= c.level ||
            slice(d, 1, KEY) != c.keyAt(uint16_t(SWITCH_KEY_BASE + to)))
            return fail(TA_ST_REFUSED);
        c.level = to;
        c.endSession();
        return ok();
    });
}

// Opens `sector` when `key` is the key at `addr`; a wrong key ends the session.
Reply authenticate(Mfp &c, uint16_t addr, const Bytes &key)
{
    if (key != c.keyAt(addr)) {
        c.endSession();
        return fail(TA_ST_REFUSED);
    }
    c.session = true;
    if (c.isSectorKey(addr)) {
        c.authSector = (addr - SECTOR_KEY_BASE) / 2;
        c.authKeyB = (addr & 1) != 0;
    }
    return ok();
}

Reply cmdL3Auth(Reader &r, const Bytes &d)
{
    return withCard(r, d, 2 + KEY, [&](Mfp &c) {
        if (d[0] > 1) return fail(TA_ST_BAD_REQUEST);
        if (c.level != 3 || d[1] >= c.blocks.size()) return fail(TA_ST_REFUSED);
        uint16_t addr = uint16_t(SECTOR_KEY_BASE + 2 * Mfp::sectorOf(d[1]) + d[0]);
        return authenticate(c, addr, slice(d, 2, KEY));
    });
}

Reply aesAuth(Reader &r, const Bytes &d, bool follow)
{
    return withCard(r, d, 2 + KEY, [&](Mfp &c) {
        uint16_t addr = be16(d, 0);
        if (c.level < 1 || !c.isKeyAddress(addr) || (follow && !c.session)) return fail(TA_ST_REFUSED);
        return authenticate(c, addr, slice(d, 2, KEY));
    });
}

Reply readBlocks(Reader &r, const Bytes &d, size_t addrLen)
{
    if (d.size() != addrLen + 1) return fail(TA_ST_BAD_REQUEST);
    size_t first = addrLen == 2 ? be16(d, 0) : d[0], count = d[addrLen];
    if (count > READ_MAX_BLOCKS) return fail(TA_ST_BAD_REQUEST);
    uint8_t st = 0;
    Mfp *c = selected(r, st);
    if (!c) return fail(st);
    if (!c->open(first, count)) return fail(TA_ST_REFUSED);
    Bytes out;
    for (size_t b = first; b < first + count; ++b) out.insert(out.end(), c->blocks[b].begin(), c->blocks[b].end());
    return ok(out);
}

Reply writeBlocks(Reader &r, const Bytes &d, size_t addrLen)
{
    if (d.size() < addrLen + 1) return fail(TA_ST_BAD_REQUEST);
    size_t first = addrLen == 2 ? be16(d, 0) : d[0], count = d[addrLen];
    if (d.size() != addrLen + 1 + BLOCK * count) return fail(TA_ST_BAD_REQUEST);
    uint8_t st = 0;
    Mfp *c = selected(r, st);
    if (!c) return fail(st);
    if (!c->open(first, count) || first == 0) return fail(TA_ST_REFUSED);
    for (size_t i = 0; i < count; ++i) c->blocks[first + i] = slice(d, addrLen + 1 + BLOCK * i, BLOCK);
    return ok();
}

// A block of the open sector other than block 0, for value use.
bool valueTarget(const Mfp &c, size_t block) { return block != 0 && c.open(block, 1); }

Reply cmdValueInit(Reader &r, const Bytes &d)
{
    return withCard(r, d, 5, [&](Mfp &c) {
        if (!valueTarget(c, d[0])) return fail(TA_ST_REFUSED);
        c.blocks[d[0]] = Mfp::valueBlock(le32(d, 1), d[0]);
        return ok();
    });
}

Reply cmdValueRead(Reader &r, const Bytes &d)
{
    return withCard(r, d, 1, [&](Mfp &c) {
        if (!c.open(d[0], 1) || !Mfp::valueFormat(c.blocks[d[0]])) return fail(TA_ST_REFUSED);
        return ok(slice(c.blocks[d[0]], 0, 4));
    });
}

Reply valueStep(Reader &r, const Bytes &d, bool increment)
{
    return withCard(r, d, 5, [&](Mfp &c) {
        if (!valueTarget(c, d[0]) || !Mfp::valueFormat(c.blocks[d[0]])) return fail(TA_ST_REFUSED);
        const Bytes &b = c.blocks[d[0]];
        uint32_t v = le32(b, 0), amount = le32(d, 1);
        c.blocks[d[0]] = Mfp::valueBlock(increment ? v + amount : v - amount, b[12]);
        return ok();
    });
}

Reply cmdValueBackup(Reader &r, const Bytes &d)
{
    return withCard(r, d, 2, [&](Mfp &c) {
        if (!c.open(d[0], 1) || !valueTarget(c, d[1]) || !Mfp::valueFormat(c.blocks[d[0]]))
            return fail(TA_ST_REFUSED);
        c.blocks[d[1]] = c.blocks[d[0]];
        return ok();
    });
}

constexpr auto HF = ReaderKind::HF;
EMU_HANDLER(HF, 0x90, cmdPersoWrite);
EMU_HANDLER(HF, 0x91, cmdCommitPerso);
EMU_HANDLER(HF, 0x92, cmdSwitchLevel);
EMU_HANDLER(HF, 0x93, cmdL3Auth);
EMU_HANDLER(HF, 0x94, [](Reader &r, const Bytes &d) { return readBlocks(r, d, 1); });
EMU_HANDLER(HF, 0x95, [](Reader &r, const Bytes &d) { return writeBlocks(r, d, 1); });
EMU_HANDLER(HF, 0x96, cmdValueInit);
EMU_HANDLER(HF, 0x97, cmdValueRead);
EMU_HANDLER(HF, 0x98, [](Reader &r, const Bytes &d) { return valueStep(r, d, true); });
EMU_HANDLER(HF, 0x99, [](Reader &r, const Bytes &d) { return valueStep(r, d, false); });
EMU_HANDLER(HF, 0x9A, cmdValueBackup);
EMU_HANDLER(HF, 0x9B, [](Reader &r, const Bytes &d) { return aesAuth(r, d, false); });
EMU_HANDLER(HF, 0x9C, [](Reader &r, const Bytes &d) { return aesAuth(r, d, true); });
EMU_HANDLER(HF, 0x9E, [](Reader &r, const Bytes &d) { return readBlocks(r, d, 2); });
EMU_HANDLER(HF, 0x9F, [](Reader &r, const Bytes &d) { return writeBlocks(r, d, 2); });

EMU_CARD_KIND("mfplus", [](const std::map<std::string, std::string> &p) {
    auto c = std::make_shared<MifarePlusCard>();
    c->uid = fromHex("04112233445566");
    c->atqa = 0x0044;
    c->sak = 0x20;
    c->applyTypeAParams(p);
    size_t n = 0;
    auto num = [&](const char *k, size_t fallback) {
        auto it = p.find(k);
        return it != p.end() && Mfp::decimal(it->second, n) ? n : fallback;
    };
    c->level = int(num("level", 0) % 4);
    c->commitLevel = num("commit", 1) == 3 ? 3 : 1;
    c->blocks.assign(num("blocks", 256) == 128 ? 128 : 256, Bytes(BLOCK, 0));
    std::copy(c->uid.begin(), c->uid.end(), c->blocks[0].begin());
    for (const auto &kv : p) {
        const std::string &k = kv.first;
        if (k.rfind("block.", 0) == 0 && Mfp::decimal(k.substr(6), n) && n < c->blocks.size()) {
            Bytes b = hexParam(p, k, {});
            b.resize(BLOCK, 0);
            c->blocks[n] = b;
        } else if (k.rfind("value.", 0) == 0 && Mfp::decimal(k.substr(6), n) && n < c->blocks.size()) {
            c->blocks[n] = Mfp::valueBlock(uint32_t(std::strtol(kv.second.c_str(), nullptr, 10)), uint8_t(n));
        } else if (k.rfind("key.", 0) == 0 && Mfp::address(k.substr(4), n) && c->isKeyAddress(uint16_t(n))) {
            Bytes key = hexParam(p, k, {});
            if (key.size() == KEY) c->keys[uint16_t(n)] = key;
        }
    }
    return std::shared_ptr<Card>(c);
});

}  // namespace
}  // namespace emu
