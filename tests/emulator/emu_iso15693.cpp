// ISO 15693 vicinity tags in the HF reader's field, and the reader commands
// 0x70 to 0x7E that reach them.
//
// Card kind "iso15693", e.g. `place hf 0 iso15693 uid=E004010012345678 blocks=28 blocksize=4`.
// Parameters (all optional):
//   uid=<16 hex>       the UID as printed, most significant byte (E0) first;
//                      the tag reports it least significant byte first.
//                      Default E004010000000001.
//   maker=<hex>        IC manufacturer code; replaces UID byte 6 (LSB-first
//                      index), the byte after E0.
//   blocks=<n>         number of blocks, 1 to 256 (default 28)
//   blocksize=<n>      bytes per block, 1 to 32 (default 4)
//   afi=<hex> dsfid=<hex>  (default 00 each)
//   data=<hex>         initial memory from block 0 on (the rest is zero)
//   locked=<n,n,...>   block numbers locked from the start
//   afilocked=1 dsfidlocked=1  AFI / DSFID locked from the start
//   icref=<hex>        IC reference in the system information (default 01)
//   sysinfo=0          the tag does not answer the system information request
//
// Inspection keys (Card::get): "uid" (LSB first, hex), "block.<n>" (hex),
// "lock.<n>" ("1"/"0"), "afi", "dsfid" (hex), "afilock", "dsfidlock"
// ("1"/"0"), "state" ("ready", "quiet", "selected").
//
// Reader firmware model:
// - Request flags (first data byte, the tag request's flags) decide which
//   tags a request reaches. With the inventory flag (0x04) clear, 0x20
//   reaches the tag with the UID sent (whatever its state), else 0x10 the
//   selected tag. Otherwise the request is non-addressed (so is every request
//   with the inventory flag set, where bits 0x10 to 0x80 mean something
//   else) and reaches every tag that is not quiet. Option flag 0x40
//   (inventory flag clear) puts a block security byte before each block that
//   a read returns. Writes and locks take the same flags whatever the
//   manufacturer code (none needs the option flag).
// - Every tag a request reaches carries it out and answers, also with an
//   error. When more than one answers, the answers collide: the reply is
//   status 0x01 without data, yet each of those tags has changed.
// - 0x70 replies [DSFID, UID(8)] of the first tag placed that is not quiet.
// - 0x71 (UID) makes that tag quiet; 0x72 (UID) selects it (a tag selected
//   before goes back to ready); 0x73 puts the addressed tag back to ready.
// - 0x74 [flags, UID, first, count]: count blocks (count is a plain count,
//   at least 1); 0x7C the same range gives one byte per block, 1 = locked.
// - 0x75 [flags, UID, block, data]: the data must be exactly one block.
// - 0x7E [flags, UID, first, count, data]: count blocks of data, written
//   all or nothing.
// - 0x7B replies [info flags 0x0F, UID(8), DSFID, AFI, blocks - 1,
//   block size - 1, IC ref]: byte 12 is the block size less one.
// - 0x7D [AFI enable, AFI] replies [count, then DSFID and UID(8) per tag]
//   for every tag that is not quiet (and matches the AFI when enabled).
// Status bytes: 0x01 no tag answered or answers collided, 0x02 the tag refused
// (block out of range, locked, wrong length), 0x03 malformed request.
#include <cstdlib>
#include <exception>
#include <sstream>

#include "emulator.h"

namespace emu {
namespace {

enum : uint8_t { ST_OK = 0x00, ST_NO_TAG = 0x01, ST_TAG_ERROR = 0x02, ST_BAD_REQUEST = 0x03 };

enum : uint8_t {
    FLAG_INVENTORY = 0x04,
    FLAG_SELECT = 0x10,
    FLAG_ADDRESS = 0x20,
    FLAG_OPTION = 0x40,
};

constexpr size_t UID_LEN = 8;
constexpr size_t HEADER_LEN = 1 + UID_LEN;   // flags, UID
constexpr size_t REPLY_DATA_MAX = 200 - 7;   // what one reply frame carries

class Iso15693Tag : public Card {
public:
    enum class State { Ready, Quiet, Selected };

    Bytes uid;   // least significant byte first
    uint8_t afi = 0, dsfid = 0, icRef = 0x01;
    bool afiLocked = false, dsfidLocked = false, answersSysInfo = true;
    size_t blockSize = 4;
    std::vector<Bytes> blocks;
    std::vector<bool> locked;
    State state = State::Ready;

