// ISO 14443 B cards and tags in the HF reader's field: Type B cards, the
// China resident ID card, the ST tags SR176 and SRI512/SRIX4K and the
// AT88RF020, with the reader commands 0x40 to 0x5F and 0xC2.
//
// Card kinds and their placement parameters (all optional, hex):
//   typeb      pupi=<4 bytes> (default 11223344), app=<4> (default 00000000),
//              proto=<3> (default 008181), attrib=<1> answer to ATTRIB (default 00)
//   chinaid    as typeb, plus number=<8> (default 0102030405060708) and
//              sw=<2> the status word sent with it (default 9000)
//   at88rf020  as typeb, plus key=<8> (default 0000000000000000) and
//              data=<bytes> initial memory from block 0 (32 blocks of 8)
//   sr176      uid=<8> (default d002000011223344: blocks 3, 2, 1, 0),
//              chipid=<1> (default 01), data=<bytes> memory from block 4 on,
//              lock=<1> (default 00)
//   sri512 / srix4k  uid=<8> (default d002040012345678), chipid=<1>
//              (default 02), data=<bytes> from block 0, lock=<2> lock word
//              (high byte first), sig=<bytes> SRIX4K check answer (default a1b2c3)
//
// Inspection keys (Card::get): "state" (idle, active, halted), "block.<n>"
// (hex), "lock" (hex: SR176 lock byte, SRI lock word high byte first,
// AT88RF020 lock bytes), "attrib" (the last ATTRIB bytes, mode first),
// "flag" (the last reset flag), "auth" ("1"/"0"), "count", "signature".
//
// Reader firmware model:
// - Every command here needs search mode 'B' (reader command 0x20);
//   otherwise the reader finds no card (status 0x01).
// - 0x40 [flag]: flag 0x01 wakes halted cards too; the first Type B card
//   that answers becomes active; replies its ATQB (0x50, PUPI, app, proto).
// - 0x5F [mode][ATTRIB 4]: the first Type B card not halted becomes active;
//   replies ATQB and the ATTRIB answer byte.
// - 0x41 [PUPI]: halts the card with that PUPI (status 0x01 when none).
// - 0xC2 [0]: the active ID card replies [0][number][sw]; other
//   sub-functions get status 0x01 (the core's dispatcher).
// - AT88RF020 (must be the active Type B card): 0x42 [key 8] checks the key
//   (status 0x02 on a wrong one); reads and writes need a checked key;
//   0x45 ORs the lock bytes; 0x46 [signature 6] counts; 0x47 deselects.
// - ST tags: 0x4B activates the first ST tag and replies its chip ID; 0x4C
//   deactivates it. SR176 commands reach an active SR176, SRI commands an
//   active SRI512/SRIX4K. SR176 blocks 0-3 (the UID) are read-only; lock
//   bit n locks blocks 2n and 2n+1. SRI lock bit n (n < 16) locks block n;
//   block 255 reads [lock low, lock high, 0, 0].
// - Multi-block commands reply [result][data]: result 0 ok, 1 range, 2 data
//   length, 3 locked (nothing written), with data only on a read that
//   succeeded.
// Status bytes: 0x01 no card, 0x02 the card refused, 0x03 malformed request.
#include <exception>

#include "emu_reader.h"
#include "emu_typea.h"

namespace emu {
namespace {

enum : uint8_t { ST_OK = 0x00, ST_NO_CARD = 0x01, ST_REFUSED = 0x02, ST_BAD = 0x03 };
enum : uint8_t { MULTI_OK = 0, MULTI_RANGE = 1, MULTI_LENGTH = 2, MULTI_LOCKED = 3 };
constexpr auto HF = ReaderKind::HF;

Reply fail(uint8_t status) { Reply r; r.status = status; return r; }
Reply ok(Bytes data = {}) { Reply r; r.data = std::move(data); return r; }

Bytes param(const std::map<std::string, std::string> &p, const char *key, const Bytes &fallback,
            size_t size = 0)
{
    Bytes b = hexParam(p, key, fallback);
    return size != 0 && b.size() != size ? fallback : b;
}

// Blocks of one size, with an inspection key per block.
struct Memory {
    size_t blockSize = 0;
    Bytes bytes;
    Memory(size_t size, size_t count) : blockSize(size), bytes(size * count, 0) {}
    size_t count() const { return bytes.size() / blockSize; }
    Bytes block(size_t n) const
    {
        return Bytes(bytes.begin() + n * blockSize, bytes.begin() + (n + 1) * blockSize);
    }
    void put(size_t n, const Bytes &b, size_t from = 0)
    {
        std::copy(b.begin() + from, b.begin() + from + blockSize, bytes.begin() + n * blockSize);
    }
    void load(const Bytes &data, size_t firstBlock)
    {
        size_t at = firstBlock * blockSize;
        for (size_t i = 0; i < data.size() && at + i < bytes.size(); ++i) bytes[at + i] = data[i];
    }
    std::string get(const std::string &key) const
    {
        if (key.rfind("block.", 0) != 0) return "";
        try {
            size_t n = std::stoul(key.substr(6));
            return n < count() ? toHex(block(n)) : "";
        } catch (const std::exception &) {
            return "";
        }
    }
};

class TypeBCard : public Card {
public:
    enum class State { Idle, Active, Halted };
    State state = State::Idle;
    Bytes pupi = {0x11, 0x22, 0x33, 0x44};
    Bytes app = {0, 0, 0, 0};
    Bytes proto = {0x00, 0x81, 0x81};
    uint8_t attribAnswer = 0x00;
    Bytes lastAttrib;
    int lastFlag = -1;

