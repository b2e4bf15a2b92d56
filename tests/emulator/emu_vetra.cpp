// The vetra card and the reader firmware that drives it: reader command 0xC4,
// whose first data byte is the sub-function. The reply data starts with the
// sub-function echoed, then the operation reply. A card-level refusal is
// status 0x01 with [sub-function, SW1, SW2]; no card, or no requested card,
// is status 0x01 with [sub-function] alone; malformed request data is status
// 0x03 with [sub-function]; an unknown sub-function status 0x04.
//
// Card kind "vetra", e.g.
//   `place hf 0 vetra cardno=112233445566AABB balance=10000`
// Parameters (all optional; hex unless said otherwise):
//   uid=, atqa=, sak=      the Type A identity (default uid 11223344, sak 20)
//   cardno=<8 bytes>       card number (default 1122334455667788)
//   balance=<decimal>      purse balance (default 0)
//   key=<16 bytes>         card key (default 16 x FF)
//   public=<bytes>         public file, zero-padded to 50 bytes
//   holder=<bytes>         holder file, zero-padded to 100 bytes
//   user=<bytes>           start of the 2048-byte user file (rest zero)
//
// Inspection keys (Card::get): "uid", "state", "cardno", "balance"
// (decimal), "key", "public", "holder", "user.<addr>.<count>" (decimal
// address and count), "records" (decimal count), "record.<i>" (hex),
// "last.value", "last.date", "last.slot" (of the last credit or debit).
//
// Reader firmware model:
// - 0x01 [slot]: SAM reset, replies the ATR 3B6D000080318065B0.
// - 0x02 [slot][privilege][terminal 6][key 16][key source]: SAM set-up,
//   keeps the terminal number; replies nothing after the echo.
// - 0x03 [slot]: terminal number (6, default 112233445566) and order
//   number (4, big-endian, default 1, counts up with each purse change).
// - 0x10 []: requests the first vetra card in the field (search mode 'A',
//   antenna on); replies its card number.
// - 0x12 [old 16][new 16][old source][new source]: the old key must match
//   (else 6982); replies the card number.
// - 0x13 [] / 0x15 [slot]: public / holder file.
// - 0x14 [slot][50] / 0x16 [slot][100]: writes them.
// - 0x17 [slot][addr 2][count 2]: user-file bytes (6B00 past the end,
//   6700 for more than 192 bytes).
// - 0x18 [slot][addr 2][data]: writes them (6B00 past the end).
// - 0x19 []: balance, 4 bytes big-endian.
// - 0x1A / 0x1B [slot][value 4][date 7]: credit / debit (9401 when the
//   balance would overflow or go below zero); replies the 40-byte purse
//   reply: card number 8, date 7, terminal 6, order number 4, amount 4,
//   balance 4, type 1 (02 credit, 06 debit), transaction count 2, MAC 4
//   (zero). Each appends a transaction record.
// - 0x1C []: the last (at most 8) transaction records, 23 bytes each:
//   count 2, 3 zero bytes, amount 4, type 1, terminal 6, date 7.
#include "emu_reader.h"
#include "emu_typea.h"

#include <cstdlib>
#include <string>

namespace emu {
namespace {

enum : uint8_t { ST_OK = 0x00, ST_FAIL = 0x01, ST_BAD_REQUEST = 0x03, ST_UNKNOWN = 0x04 };

constexpr size_t kCardNo = 8, kKey = 16, kTerminal = 6, kDate = 7;
constexpr size_t kPublic = 50, kHolder = 100, kUserFile = 2048;
constexpr size_t kReadMax = 192, kRecordsShown = 8;

// What the reader keeps of its SAM for the vetra sub-functions.
struct VetraSam {
    Bytes atr = fromHex("3B6D000080318065B0");
    Bytes terminal = fromHex("112233445566");
    uint32_t orderNo = 1;
};

class VetraCard : public TypeACard {
public:
    Bytes cardNo = fromHex("1122334455667788");
    uint32_t balance = 0;
    Bytes key = Bytes(kKey, 0xFF);
    Bytes publicFile = Bytes(kPublic, 0);
    Bytes holderFile = Bytes(kHolder, 0);
    Bytes userFile = Bytes(kUserFile, 0);
    std::vector<Bytes> records;
    uint16_t transactions = 0;
    uint32_t lastValue = 0;
    Bytes lastDate;
    int lastSlot = -1;

