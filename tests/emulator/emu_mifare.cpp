// ISO 14443 A request, anticollision, select and halt for every Type A card,
// Mifare Classic 1K and 4K, Mifare Ultralight pages and the reader's key
// store: reader commands 0x22 to 0x30, 0x34 to 0x3A.
//
// Card kinds and placement parameters (all optional, hex unless noted):
//   mifare1k / mifare4k, e.g. `place hf 0 mifare1k uid=01020304 key.1.a=A0A1A2A3A4A5`
//     uid=<4, 7 or 10 bytes>  default 01020304
//     atqa=<4 hex digits>  ATQA value (default 0004 for 1K, 0002 for 4K),
//                          sent low byte first
//     sak=<2 hex digits>   default 08 (1K), 18 (4K)
//     key.<sector>.a=<6 bytes>, key.<sector>.b=<6 bytes>
//                          sector keys (default FFFFFFFFFFFF each)
//     block.<n>=<up to 16 bytes>   initial block data (zero-padded); block 0
//                          and trailers are set by the other parameters
//     value.<n>=<decimal>  block n formatted as a value block
//   ultralight, e.g. `place hf 0 ultralight uid=04112233445566 page.4=01020304`
//     uid=<7 bytes>        default 04010203040506; pages 0 to 2 follow from it
//     pages=<decimal>      number of pages, 16 to 256 (default 16)
//     page.<n>=<4 bytes>   initial page data (n >= 3)
//     atqa=, sak=          default 0044 and 00
//
// Inspection keys (Card::get): all kinds: "uid" (hex), "state" ("idle",
// "ready", "active", "halted"). Mifare Classic: "block.<n>" (hex, as stored,
// trailers with their keys), "value.<n>" (decimal, empty when not a value
// block), "auth" (authenticated sector and key, e.g. "3a", or empty).
// Ultralight: "page.<n>" (hex).
//
// Reader firmware model:
// - 0x22 [code]: 0x26 wakes idle cards, 0x52 also halted ones; an active
//   card answers either (and starts over). Answering cards become ready;
//   the reply is the first one's ATQA, low byte first.
// - 0x23: the first ready card's whole UID. 0x25 [UID]: selects the ready
//   card with that UID; replies its SAK.
// - 0x24 [mode]: anticollision and select of the first ready (or active)
//   card; replies [SAK, UID]. The mode byte is not interpreted.
// - 0x39 [level] (1-3 or 0x93/0x95/0x97): the level's four UID bytes,
//   0x88 and three bytes on a level that cascades; 0x3A [level]: selects at
//   that level, replies the SAK (0x04 while the UID cascades on).
// - 0x38 [code, mode]: 0x22 then 0x24 in one; replies [ATQA lo, ATQA hi,
//   SAK, UID].
// - 0x26: halts the active card.
// - 0x37 [index, key(6)]: stores a key at index 0-31 in the reader.
// - 0x27 [0x60/0x61, block, index] and 0x28 [0x60/0x61, block, key(6)]:
//   authenticate the active Mifare Classic card for the block's sector. A
//   wrong key ends the session: the card goes idle and must be requested
//   again. Access bits are stored but not enforced: a sector's key A or B
//   opens every block of it; block 0 is read-only.
// - 0x29 [block]: 16 bytes; a trailer reads with key A as zeros. On an
//   Ultralight, the four pages from the one given, wrapping round.
// - 0x2A [block, data(16)]: writes a block of the authenticated sector.
// - 0x2B [block, value(4, LSB first)]: formats a value block. 0x2C [block]:
//   its value. 0x2D/0x2E [block, amount]: decrement / increment into the
//   card's transfer buffer, which the reader then transfers to the same
//   block. 0x2F [block]: restore (block into the transfer buffer);
//   0x30 [block]: transfer (transfer buffer into the block).
// - 0x34 [page, data(4)]: Ultralight page write; pages 0 and 1 are
//   read-only, pages 2 and 3 (lock and one-time bits) are OR-ed in.
// - 0x35 [first, count]: reads count blocks, stopping at the first one that
//   fails; replies [blocks read, data]. 0x36 [first, count, data(16 x count)]:
//   writes them, replies [blocks written].
// Status bytes: 0x01 no card (in the state needed), 0x02 the card refused,
// 0x03 malformed request.
#include "emu_typea.h"

#include <cstdlib>
#include <exception>
#include <optional>

