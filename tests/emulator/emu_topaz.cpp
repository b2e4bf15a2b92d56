// Topaz (NFC Forum Type 1) tags in the HF reader's field, reached through
// the reader's transparent command 0xC0 with sub-function 0x00.
//
// Card kind "topaz", e.g. `place hf 0 topaz uid=0A0B0C0D`. Parameters (all
// optional):
//   uid=<8 hex>     UID0 to UID3, the bytes RID reports (default 01020304)
//   hr=<4 hex>      header ROM bytes HR0 HR1 (default 124C: 512 bytes)
//   data=<hex>      memory from byte 0 on (the rest zero); block 0 starts
//                   with the UID whatever this says
//
// Inspection keys (Card::get): "uid", "hr" (hex), "block.<n>" (8 bytes, hex),
// "byte.<n>" (hex).
//
// Reader firmware model: request data [0x00][time-out][command][params];
// the reader hands the command to the first Topaz tag whose UID0-3 match the
// last 4 parameter bytes (RID: the first Topaz tag) and replies
// [0x00][the tag's answer]:
// - RID 0x78, 6 params:           HR0 HR1 UID0-3
// - RALL 0x00, 6 params:          HR0 HR1 and bytes 0 to 119 (blocks 0 to E)
// - READ 0x01 [ADD][x][UID]:      ADD and the byte at ADD (ADD below 0x80)
// - WRITE-E 0x53 [ADD][d][UID]:   byte = d; answers ADD and the byte
// - WRITE-NE 0x1A [ADD][d][UID]:  byte |= d; answers ADD and the byte
// - RSEG 0x10 [ADDS][8 x][UID]:   ADDS and the 128 bytes of segment ADDS >> 4
// - READ8 0x02 [B][8 x][UID]:     B and block B (B below 64)
// - WRITE-E8 0x54, WRITE-NE8 0x1B [B][8 d][UID]: as the byte writes, per block
// Status bytes: 0x01 no tag answered (none in the field, no UID match, an
// address out of range, an unknown command), 0x03 malformed request
// (shorter than its header or a parameter count that is not the command's).
#include <sstream>

#include "emulator.h"

namespace emu {
namespace {

enum : uint8_t { ST_OK = 0x00, ST_NO_TAG = 0x01, ST_BAD_REQUEST = 0x03 };
enum : uint8_t { CMD_TRANSPARENT = 0xC0, SUB_TOPAZ = 0x00 };
enum : uint8_t {
    RID = 0x78, RALL = 0x00, READ = 0x01, WRITE_E = 0x53, WRITE_NE = 0x1A,
    RSEG = 0x10, READ8 = 0x02, WRITE_E8 = 0x54, WRITE_NE8 = 0x1B,
};
constexpr size_t kUidLen = 4, kBlock = 8, kMemory = 512, kStaticBytes = 0x80, kSegment = 128;
constexpr size_t kRallBytes = 120;   // blocks 0 to E
constexpr size_t kHeader = 3;        // sub-function, time-out, command

class TopazTag : public Card {
public:
    Bytes uid{1, 2, 3, 4};
    uint8_t hr0 = 0x12, hr1 = 0x4C;
    Bytes memory = Bytes(kMemory, 0);