    Bytes atqb() const
    {
        Bytes b = {0x50};
        b.insert(b.end(), pupi.begin(), pupi.end());
        b.insert(b.end(), app.begin(), app.end());
        b.insert(b.end(), proto.begin(), proto.end());
        return b;
    }
    virtual void deactivate() { state = State::Idle; }
    void applyTypeBParams(const std::map<std::string, std::string> &p)
    {
        pupi = param(p, "pupi", pupi, 4);
        app = param(p, "app", app, 4);
        proto = param(p, "proto", proto, 3);
        attribAnswer = param(p, "attrib", {attribAnswer}, 1)[0];
    }
    std::string get(const std::string &key) const override
    {
        if (key == "state")
            return state == State::Active ? "active" : state == State::Halted ? "halted" : "idle";
        if (key == "attrib") return toHex(lastAttrib);
        if (key == "flag") return std::to_string(lastFlag);
        return "";
    }
};

class ChinaIdCard : public TypeBCard {
public:
    Bytes number = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes sw = {0x90, 0x00};
};

class At88Card : public TypeBCard {
public:
    static constexpr size_t kBlocks = 32, kBlockSize = 8;
    Memory mem{kBlockSize, kBlocks};
    Bytes key = Bytes(8, 0);
    bool auth = false;
    Bytes lock = Bytes(4, 0);
    int count = 0;
    Bytes signature;

    void deactivate() override
    {
        TypeBCard::deactivate();
        auth = false;
    }
    std::string get(const std::string &k) const override
    {
        if (k == "auth") return auth ? "1" : "0";
        if (k == "lock") return toHex(lock);
        if (k == "count") return std::to_string(count);
        if (k == "signature") return toHex(signature);
        if (k.rfind("block.", 0) == 0) return mem.get(k);
        return TypeBCard::get(k);
    }
};

// SR176 and SRI512/SRIX4K.
class StTag : public Card {
public:
    bool sr176 = false;
    bool active = false;
    uint8_t chipId = 0;
    Bytes uid;
    Memory mem{4, 16};
    uint16_t lock = 0;   // SR176: low byte only
    Bytes sig;

