// NTAG 213/215/216 tags and the reader's transparent command 0xC0 with the
// sub-functions that reach them: 0x10 (a tag command), 0x15 (compatibility
// write) and 0x16 (counter read).
//
// Card kinds ntag213, ntag215, ntag216, e.g.
//   `place hf 0 ntag213 uid=04A1B2C3D4E5F6 page.4=030ED101`
// Placement parameters (all optional, hex unless noted):
//   uid=<7 bytes>        default 04010203040506; pages 0 to 2 follow from it
//   page.<n>=<4 bytes>   initial page data (n >= 3; the configuration pages
//                        are set by the parameters below)
//   pwd=<4 bytes>        default FFFFFFFF
//   pack=<2 bytes>       default 0000
//   auth0=<1 byte>       first page that needs the password (default FF: none)
//   prot=1               reads of those pages need it too (default writes only)
//   counter=<decimal>    the 24-bit NFC counter (default 0)
//   signature=<32 bytes> default 32 bytes 00 01 02 ... 1F
//   atqa=, sak=          default 0044 and 00
// Inspection keys (Card::get): "uid", "state", "page.<n>" (hex, as stored),
// "auth" ("1" after a good PWD_AUTH in this session, else "0").
//
// Reader firmware model, command 0xC0:
// - [10, time-out, cmd, params]: sends cmd to the active tag; the reply is
//   [10, the tag's answer]. GET_VERSION 60; READ 30 [page] (four pages,
//   rolling over at the end of memory); FAST_READ 3A [first, last];
//   WRITE A2 [page, 4 bytes]; PWD_AUTH 1B [pwd(4)] (answers the PACK);
//   READ_SIG 3C [00]. A NAK of the tag gives status 0x02.
//   PWD and PACK read back as zeros; pages 0 and 1 can't be written; page 2
//   lock bytes and page 3 one-time bits are OR-ed in. A wrong password ends
//   the session (the tag must be requested again).
// - [15, page, 16 bytes]: the first 4 bytes written to the page as WRITE
//   would; reply [15].
// - [16]: reply [16, counter LSB first (3 bytes)].
// Status 0x01: no active NTAG; 0x03: malformed request.
#include "emu_typea.h"

#include <cstdlib>
#include <exception>

namespace emu {
namespace {

constexpr uint8_t SUB_TAG = 0x10, SUB_COMPAT_WRITE = 0x15, SUB_COUNTER = 0x16;
constexpr uint8_t TAG_GET_VERSION = 0x60, TAG_READ = 0x30, TAG_FAST_READ = 0x3A,
                  TAG_WRITE = 0xA2, TAG_PWD_AUTH = 0x1B, TAG_READ_SIG = 0x3C;
constexpr size_t PAGE = 4, SIG = 32, PWD = 4, PACK = 2;
constexpr uint8_t CASCADE_TAG = 0x88, PROT_BIT = 0x80;

Reply fail(uint8_t status) { Reply r; r.status = status; return r; }
Reply ok(uint8_t echo, const Bytes &answer = {})
{
    Reply r;
    r.data.push_back(echo);
    r.data.insert(r.data.end(), answer.begin(), answer.end());
    return r;
}

struct Model {
    size_t pages;
    uint8_t storageSize;   // GET_VERSION byte 6
    uint8_t ccSize;        // capability container byte 2: data area / 8
};

class NTag : public TypeACard {
public:
    Model model{};
    std::vector<Bytes> pages;
    Bytes signature;
    uint32_t counter = 0;
    bool authenticated = false;

    size_t cfg0() const { return model.pages - 4; }
    size_t cfg1() const { return model.pages - 3; }
    size_t pwdPage() const { return model.pages - 2; }
    size_t packPage() const { return model.pages - 1; }
    uint8_t auth0() const { return pages[cfg0()][3]; }
    bool readProtected() const { return pages[cfg1()][0] & PROT_BIT; }
    bool locked(size_t page, bool write) const
    {
        return !authenticated && page >= auth0() && (write || readProtected());
    }

    void endSession() override { authenticated = false; }

    Bytes readable(size_t page) const
    {
        if (page == pwdPage() || page == packPage()) return Bytes(PAGE, 0);
        return pages[page];
    }

