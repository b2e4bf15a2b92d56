// FeliCa cards and the reader's transparent FeliCa command 0xC1.
//
// Card kind "felica", e.g.
//   `place hf 0 felica idm=0102030405060708 service.090F=4 data.090F=00112233...`
// Parameters (all optional; hex unless noted):
//   idm=<8 bytes>          default 0102030405060708
//   pmm=<8 bytes>          default 0120220427674EFF
//   system=<4 hex digits>  system code (default 0003)
//   mode=<2 hex digits>    the card's mode (default 00)
//   service.<code>=<decimal>   a service with that many 16-byte blocks;
//                          <code> is the service code's value, 4 hex digits
//                          (on the wire it travels low byte first)
//   data.<code>=<bytes>    initial data of a service from block 0 on
//   keyversion.<code>=<4 hex digits>  key version (default 0000)
//
// Inspection keys (Card::get): "idm" (hex), "mode" (hex), "block.<code>.<n>"
// (hex, code as above), "lasttimeout" (decimal, the TimeOut of the last
// command that reached the card).
//
// Reader firmware model: 0xC1 [0x00][TimeOut, 2, low first][FC2][params]
// hands FC2 and the params to the first FeliCa card in the field and replies
// [0x00][the card's answer]. Status 0x01 when no card is in the field or the
// card does not answer (wrong IDm, system code, or malformed parameters);
// 0x03 for a request shorter than its header or another sub-function.
// The card:
// - 0x00 Polling [system code, low byte first as the reader takes it]
//   [request code][slot]: answers when each system code byte is 0xFF or
//   equal to the card's: [len][01][IDm][PMm], plus the system code (high
//   byte first) when the request code is 1.
// - 0x02 Request Service [IDm][n][node codes, 2 each, low byte first]:
//   [len][03][IDm][n][key versions, 2 each, low byte first; FFFF for an
//   unknown node].
// - 0x04 Request Response [IDm]: [len][05][IDm][mode].
// - 0x06 Read / 0x08 Write Without Encryption [IDm][services][blocks]
//   [block list][write: 16 x blocks data]: status flags 00 00 and (read)
//   [count][data], or flag 1 = FF or the failing element's 1-based index and
//   flag 2: A1 service count not 1 to 16, A2 block count not 1 to 15, A3
//   service index past the list, A5 access refused (a service that needs a
//   key, or a write to a read-only one), A6 unknown service, A8 block out of
//   range. Block list elements: [0x80 | index][block] or [index][block
//   low][block high]. A write is all or nothing.
#include "emu_typea.h"   // hexParam: placement hex that may be malformed

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace emu {
namespace {

enum : uint8_t { ST_OK = 0x00, ST_NO_CARD = 0x01, ST_BAD_REQUEST = 0x03 };
enum : uint8_t { FC_POLL = 0x00, FC_SERVICE = 0x02, FC_RESPONSE = 0x04, FC_READ = 0x06, FC_WRITE = 0x08 };
enum : uint8_t { E_SERVICES = 0xA1, E_BLOCKS = 0xA2, E_INDEX = 0xA3, E_ACCESS = 0xA5, E_UNKNOWN = 0xA6,
                 E_RANGE = 0xA8 };

constexpr size_t IDM = 8, BLOCK = 16, HEADER = 4, MAX_SERVICES = 16, MAX_BLOCKS = 15;

struct Service {
    uint16_t keyVersion = 0;
    std::vector<Bytes> blocks;
};

class FelicaCard : public Card {
public:
    Bytes idm, pmm;
    uint16_t system = 0x0003;
    uint8_t mode = 0;
    std::map<uint16_t, Service> services;
    unsigned lastTimeOut = 0;

    std::string get(const std::string &key) const override
    {
        if (key == "idm") return toHex(idm);
        if (key == "mode") return toHex(Bytes{mode});
        if (key == "lasttimeout") return std::to_string(lastTimeOut);
        if (key.rfind("block.", 0) == 0) {
            size_t dot = key.find('.', 6);
            if (dot == std::string::npos) return "";
            auto it = services.find(uint16_t(std::strtoul(key.substr(6, dot - 6).c_str(), nullptr, 16)));
            size_t n = std::strtoul(key.substr(dot + 1).c_str(), nullptr, 10);
            if (it == services.end() || n >= it->second.blocks.size()) return "";
            return toHex(it->second.blocks[n]);
        }
        return "";
    }
};

// [len][code][IDm] then `rest`: the card's answer.
Bytes answer(const FelicaCard &c, uint8_t code, const Bytes &rest)
{
    Bytes a = {0, code};
    a.insert(a.end(), c.idm.begin(), c.idm.end());
    a.insert(a.end(), rest.begin(), rest.end());
    a[0] = uint8_t(a.size());
    return a;
}

bool idmMatches(const FelicaCard &c, const Bytes &p) { return p.size() >= IDM && Bytes(p.begin(), p.begin() + IDM) == c.idm; }

std::optional<Bytes> polling(FelicaCard &c, const Bytes &p)
{
    if (p.size() != 4) return std::nullopt;
    const uint8_t want[2] = {p[1], p[0]};   // high, low
    const uint8_t have[2] = {uint8_t(c.system >> 8), uint8_t(c.system)};
    for (int i = 0; i < 2; ++i)
        if (want[i] != 0xFF && want[i] != have[i]) return std::nullopt;
    Bytes rest = c.pmm;
    if (p[2] == 0x01) rest.insert(rest.end(), {have[0], have[1]});
    return answer(c, FC_POLL + 1, rest);
}

std::optional<Bytes> requestService(FelicaCard &c, const Bytes &p)
{
    if (p.size() < IDM + 1 || !idmMatches(c, p) || p.size() != IDM + 1 + 2 * size_t(p[IDM])) return std::nullopt;
    Bytes rest = {p[IDM]};
    for (size_t i = 0; i < p[IDM]; ++i) {
        uint16_t code = uint16_t(p[IDM + 1 + 2 * i] | p[IDM + 2 + 2 * i] << 8);
        auto it = c.services.find(code);
        uint16_t kv = it == c.services.end() ? 0xFFFF : it->second.keyVersion;
        rest.insert(rest.end(), {uint8_t(kv), uint8_t(kv >> 8)});
    }
    return answer(c, FC_SERVICE + 1, rest);
}

struct Element {
    size_t service;
    size_t block;
};

// Parses [IDm][n][codes][m][list] from `p`; `after` is where the list ends.
// False when the parameters are malformed (the card stays silent).
bool parseAccess(const Bytes &p, std::vector<uint16_t> &codes, std::vector<Element> &list, size_t &after)
{
    size_t at = IDM;
    if (p.size() < at + 1) return false;
    size_t n = p[at++];
    if (p.size() < at + 2 * n + 1) return false;
    for (size_t i = 0; i < n; ++i, at += 2) codes.push_back(uint16_t(p[at] | p[at + 1] << 8));
    size_t m = p[at++];
    for (size_t i = 0; i < m; ++i) {
        if (p.size() < at + 2) return false;
        if (p[at] & 0x80) {
            list.push_back({size_t(p[at] & 0x0F), p[at + 1]});
            at += 2;
        } else {
            if (p.size() < at + 3) return false;
            list.push_back({size_t(p[at] & 0x0F), size_t(p[at + 1] | p[at + 2] << 8)});
            at += 3;
        }
    }
    after = at;
    return true;
}

// The status flags for accessing `list`, and the blocks it names.
std::pair<uint8_t, uint8_t> checkAccess(FelicaCard &c, const std::vector<uint16_t> &codes,
                                        const std::vector<Element> &list, bool write,
                                        std::vector<Bytes *> &targets)
{
    if (codes.empty() || codes.size() > MAX_SERVICES) return {0xFF, E_SERVICES};
    if (list.empty() || list.size() > MAX_BLOCKS) return {0xFF, E_BLOCKS};
    for (size_t i = 0; i < list.size(); ++i) {
        uint8_t where = uint8_t(i + 1);
        if (list[i].service >= codes.size()) return {where, E_INDEX};
        uint16_t code = codes[list[i].service];
        auto it = c.services.find(code);
        if (it == c.services.end()) return {where, E_UNKNOWN};
        // Attribute bit 0 clear: the service needs a key; bit 1 set: read-only.
        if (!(code & 0x01) || (write && (code & 0x02))) return {where, E_ACCESS};
        if (list[i].block >= it->second.blocks.size()) return {where, E_RANGE};
        targets.push_back(&it->second.blocks[list[i].block]);
    }
    return {0, 0};
}

std::optional<Bytes> blockAccess(FelicaCard &c, const Bytes &p, bool write)
{
    std::vector<uint16_t> codes;
    std::vector<Element> list;
    size_t after = 0;
    if (!idmMatches(c, p) || !parseAccess(p, codes, list, after)) return std::nullopt;
    if (p.size() != after + (write ? BLOCK * list.size() : 0)) return std::nullopt;
    std::vector<Bytes *> targets;
    auto flags = checkAccess(c, codes, list, write, targets);
    Bytes rest = {flags.first, flags.second};
    if (flags.first == 0) {
        if (write) {
            for (size_t i = 0; i < targets.size(); ++i)
                *targets[i] = Bytes(p.begin() + long(after + BLOCK * i), p.begin() + long(after + BLOCK * (i + 1)));
        } else {
            rest.push_back(uint8_t(targets.size()));
            for (Bytes *b : targets) rest.insert(rest.end(), b->begin(), b->end());
        }
    }
    return answer(c, uint8_t((write ? FC_WRITE : FC_READ) + 1), rest);
}

Reply cmdFelica(Reader &r, const Bytes &d)
{
    Reply reply;
    if (d.size() < HEADER || d[0] != 0x00) {
        reply.status = ST_BAD_REQUEST;
        return reply;
    }
    auto cards = r.findAll<FelicaCard>();
    if (cards.empty()) {
        reply.status = ST_NO_CARD;
        return reply;
    }
    FelicaCard &c = *cards.front();
    c.lastTimeOut = unsigned(d[1] | d[2] << 8);
    Bytes p(d.begin() + HEADER, d.end());
    std::optional<Bytes> a;
    switch (d[3]) {
    case FC_POLL: a = polling(c, p); break;
    case FC_SERVICE: a = requestService(c, p); break;
    case FC_RESPONSE:
        if (p.size() == IDM && idmMatches(c, p)) a = answer(c, FC_RESPONSE + 1, {c.mode});
        break;
    case FC_READ: a = blockAccess(c, p, false); break;
    case FC_WRITE: a = blockAccess(c, p, true); break;
    default: break;
    }
    if (!a) {
        reply.status = ST_NO_CARD;
        return reply;
    }
    reply.data = {0x00};
    reply.data.insert(reply.data.end(), a->begin(), a->end());
    return reply;
}

EMU_HANDLER(ReaderKind::HF, 0xC1, cmdFelica);

EMU_CARD_KIND("felica", [](const std::map<std::string, std::string> &p) {
    auto c = std::make_shared<FelicaCard>();
    c->idm = hexParam(p, "idm", fromHex("0102030405060708"));
    c->pmm = hexParam(p, "pmm", fromHex("0120220427674EFF"));
    c->idm.resize(IDM, 0);
    c->pmm.resize(IDM, 0);
    auto it = p.find("system");
    if (it != p.end()) c->system = uint16_t(std::strtoul(it->second.c_str(), nullptr, 16));
    Bytes mode = hexParam(p, "mode", {0});
    c->mode = mode.empty() ? 0 : mode[0];
    for (const auto &kv : p) {
        if (kv.first.rfind("service.", 0) != 0) continue;
        std::string code = kv.first.substr(8);
        Service s;
        s.blocks.assign(std::min<size_t>(std::strtoul(kv.second.c_str(), nullptr, 10), 0xFFFF), Bytes(BLOCK, 0));
        Bytes data = hexParam(p, "data." + code, {});
        for (size_t i = 0; i < data.size() && i / BLOCK < s.blocks.size(); ++i) s.blocks[i / BLOCK][i % BLOCK] = data[i];
        auto kvIt = p.find("keyversion." + code);
        if (kvIt != p.end()) s.keyVersion = uint16_t(std::strtoul(kvIt->second.c_str(), nullptr, 16));
        c->services[uint16_t(std::strtoul(code.c_str(), nullptr, 16))] = std::move(s);
    }
    return std::shared_ptr<Card>(c);
});

}  // namespace
}  // namespace emu
