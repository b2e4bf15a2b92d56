// The display unit of the Dovr reader (128 x 64 LCD with its own flash),
// reached through reader command 0xC3 with one sub-function per operation.
//
// Kind "dovr": placing it in the field makes the reader a display reader,
// e.g. `place hf 0 dovr clock=2401020304050607 text.run=4849004a`.
// Parameters (all optional, hex):
//   clock=<8 bytes>                 the clock (default 0000000000000000)
//   time=<3>, date=<3>              [enable][line][column] (default 000000)
//   font=<1>                        (default 00)
//   form.poweron=<6>, form.run=<6>  [config][timespan][width][rows][line][column]
//   text.poweron=<n>, text.run=<n>  the stored text as the reader replies it
//                                   (default 64 spaces; up to 100 bytes)
//   flash.<addr>=<bytes>            flash contents at a decimal address
//   config.<addr>=<bytes>           configuration flash contents
// Unwritten flash reads FF. A bad parameter makes no display.
//
// Inspection keys (Card::get), hex unless said: "clock", "time", "date",
// "font", "form.poweron", "form.run", "text.poweron", "text.run",
// "image.poweron", "image.run" (the data as received),
// "flash.<addr>.<count>", "config.<addr>.<count>" (decimal address and
// count), "shown.text" ([sub][config][line][column][text] of the last text
// shown), "shown.image" ([config][line][column][width][rows][data]),
// "shown.flashimage" ([config][line][column][width][height][addr LE 4]),
// "backlight" ([config][timespan]), "cleared" ([lines] of the last clear).
//
// Reader firmware model: request [sub-function][data], reply
// [sub-function][answer], status 0x00; a request whose data has the wrong
// size gets status 0x03 and no data:
// - 00/03 [addr 4 LE][bytes]: writes flash / configuration flash
// - 01/04 [addr 4 LE][count 2 LE]: count bytes (status 03 above 192)
// - 10: no data reads the clock, 8 bytes set it
// - 20, 21 (3 bytes), 22 (1), 23, 24 (6): no data reads, the size sets
// - 25, 26: no data reads the stored text, 64 bytes set it
// - 27, 28 [image bytes]: stores the image
// - 29, 2C [config][line][column][text, up to 16]: shows a text
// - 2A [config][line][column][width][height][addr 4 LE]: shows from flash
// - 2B [config][line][column][width][rows][image]: shows an image
// - 2D [lines]: clears lines; [config][timespan]: back light
// These handlers apply only while a display is in the field: the SLE4442
// contact slot gives the same sub-functions other meanings.
#include "emulator.h"

#include <map>
#include <string>

namespace emu {
namespace {

enum : uint8_t { ST_OK = 0x00, ST_BAD_REQUEST = 0x03 };
enum : uint8_t {
    CMD_DOVR = 0xC3,
    SUB_WRITE_FLASH = 0x00, SUB_READ_FLASH = 0x01,
    SUB_CONFIG_WRITE = 0x03, SUB_CONFIG_READ = 0x04,
    SUB_CLOCK = 0x10,
    SUB_TIME = 0x20, SUB_DATE = 0x21, SUB_FONT = 0x22,
    SUB_FORM_POWER_ON = 0x23, SUB_FORM_RUN = 0x24,
    SUB_TEXT_POWER_ON = 0x25, SUB_TEXT_RUN = 0x26,
    SUB_IMAGE_POWER_ON = 0x27, SUB_IMAGE_RUN = 0x28,
    SUB_SHOW_TEXT = 0x29, SUB_SHOW_FLASH_IMAGE = 0x2A, SUB_SHOW_IMAGE = 0x2B,
    SUB_SHOW_EN_TEXT = 0x2C, SUB_LIGHT_OR_CLEAR = 0x2D,
};
constexpr size_t kClock = 8, kText = 64, kTextStoreMax = 100, kForm = 6, kPosition = 3;
constexpr size_t kShowTextMax = 16, kShowHeader = 3, kImageHeader = 5, kAddr = 4;
constexpr size_t kMaxAnswer = kMaxFrame - 8;   // reply data less the echo

class DovrDisplay : public Card {
public:
    std::map<uint32_t, uint8_t> flash, config;
    Bytes clock = Bytes(kClock, 0);
    Bytes time = Bytes(kPosition, 0), date = Bytes(kPosition, 0);
    Bytes font = Bytes(1, 0);
    Bytes formPowerOn = Bytes(kForm, 0), formRun = Bytes(kForm, 0);
    Bytes textPowerOn = Bytes(kText, ' '), textRun = Bytes(kText, ' ');
    Bytes imagePowerOn, imageRun;
    Bytes shownText, shownImage, shownFlashImage, backlight, cleared;