    std::string get(const std::string &key) const override
    {
        if (key == "uid") return toHex(uid);
        if (key == "state") return stateName();
        if (key == "auth") return authenticated ? "1" : "0";
        if (key.rfind("page.", 0) == 0) {
            char *end = nullptr;
            unsigned long n = std::strtoul(key.c_str() + 5, &end, 10);
            if (key.size() > 5 && *end == '\0' && n < pages.size()) return toHex(pages[n]);
        }
        return "";
    }
};

std::shared_ptr<Card> makeNTag(const Model &m, const std::map<std::string, std::string> &p)
{
    auto c = std::make_shared<NTag>();
    c->model = m;
    c->uid = fromHex("04010203040506");
    c->atqa = 0x0044;
    c->sak = 0x00;
    c->applyTypeAParams(p);
    if (c->uid.size() != 7) c->uid = fromHex("04010203040506");
    c->pages.assign(m.pages, Bytes(PAGE, 0));
    const Bytes &u = c->uid;
    c->pages[0] = {u[0], u[1], u[2], uint8_t(CASCADE_TAG ^ u[0] ^ u[1] ^ u[2])};
    c->pages[1] = {u[3], u[4], u[5], u[6]};
    c->pages[2] = {uint8_t(u[3] ^ u[4] ^ u[5] ^ u[6]), 0x48, 0x00, 0x00};
    c->pages[3] = {0xE1, 0x10, m.ccSize, 0x00};
    c->pages[c->cfg0()] = {0x04, 0x00, 0x00, 0xFF};
    c->pages[c->cfg1()] = {0x00, 0x05, 0x00, 0x00};
    c->pages[c->pwdPage()] = Bytes(PWD, 0xFF);
    c->pages[c->packPage()] = Bytes(PAGE, 0);
    for (uint8_t i = 0; i < SIG; ++i) c->signature.push_back(i);

    for (const auto &kv : p) {
        const std::string &k = kv.first;
        if (k.rfind("page.", 0) != 0) continue;
        char *end = nullptr;
        unsigned long n = std::strtoul(k.c_str() + 5, &end, 10);
        if (k.size() > 5 && *end == '\0' && n >= 3 && n < c->cfg0()) {
            Bytes d = hexParam(p, k, {});
            d.resize(PAGE, 0);
            c->pages[n] = d;
        }
    }
    Bytes pwd = hexParam(p, "pwd", {});
    if (pwd.size() == PWD) c->pages[c->pwdPage()] = pwd;
    Bytes pack = hexParam(p, "pack", {});
    if (pack.size() == PACK) std::copy(pack.begin(), pack.end(), c->pages[c->packPage()].begin());
    Bytes a0 = hexParam(p, "auth0", {});
    if (a0.size() == 1) c->pages[c->cfg0()][3] = a0[0];
    auto prot = p.find("prot");
    if (prot != p.end() && prot->second == "1") c->pages[c->cfg1()][0] |= PROT_BIT;
    auto cnt = p.find("counter");
    if (cnt != p.end()) c->counter = uint32_t(std::strtoul(cnt->second.c_str(), nullptr, 10)) & 0xFFFFFF;
    Bytes sig = hexParam(p, "signature", {});
    if (sig.size() == SIG) c->signature = sig;
    return c;
}

EMU_CARD_KIND("ntag213", [](const std::map<std::string, std::string> &p) {
    return makeNTag({45, 0x0F, 0x12}, p);
});
EMU_CARD_KIND("ntag215", [](const std::map<std::string, std::string> &p) {
    return makeNTag({135, 0x11, 0x3E}, p);
});
EMU_CARD_KIND("ntag216", [](const std::map<std::string, std::string> &p) {
    return makeNTag({231, 0x13, 0x6D}, p);
});

NTag *activeNTag(Reader &r) { return dynamic_cast<NTag *>(selectedTypeA(r)); }

// The tag's side of WRITE: true when it ACKs.
bool writePage(NTag &t, size_t page, const uint8_t *data)
{
    if (page < 2 || page >= t.model.pages || t.locked(page, true)) return false;
    Bytes &p = t.pages[page];
    for (size_t i = 0; i < PAGE; ++i) {
        if (page == 2 && i < 2) continue;   // serial check byte and internal byte
        p[i] = page <= 3 ? uint8_t(p[i] | data[i]) : data[i];
    }
    return true;
}

Reply tagCommand(Reader &r, const Bytes &d)
{
    if (d.size() < 3) return fail(TA_ST_BAD_REQUEST);
    NTag *t = activeNTag(r);
    if (!t) return fail(TA_ST_NO_CARD);
    const uint8_t cmd = d[2];
    const Bytes arg(d.begin() + 3, d.end());
    switch (cmd) {
    case TAG_GET_VERSION:
        if (!arg.empty()) return fail(TA_ST_BAD_REQUEST);
        return ok(SUB_TAG, {0x00, 0x04, 0x04, 0x02, 0x01, 0x00, t->model.storageSize, 0x03});
    case TAG_READ: {
        if (arg.size() != 1) return fail(TA_ST_BAD_REQUEST);
        if (arg[0] >= t->model.pages || t->locked(arg[0], false)) return fail(TA_ST_REFUSED);
        Bytes out;
        for (size_t i = 0; i < 4; ++i) {
            Bytes pg = t->readable((arg[0] + i) % t->model.pages);
            out.insert(out.end(), pg.begin(), pg.end());
        }
        return ok(SUB_TAG, out);
    }
    case TAG_FAST_READ: {
        if (arg.size() != 2) return fail(TA_ST_BAD_REQUEST);
        if (arg[0] > arg[1] || arg[1] >= t->model.pages || t->locked(arg[0], false) ||
            t->locked(arg[1], false))
            return fail(TA_ST_REFUSED);
        Bytes out;
        for (size_t pg = arg[0]; pg <= arg[1]; ++pg) {
            Bytes b = t->readable(pg);
            out.insert(out.end(), b.begin(), b.end());
        }
        // The reader can't frame more than it has room for.
        if (1 + out.size() > kMaxFrame - 7) return fail(TA_ST_BAD_REQUEST);
        return ok(SUB_TAG, out);
    }
    case TAG_WRITE:
        if (arg.size() != 1 + PAGE) return fail(TA_ST_BAD_REQUEST);
        if (!writePage(*t, arg[0], arg.data() + 1)) return fail(TA_ST_REFUSED);
        return ok(SUB_TAG);
    case TAG_PWD_AUTH: {
        if (arg.size() != PWD) return fail(TA_ST_BAD_REQUEST);
        if (arg != t->pages[t->pwdPage()]) {
            t->endSession();
            t->state = TypeACard::State::Idle;
            return fail(TA_ST_REFUSED);
        }
        t->authenticated = true;
        const Bytes &pk = t->pages[t->packPage()];
        return ok(SUB_TAG, {pk[0], pk[1]});
    }
    case TAG_READ_SIG:
        if (arg.size() != 1) return fail(TA_ST_BAD_REQUEST);
        if (arg[0] != 0x00) return fail(TA_ST_REFUSED);
        return ok(SUB_TAG, t->signature);
    default:
        return fail(TA_ST_REFUSED);
    }
}

Reply compatWrite(Reader &r, const Bytes &d)
{
    if (d.size() != 2 + 16) return fail(TA_ST_BAD_REQUEST);
    NTag *t = activeNTag(r);
    if (!t) return fail(TA_ST_NO_CARD);
    if (!writePage(*t, d[1], d.data() + 2)) return fail(TA_ST_REFUSED);
    return ok(SUB_COMPAT_WRITE);
}

Reply readCounter(Reader &r, const Bytes &d)
{
    if (d.size() != 1) return fail(TA_ST_BAD_REQUEST);
    NTag *t = activeNTag(r);
    if (!t) return fail(TA_ST_NO_CARD);
    return ok(SUB_COUNTER, {uint8_t(t->counter), uint8_t(t->counter >> 8), uint8_t(t->counter >> 16)});
}

EMU_SUBHANDLER(ReaderKind::HF, 0xC0, SUB_TAG, tagCommand);
EMU_SUBHANDLER(ReaderKind::HF, 0xC0, SUB_COMPAT_WRITE, compatWrite);
EMU_SUBHANDLER(ReaderKind::HF, 0xC0, SUB_COUNTER, readCounter);

}  // namespace
}  // namespace emu
