// The UHF reader (0471:124A): its settings on 0xF8, and its UHF module,
// reached by module packets on 0xF7, with EPC Gen 2 tags in the field.
//
// Card kind "gen2", e.g. `place uhf 0 gen2 epc=300833B2DDD9014000000001 accesspw=11223344`.
// Parameters (all optional):
//   epc=<hex>          the EPC, an even number of bytes up to 62 (default
//                      E20000000000000000000001); the PC's length field follows it
//   pc=<4 hex>         PC to use instead (its top five bits are the length in words)
//   epcwords=<n>       EPC bank size in words after CRC and PC (default 31)
//   tid=<hex>          TID memory (default E2801105 + 8 bytes from the EPC's tail)
//   user=<hex>         user memory; its size becomes max(userwords, data)
//   userwords=<n>      user memory size in words (default 32)
//   killpw=<8 hex> accesspw=<8 hex>   passwords (default 00000000)
//   rssi=<n>           signal strength reported in the inventory (default 200)
//   inventory=0        never reported by an inventory, as a tag too weak for
//                      the reader's minimum RSSI, yet it still answers the
//                      access commands that reach it (default 1)
//   eas=1              EAS bit set
//   lock.kill= lock.access= lock.epc= lock.tid= lock.user=  lock action 0..3
//   permalock=<n,n,...>   user blocks (words) permanently locked
// Two tags, B's EPC beginning with A's, B answering the selections of A and
// only A showing in inventories:
//   place uhf 0 gen2 epc=E20000112233445566778899 inventory=0
//   place uhf 0 gen2 epc=E200001122334455
//
// Inspection keys (Card::get): "epc", "pc", "tid", "user", "reserved",
// "epcbank" (hex); "killpw", "accesspw" (8 hex); "killed", "eas",
// "readprotected" ("1"/"0"); "rssi"; "lock.<area>" (0..3);
// "permalock.<n>" ("1"/"0").
//
// Reader firmware model:
// - 0x02 to 0x08: the reader control that HF and UHF readers share
//   (emu_reader.cpp, state in reader.state<ReaderControl>()).
// - 0xF8 [1|2] replies [sub, value hi, value lo]; [1|2, hi, lo] sets the RF
//   power / minimum RSSI. Setting the power also sets the module's.
//   Other forms: status 0x01.
// - 0xF7 carries one module packet (BB 00 cmd PLhi PLlo params sum 7E). A
//   packet with a wrong header, type, length, checksum or end mark gets
//   error 0x17. Answers are BB 01 cmd PLhi PLlo params sum 7E; an error
//   packet is BB 01 FF 00 01 code sum 7E.
// - Module commands:
//     0x22 inventory: one tag per call, rotating through the live tags whose
//          RSSI reaches the minimum; answer [RSSI][PC][EPC][CRC]; none: 0x15.
//     0x0C select [sel][ptr 4][bits][trunc][mask]: stores the mask (bank =
//          sel & 3, pointer in bits). 0x12 [mode]: 0x02 makes the access
//          commands go to the first live tag the mask matches; 0x01 to the
//          first live tag. Both answer [0x00]. "First" is in the order the
//          tags were placed: a mask matches every tag whose bits at the
//          pointer begin with it, so with EPCs E200001122334455 (A) and
//          E20000112233445566778899 (B), B placed first takes the commands
//          addressed to A.
//     0x39 read, 0x49 write, 0x65 kill, 0x82 lock, 0xD3 block permalock,
//          0xE1 read protect, 0xE3 EAS: answer [UL][PC][EPC][0x00] (0xD3 with
//          readlock 0: the mask words instead of 0x00).
//     0xE4 EAS test: [0x01] if a live tag with EAS set is in the field, else [0x00].
//     0xB6 [hi lo] / 0xB7: module power. 0x07: firmware text.
//     0x27 [0x22][count 2], 0x28: continuous inventory on/off, answer [0x00].
// - Access: a password of 0 leaves the tag open (secured when its access
//   password is 0); any other password must equal the access password
//   (else 0x16) and secures it. Lock action 2 needs the secured state,
//   action 3 refuses always; locked passwords are neither read nor written.
// - Error codes: 0x09 no tag answered the access, 0x15 no tag in the
//   inventory, 0x16 wrong access password, 0x17 malformed packet or
//   parameters, 0x13 wrong or zero kill password, 0xA3 outside the bank,
//   0xA4 memory locked, 0x14 lock refused (area permalocked).
// - Fault injection: the core's reader-level faults, and ModuleFault
//   (emu_uhf.h) queued in reader.state<UhfState>().faults. A Lost answer is
//   one the module produced after changing the tag; an Unheard or Dropped
//   command changes nothing.
#include "emu_uhf.h"