    std::string get(const std::string &k) const override
    {
        if (k == "uid") return toHex(uid);
        if (k == "state") return stateName();
        if (k == "cardno") return toHex(cardNo);
        if (k == "balance") return std::to_string(balance);
        if (k == "key") return toHex(key);
        if (k == "public") return toHex(publicFile);
        if (k == "holder") return toHex(holderFile);
        if (k == "records") return std::to_string(records.size());
        if (k == "last.value") return std::to_string(lastValue);
        if (k == "last.date") return toHex(lastDate);
        if (k == "last.slot") return std::to_string(lastSlot);
        if (k.rfind("record.", 0) == 0) {
            size_t i = std::strtoul(k.c_str() + 7, nullptr, 10);
            return i < records.size() ? toHex(records[i]) : "";
        }
        if (k.rfind("user.", 0) == 0) {
            char *end = nullptr;
            size_t addr = std::strtoul(k.c_str() + 5, &end, 10);
            size_t count = (end && *end == '.') ? std::strtoul(end + 1, nullptr, 10) : 0;
            if (addr > userFile.size() || count > userFile.size() - addr) return "";
            return toHex(Bytes(userFile.begin() + long(addr), userFile.begin() + long(addr + count)));
        }
        return "";
    }
};

Reply answer(uint8_t sub, const Bytes &data = {}) { return echoReply(sub, data); }

Reply refuse(uint8_t sub, uint8_t status, Bytes sw = {})
{
    Reply r = answer(sub, std::move(sw));
    r.status = status;
    return r;
}

void putU32(Bytes &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

uint32_t getU32(const Bytes &b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

VetraCard *requested(Reader &r)
{
    return dynamic_cast<VetraCard *>(selectedTypeA(r));
}

Reply request(Reader &r)
{
    const ReaderControl &c = r.state<ReaderControl>();
    if (!c.rfOn || c.searchMode != 'A') return refuse(0x10, ST_FAIL);
    for (VetraCard *v : r.findAll<VetraCard>()) {
        if (v->state == TypeACard::State::Halted) continue;
        activateTypeA(r, *v);
        return answer(0x10, v->cardNo);
    }
    return refuse(0x10, ST_FAIL);
}

Reply changeKey(VetraCard &v, const Bytes &p)
{
    if (p.size() != 2 * kKey + 2) return refuse(0x12, ST_BAD_REQUEST);
    if (!std::equal(v.key.begin(), v.key.end(), p.begin())) return refuse(0x12, ST_FAIL, {0x69, 0x82});
    v.key.assign(p.begin() + kKey, p.begin() + 2 * kKey);
    return answer(0x12, v.cardNo);
}

Reply writeFile(uint8_t sub, Bytes &file, const Bytes &p)
{
    if (p.size() != 1 + file.size()) return refuse(sub, ST_BAD_REQUEST);
    file.assign(p.begin() + 1, p.end());
    return answer(sub);
}

Reply readUser(VetraCard &v, const Bytes &p)
{
    if (p.size() != 5) return refuse(0x17, ST_BAD_REQUEST);
    size_t addr = size_t(p[1]) << 8 | p[2], count = size_t(p[3]) << 8 | p[4];
    if (count > kReadMax) return refuse(0x17, ST_FAIL, {0x67, 0x00});
    if (addr + count > v.userFile.size()) return refuse(0x17, ST_FAIL, {0x6B, 0x00});
    return answer(0x17, Bytes(v.userFile.begin() + long(addr), v.userFile.begin() + long(addr + count)));
}

Reply writeUser(VetraCard &v, const Bytes &p)
{
    if (p.size() < 3) return refuse(0x18, ST_BAD_REQUEST);
    size_t addr = size_t(p[1]) << 8 | p[2], count = p.size() - 3;
    if (addr + count > v.userFile.size()) return refuse(0x18, ST_FAIL, {0x6B, 0x00});
    std::copy(p.begin() + 3, p.end(), v.userFile.begin() + long(addr));
    return answer(0x18);
}

Reply purse(Reader &r, VetraCard &v, uint8_t sub, const Bytes &p)
{
    if (p.size() != 1 + 4 + kDate) return refuse(sub, ST_BAD_REQUEST);
    const bool credit = sub == 0x1A;
    const uint32_t value = getU32(p, 1);
    if (credit ? value > UINT32_MAX - v.balance : value > v.balance)
        return refuse(sub, ST_FAIL, {0x94, 0x01});
    v.balance = credit ? v.balance + value : v.balance - value;
    ++v.transactions;
    v.lastValue = value;
    v.lastSlot = p[0];
    v.lastDate.assign(p.begin() + 5, p.end());
    VetraSam &sam = r.state<VetraSam>();
    const uint8_t type = credit ? 0x02 : 0x06;

    Bytes back = v.cardNo;
    back.insert(back.end(), v.lastDate.begin(), v.lastDate.end());
    back.insert(back.end(), sam.terminal.begin(), sam.terminal.end());
    putU32(back, sam.orderNo++);
    putU32(back, value);
    putU32(back, v.balance);
    back.push_back(type);
    back.push_back(uint8_t(v.transactions >> 8));
    back.push_back(uint8_t(v.transactions));
    putU32(back, 0);

    Bytes rec = {uint8_t(v.transactions >> 8), uint8_t(v.transactions), 0, 0, 0};
    putU32(rec, value);
    rec.push_back(type);
    rec.insert(rec.end(), sam.terminal.begin(), sam.terminal.end());
    rec.insert(rec.end(), v.lastDate.begin(), v.lastDate.end());
    v.records.push_back(rec);
    return answer(sub, back);
}

Reply records(VetraCard &v)
{
    Bytes out;
    size_t from = v.records.size() > kRecordsShown ? v.records.size() - kRecordsShown : 0;
    for (size_t i = from; i < v.records.size(); ++i)
        out.insert(out.end(), v.records[i].begin(), v.records[i].end());
    return answer(0x1C, out);
}

Reply samCommand(Reader &r, uint8_t sub, const Bytes &p)
{
    VetraSam &sam = r.state<VetraSam>();
    switch (sub) {
    case 0x01:
        if (p.size() != 1) return refuse(sub, ST_BAD_REQUEST);
        return answer(sub, sam.atr);
    case 0x02:
        if (p.size() != 2 + kTerminal + kKey + 1) return refuse(sub, ST_BAD_REQUEST);
        sam.terminal.assign(p.begin() + 2, p.begin() + 2 + kTerminal);
        return answer(sub);
    default: {
        if (p.size() != 1) return refuse(sub, ST_BAD_REQUEST);
        Bytes info = sam.terminal;
        putU32(info, sam.orderNo);
        return answer(sub, info);
    }
    }
}

Reply cardCommand(Reader &r, VetraCard &v, uint8_t sub, const Bytes &p)
{
    switch (sub) {
    case 0x12: return changeKey(v, p);
    case 0x13: return p.empty() ? answer(sub, v.publicFile) : refuse(sub, ST_BAD_REQUEST);
    case 0x14: return writeFile(sub, v.publicFile, p);
    case 0x15: return p.size() == 1 ? answer(sub, v.holderFile) : refuse(sub, ST_BAD_REQUEST);
    case 0x16: return writeFile(sub, v.holderFile, p);
    case 0x17: return readUser(v, p);
    case 0x18: return writeUser(v, p);
    case 0x19: {
        if (!p.empty()) return refuse(sub, ST_BAD_REQUEST);
        Bytes b;
        putU32(b, v.balance);
        return answer(sub, b);
    }
    case 0x1A:
    case 0x1B: return purse(r, v, sub, p);
    case 0x1C: return p.empty() ? records(v) : refuse(sub, ST_BAD_REQUEST);
    default: return refuse(sub, ST_UNKNOWN);
    }
}

Reply cmdVetra(Reader &r, const Bytes &d)
{
    if (d.empty()) {
        Reply bad;
        bad.status = ST_BAD_REQUEST;
        return bad;
    }
    const uint8_t sub = d[0];
    const Bytes p(d.begin() + 1, d.end());
    if (sub >= 0x01 && sub <= 0x03) return samCommand(r, sub, p);
    if (sub == 0x10) return p.empty() ? request(r) : refuse(sub, ST_BAD_REQUEST);
    if (sub < 0x12 || sub > 0x1C) return refuse(sub, ST_UNKNOWN);
    VetraCard *v = requested(r);
    if (!v) return refuse(sub, ST_FAIL);
    return cardCommand(r, *v, sub, p);
}

EMU_HANDLER(ReaderKind::HF, 0xC4, cmdVetra);

Bytes padded(const std::map<std::string, std::string> &p, const char *key, size_t size)
{
    Bytes b = hexParam(p, key, {});
    b.resize(size, 0);
    return b;
}

EMU_CARD_KIND("vetra", [](const std::map<std::string, std::string> &p) {
    auto v = std::make_shared<VetraCard>();
    v->uid = fromHex("11223344");
    v->sak = 0x20;
    v->applyTypeAParams(p);
    Bytes no = hexParam(p, "cardno", v->cardNo);
    if (no.size() == kCardNo) v->cardNo = no;
    Bytes key = hexParam(p, "key", v->key);
    if (key.size() == kKey) v->key = key;
    auto it = p.find("balance");
    if (it != p.end()) v->balance = uint32_t(std::strtoul(it->second.c_str(), nullptr, 10));
    v->publicFile = padded(p, "public", kPublic);
    v->holderFile = padded(p, "holder", kHolder);
    v->userFile = padded(p, "user", kUserFile);
    return std::shared_ptr<Card>(v);
});

}  // namespace
}  // namespace emu