    std::string get(const std::string &key) const override
    {
        auto hexByte = [](uint8_t b) { return toHex(Bytes{b}); };
        if (key == "uid") return toHex(uid);
        if (key == "afi") return hexByte(afi);
        if (key == "dsfid") return hexByte(dsfid);
        if (key == "afilock") return afiLocked ? "1" : "0";
        if (key == "dsfidlock") return dsfidLocked ? "1" : "0";
        if (key == "state")
            return state == State::Quiet ? "quiet" : state == State::Selected ? "selected" : "ready";
        size_t n = 0;
        if (key.rfind("block.", 0) == 0 && index(key.substr(6), n)) return toHex(blocks[n]);
        if (key.rfind("lock.", 0) == 0 && index(key.substr(5), n)) return locked[n] ? "1" : "0";
        return "";
    }

private:
    bool index(const std::string &s, size_t &n) const
    {
        char *end = nullptr;
        unsigned long v = std::strtoul(s.c_str(), &end, 10);
        if (s.empty() || *end != '\0' || v >= blocks.size()) return false;
        n = v;
        return true;
    }
};

using Tag = Iso15693Tag;

bool sameUid(const Tag *t, const Bytes &d, size_t at)
{
    return d.size() >= at + UID_LEN && std::equal(t->uid.begin(), t->uid.end(), d.begin() + at);
}

Tag *byUid(Reader &r, const Bytes &d, size_t at)
{
    for (Tag *t : r.findAll<Tag>())
        if (sameUid(t, d, at)) return t;
    return nullptr;
}

// The tags that a request with these flags (and UID) reaches.
std::vector<Tag *> reached(Reader &r, const Bytes &d)
{
    const uint8_t flags = d[0];
    const bool addressed = !(flags & FLAG_INVENTORY) && (flags & FLAG_ADDRESS);
    const bool selected = !(flags & FLAG_INVENTORY) && !addressed && (flags & FLAG_SELECT);
    std::vector<Tag *> tags;
    for (Tag *t : r.findAll<Tag>()) {
        const bool in = addressed ? sameUid(t, d, 1)
                        : selected ? t->state == Tag::State::Selected
                                   : t->state != Tag::State::Quiet;
        if (in) tags.push_back(t);
    }
    return tags;
}

Reply fail(uint8_t status) { Reply r; r.status = status; return r; }
Reply ok(Bytes data = {}) { Reply r; r.data = std::move(data); return r; }

// Runs `fn(tag)` on every tag that a request reaches, the request being the
// header plus exactly `extra` bytes (any length >= header when extra < 0).
template <class Fn>
Reply withTag(Reader &r, const Bytes &d, int extra, Fn fn)
{
    if (d.size() < HEADER_LEN || (extra >= 0 && d.size() != HEADER_LEN + size_t(extra)))
        return fail(ST_BAD_REQUEST);
    const std::vector<Tag *> tags = reached(r, d);
    if (tags.empty()) return fail(ST_NO_TAG);
    Reply reply;
    for (Tag *t : tags) reply = fn(*t);
    // Two answers collide: the reader hears none, whatever the tags did.
    return tags.size() == 1 ? reply : fail(ST_NO_TAG);
}

bool rangeOk(const Tag &t, size_t first, size_t count)
{
    return count >= 1 && first + count <= t.blocks.size();
}

Bytes inventoryEntry(const Tag &t)
{
    Bytes e;
    e.reserve(1 + t.uid.size());   // also keeps g++ 12's -Warray-bounds quiet
    e.push_back(t.dsfid);
    e.insert(e.end(), t.uid.begin(), t.uid.end());
    return e;
}

bool afiMatches(uint8_t want, uint8_t have)
{
    // ISO 15693 AFI: a zero family or subfamily nibble in the request matches any.
    bool hi = (want & 0xF0) == 0 || (want & 0xF0) == (have & 0xF0);
    bool lo = (want & 0x0F) == 0 || (want & 0x0F) == (have & 0x0F);
    return hi && lo;
}

Reply inventory(Reader &r, const Bytes &)
{
    for (Tag *t : r.findAll<Tag>())
        if (t->state != Tag::State::Quiet) return ok(inventoryEntry(*t));
    return fail(ST_NO_TAG);
}

Reply stayQuiet(Reader &r, const Bytes &d)
{
    if (d.size() != UID_LEN) return fail(ST_BAD_REQUEST);
    Tag *t = byUid(r, d, 0);
    if (!t) return fail(ST_NO_TAG);
    t->state = Tag::State::Quiet;
    return ok();
}

Reply select(Reader &r, const Bytes &d)
{
    if (d.size() != UID_LEN) return fail(ST_BAD_REQUEST);
    Tag *t = byUid(r, d, 0);
    if (!t) return fail(ST_NO_TAG);
    for (Tag *o : r.findAll<Tag>())
        if (o->state == Tag::State::Selected) o->state = Tag::State::Ready;
    t->state = Tag::State::Selected;
    return ok();
}

Reply resetToReady(Reader &r, const Bytes &d)
{
    return withTag(r, d, 0, [](Tag &t) { t.state = Tag::State::Ready; return ok(); });
}

Reply read(Reader &r, const Bytes &d)
{
    return withTag(r, d, 2, [&](Tag &t) {
        size_t first = d[HEADER_LEN], count = d[HEADER_LEN + 1];
        if (!rangeOk(t, first, count)) return fail(ST_TAG_ERROR);
        bool withSecurity = !(d[0] & FLAG_INVENTORY) && (d[0] & FLAG_OPTION);
        Bytes out;
        for (size_t i = first; i < first + count; ++i) {
            if (withSecurity) out.push_back(t.locked[i] ? 1 : 0);
            out.insert(out.end(), t.blocks[i].begin(), t.blocks[i].end());
        }
        if (out.size() > REPLY_DATA_MAX) return fail(ST_TAG_ERROR);
        return ok(out);
    });
}

Reply write(Reader &r, const Bytes &d)
{
    return withTag(r, d, -1, [&](Tag &t) {
        if (d.size() < HEADER_LEN + 1) return fail(ST_BAD_REQUEST);
        size_t block = d[HEADER_LEN];
        Bytes data(d.begin() + HEADER_LEN + 1, d.end());
        if (block >= t.blocks.size() || t.locked[block] || data.size() != t.blockSize)
            return fail(ST_TAG_ERROR);
        t.blocks[block] = data;
        return ok();
    });
}

Reply multiWrite(Reader &r, const Bytes &d)
{
    return withTag(r, d, -1, [&](Tag &t) {
        if (d.size() < HEADER_LEN + 2) return fail(ST_BAD_REQUEST);
        size_t first = d[HEADER_LEN], count = d[HEADER_LEN + 1];
        const size_t at = HEADER_LEN + 2;
        if (!rangeOk(t, first, count) || d.size() - at != count * t.blockSize)
            return fail(ST_TAG_ERROR);
        for (size_t i = first; i < first + count; ++i)
            if (t.locked[i]) return fail(ST_TAG_ERROR);
        for (size_t i = 0; i < count; ++i) {
            auto from = d.begin() + at + i * t.blockSize;
            t.blocks[first + i].assign(from, from + t.blockSize);
        }
        return ok();
    });
}

Reply lockBlock(Reader &r, const Bytes &d)
{
    return withTag(r, d, 1, [&](Tag &t) {
        size_t block = d[HEADER_LEN];
        if (block >= t.blocks.size() || t.locked[block]) return fail(ST_TAG_ERROR);
        t.locked[block] = true;
        return ok();
    });
}

// Writes or locks a one-byte attribute (AFI, DSFID) guarded by its lock bit.
Reply writeAttr(Reader &r, const Bytes &d, uint8_t Tag::*value, bool Tag::*lock)
{
    return withTag(r, d, 1, [&](Tag &t) {
        if (t.*lock) return fail(ST_TAG_ERROR);
        t.*value = d[HEADER_LEN];
        return ok();
    });
}

Reply lockAttr(Reader &r, const Bytes &d, bool Tag::*lock)
{
    return withTag(r, d, 0, [&](Tag &t) {
        if (t.*lock) return fail(ST_TAG_ERROR);
        t.*lock = true;
        return ok();
    });
}

Reply systemInformation(Reader &r, const Bytes &d)
{
    return withTag(r, d, 0, [](Tag &t) {
        if (!t.answersSysInfo) return fail(ST_TAG_ERROR);
        Bytes out{0x0F};
        out.insert(out.end(), t.uid.begin(), t.uid.end());
        out.push_back(t.dsfid);
        out.push_back(t.afi);
        out.push_back(uint8_t(t.blocks.size() - 1));
        out.push_back(uint8_t(t.blockSize - 1));
        out.push_back(t.icRef);
        return ok(out);
    });
}

Reply blockSecurity(Reader &r, const Bytes &d)
{
    return withTag(r, d, 2, [&](Tag &t) {
        size_t first = d[HEADER_LEN], count = d[HEADER_LEN + 1];
        if (!rangeOk(t, first, count) || count > REPLY_DATA_MAX) return fail(ST_TAG_ERROR);
        Bytes out;
        for (size_t i = first; i < first + count; ++i) out.push_back(t.locked[i] ? 1 : 0);
        return ok(out);
    });
}

Reply multiInventory(Reader &r, const Bytes &d)
{
    if (d.size() != 2) return fail(ST_BAD_REQUEST);
    Bytes out{0};
    for (Tag *t : r.findAll<Tag>()) {
        if (t->state == Tag::State::Quiet) continue;
        if (d[0] && !afiMatches(d[1], t->afi)) continue;
        Bytes e = inventoryEntry(*t);
        if (out.size() + e.size() > REPLY_DATA_MAX) break;   // what one frame holds
        out.insert(out.end(), e.begin(), e.end());
        ++out[0];
    }
    if (out[0] == 0) return fail(ST_NO_TAG);
    return ok(out);
}

constexpr auto HF = ReaderKind::HF;
EMU_HANDLER(HF, 0x70, inventory);
EMU_HANDLER(HF, 0x71, stayQuiet);
EMU_HANDLER(HF, 0x72, select);
EMU_HANDLER(HF, 0x73, resetToReady);
EMU_HANDLER(HF, 0x74, read);
EMU_HANDLER(HF, 0x75, write);
EMU_HANDLER(HF, 0x76, lockBlock);
EMU_HANDLER(HF, 0x77, [](Reader &r, const Bytes &d) { return writeAttr(r, d, &Tag::afi, &Tag::afiLocked); });
EMU_HANDLER(HF, 0x78, [](Reader &r, const Bytes &d) { return lockAttr(r, d, &Tag::afiLocked); });
EMU_HANDLER(HF, 0x79, [](Reader &r, const Bytes &d) { return writeAttr(r, d, &Tag::dsfid, &Tag::dsfidLocked); });
EMU_HANDLER(HF, 0x7A, [](Reader &r, const Bytes &d) { return lockAttr(r, d, &Tag::dsfidLocked); });
EMU_HANDLER(HF, 0x7B, systemInformation);
EMU_HANDLER(HF, 0x7C, blockSecurity);
EMU_HANDLER(HF, 0x7D, multiInventory);
EMU_HANDLER(HF, 0x7E, multiWrite);

// ---- the card kind ----

const std::string *param(const std::map<std::string, std::string> &p, const char *key)
{
    auto it = p.find(key);
    return it == p.end() ? nullptr : &it->second;
}

// Placement text comes from other processes: bad hex reads as no bytes.
Bytes hexOrEmpty(const std::string &s)
{
    try {
        return fromHex(s);
    } catch (const std::exception &) {
        return {};
    }
}

uint8_t hexByte(const std::string &s)
{
    Bytes b = hexOrEmpty(s);
    return b.empty() ? 0 : b.back();
}

size_t clampedNumber(const std::string *s, size_t def, size_t lo, size_t hi)
{
    if (!s) return def;
    long v = std::strtol(s->c_str(), nullptr, 10);
    return v < long(lo) ? lo : v > long(hi) ? hi : size_t(v);
}

std::shared_ptr<Card> makeTag(const std::map<std::string, std::string> &p)
{
    auto t = std::make_shared<Tag>();
    t->kind = "iso15693";
    Bytes printed = fromHex("E004010000000001");
    if (auto *s = param(p, "uid")) {
        Bytes u = hexOrEmpty(*s);
        if (u.size() == UID_LEN) printed = u;
    }
    t->uid.assign(printed.rbegin(), printed.rend());
    if (auto *s = param(p, "maker")) t->uid[6] = hexByte(*s);

    t->blockSize = clampedNumber(param(p, "blocksize"), 4, 1, 32);
    size_t blocks = clampedNumber(param(p, "blocks"), 28, 1, 256);
    t->blocks.assign(blocks, Bytes(t->blockSize, 0));
    t->locked.assign(blocks, false);

    if (auto *s = param(p, "afi")) t->afi = hexByte(*s);
    if (auto *s = param(p, "dsfid")) t->dsfid = hexByte(*s);
    if (auto *s = param(p, "icref")) t->icRef = hexByte(*s);
    if (auto *s = param(p, "afilocked")) t->afiLocked = *s == "1";
    if (auto *s = param(p, "dsfidlocked")) t->dsfidLocked = *s == "1";
    if (auto *s = param(p, "sysinfo")) t->answersSysInfo = *s != "0";
    if (auto *s = param(p, "data")) {
        Bytes data = hexOrEmpty(*s);
        for (size_t i = 0; i < data.size() && i / t->blockSize < blocks; ++i)
            t->blocks[i / t->blockSize][i % t->blockSize] = data[i];
    }
    if (auto *s = param(p, "locked")) {
        std::stringstream ss(*s);
        std::string item;
        while (std::getline(ss, item, ',')) {
            char *end = nullptr;
            unsigned long n = std::strtoul(item.c_str(), &end, 10);
            if (!item.empty() && *end == '\0' && n < blocks) t->locked[n] = true;
        }
    }
    return t;
}

EMU_CARD_KIND("iso15693", makeTag);

}  // namespace
}  // namespace emu