    std::string get(const std::string &key) const override
    {
        if (key == "uid") return toHex(uid);
        if (key == "hr") return toHex({hr0, hr1});
        size_t n = 0;
        if (key.rfind("block.", 0) == 0 && parse(key.substr(6), n) && n < kMemory / kBlock)
            return toHex(Bytes(memory.begin() + long(n * kBlock), memory.begin() + long(n * kBlock + kBlock)));
        if (key.rfind("byte.", 0) == 0 && parse(key.substr(5), n) && n < kMemory)
            return toHex({memory[n]});
        return "";
    }

private:
    static bool parse(const std::string &s, size_t &n)
    {
        std::istringstream in(s);
        return bool(in >> n);
    }
};

// Parameter count that follows the command byte.
size_t paramCount(uint8_t cmd)
{
    switch (cmd) {
    case RID: case RALL: case READ: case WRITE_E: case WRITE_NE: return 2 + kUidLen;
    case RSEG: case READ8: case WRITE_E8: case WRITE_NE8: return 1 + kBlock + kUidLen;
    default: return 0;
    }
}

TopazTag *findTag(Reader &r, uint8_t cmd, const Bytes &params)
{
    for (TopazTag *t : r.findAll<TopazTag>()) {
        if (cmd == RID) return t;
        if (std::equal(t->uid.begin(), t->uid.end(), params.end() - long(kUidLen))) return t;
    }
    return nullptr;
}

// The tag's answer; empty when it stays silent.
Bytes answer(TopazTag &t, uint8_t cmd, const Bytes &p)
{
    const uint8_t add = p[0];
    switch (cmd) {
    case RID: {
        Bytes a{t.hr0, t.hr1};
        a.insert(a.end(), t.uid.begin(), t.uid.end());
        return a;
    }
    case RALL: {
        Bytes a{t.hr0, t.hr1};
        a.insert(a.end(), t.memory.begin(), t.memory.begin() + long(kRallBytes));
        return a;
    }
    case READ: case WRITE_E: case WRITE_NE:
        if (add >= kStaticBytes) return {};
        if (cmd == WRITE_E) t.memory[add] = p[1];
        if (cmd == WRITE_NE) t.memory[add] |= p[1];
        return {add, t.memory[add]};
    case RSEG: {
        if (add & 0x0F || add > 0x30) return {};
        Bytes a{add};
        auto from = t.memory.begin() + long((add >> 4) * kSegment);
        a.insert(a.end(), from, from + long(kSegment));
        return a;
    }
    case READ8: case WRITE_E8: case WRITE_NE8: {
        if (add >= kMemory / kBlock) return {};
        uint8_t *block = &t.memory[add * kBlock];
        for (size_t i = 0; i < kBlock; ++i) {
            if (cmd == WRITE_E8) block[i] = p[1 + i];
            if (cmd == WRITE_NE8) block[i] |= p[1 + i];
        }
        Bytes a{add};
        a.insert(a.end(), block, block + kBlock);
        return a;
    }
    default:
        return {};
    }
}

Reply topazCommand(Reader &r, const Bytes &d)
{
    Reply out;
    if (d.size() < kHeader) {
        out.status = ST_BAD_REQUEST;
        return out;
    }
    const uint8_t cmd = d[2];
    const Bytes params(d.begin() + kHeader, d.end());
    const size_t want = paramCount(cmd);
    if (want == 0) {
        out.status = ST_NO_TAG;   // the tag does not know the command
        return out;
    }
    if (params.size() != want) {
        out.status = ST_BAD_REQUEST;
        return out;
    }
    TopazTag *t = findTag(r, cmd, params);
    Bytes a = t ? answer(*t, cmd, params) : Bytes{};
    if (a.empty()) {
        out.status = ST_NO_TAG;
        return out;
    }
    out.data.push_back(SUB_TOPAZ);
    out.data.insert(out.data.end(), a.begin(), a.end());
    return out;
}

EMU_SUBHANDLER(ReaderKind::HF, CMD_TRANSPARENT, SUB_TOPAZ, topazCommand);

std::shared_ptr<Card> makeTag(const std::map<std::string, std::string> &p)
{
    auto t = std::make_shared<TopazTag>();
    if (p.count("uid")) {
        Bytes u = fromHex(p.at("uid"));
        if (u.size() != kUidLen) return nullptr;
        t->uid = u;
    }
    if (p.count("hr")) {
        Bytes h = fromHex(p.at("hr"));
        if (h.size() != 2) return nullptr;
        t->hr0 = h[0];
        t->hr1 = h[1];
    }
    if (p.count("data")) {
        Bytes m = fromHex(p.at("data"));
        if (m.size() > kMemory) return nullptr;
        std::copy(m.begin(), m.end(), t->memory.begin());
    }
    std::copy(t->uid.begin(), t->uid.end(), t->memory.begin());
    return t;
}

EMU_CARD_KIND("topaz", makeTag);

}  // namespace
}  // namespace emu
