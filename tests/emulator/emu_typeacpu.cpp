// ISO 14443-4 Type A CPU cards: activation with answer to select and APDU
// exchange, reader commands 0x31 and 0x32. Request, anticollision, select
// and halt are the Type A layer's (emu_mifare.cpp).
//
// Card kind "typeacpu", e.g.
//   `place hf 0 typeacpu uid=11223344 ats=0578807002 apdu.0084000008=01020304050607089000`
// Parameters (all optional, hex):
//   uid=<4, 7 or 10 bytes>   default 11223344
//   atqa=<4 hex digits>      default 0004
//   sak=<2 hex digits>       default 20
//   ats=<bytes>              answer to select (default 0578807002)
//   apdu.<command>=<response> the response (data, SW1 SW2) to one command
//                            APDU, matched byte for byte
//   default=<response>       the response to any other APDU (default 6D00)
//
// Inspection keys (Card::get): "uid", "state" (as every Type A card),
// "activated" ("1"/"0"), "apdu.last" (hex of the last command APDU),
// "apdu.count" (decimal).
//
// Reader firmware model:
// - 0x31 [mode, multimode]: activates the first CPU card in the field that
//   is not halted (request, anticollision, select, RATS); replies the ATS.
//   Both bytes are logged by the frame log only.
// - 0x32 [APDU]: the activated card's scripted response; status 0x01 when
//   no card is activated, 0x03 for an empty APDU.
#include "emu_typea.h"

namespace emu {
namespace {

class TypeACpuCard : public TypeACard {
public:
    Bytes ats;
    std::map<Bytes, Bytes> script;
    Bytes fallback;
    bool activated = false;
    Bytes lastApdu;
    size_t apduCount = 0;

    void endSession() override { activated = false; }

    std::string get(const std::string &key) const override
    {
        if (key == "uid") return toHex(uid);
        if (key == "state") return stateName();
        if (key == "activated") return activated ? "1" : "0";
        if (key == "apdu.last") return toHex(lastApdu);
        if (key == "apdu.count") return std::to_string(apduCount);
        return "";
    }
};

Reply fail(uint8_t status) { Reply r; r.status = status; return r; }
Reply ok(Bytes data = {}) { Reply r; r.data = std::move(data); return r; }

Reply cmdActivate(Reader &r, const Bytes &d)
{
    if (d.size() != 2) return fail(TA_ST_BAD_REQUEST);
    for (TypeACpuCard *c : r.findAll<TypeACpuCard>()) {
        if (c->state == TypeACard::State::Halted) continue;
        if (c->state == TypeACard::State::Active) c->endSession();
        activateTypeA(r, *c);
        c->activated = true;
        return ok(c->ats);
    }
    return fail(TA_ST_NO_CARD);
}

Reply cmdApdu(Reader &r, const Bytes &d)
{
    auto *c = dynamic_cast<TypeACpuCard *>(selectedTypeA(r));
    if (!c || !c->activated) return fail(TA_ST_NO_CARD);
    if (d.empty()) return fail(TA_ST_BAD_REQUEST);
    c->lastApdu = d;
    ++c->apduCount;
    auto it = c->script.find(d);
    return ok(it != c->script.end() ? it->second : c->fallback);
}

constexpr auto HF = ReaderKind::HF;
EMU_HANDLER(HF, 0x31, cmdActivate);
EMU_HANDLER(HF, 0x32, cmdApdu);

EMU_CARD_KIND("typeacpu", [](const std::map<std::string, std::string> &p) {
    auto c = std::make_shared<TypeACpuCard>();
    c->uid = fromHex("11223344");
    c->atqa = 0x0004;
    c->sak = 0x20;
    c->applyTypeAParams(p);
    c->ats = hexParam(p, "ats", fromHex("0578807002"));
    c->fallback = hexParam(p, "default", fromHex("6D00"));
    for (const auto &kv : p) {
        if (kv.first.rfind("apdu.", 0) != 0) continue;
        Bytes cmd = hexParam({{"k", kv.first.substr(5)}}, "k", {});
        if (!cmd.empty()) c->script[cmd] = hexParam(p, kv.first, {});
    }
    return std::shared_ptr<Card>(c);
});

}  // namespace
}  // namespace emu