namespace emu {

// ---- the Type A layer ----


void TypeACard::applyTypeAParams(const std::map<std::string, std::string> &p)
{
    Bytes u = hexParam(p, "uid", uid);
    if (u.size() == 4 || u.size() == 7 || u.size() == 10) uid = u;
    Bytes a = hexParam(p, "atqa", {});
    if (a.size() == 2) atqa = uint16_t(a[0] << 8 | a[1]);
    Bytes s = hexParam(p, "sak", {});
    if (s.size() == 1) sak = s[0];
}

std::string TypeACard::stateName() const
{
    switch (state) {
    case State::Idle: return "idle";
    case State::Ready: return "ready";
    case State::Active: return "active";
    case State::Halted: return "halted";
    }
    return "";
}

TypeACard *selectedTypeA(Reader &r)
{
    for (TypeACard *c : r.findAll<TypeACard>())
        if (c->state == TypeACard::State::Active) return c;
    return nullptr;
}

void activateTypeA(Reader &r, TypeACard &c)
{
    for (TypeACard *o : r.findAll<TypeACard>())
        if (o != &c && o->state == TypeACard::State::Active) {
            o->endSession();
            o->state = TypeACard::State::Idle;
        }
    c.state = TypeACard::State::Active;
}

namespace {

constexpr uint8_t REQ_IDLE = 0x26, REQ_ALL = 0x52;
constexpr uint8_t AUTH_KEY_A = 0x60, AUTH_KEY_B = 0x61;
constexpr uint8_t CASCADE_TAG = 0x88, SAK_CASCADE = 0x04;
constexpr size_t BLOCK = 16, KEY = 6, PAGE = 4;

Reply fail(uint8_t status) { Reply r; r.status = status; return r; }
Reply ok(Bytes data = {}) { Reply r; r.data = std::move(data); return r; }

Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
uint32_t fromLe32(const Bytes &d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

// ---- Mifare Classic ----

class MifareClassic : public TypeACard {
public:
    std::vector<Bytes> blocks;
    int authSector = -1;   // -1: not authenticated
    bool authKeyB = false;
    std::optional<Bytes> transfer;   // the card's value register

    bool is4k() const { return blocks.size() > 64; }
    size_t sectorCount() const { return is4k() ? 40 : 16; }
    static int sectorOf(size_t block) { return block < 128 ? int(block / 4) : int(32 + (block - 128) / 16); }
    static size_t firstBlock(int sector) { return sector < 32 ? size_t(sector) * 4 : 128 + size_t(sector - 32) * 16; }
    static size_t blocksIn(int sector) { return sector < 32 ? 4 : 16; }
    static size_t trailerOf(int sector) { return firstBlock(sector) + blocksIn(sector) - 1; }
    bool isTrailer(size_t block) const { return block == trailerOf(sectorOf(block)); }

    void endSession() override
    {
        authSector = -1;
        transfer.reset();
    }

    // Block reachable for data access in the current session.
    bool open(size_t block) const { return block < blocks.size() && authSector == sectorOf(block); }

    static bool valueFormat(const Bytes &b)
    {
        for (int i = 0; i < 4; ++i)
            if (b[i] != b[8 + i] || uint8_t(~b[i]) != b[4 + i]) return false;
        return b[12] == b[14] && b[13] == b[15] && uint8_t(~b[12]) == b[13];
    }
    static Bytes valueBlock(uint32_t v, uint8_t addr)
    {
        Bytes b = le32(v), inv = le32(~v);
        b.insert(b.end(), inv.begin(), inv.end());
        Bytes again = le32(v);
        b.insert(b.end(), again.begin(), again.end());
        b.insert(b.end(), {addr, uint8_t(~addr), addr, uint8_t(~addr)});
        return b;
    }

    void setKeys(int sector, const Bytes &a, const Bytes &b)
    {
        Bytes &t = blocks[trailerOf(sector)];
        if (a.size() == KEY) std::copy(a.begin(), a.end(), t.begin());
        if (b.size() == KEY) std::copy(b.begin(), b.end(), t.begin() + 10);
    }

    std::string get(const std::string &key) const override
    {
        if (key == "uid") return toHex(uid);
        if (key == "state") return stateName();
        if (key == "auth") return authSector < 0 ? "" : std::to_string(authSector) + (authKeyB ? "b" : "a");
        size_t n = 0;
        if (key.rfind("block.", 0) == 0 && number(key.substr(6), n) && n < blocks.size()) return toHex(blocks[n]);
        if (key.rfind("value.", 0) == 0 && number(key.substr(6), n) && n < blocks.size() && valueFormat(blocks[n]))
            return std::to_string(int32_t(fromLe32(blocks[n], 0)));
        return "";
    }

    static bool number(const std::string &s, size_t &n)
    {
        char *end = nullptr;
        unsigned long v = std::strtoul(s.c_str(), &end, 10);
        if (s.empty() || *end != '\0') return false;
        n = v;
        return true;
    }
};

void initClassic(MifareClassic &c, size_t blockCount, const std::map<std::string, std::string> &p)
{
    c.blocks.assign(blockCount, Bytes(BLOCK, 0));
    c.applyTypeAParams(p);
    Bytes &b0 = c.blocks[0];   // manufacturer block
    std::copy(c.uid.begin(), c.uid.end(), b0.begin());
    if (c.uid.size() == 4) {
        b0[4] = xorOf(c.uid);
        b0[5] = c.sak;
        b0[6] = uint8_t(c.atqa);
        b0[7] = uint8_t(c.atqa >> 8);
    }
    for (size_t s = 0; s < c.sectorCount(); ++s) {
        Bytes &t = c.blocks[MifareClassic::trailerOf(int(s))];
        t = fromHex("FFFFFFFFFFFF FF078069 FFFFFFFFFFFF");   // transport configuration
    }
    for (const auto &kv : p) {
        size_t n = 0;
        const std::string &k = kv.first;
        if (k.rfind("block.", 0) == 0 && MifareClassic::number(k.substr(6), n) && n > 0 &&
            n < blockCount && !c.isTrailer(n)) {
            Bytes d = hexParam(p, k, {});
            d.resize(BLOCK, 0);
            c.blocks[n] = d;
        } else if (k.rfind("value.", 0) == 0 && MifareClassic::number(k.substr(6), n) && n > 0 &&
                   n < blockCount && !c.isTrailer(n)) {
            c.blocks[n] = MifareClassic::valueBlock(uint32_t(std::strtol(kv.second.c_str(), nullptr, 10)), uint8_t(n));
        } else if (k.rfind("key.", 0) == 0) {
            size_t dot = k.find('.', 4);
            if (dot == std::string::npos || !MifareClassic::number(k.substr(4, dot - 4), n) ||
                n >= c.sectorCount())
                continue;
            std::string which = k.substr(dot + 1);
            Bytes key = hexParam(p, k, {});
            if (which == "a") c.setKeys(int(n), key, {});
            if (which == "b") c.setKeys(int(n), {}, key);
        }
    }
}

EMU_CARD_KIND("mifare1k", [](const std::map<std::string, std::string> &p) {
    auto c = std::make_shared<MifareClassic>();
    c->uid = fromHex("01020304");
    c->atqa = 0x0004;
    c->sak = 0x08;
    initClassic(*c, 64, p);
    return std::shared_ptr<Card>(c);
});

EMU_CARD_KIND("mifare4k", [](const std::map<std::string, std::string> &p) {
    auto c = std::make_shared<MifareClassic>();
    c->uid = fromHex("01020304");
    c->atqa = 0x0002;
    c->sak = 0x18;
    initClassic(*c, 256, p);
    return std::shared_ptr<Card>(c);
});

// ---- Ultralight ----

class Ultralight : public TypeACard {
public:
    std::vector<Bytes> pages;

    std::string get(const std::string &key) const override
    {
        if (key == "uid") return toHex(uid);
        if (key == "state") return stateName();
        size_t n = 0;
        if (key.rfind("page.", 0) == 0 && MifareClassic::number(key.substr(5), n) && n < pages.size())
            return toHex(pages[n]);
        return "";
    }
};

EMU_CARD_KIND("ultralight", [](const std::map<std::string, std::string> &p) {
    auto c = std::make_shared<Ultralight>();
    c->uid = fromHex("04010203040506");
    c->atqa = 0x0044;
    c->sak = 0x00;
    c->applyTypeAParams(p);
    if (c->uid.size() != 7) c->uid = fromHex("04010203040506");
    size_t count = 16;
    auto it = p.find("pages");
    if (it != p.end()) {
        long v = std::strtol(it->second.c_str(), nullptr, 10);
        if (v >= 16 && v <= 256) count = size_t(v);
    }
    c->pages.assign(count, Bytes(PAGE, 0));
    const Bytes &u = c->uid;
    c->pages[0] = {u[0], u[1], u[2], uint8_t(CASCADE_TAG ^ u[0] ^ u[1] ^ u[2])};
    c->pages[1] = {u[3], u[4], u[5], u[6]};
    c->pages[2] = {uint8_t(u[3] ^ u[4] ^ u[5] ^ u[6]), 0x48, 0x00, 0x00};
    for (const auto &kv : p) {
        size_t n = 0;
        if (kv.first.rfind("page.", 0) == 0 && MifareClassic::number(kv.first.substr(5), n) && n >= 3 &&
            n < count) {
            Bytes d = hexParam(p, kv.first, {});
            d.resize(PAGE, 0);
            c->pages[n] = d;
        }
    }
    return std::shared_ptr<Card>(c);
});

// ---- request, anticollision, select, halt ----

bool wakes(TypeACard::State s, uint8_t code)
{
    using S = TypeACard::State;
    if (s == S::Halted) return code == REQ_ALL;
    return true;   // idle, ready, and an active card starting over
}

// Runs a request; the first card that answers, or null.
TypeACard *request(Reader &r, uint8_t code)
{
    TypeACard *first = nullptr;
    for (TypeACard *c : r.findAll<TypeACard>()) {
        if (!wakes(c->state, code)) continue;
        if (c->state == TypeACard::State::Active) c->endSession();
        c->state = TypeACard::State::Ready;
        if (!first) first = c;
    }
    return first;
}

TypeACard *firstReady(Reader &r, bool orActive)
{
    for (TypeACard *c : r.findAll<TypeACard>())
        if (c->state == TypeACard::State::Ready || (orActive && c->state == TypeACard::State::Active))
            return c;
    return nullptr;
}

Bytes concat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Reply cmdRequest(Reader &r, const Bytes &d)
{
    if (d.size() != 1 || (d[0] != REQ_IDLE && d[0] != REQ_ALL)) return fail(TA_ST_BAD_REQUEST);
    TypeACard *c = request(r, d[0]);
    if (!c) return fail(TA_ST_NO_CARD);
    return ok({uint8_t(c->atqa), uint8_t(c->atqa >> 8)});
}

Reply cmdAnticollide(Reader &r, const Bytes &d)
{
    if (!d.empty()) return fail(TA_ST_BAD_REQUEST);
    TypeACard *c = firstReady(r, false);
    if (!c) return fail(TA_ST_NO_CARD);
    return ok(c->uid);
}

Reply cmdSelect(Reader &r, const Bytes &d)
{
    for (TypeACard *c : r.findAll<TypeACard>())
        if ((c->state == TypeACard::State::Ready || c->state == TypeACard::State::Active) && c->uid == d) {
            activateTypeA(r, *c);
            return ok({c->sak});
        }
    return fail(TA_ST_NO_CARD);
}

Reply cmdAnticollideSelect(Reader &r, const Bytes &d)
{
    if (d.size() != 1) return fail(TA_ST_BAD_REQUEST);
    TypeACard *c = firstReady(r, true);
    if (!c) return fail(TA_ST_NO_CARD);
    activateTypeA(r, *c);
    return ok(concat({c->sak}, c->uid));
}

// Cascade level 1-3 from the level byte, or 0.
int cascadeLevel(uint8_t b)
{
    if (b >= 1 && b <= 3) return b;
    if (b == 0x93) return 1;
    if (b == 0x95) return 2;
    if (b == 0x97) return 3;
    return 0;
}

int levelsOf(const TypeACard &c) { return c.uid.size() == 4 ? 1 : c.uid.size() == 7 ? 2 : 3; }

Bytes levelBytes(const TypeACard &c, int level)
{
    bool last = level == levelsOf(c);
    size_t from = size_t(level - 1) * 3;
    if (last) return Bytes(c.uid.begin() + from, c.uid.begin() + from + 4);
    return concat({CASCADE_TAG}, Bytes(c.uid.begin() + from, c.uid.begin() + from + 3));
}

Reply cmdAnticollideLevel(Reader &r, const Bytes &d)
{
    if (d.size() != 1 || !cascadeLevel(d[0])) return fail(TA_ST_BAD_REQUEST);
    TypeACard *c = firstReady(r, false);
    if (!c) return fail(TA_ST_NO_CARD);
    int level = cascadeLevel(d[0]);
    if (level > levelsOf(*c)) return fail(TA_ST_REFUSED);
    return ok(levelBytes(*c, level));
}

Reply cmdSelectLevel(Reader &r, const Bytes &d)
{
    if (d.size() != 1 || !cascadeLevel(d[0])) return fail(TA_ST_BAD_REQUEST);
    TypeACard *c = firstReady(r, false);
    if (!c) return fail(TA_ST_NO_CARD);
    int level = cascadeLevel(d[0]);
    if (level > levelsOf(*c)) return fail(TA_ST_REFUSED);
    if (level < levelsOf(*c)) return ok({SAK_CASCADE});
    activateTypeA(r, *c);
    return ok({c->sak});
}

Reply cmdRequestAntiSelect(Reader &r, const Bytes &d)
{
    if (d.size() != 2 || (d[0] != REQ_IDLE && d[0] != REQ_ALL)) return fail(TA_ST_BAD_REQUEST);
    TypeACard *c = request(r, d[0]);
    if (!c) return fail(TA_ST_NO_CARD);
    activateTypeA(r, *c);
    return ok(concat({uint8_t(c->atqa), uint8_t(c->atqa >> 8), c->sak}, c->uid));
}

Reply cmdHalt(Reader &r, const Bytes &d)
{
    if (!d.empty()) return fail(TA_ST_BAD_REQUEST);
    TypeACard *c = selectedTypeA(r);
    if (!c) return fail(TA_ST_NO_CARD);
    c->endSession();
    c->state = TypeACard::State::Halted;
    return ok();
}

// ---- keys and authentication ----

Reply cmdDownloadKey(Reader &r, const Bytes &d)
{
    if (d.size() != 1 + KEY) return fail(TA_ST_BAD_REQUEST);
    if (d[0] >= MifareKeyStore::kSlots) return fail(TA_ST_REFUSED);
    std::array<uint8_t, 6> k;
    std::copy(d.begin() + 1, d.end(), k.begin());
    r.state<MifareKeyStore>().keys[d[0]] = k;
    return ok();
}

Reply authenticate(Reader &r, uint8_t mode, size_t block, const Bytes &key)
{
    if (mode != AUTH_KEY_A && mode != AUTH_KEY_B) return fail(TA_ST_BAD_REQUEST);
    auto *c = dynamic_cast<MifareClassic *>(selectedTypeA(r));
    if (!c) return fail(TA_ST_NO_CARD);
    if (block >= c->blocks.size()) return fail(TA_ST_REFUSED);
    int sector = MifareClassic::sectorOf(block);
    const Bytes &t = c->blocks[MifareClassic::trailerOf(sector)];
    size_t at = mode == AUTH_KEY_A ? 0 : 10;
    if (!std::equal(key.begin(), key.end(), t.begin() + at)) {
        c->endSession();
        c->state = TypeACard::State::Idle;
        return fail(TA_ST_REFUSED);
    }
    c->transfer.reset();
    c->authSector = sector;
    c->authKeyB = mode == AUTH_KEY_B;
    return ok();
}

Reply cmdAuthStored(Reader &r, const Bytes &d)
{
    if (d.size() != 3) return fail(TA_ST_BAD_REQUEST);
    auto &store = r.state<MifareKeyStore>().keys;
    auto it = store.find(d[2]);
    if (it == store.end()) return fail(TA_ST_REFUSED);
    return authenticate(r, d[0], d[1], Bytes(it->second.begin(), it->second.end()));
}

Reply cmdAuth(Reader &r, const Bytes &d)
{
    if (d.size() != 2 + KEY) return fail(TA_ST_BAD_REQUEST);
    return authenticate(r, d[0], d[1], Bytes(d.begin() + 2, d.end()));
}

// ---- blocks and pages ----

Bytes readClassic(const MifareClassic &c, size_t block)
{
    Bytes b = c.blocks[block];
    if (c.isTrailer(block)) std::fill(b.begin(), b.begin() + KEY, 0);   // key A never reads back
    return b;
}

Bytes readPages(const Ultralight &u, size_t page)
{
    Bytes out;
    for (size_t i = 0; i < 4; ++i) {
        const Bytes &p = u.pages[(page + i) % u.pages.size()];
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Reply cmdRead(Reader &r, const Bytes &d)
{
    if (d.size() != 1) return fail(TA_ST_BAD_REQUEST);
    TypeACard *c = selectedTypeA(r);
    if (!c) return fail(TA_ST_NO_CARD);
    if (auto *u = dynamic_cast<Ultralight *>(c)) {
        if (d[0] >= u->pages.size()) return fail(TA_ST_REFUSED);
        return ok(readPages(*u, d[0]));
    }
    auto *m = dynamic_cast<MifareClassic *>(c);
    if (!m || !m->open(d[0])) return fail(TA_ST_REFUSED);
    return ok(readClassic(*m, d[0]));
}

bool writable(const MifareClassic &m, size_t block) { return block != 0 && m.open(block); }

Reply cmdWrite(Reader &r, const Bytes &d)
{
    if (d.size() != 1 + BLOCK) return fail(TA_ST_BAD_REQUEST);
    auto *m = dynamic_cast<MifareClassic *>(selectedTypeA(r));
    if (!selectedTypeA(r)) return fail(TA_ST_NO_CARD);
    if (!m || !writable(*m, d[0])) return fail(TA_ST_REFUSED);
    m->blocks[d[0]].assign(d.begin() + 1, d.end());
    return ok();
}

Reply cmdUltralightWrite(Reader &r, const Bytes &d)
{
    if (d.size() != 1 + PAGE) return fail(TA_ST_BAD_REQUEST);
    TypeACard *c = selectedTypeA(r);
    if (!c) return fail(TA_ST_NO_CARD);
    auto *u = dynamic_cast<Ultralight *>(c);
    if (!u || d[0] < 2 || d[0] >= u->pages.size()) return fail(TA_ST_REFUSED);
    Bytes &p = u->pages[d[0]];
    for (size_t i = 0; i < PAGE; ++i) {
        uint8_t v = d[1 + i];
        if (d[0] == 2 && i < 2) continue;   // serial check byte and internal byte
        p[i] = d[0] <= 3 ? uint8_t(p[i] | v) : v;
    }
    return ok();
}

// ---- value blocks ----

// The active Mifare Classic card with `block` open for value use, or a status.
MifareClassic *valueCard(Reader &r, size_t block, uint8_t &status)
{
    TypeACard *c = selectedTypeA(r);
    auto *m = dynamic_cast<MifareClassic *>(c);
    status = !c ? TA_ST_NO_CARD : TA_ST_REFUSED;
    if (!m || !writable(*m, block) || m->isTrailer(block)) return nullptr;
    return m;
}

Reply cmdValueInit(Reader &r, const Bytes &d)
{
    if (d.size() != 5) return fail(TA_ST_BAD_REQUEST);
    uint8_t st = 0;
    MifareClassic *m = valueCard(r, d[0], st);
    if (!m) return fail(st);
    m->blocks[d[0]] = MifareClassic::valueBlock(fromLe32(d, 1), d[0]);
    return ok();
}

Reply cmdValueRead(Reader &r, const Bytes &d)
{
    if (d.size() != 1) return fail(TA_ST_BAD_REQUEST);
    TypeACard *c = selectedTypeA(r);
    auto *m = dynamic_cast<MifareClassic *>(c);
    if (!c) return fail(TA_ST_NO_CARD);
    if (!m || !m->open(d[0]) || !MifareClassic::valueFormat(m->blocks[d[0]])) return fail(TA_ST_REFUSED);
    return ok(Bytes(m->blocks[d[0]].begin(), m->blocks[d[0]].begin() + 4));
}

// Decrement or increment into the transfer buffer, then transfer back.
Reply valueStep(Reader &r, const Bytes &d, bool increment)
{
    if (d.size() != 5) return fail(TA_ST_BAD_REQUEST);
    uint8_t st = 0;
    MifareClassic *m = valueCard(r, d[0], st);
    if (!m) return fail(st);
    const Bytes &b = m->blocks[d[0]];
    if (!MifareClassic::valueFormat(b)) return fail(TA_ST_REFUSED);
    uint32_t v = fromLe32(b, 0), amount = fromLe32(d, 1);
    m->transfer = MifareClassic::valueBlock(increment ? v + amount : v - amount, b[12]);
    m->blocks[d[0]] = *m->transfer;
    return ok();
}

Reply cmdRestore(Reader &r, const Bytes &d)
{
    if (d.size() != 1) return fail(TA_ST_BAD_REQUEST);
    TypeACard *c = selectedTypeA(r);
    auto *m = dynamic_cast<MifareClassic *>(c);
    if (!c) return fail(TA_ST_NO_CARD);
    if (!m || !m->open(d[0]) || !MifareClassic::valueFormat(m->blocks[d[0]])) return fail(TA_ST_REFUSED);
    m->transfer = m->blocks[d[0]];
    return ok();
}

Reply cmdTransfer(Reader &r, const Bytes &d)
{
    if (d.size() != 1) return fail(TA_ST_BAD_REQUEST);
    uint8_t st = 0;
    MifareClassic *m = valueCard(r, d[0], st);
    if (!m) return fail(st);
    if (!m->transfer) return fail(TA_ST_REFUSED);
    m->blocks[d[0]] = *m->transfer;
    return ok();
}

// ---- multi-block ----

Reply cmdMultiRead(Reader &r, const Bytes &d)
{
    if (d.size() != 2) return fail(TA_ST_BAD_REQUEST);
    auto *m = dynamic_cast<MifareClassic *>(selectedTypeA(r));
    if (!selectedTypeA(r)) return fail(TA_ST_NO_CARD);
    if (!m) return fail(TA_ST_REFUSED);
    Bytes out{0};
    // What one reply frame carries: 193 data bytes, the count byte first.
    for (size_t b = d[0]; b < size_t(d[0]) + d[1] && out.size() + BLOCK <= kMaxFrame - 7; ++b) {
        if (!m->open(b)) break;
        Bytes blk = readClassic(*m, b);
        out.insert(out.end(), blk.begin(), blk.end());
        ++out[0];
    }
    if (out[0] == 0) return fail(TA_ST_REFUSED);
    return ok(out);
}

Reply cmdMultiWrite(Reader &r, const Bytes &d)
{
    if (d.size() < 2 || d.size() != 2 + size_t(d[1]) * BLOCK || d[1] == 0) return fail(TA_ST_BAD_REQUEST);
    auto *m = dynamic_cast<MifareClassic *>(selectedTypeA(r));
    if (!selectedTypeA(r)) return fail(TA_ST_NO_CARD);
    if (!m) return fail(TA_ST_REFUSED);
    uint8_t written = 0;
    for (size_t i = 0; i < d[1]; ++i) {
        size_t b = d[0] + i;
        if (!writable(*m, b)) break;
        m->blocks[b].assign(d.begin() + 2 + i * BLOCK, d.begin() + 2 + (i + 1) * BLOCK);
        ++written;
    }
    if (written == 0) return fail(TA_ST_REFUSED);
    return ok({written});
}

constexpr auto HF = ReaderKind::HF;
EMU_HANDLER(HF, 0x22, cmdRequest);
EMU_HANDLER(HF, 0x23, cmdAnticollide);
EMU_HANDLER(HF, 0x24, cmdAnticollideSelect);
EMU_HANDLER(HF, 0x25, cmdSelect);
EMU_HANDLER(HF, 0x26, cmdHalt);
EMU_HANDLER(HF, 0x27, cmdAuthStored);
EMU_HANDLER(HF, 0x28, cmdAuth);
EMU_HANDLER(HF, 0x29, cmdRead);
EMU_HANDLER(HF, 0x2A, cmdWrite);
EMU_HANDLER(HF, 0x2B, cmdValueInit);
EMU_HANDLER(HF, 0x2C, cmdValueRead);
EMU_HANDLER(HF, 0x2D, [](Reader &r, const Bytes &d) { return valueStep(r, d, false); });
EMU_HANDLER(HF, 0x2E, [](Reader &r, const Bytes &d) { return valueStep(r, d, true); });
EMU_HANDLER(HF, 0x2F, cmdRestore);
EMU_HANDLER(HF, 0x30, cmdTransfer);
EMU_HANDLER(HF, 0x34, cmdUltralightWrite);
EMU_HANDLER(HF, 0x35, cmdMultiRead);
EMU_HANDLER(HF, 0x36, cmdMultiWrite);
EMU_HANDLER(HF, 0x37, cmdDownloadKey);
EMU_HANDLER(HF, 0x38, cmdRequestAntiSelect);
EMU_HANDLER(HF, 0x39, cmdAnticollideLevel);
EMU_HANDLER(HF, 0x3A, cmdSelectLevel);

}  // namespace
}  // namespace emu