    bool locked(size_t block) const
    {
        if (sr176) return block < 4 || (lock >> (block / 2) & 1);
        return block < 16 && (lock >> block & 1);
    }
    std::string get(const std::string &key) const override
    {
        if (key == "state") return active ? "active" : "idle";
        if (key == "lock") {
            Bytes b = sr176 ? Bytes{uint8_t(lock)} : Bytes{uint8_t(lock >> 8), uint8_t(lock)};
            return toHex(b);
        }
        return mem.get(key);
    }
};

bool modeB(Reader &r) { return r.state<ReaderControl>().searchMode == 'B'; }

TypeBCard *activeTypeB(Reader &r)
{
    for (TypeBCard *c : r.findAll<TypeBCard>())
        if (c->state == TypeBCard::State::Active) return c;
    return nullptr;
}

void activate(Reader &r, TypeBCard &card)
{
    for (TypeBCard *c : r.findAll<TypeBCard>())
        if (c != &card && c->state == TypeBCard::State::Active) c->deactivate();
    card.state = TypeBCard::State::Active;
}

StTag *activeSt(Reader &r, bool sr176)
{
    for (StTag *t : r.findAll<StTag>())
        if (t->active && t->sr176 == sr176) return t;
    return nullptr;
}

// Wraps a handler with the search mode check every Type B command shares.
Handler typeB(std::function<Reply(Reader &, const Bytes &)> h)
{
    return [h](Reader &r, const Bytes &d) { return modeB(r) ? h(r, d) : fail(ST_NO_CARD); };
}

// ---- Type B cards ----

EMU_HANDLER(HF, 0x40, typeB([](Reader &r, const Bytes &d) {
    if (d.size() != 1) return fail(ST_BAD);
    for (TypeBCard *c : r.findAll<TypeBCard>()) {
        if (c->state == TypeBCard::State::Halted && d[0] != 0x01) continue;
        activate(r, *c);
        c->lastFlag = d[0];
        return ok(c->atqb());
    }
    return fail(ST_NO_CARD);
}));

EMU_HANDLER(HF, 0x5F, typeB([](Reader &r, const Bytes &d) {
    if (d.size() != 5) return fail(ST_BAD);
    for (TypeBCard *c : r.findAll<TypeBCard>()) {
        if (c->state == TypeBCard::State::Halted) continue;
        activate(r, *c);
        c->lastAttrib = d;
        Bytes answer = c->atqb();
        answer.push_back(c->attribAnswer);
        return ok(answer);
    }
    return fail(ST_NO_CARD);
}));

EMU_HANDLER(HF, 0x41, typeB([](Reader &r, const Bytes &d) {
    if (d.size() != 4) return fail(ST_BAD);
    for (TypeBCard *c : r.findAll<TypeBCard>()) {
        if (c->pupi != d || c->state == TypeBCard::State::Halted) continue;
        c->deactivate();
        c->state = TypeBCard::State::Halted;
        return ok();
    }
    return fail(ST_NO_CARD);
}));

// 0xC2 is shared by sub-function; the ID card number is sub-function 0.
EMU_SUBHANDLER(HF, 0xC2, 0x00, typeB([](Reader &r, const Bytes &d) {
    auto *c = dynamic_cast<ChinaIdCard *>(activeTypeB(r));
    if (!c) return fail(ST_NO_CARD);
    if (d.size() != 1) return fail(ST_BAD);
    Bytes reply = {0x00};
    reply.insert(reply.end(), c->number.begin(), c->number.end());
    reply.insert(reply.end(), c->sw.begin(), c->sw.end());
    return ok(reply);
}));

// ---- multi-block access shared by the tags ----

Reply multiRead(const Memory &m, const Bytes &d)
{
    if (d.size() != 2) return fail(ST_BAD);
    size_t first = d[0], n = d[1];
    if (n == 0 || first + n > m.count()) return ok({MULTI_RANGE});
    Bytes out = {MULTI_OK};
    for (size_t i = 0; i < n; ++i) {
        Bytes b = m.block(first + i);
        out.insert(out.end(), b.begin(), b.end());
    }
    return ok(out);
}

template <class Locked>
Reply multiWrite(Memory &m, const Bytes &d, Locked locked)
{
    if (d.size() < 2) return fail(ST_BAD);
    size_t first = d[0], n = d[1];
    if (n == 0 || first + n > m.count()) return ok({MULTI_RANGE});
    if (d.size() - 2 != n * m.blockSize) return ok({MULTI_LENGTH});
    for (size_t i = 0; i < n; ++i)
        if (locked(first + i)) return ok({MULTI_LOCKED});
    for (size_t i = 0; i < n; ++i) m.put(first + i, d, 2 + i * m.blockSize);
    return ok({MULTI_OK});
}

// ---- AT88RF020 ----

At88Card *activeAt88(Reader &r) { return dynamic_cast<At88Card *>(activeTypeB(r)); }

EMU_HANDLER(HF, 0x42, typeB([](Reader &r, const Bytes &d) {
    At88Card *c = activeAt88(r);
    if (!c) return fail(ST_NO_CARD);
    if (d.size() != 8) return fail(ST_BAD);
    c->auth = d == c->key;
    return c->auth ? ok() : fail(ST_REFUSED);
}));

EMU_HANDLER(HF, 0x43, typeB([](Reader &r, const Bytes &d) {
    At88Card *c = activeAt88(r);
    if (!c) return fail(ST_NO_CARD);
    if (d.size() != 1) return fail(ST_BAD);
    if (!c->auth || d[0] >= At88Card::kBlocks) return fail(ST_REFUSED);
    return ok(c->mem.block(d[0]));
}));

EMU_HANDLER(HF, 0x44, typeB([](Reader &r, const Bytes &d) {
    At88Card *c = activeAt88(r);
    if (!c) return fail(ST_NO_CARD);
    if (d.size() != 9) return fail(ST_BAD);
    if (!c->auth || d[0] >= At88Card::kBlocks) return fail(ST_REFUSED);
    c->mem.put(d[0], d, 1);
    return ok();
}));

EMU_HANDLER(HF, 0x45, typeB([](Reader &r, const Bytes &d) {
    At88Card *c = activeAt88(r);
    if (!c) return fail(ST_NO_CARD);
    if (d.size() != 4) return fail(ST_BAD);
    if (!c->auth) return fail(ST_REFUSED);
    for (size_t i = 0; i < 4; ++i) c->lock[i] |= d[i];
    return ok();
}));

EMU_HANDLER(HF, 0x46, typeB([](Reader &r, const Bytes &d) {
    At88Card *c = activeAt88(r);
    if (!c) return fail(ST_NO_CARD);
    if (d.size() != 6) return fail(ST_BAD);
    ++c->count;
    c->signature = d;
    return ok();
}));

EMU_HANDLER(HF, 0x47, typeB([](Reader &r, const Bytes &d) {
    At88Card *c = activeAt88(r);
    if (!c) return fail(ST_NO_CARD);
    if (!d.empty()) return fail(ST_BAD);
    c->deactivate();
    return ok();
}));

EMU_HANDLER(HF, 0x48, typeB([](Reader &r, const Bytes &d) {
    At88Card *c = activeAt88(r);
    if (!c) return fail(ST_NO_CARD);
    if (!c->auth) return fail(ST_REFUSED);
    return multiRead(c->mem, d);
}));

EMU_HANDLER(HF, 0x49, typeB([](Reader &r, const Bytes &d) {
    At88Card *c = activeAt88(r);
    if (!c) return fail(ST_NO_CARD);
    if (!c->auth) return fail(ST_REFUSED);
    return multiWrite(c->mem, d, [](size_t) { return false; });
}));

// ---- ST tags ----

EMU_HANDLER(HF, 0x4B, typeB([](Reader &r, const Bytes &d) {
    if (!d.empty()) return fail(ST_BAD);
    auto tags = r.findAll<StTag>();
    if (tags.empty()) return fail(ST_NO_CARD);
    for (StTag *t : tags) t->active = false;
    tags.front()->active = true;
    return ok({tags.front()->chipId});
}));

EMU_HANDLER(HF, 0x4C, typeB([](Reader &r, const Bytes &d) {
    if (!d.empty()) return fail(ST_BAD);
    for (StTag *t : r.findAll<StTag>()) {
        if (!t->active) continue;
        t->active = false;
        return ok();
    }
    return fail(ST_NO_CARD);
}));

// Block read / write of the active tag of one kind.
Reply stRead(Reader &r, const Bytes &d, bool sr176)
{
    StTag *t = activeSt(r, sr176);
    if (!t) return fail(ST_NO_CARD);
    if (d.size() != 1) return fail(ST_BAD);
    if (!sr176 && d[0] == 255) {
        return ok({uint8_t(t->lock), uint8_t(t->lock >> 8), 0, 0});
    }
    if (d[0] >= t->mem.count()) return fail(ST_REFUSED);
    return ok(t->mem.block(d[0]));
}

Reply stWrite(Reader &r, const Bytes &d, bool sr176)
{
    StTag *t = activeSt(r, sr176);
    if (!t) return fail(ST_NO_CARD);
    if (d.size() != 1 + t->mem.blockSize) return fail(ST_BAD);
    if (d[0] >= t->mem.count() || t->locked(d[0])) return fail(ST_REFUSED);
    t->mem.put(d[0], d, 1);
    return ok();
}

EMU_HANDLER(HF, 0x4D, typeB([](Reader &r, const Bytes &d) { return stRead(r, d, true); }));
EMU_HANDLER(HF, 0x4E, typeB([](Reader &r, const Bytes &d) { return stWrite(r, d, true); }));

EMU_HANDLER(HF, 0x4F, typeB([](Reader &r, const Bytes &d) {
    StTag *t = activeSt(r, true);
    if (!t) return fail(ST_NO_CARD);
    if (d.size() != 1) return fail(ST_BAD);
    t->lock = uint16_t(t->lock | d[0]);
    return ok();
}));

EMU_HANDLER(HF, 0x50, typeB([](Reader &r, const Bytes &d) {
    StTag *t = activeSt(r, true);
    if (!t) return fail(ST_NO_CARD);
    if (!d.empty()) return fail(ST_BAD);
    return ok({uint8_t(t->lock)});
}));

EMU_HANDLER(HF, 0x51, typeB([](Reader &r, const Bytes &d) {
    StTag *t = activeSt(r, true);
    return t ? multiRead(t->mem, d) : fail(ST_NO_CARD);
}));

EMU_HANDLER(HF, 0x52, typeB([](Reader &r, const Bytes &d) {
    StTag *t = activeSt(r, true);
    if (!t) return fail(ST_NO_CARD);
    return multiWrite(t->mem, d, [t](size_t b) { return t->locked(b); });
}));

EMU_HANDLER(HF, 0x53, typeB([](Reader &r, const Bytes &d) { return stRead(r, d, false); }));
EMU_HANDLER(HF, 0x54, typeB([](Reader &r, const Bytes &d) { return stWrite(r, d, false); }));

EMU_HANDLER(HF, 0x55, typeB([](Reader &r, const Bytes &d) {
    StTag *t = activeSt(r, false);
    if (!t) return fail(ST_NO_CARD);
    if (d.size() != 6) return fail(ST_BAD);
    if (t->sig.empty()) return fail(ST_REFUSED);   // an SRI512 has no check
    return ok(t->sig);
}));

EMU_HANDLER(HF, 0x56, typeB([](Reader &r, const Bytes &d) {
    StTag *t = activeSt(r, false);
    if (!t) return fail(ST_NO_CARD);
    if (!d.empty()) return fail(ST_BAD);
    return ok(t->uid);
}));

EMU_HANDLER(HF, 0x57, typeB([](Reader &r, const Bytes &d) {
    StTag *t = activeSt(r, false);
    if (!t) return fail(ST_NO_CARD);
    if (d.size() != 2) return fail(ST_BAD);
    t->lock = uint16_t(t->lock | d[0] << 8 | d[1]);
    return ok();
}));

EMU_HANDLER(HF, 0x58, typeB([](Reader &r, const Bytes &d) {
    StTag *t = activeSt(r, false);
    return t ? multiRead(t->mem, d) : fail(ST_NO_CARD);
}));

EMU_HANDLER(HF, 0x59, typeB([](Reader &r, const Bytes &d) {
    StTag *t = activeSt(r, false);
    if (!t) return fail(ST_NO_CARD);
    return multiWrite(t->mem, d, [t](size_t b) { return t->locked(b); });
}));

// ---- card kinds ----

EMU_CARD_KIND("typeb", [](const std::map<std::string, std::string> &p) {
    auto c = std::make_shared<TypeBCard>();
    c->applyTypeBParams(p);
    return std::shared_ptr<Card>(c);
});

EMU_CARD_KIND("chinaid", [](const std::map<std::string, std::string> &p) {
    auto c = std::make_shared<ChinaIdCard>();
    c->applyTypeBParams(p);
    c->number = param(p, "number", c->number, 8);
    c->sw = param(p, "sw", c->sw, 2);
    return std::shared_ptr<Card>(c);
});

EMU_CARD_KIND("at88rf020", [](const std::map<std::string, std::string> &p) {
    auto c = std::make_shared<At88Card>();
    c->applyTypeBParams(p);
    c->key = param(p, "key", c->key, 8);
    c->mem.load(param(p, "data", {}), 0);
    return std::shared_ptr<Card>(c);
});

EMU_CARD_KIND("sr176", [](const std::map<std::string, std::string> &p) {
    auto t = std::make_shared<StTag>();
    t->sr176 = true;
    t->mem = Memory(2, 16);
    t->uid = param(p, "uid", fromHex("d002000011223344"), 8);
    t->chipId = param(p, "chipid", {0x01}, 1)[0];
    // The UID fills blocks 3, 2, 1, 0 in this order.
    for (size_t k = 0; k < 4; ++k) t->mem.put(3 - k, t->uid, 2 * k);
    t->mem.load(param(p, "data", {}), 4);
    t->lock = param(p, "lock", {0x00}, 1)[0];
    return std::shared_ptr<Card>(t);
});

std::shared_ptr<Card> makeSri(const std::map<std::string, std::string> &p, size_t blocks,
                              const Bytes &sig)
{
    auto t = std::make_shared<StTag>();
    t->mem = Memory(4, blocks);
    t->uid = param(p, "uid", fromHex("d002040012345678"), 8);
    t->chipId = param(p, "chipid", {0x02}, 1)[0];
    t->mem.load(param(p, "data", {}), 0);
    Bytes lock = param(p, "lock", {0x00, 0x00}, 2);
    t->lock = uint16_t(lock[0] << 8 | lock[1]);
    t->sig = sig.empty() ? sig : param(p, "sig", sig);
    return t;
}

EMU_CARD_KIND("sri512", [](const std::map<std::string, std::string> &p) {
    return makeSri(p, 16, {});
});

EMU_CARD_KIND("srix4k", [](const std::map<std::string, std::string> &p) {
    return makeSri(p, 128, fromHex("a1b2c3"));
});

}  // namespace
}  // namespace emu