#include <cstdlib>
#include <sstream>

namespace emu {
namespace {

constexpr auto UHF = ReaderKind::UHF;

enum : uint8_t { ST_BAD = 0x01 };

enum : uint8_t {
    ERR_NO_TAG = 0x09,
    ERR_KILL = 0x13,
    ERR_LOCK = 0x14,
    ERR_INVENTORY_EMPTY = 0x15,
    ERR_ACCESS = 0x16,
    ERR_PARAM = 0x17,
    ERR_OVERRUN = 0xA3,
    ERR_LOCKED = 0xA4,
};

constexpr uint8_t kHeader = 0xBB, kEnd = 0x7E, kTypeAnswer = 0x01, kErrorCmd = 0xFF;

Reply ok(Bytes data = {}) { Reply r; r.data = std::move(data); return r; }
Reply bad() { Reply r; r.status = ST_BAD; return r; }


uint16_t crc16(const Bytes &b, size_t from, size_t to) {
    uint16_t crc = 0xFFFF;
    for (size_t i = from; i < to; ++i) {
        crc ^= uint16_t(b[i] << 8);
        for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
    }
    return uint16_t(~crc);
}

uint32_t be32(const Bytes &b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::string param(const std::map<std::string, std::string> &p, const std::string &k,
                  const std::string &def = "") {
    auto it = p.find(k);
    return it == p.end() ? def : it->second;
}

int intParam(const std::map<std::string, std::string> &p, const std::string &k, int def) {
    auto it = p.find(k);
    return it == p.end() ? def : std::atoi(it->second.c_str());
}

const char *const kAreaNames[5] = {"user", "tid", "epc", "access", "kill"};

// ---- the module ----

Bytes answerPacket(uint8_t cmd, const Bytes &params) {
    Bytes p = {kHeader, kTypeAnswer, cmd, uint8_t(params.size() >> 8), uint8_t(params.size())};
    p.reserve(p.size() + params.size() + 2);   // also keeps g++ 12's -Warray-bounds quiet
    p.insert(p.end(), params.begin(), params.end());
    unsigned sum = 0;
    for (size_t i = 1; i < p.size(); ++i) sum += p[i];
    p.push_back(uint8_t(sum));
    p.push_back(kEnd);
    return p;
}

struct Answer {
    bool error = false;
    uint8_t code = 0;
    Bytes params;
};
Answer fail(uint8_t code) { Answer a; a.error = true; a.code = code; return a; }
Answer answer(Bytes params) { Answer a; a.params = std::move(params); return a; }

std::vector<Gen2Tag *> liveTags(Reader &r) {
    std::vector<Gen2Tag *> out;
    for (auto *t : r.findAll<Gen2Tag>())
        if (!t->killed) out.push_back(t);
    return out;
}

bool maskMatches(UhfState &s, Gen2Tag &t) {
    Bytes *bank = t.bank(s.maskBank);
    if (!bank) return false;
    for (int i = 0; i < s.maskBits; ++i) {
        int bit = s.maskPointer + i;
        if (size_t(bit / 8) >= bank->size()) return false;
        int have = ((*bank)[size_t(bit / 8)] >> (7 - bit % 8)) & 1;
        int want = (s.mask[size_t(i / 8)] >> (7 - i % 8)) & 1;
        if (have != want) return false;
    }
    return true;
}

// The tag an access command reaches.
Gen2Tag *accessTarget(Reader &r) {
    UhfState &s = r.state<UhfState>();
    for (auto *t : liveTags(r))
        if (s.selectMode != 0x02 || !s.maskSet || maskMatches(s, *t)) return t;
    return nullptr;
}

// [UL][PC][EPC], the head of every access answer.
Bytes tagHead(Gen2Tag &t) {
    Bytes pc = t.pc(), epc = t.epc();
    Bytes h = {uint8_t(2 + epc.size())};
    h.insert(h.end(), pc.begin(), pc.end());
    h.insert(h.end(), epc.begin(), epc.end());
    return h;
}

// Password check before an access command: 0 when granted, else an error
// code; `secured` tells whether the tag is in the secured state.
uint8_t authorise(Gen2Tag &t, uint32_t password, bool &secured) {
    if (password == 0) {
        secured = t.accessPassword() == 0;
        return 0;
    }
    if (password != t.accessPassword()) return ERR_ACCESS;
    secured = true;
    return 0;
}

int areaOfBank(int bank, int wordAddr) {
    switch (bank) {
    case 0: return wordAddr < 2 ? int(Gen2Area::Kill) : int(Gen2Area::Access);
    case 1: return int(Gen2Area::EPC);
    case 2: return int(Gen2Area::TID);
    default: return int(Gen2Area::User);
    }
}

bool mayRead(Gen2Tag &t, int bank, int word, bool secured) {
    if (bank != 0) return true;
    int action = t.lock[size_t(areaOfBank(0, word))];
    return action == 0 || action == 1 || (action == 2 && secured);
}

bool mayWrite(Gen2Tag &t, int bank, int word, bool secured) {
    int action = t.lock[size_t(areaOfBank(bank, word))];
    if (action == 3) return false;
    if (action == 2 && !secured) return false;
    if (bank == 3 && t.permalockedBlocks.count(word)) return false;
    return true;
}

Answer inventory(Reader &r) {
    UhfState &s = r.state<UhfState>();
    std::vector<Gen2Tag *> tags;
    for (auto *t : liveTags(r))
        if (t->inventoried && t->rssi >= s.minRssi) tags.push_back(t);
    if (tags.empty()) return fail(ERR_INVENTORY_EMPTY);
    Gen2Tag &t = *tags[s.rotation++ % tags.size()];
    Bytes p = {uint8_t(t.rssi)};
    Bytes pc = t.pc(), epc = t.epc();
    p.insert(p.end(), pc.begin(), pc.end());
    p.insert(p.end(), epc.begin(), epc.end());
    p.push_back(t.epcBank[0]);
    p.push_back(t.epcBank[1]);
    return answer(p);
}

Answer select(Reader &r, const Bytes &p) {
    if (p.size() < 7) return fail(ERR_PARAM);
    int bits = p[5];
    if (p.size() != size_t(7 + (bits + 7) / 8)) return fail(ERR_PARAM);
    UhfState &s = r.state<UhfState>();
    s.maskSet = true;
    s.maskBank = p[0] & 3;
    s.maskPointer = int(be32(p, 1));
    s.maskBits = bits;
    s.mask.assign(p.begin() + 7, p.end());
    return answer({0x00});
}

Answer selectMode(Reader &r, const Bytes &p) {
    if (p.size() != 1) return fail(ERR_PARAM);
    r.state<UhfState>().selectMode = p[0];
    return answer({0x00});
}

Answer readOrWrite(Reader &r, const Bytes &p, bool write) {
    if (p.size() < 9) return fail(ERR_PARAM);
    int bank = p[4];
    int word = p[5] << 8 | p[6];
    int count = p[7] << 8 | p[8];
    if (write && p.size() != size_t(9 + 2 * count)) return fail(ERR_PARAM);
    if (!write && p.size() != 9) return fail(ERR_PARAM);
    Gen2Tag *t = accessTarget(r);
    if (!t) return fail(ERR_NO_TAG);
    bool secured = false;
    if (uint8_t e = authorise(*t, be32(p, 0), secured)) return fail(e);
    Bytes *mem = t->bank(bank);
    if (!mem || size_t(2 * (word + count)) > mem->size()) return fail(ERR_OVERRUN);
    for (int w = word; w < word + count; ++w)
        if (!(write ? mayWrite(*t, bank, w, secured) : mayRead(*t, bank, w, secured)))
            return fail(ERR_LOCKED);
    Bytes head = tagHead(*t);   // the tag answers with the EPC it had
    if (!write) {
        head.insert(head.end(), mem->begin() + 2 * word, mem->begin() + 2 * (word + count));
        return answer(head);
    }
    std::copy(p.begin() + 9, p.end(), mem->begin() + 2 * word);
    if (bank == 1) t->updateCrc();
    head.push_back(0x00);
    return answer(head);
}

Answer kill(Reader &r, const Bytes &p) {
    if (p.size() != 4) return fail(ERR_PARAM);
    Gen2Tag *t = accessTarget(r);
    if (!t) return fail(ERR_NO_TAG);
    if (t->killPassword() == 0 || be32(p, 0) != t->killPassword()) return fail(ERR_KILL);
    Bytes head = tagHead(*t);
    head.push_back(0x00);
    t->killed = true;
    return answer(head);
}

Answer lock(Reader &r, const Bytes &p) {
    if (p.size() != 7) return fail(ERR_PARAM);
    Gen2Tag *t = accessTarget(r);
    if (!t) return fail(ERR_NO_TAG);
    bool secured = false;
    if (uint8_t e = authorise(*t, be32(p, 0), secured)) return fail(e);
    if (!secured) return fail(ERR_ACCESS);
    uint32_t payload = uint32_t(p[4]) << 16 | uint32_t(p[5]) << 8 | p[6];
    std::array<int, 5> next = t->lock;
    for (int area = 0; area < 5; ++area) {
        int mask = (payload >> (10 + 2 * area)) & 3;
        int action = (payload >> (2 * area)) & 3;
        int value = (next[size_t(area)] & ~mask) | (action & mask);
        // The permalock bit (low) fixes the area for good.
        if ((t->lock[size_t(area)] & 1) && value != t->lock[size_t(area)]) return fail(ERR_LOCK);
        next[size_t(area)] = value;
    }
    t->lock = next;
    Bytes head = tagHead(*t);
    head.push_back(0x00);
    return answer(head);
}

Answer blockPermalock(Reader &r, const Bytes &p) {
    if (p.size() < 9) return fail(ERR_PARAM);
    int readLock = p[4], bank = p[5], pointer = p[6] << 8 | p[7], range = p[8];
    if (bank != 3 || range < 1 || (readLock == 1 && p.size() != size_t(9 + 2 * range)) ||
        (readLock == 0 && p.size() != 9))
        return fail(ERR_PARAM);
    Gen2Tag *t = accessTarget(r);
    if (!t) return fail(ERR_NO_TAG);
    bool secured = false;
    if (uint8_t e = authorise(*t, be32(p, 0), secured)) return fail(e);
    if (!secured) return fail(ERR_ACCESS);
    Bytes head = tagHead(*t);
    int words = int(t->user.size() / 2);
    for (int k = 0; k < range; ++k) {
        unsigned m = readLock ? unsigned(p[size_t(9 + 2 * k)] << 8 | p[size_t(10 + 2 * k)]) : 0;
        unsigned status = 0;
        for (int bit = 0; bit < 16; ++bit) {
            int block = (pointer + k) * 16 + bit;
            if (readLock && (m & (0x8000u >> bit))) {
                if (block >= words) return fail(ERR_OVERRUN);
                t->permalockedBlocks.insert(block);
            }
            if (t->permalockedBlocks.count(block)) status |= 0x8000u >> bit;
        }
        if (!readLock) { head.push_back(uint8_t(status >> 8)); head.push_back(uint8_t(status)); }
    }
    if (readLock) head.push_back(0x00);
    return answer(head);
}

Answer readProtect(Reader &r, const Bytes &p) {
    if (p.size() != 5) return fail(ERR_PARAM);
    Gen2Tag *t = accessTarget(r);
    if (!t) return fail(ERR_NO_TAG);
    bool secured = false;
    if (uint8_t e = authorise(*t, be32(p, 0), secured)) return fail(e);
    t->readProtected = true;
    Bytes head = tagHead(*t);
    head.push_back(0x00);
    return answer(head);
}

Answer setEas(Reader &r, const Bytes &p) {
    if (p.size() != 5) return fail(ERR_PARAM);
    Gen2Tag *t = accessTarget(r);
    if (!t) return fail(ERR_NO_TAG);
    bool secured = false;
    if (uint8_t e = authorise(*t, be32(p, 0), secured)) return fail(e);
    if (!secured) return fail(ERR_ACCESS);
    t->eas = p[4] & 1;
    Bytes head = tagHead(*t);
    head.push_back(0x00);
    return answer(head);
}

Answer testEas(Reader &r) {
    for (auto *t : liveTags(r))
        if (t->eas) return answer({0x01});
    return answer({0x00});
}

Answer runModule(Reader &r, uint8_t cmd, const Bytes &p) {
    UhfState &s = r.state<UhfState>();
    switch (cmd) {
    case 0x22: return p.empty() ? inventory(r) : fail(ERR_PARAM);
    case 0x0C: return select(r, p);
    case 0x12: return selectMode(r, p);
    case 0x39: return readOrWrite(r, p, false);
    case 0x49: return readOrWrite(r, p, true);
    case 0x65: return kill(r, p);
    case 0x82: return lock(r, p);
    case 0xD3: return blockPermalock(r, p);
    case 0xE1: return readProtect(r, p);
    case 0xE3: return setEas(r, p);
    case 0xE4: return testEas(r);
    case 0xB6:
        if (p.size() != 2) return fail(ERR_PARAM);
        s.modulePower = p[0] << 8 | p[1];
        return answer({0x00});
    case 0xB7: return answer({uint8_t(s.modulePower >> 8), uint8_t(s.modulePower)});
    case 0x07: return answer(Bytes{'U', 'M', '1', '.', '0'});
    case 0x27: return p.size() == 3 ? answer({0x00}) : fail(ERR_PARAM);
    case 0x28: return answer({0x00});
    default: return fail(ERR_PARAM);
    }
}

// Checks one request packet; the module command and parameters, or false.
bool parseRequest(const Bytes &d, uint8_t &cmd, Bytes &params) {
    if (d.size() < 7 || d[0] != kHeader || d[1] != 0x00 || d.back() != kEnd) return false;
    size_t pl = size_t(d[3]) << 8 | d[4];
    if (d.size() != pl + 7) return false;
    unsigned sum = 0;
    for (size_t i = 1; i < 5 + pl; ++i) sum += d[i];
    if (uint8_t(sum) != d[5 + pl]) return false;
    cmd = d[2];
    params.assign(d.begin() + 5, d.begin() + 5 + long(pl));
    return true;
}

// The module fault due on this answer, if any; one that waits for later
// answers counts this one down.
ModuleFault *dueFault(UhfState &s) {
    if (s.faults.empty()) return nullptr;
    ModuleFault &f = s.faults.front();
    if (f.after > 0) {
        --f.after;
        return nullptr;
    }
    return &f;
}

Bytes applyModuleFault(const ModuleFault &f, const Answer &a, Bytes out) {
    switch (f.kind) {
    case ModuleFault::ErrorPacket:
        out = f.value == 0 ? answerPacket(kErrorCmd, {}) : answerPacket(kErrorCmd, {uint8_t(f.value)});
        break;
    case ModuleFault::OtherCommand: out = answerPacket(uint8_t(f.value), a.params); break;
    case ModuleFault::NotModule: out[0] = uint8_t(f.value); break;
    case ModuleFault::BadChecksum:
        out[out.size() - 2] ^= 0xFF;
        out.back() = 0x00;
        break;
    case ModuleFault::LongLength: {
        size_t pl = (size_t(out[3]) << 8 | out[4]) + size_t(f.value);
        out[3] = uint8_t(pl >> 8);
        out[4] = uint8_t(pl);
        break;
    }
    case ModuleFault::Raw: out = f.data; break;
    case ModuleFault::Lost:      // the reply is dropped as a whole
    case ModuleFault::Unheard:   // the command was not run
    case ModuleFault::Dropped:   // both
        break;
    }
    return out;
}

Reply modulePacket(Reader &r, const Bytes &d) {
    UhfState &s = r.state<UhfState>();
    ModuleFault *f = dueFault(s);
    uint8_t cmd = 0;
    Bytes params;
    Answer a;
    if (!parseRequest(d, cmd, params)) a = fail(ERR_PARAM);
    else if (f && (f->kind == ModuleFault::Unheard || f->kind == ModuleFault::Dropped))
        a = fail(uint8_t(f->value));
    else a = runModule(r, cmd, params);
    Bytes out = a.error ? answerPacket(kErrorCmd, {a.code}) : answerPacket(cmd, a.params);
    if (!f) return ok(out);
    Reply reply = ok(applyModuleFault(*f, a, out));
    reply.silent = f->kind == ModuleFault::Lost || f->kind == ModuleFault::Dropped;
    if (--f->count <= 0) s.faults.erase(s.faults.begin());
    return reply;
}

Reply readerParam(Reader &r, const Bytes &d) {
    UhfState &s = r.state<UhfState>();
    if (d.empty() || (d[0] != 1 && d[0] != 2)) return bad();
    int &value = d[0] == 1 ? s.power : s.minRssi;
    if (d.size() == 1) return ok({d[0], uint8_t(value >> 8), uint8_t(value)});
    if (d.size() != 3) return bad();
    value = d[1] << 8 | d[2];
    if (d[0] == 1) s.modulePower = value;
    return ok();
}

// Reader commands 0x02 to 0x08 are the common reader control (emu_reader.cpp).
EMU_HANDLER(UHF, 0xF7, modulePacket);
EMU_HANDLER(UHF, 0xF8, readerParam);

EMU_CARD_KIND("gen2", [](const std::map<std::string, std::string> &p) -> std::shared_ptr<Card> {
    return makeGen2Tag(p);
});

}  // namespace

// ---- the tag ----

Bytes Gen2Tag::pc() const { return Bytes(epcBank.begin() + 2, epcBank.begin() + 4); }

Bytes Gen2Tag::epc() const {
    size_t n = size_t(epcBank[2] >> 3) * 2;
    n = std::min(n, epcBank.size() - 4);
    return Bytes(epcBank.begin() + 4, epcBank.begin() + 4 + long(n));
}

uint32_t Gen2Tag::killPassword() const { return be32(reserved, 0); }
uint32_t Gen2Tag::accessPassword() const { return be32(reserved, 4); }

Bytes *Gen2Tag::bank(int b) {
    switch (b) {
    case 0: return &reserved;
    case 1: return &epcBank;
    case 2: return &tid;
    case 3: return &user;
    default: return nullptr;
    }
}

void Gen2Tag::updateCrc() {
    size_t end = std::min(epcBank.size(), 4 + size_t(epcBank[2] >> 3) * 2);
    uint16_t crc = crc16(epcBank, 2, end);
    epcBank[0] = uint8_t(crc >> 8);
    epcBank[1] = uint8_t(crc);
}

std::string Gen2Tag::get(const std::string &key) const {
    auto bit = [](bool b) { return std::string(b ? "1" : "0"); };
    if (key == "epc") return toHex(epc());
    if (key == "pc") return toHex(pc());
    if (key == "tid") return toHex(tid);
    if (key == "user") return toHex(user);
    if (key == "reserved") return toHex(reserved);
    if (key == "epcbank") return toHex(epcBank);
    if (key == "killpw") return toHex(Bytes(reserved.begin(), reserved.begin() + 4));
    if (key == "accesspw") return toHex(Bytes(reserved.begin() + 4, reserved.end()));
    if (key == "killed") return bit(killed);
    if (key == "eas") return bit(eas);
    if (key == "readprotected") return bit(readProtected);
    if (key == "rssi") return std::to_string(rssi);
    for (int a = 0; a < 5; ++a)
        if (key == std::string("lock.") + kAreaNames[a]) return std::to_string(lock[size_t(a)]);
    if (key.rfind("permalock.", 0) == 0)
        return bit(permalockedBlocks.count(std::atoi(key.c_str() + 10)) > 0);
    return "";
}

std::shared_ptr<Gen2Tag> makeGen2Tag(const std::map<std::string, std::string> &p) {
    auto t = std::make_shared<Gen2Tag>();
    t->kind = "gen2";
    Bytes epc = fromHex(param(p, "epc", "E20000000000000000000001"));
    if (epc.size() % 2 || epc.size() > 62) throw std::invalid_argument("gen2: bad epc length");
    int words = intParam(p, "epcwords", 31);
    if (words < int(epc.size() / 2) || words > 31) throw std::invalid_argument("gen2: bad epcwords");
    t->epcBank.assign(4 + size_t(words) * 2, 0);
    Bytes pc = p.count("pc") ? fromHex(param(p, "pc")) : Bytes{uint8_t(epc.size() / 2 << 3), 0x00};
    if (pc.size() != 2) throw std::invalid_argument("gen2: bad pc");
    std::copy(pc.begin(), pc.end(), t->epcBank.begin() + 2);
    std::copy(epc.begin(), epc.end(), t->epcBank.begin() + 4);
    t->updateCrc();

    Bytes tail(epc.size() >= 8 ? epc.end() - 8 : epc.begin(), epc.end());
    tail.resize(8, 0);
    Bytes tid = fromHex("E2801105");
    tid.insert(tid.end(), tail.begin(), tail.end());
    t->tid = p.count("tid") ? fromHex(param(p, "tid")) : tid;

    Bytes user = fromHex(param(p, "user"));
    size_t userBytes = std::max(size_t(intParam(p, "userwords", 32)) * 2, user.size() + user.size() % 2);
    user.resize(userBytes, 0);
    t->user = user;

    Bytes kpw = fromHex(param(p, "killpw", "00000000"));
    Bytes apw = fromHex(param(p, "accesspw", "00000000"));
    if (kpw.size() != 4 || apw.size() != 4) throw std::invalid_argument("gen2: bad password");
    std::copy(kpw.begin(), kpw.end(), t->reserved.begin());
    std::copy(apw.begin(), apw.end(), t->reserved.begin() + 4);

    t->rssi = intParam(p, "rssi", 200);
    t->inventoried = intParam(p, "inventory", 1) != 0;
    t->eas = intParam(p, "eas", 0) != 0;
    for (int a = 0; a < 5; ++a)
        t->lock[size_t(a)] = intParam(p, std::string("lock.") + kAreaNames[a], 0) & 3;
    std::stringstream blocks(param(p, "permalock"));
    for (std::string b; std::getline(blocks, b, ',');)
        if (!b.empty()) t->permalockedBlocks.insert(std::atoi(b.c_str()));
    return t;
}

}  // namespace emu