    static Bytes readMemory(const std::map<uint32_t, uint8_t> &m, uint32_t addr, size_t n)
    {
        Bytes out;
        for (size_t i = 0; i < n; i++) {
            auto it = m.find(uint32_t(addr + i));
            out.push_back(it == m.end() ? 0xFF : it->second);
        }
        return out;
    }

    std::string get(const std::string &key) const override
    {
        static const std::map<std::string, Bytes DovrDisplay::*> fields = {
            {"clock", &DovrDisplay::clock}, {"time", &DovrDisplay::time},
            {"date", &DovrDisplay::date}, {"font", &DovrDisplay::font},
            {"form.poweron", &DovrDisplay::formPowerOn}, {"form.run", &DovrDisplay::formRun},
            {"text.poweron", &DovrDisplay::textPowerOn}, {"text.run", &DovrDisplay::textRun},
            {"image.poweron", &DovrDisplay::imagePowerOn}, {"image.run", &DovrDisplay::imageRun},
            {"shown.text", &DovrDisplay::shownText}, {"shown.image", &DovrDisplay::shownImage},
            {"shown.flashimage", &DovrDisplay::shownFlashImage},
            {"backlight", &DovrDisplay::backlight}, {"cleared", &DovrDisplay::cleared},
        };
        auto f = fields.find(key);
        if (f != fields.end()) return toHex(this->*(f->second));
        // flash.<addr>.<count> / config.<addr>.<count>
        size_t dot1 = key.find('.'), dot2 = key.rfind('.');
        if (dot1 == std::string::npos || dot1 == dot2) return "";
        std::string area = key.substr(0, dot1);
        if (area != "flash" && area != "config") return "";
        try {
            uint32_t addr = uint32_t(std::stoul(key.substr(dot1 + 1, dot2 - dot1 - 1)));
            size_t n = std::stoul(key.substr(dot2 + 1));
            if (n > 4096) return "";
            return toHex(readMemory(area == "flash" ? flash : config, addr, n));
        } catch (const std::exception &) {
            return "";
        }
    }
};

DovrDisplay *display(const Reader &r) { return r.find<DovrDisplay>(); }
bool hasDisplay(const Reader &r) { return display(r) != nullptr; }

Reply answer(uint8_t sub, const Bytes &a = {}) { return echoReply(sub, a); }
Reply badRequest()
{
    Reply out;
    out.status = ST_BAD_REQUEST;
    return out;
}

uint32_t le32(const Bytes &d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
           uint32_t(d[at + 3]) << 24;
}

std::map<uint32_t, uint8_t> &memoryOf(DovrDisplay &c, uint8_t sub)
{
    return sub == SUB_WRITE_FLASH || sub == SUB_READ_FLASH ? c.flash : c.config;
}

Reply writeFlash(Reader &r, const Bytes &d)
{
    if (d.size() < 1 + kAddr) return badRequest();
    auto &mem = memoryOf(*display(r), d[0]);
    uint32_t addr = le32(d, 1);
    for (size_t i = 1 + kAddr; i < d.size(); i++) mem[uint32_t(addr + i - 1 - kAddr)] = d[i];
    return answer(d[0]);
}

Reply readFlash(Reader &r, const Bytes &d)
{
    if (d.size() != 1 + kAddr + 2) return badRequest();
    size_t count = size_t(d[5]) | size_t(d[6]) << 8;
    if (count > kMaxAnswer) return badRequest();
    return answer(d[0], DovrDisplay::readMemory(memoryOf(*display(r), d[0]), le32(d, 1), count));
}

// A setting read with no data and written with exactly its size.
Reply setting(const Bytes &d, Bytes &value, size_t size)
{
    if (d.size() == 1) return answer(d[0], value);
    if (d.size() != 1 + size) return badRequest();
    value.assign(d.begin() + 1, d.end());
    return answer(d[0]);
}

Bytes &settingOf(DovrDisplay &c, uint8_t sub)
{
    switch (sub) {
    case SUB_CLOCK: return c.clock;
    case SUB_TIME: return c.time;
    case SUB_DATE: return c.date;
    case SUB_FONT: return c.font;
    case SUB_FORM_POWER_ON: return c.formPowerOn;
    case SUB_FORM_RUN: return c.formRun;
    case SUB_TEXT_POWER_ON: return c.textPowerOn;
    default: return c.textRun;
    }
}

size_t settingSize(uint8_t sub)
{
    switch (sub) {
    case SUB_CLOCK: return kClock;
    case SUB_TIME:
    case SUB_DATE: return kPosition;
    case SUB_FONT: return 1;
    case SUB_FORM_POWER_ON:
    case SUB_FORM_RUN: return kForm;
    default: return kText;
    }
}

Reply config(Reader &r, const Bytes &d)
{
    return setting(d, settingOf(*display(r), d[0]), settingSize(d[0]));
}

Reply storeImage(Reader &r, const Bytes &d)
{
    DovrDisplay &c = *display(r);
    (d[0] == SUB_IMAGE_POWER_ON ? c.imagePowerOn : c.imageRun).assign(d.begin() + 1, d.end());
    return answer(d[0]);
}

Reply showText(Reader &r, const Bytes &d)
{
    if (d.size() < 1 + kShowHeader || d.size() > 1 + kShowHeader + kShowTextMax) return badRequest();
    display(r)->shownText = d;
    return answer(d[0]);
}

Reply showFlashImage(Reader &r, const Bytes &d)
{
    if (d.size() != 1 + kImageHeader + kAddr) return badRequest();
    display(r)->shownFlashImage.assign(d.begin() + 1, d.end());
    return answer(d[0]);
}

Reply showImage(Reader &r, const Bytes &d)
{
    if (d.size() < 1 + kImageHeader) return badRequest();
    display(r)->shownImage.assign(d.begin() + 1, d.end());
    return answer(d[0]);
}

Reply lightOrClear(Reader &r, const Bytes &d)
{
    DovrDisplay &c = *display(r);
    if (d.size() == 2) c.cleared = {d[1]};
    else if (d.size() == 3) c.backlight = {d[1], d[2]};
    else return badRequest();
    return answer(d[0]);
}

constexpr auto HF = ReaderKind::HF;
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_WRITE_FLASH, writeFlash, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_READ_FLASH, readFlash, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_CONFIG_WRITE, writeFlash, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_CONFIG_READ, readFlash, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_CLOCK, config, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_TIME, config, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_DATE, config, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_FONT, config, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_FORM_POWER_ON, config, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_FORM_RUN, config, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_TEXT_POWER_ON, config, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_TEXT_RUN, config, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_IMAGE_POWER_ON, storeImage, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_IMAGE_RUN, storeImage, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_SHOW_TEXT, showText, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_SHOW_FLASH_IMAGE, showFlashImage, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_SHOW_IMAGE, showImage, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_SHOW_EN_TEXT, showText, hasDisplay);
EMU_SUBHANDLER(HF, CMD_DOVR, SUB_LIGHT_OR_CLEAR, lightOrClear, hasDisplay);

// Placement text comes from other processes: bad hex or a wrong size makes
// no display.
std::shared_ptr<Card> makeDisplay(const std::map<std::string, std::string> &p)
{
    auto c = std::make_shared<DovrDisplay>();
    try {
        auto fixed = [&](const char *key, Bytes &into, size_t exact) {
            auto it = p.find(key);
            if (it == p.end()) return true;
            Bytes b = fromHex(it->second);
            if (b.size() != exact) return false;
            into = b;
            return true;
        };
        auto text = [&](const char *key, Bytes &into) {
            auto it = p.find(key);
            if (it == p.end()) return true;
            Bytes b = fromHex(it->second);
            if (b.size() > kTextStoreMax) return false;
            into = b;
            return true;
        };
        if (!fixed("clock", c->clock, kClock) || !fixed("time", c->time, kPosition) ||
            !fixed("date", c->date, kPosition) || !fixed("font", c->font, 1) ||
            !fixed("form.poweron", c->formPowerOn, kForm) || !fixed("form.run", c->formRun, kForm) ||
            !text("text.poweron", c->textPowerOn) || !text("text.run", c->textRun))
            return nullptr;
        for (const auto &kv : p) {
            bool isFlash = kv.first.rfind("flash.", 0) == 0;
            bool isConfig = kv.first.rfind("config.", 0) == 0;
            if (!isFlash && !isConfig) continue;
            uint32_t addr = uint32_t(std::stoul(kv.first.substr(kv.first.find('.') + 1)));
            Bytes b = fromHex(kv.second);
            auto &mem = isFlash ? c->flash : c->config;
            for (size_t i = 0; i < b.size(); i++) mem[uint32_t(addr + i)] = b[i];
        }
    } catch (const std::exception &) {
        return nullptr;
    }
    return c;
}

EMU_CARD_KIND("dovr", makeDisplay);

}  // namespace
}  // namespace emu
