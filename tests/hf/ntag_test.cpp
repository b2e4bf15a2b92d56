// NTAG commands of libholvex against the emulated HF reader and tags.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "hf_fixture.h"

namespace {

using emu::Bytes;
using emu::Emulator;
using emu::Fault;
using emu::FaultSpec;
using hftest::kAddress;

// Fixture built on the shared HF reader fixture. Each test reaches the tag only through the
// libholvex calls on hv. It then checks the frames that the emulated reader logged and the state
// the emulated tag keeps.
class NTag : public hftest::HfReader {
protected:
    // Places a tag and selects it the way a caller does before any NTAG call.
    emu::Card &placeSelected(const std::string &kind, std::map<std::string, std::string> params = {})
    {
        // makeCard takes the kind and its key=value settings. An unknown kind yields no card, and
        // that becomes an exception, so a misspelt kind stops the test rather than running against
        // an empty field.
        auto card = Emulator::makeCard(kind, params);
        if (!card) throw std::runtime_error(kind + " card kind not registered");
        reader->place(card);
        unsigned short type = 0;
        unsigned char mem = 0, len = 0, sn[200];
        // Both the request and the select must succeed. Otherwise the NTAG calls that follow meet
        // the reader's status 1, which NothingToTalkToGivesTheReadersStatus shows comes back as
        // -3.
        EXPECT_EQ(hv.RK_RequestCard(kAddress, 0x26, &type), 1);
        EXPECT_EQ(hv.RK_AntiCollideAndSelect(kAddress, 0, &mem, &len, sn), 7);
        // The request and select frames are dropped so each test sees only the frames of its own
        // calls. RequestFramesAreExact depends on this when it asserts that exactly one frame was
        // logged.
        reader->log.clear();
        return *card;
    }
    emu::Card &placeDefault()
    {
        // Pages 4 to 8 hold the counting bytes 01 to 14. A read of page 4 therefore returns 01 to
        // 10, and a fast read of pages 5 to 8 returns 05 to 14.
        return placeSelected("ntag213", {{"page.4", "01020304"}, {"page.5", "05060708"},
                                         {"page.6", "090a0b0c"}, {"page.7", "0d0e0f10"},
                                         {"page.8", "11121314"}});
    }
    // Replaces the reader's next reply with a frame built by hand.
    void replyWith(uint8_t status, const Bytes &data)
    {
        // A Garbage fault carrying a whole frame makes the emulator send that frame in place of
        // the tag's own answer. Tests can then hand the library replies that no tag would give.
        // The frame goes to kAddress with command C0, like the NTAG replies.
        reader->inject(FaultSpec(Fault::Garbage, 0, replyFrame(kAddress, 0xC0, status, data)));
    }
    // Lower-case hex of the first n bytes of an output buffer, in the form the expectations are
    // written in.
    static std::string hex(const unsigned char *p, size_t n) { return emu::toHex(Bytes(p, p + n)); }
};

// One row per NTAG call: the call on hv, the exact request frame expected on the wire, and the
// call's return value.
struct FrameRow {
    const char *name;
    std::function<int(Holvex &)> call;
    // Worked check for get version, 00 09 01 02 C0 10 05 60 BF: 0009 is the frame's nine bytes,
    // and the XOR of the eight bytes before it is BF.
    const char *frame;   // length, address 01 02, C0, data, XOR
    int result;
};

TEST_F(NTag, RequestFramesAreExact)
{
    unsigned char out[256];
    int len = 0, counter = 0;
    const unsigned char page[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    unsigned char sixteen[16];
    for (int i = 0; i < 16; ++i) sixteen[i] = uint8_t(0x30 + i);
    // Sub-function 10 carries a byte before the tag command. That byte is 0F for the write, which
    // the row names time-out 15, and 05 elsewhere. Sub-function 15 (compatible write) and 16 (read
    // counter) carry no such byte. Both fast reads from page 0 send end page 32 hex, which is 50.
    const std::vector<FrameRow> rows = {
        {"get version", [&](Holvex &h) { return h.RK_NTag_GetVersion(kAddress, out); },
         "00090102c0100560bf", 1},
        {"read page 4", [&](Holvex &h) { return h.RK_NTag_Read(kAddress, 4, &len, out); },
         "000a0102c010053004e8", 1},
        {"fast read 4 to 6", [&](Holvex &h) { return h.RK_NTag_FastRead(kAddress, 4, 6, &len, out); },
         "000b0102c010053a0406e5", 1},
        // The tag has 45 pages: it refuses page 50 with a NAK.
        {"fast read 0 to 60 clamps to 50",
         [&](Holvex &h) { return h.RK_NTag_FastRead(kAddress, 0, 60, &len, out); },
         "000b0102c010053a0032d5", -3},
        {"fast read 0 to 50 is sent as it is",
         [&](Holvex &h) { return h.RK_NTag_FastRead(kAddress, 0, 50, &len, out); },
         "000b0102c010053a0032d5", -3},
        {"fast read 10 to 5 is sent as it is",
         [&](Holvex &h) { return h.RK_NTag_FastRead(kAddress, 10, 5, &len, out); },
         "000b0102c010053a0a05e8", -3},
        {"write page 5 with time-out 15", [&](Holvex &h) { return h.RK_NTag_Write(kAddress, 5, page); },
         "000e0102c0100fa205deadbeef57", 1},
        {"compatible write: no time-out, 16 bytes",
         [&](Holvex &h) { return h.RK_NTag_CompatibleWrite(kAddress, 6, sixteen); },
         "00180102c01506303132333435363738393a3b3c3d3e3fc8", 1},
        {"read counter: the sub-function alone",
         [&](Holvex &h) { return h.RK_NTag_ReadCounter(kAddress, &counter); }, "00070102c016d2", 1},
        {"password", [&](Holvex &h) {
             unsigned char pack[2];
             const unsigned char p[4] = {0x12, 0x34, 0x56, 0x78};
             return h.RK_NTag_Password_Auth(kAddress, p, pack);
         },
         "000d0102c010051b12345678c8", -3},
        {"signature", [&](Holvex &h) { return h.RK_NTag_ReadSignature(kAddress, out); },
         "000a0102c010053c00e0", 1},
    };
    // Each row starts from an empty field and a freshly selected default tag, so a NAK in one row
    // leaves nothing for the next.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        reader->clearField();
        placeDefault();
        EXPECT_EQ(row.call(hv), row.result);
        // Exactly one frame per call: no retry and no extra select. lastRequest() then reads that
        // one frame.
        ASSERT_EQ(reader->log.size(), 1u);
        EXPECT_EQ(lastRequest(), row.frame);
    }
}

TEST_F(NTag, ReadsHandBackTheTagsBytes)
{
    placeDefault();
    unsigned char out[256] = {};
    int len = 0;
    // A plain read of page 4 returns four pages, 16 bytes, which are the 01 to 10 placed by
    // placeDefault.
    ASSERT_EQ(hv.RK_NTag_Read(kAddress, 4, &len, out), 1);
    EXPECT_EQ(len, 16);
    EXPECT_EQ(hex(out, 16), "0102030405060708090a0b0c0d0e0f10");

    // Fast read 5 to 8 includes both end pages: four pages, again 16 bytes, starting at 05.
    ASSERT_EQ(hv.RK_NTag_FastRead(kAddress, 5, 8, &len, out), 1);
    EXPECT_EQ(len, 16);
    EXPECT_EQ(hex(out, 16), "05060708090a0b0c0d0e0f1011121314");

    // The ntag213 version. The next test shows the three sizes differ only in byte 6.
    ASSERT_EQ(hv.RK_NTag_GetVersion(kAddress, out), 1);
    EXPECT_EQ(hex(out, 8), "0004040201000f03");

    // The emulated signature is the counting bytes 00 to 1F, and all 32 bytes are compared.
    ASSERT_EQ(hv.RK_NTag_ReadSignature(kAddress, out), 1);
    EXPECT_EQ(hex(out, 32), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
}

TEST_F(NTag, VersionTellsTheThreeSizesApart)
{
    // The versions match except for byte 6: 0F, 11 and 13.
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"ntag213", "0004040201000f03"}, {"ntag215", "0004040201001103"}, {"ntag216", "0004040201001303"}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.first);
        // The field is cleared before each placement so only this row's tag answers the select.
        reader->clearField();
        placeSelected(k.first);
        unsigned char out[8] = {};
        ASSERT_EQ(hv.RK_NTag_GetVersion(kAddress, out), 1);
        EXPECT_EQ(hex(out, 8), k.second);
    }
}

TEST_F(NTag, CounterIsLittleEndian24Bit)
{
    // 197121 is 03 02 01 in hex. The reply carries the three bytes least significant first.
    placeSelected("ntag215", {{"counter", "197121"}});   // 03 02 01
    int counter = -1;
    ASSERT_EQ(hv.RK_NTag_ReadCounter(kAddress, &counter), 1);
    EXPECT_EQ(counter, 197121);
    // The hand-built reply echoes 16 and then 01 02 03. Read as 1 + 2*256 + 3*65536, that gives
    // 197121 again, the same value the emulated tag returned.
    replyWith(0, {0x16, 0x01, 0x02, 0x03});
    ASSERT_EQ(hv.RK_NTag_ReadCounter(kAddress, &counter), 1);
    EXPECT_EQ(counter, 3 * 65536 + 2 * 256 + 1);
    // All three bytes FF give 16777215, the largest 24-bit value, which is still positive in an
    // int.
    replyWith(0, {0x16, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(hv.RK_NTag_ReadCounter(kAddress, &counter), 1);
    EXPECT_EQ(counter, 0xFFFFFF);
}

TEST_F(NTag, WritesLandOnTheirPages)
{
    // tag is the emulator's card, so its pages can be read back without sending another read
    // frame.
    emu::Card &tag = placeDefault();
    const unsigned char page[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_EQ(hv.RK_NTag_Write(kAddress, 9, page), 1);
    EXPECT_EQ(tag.get("page.9"), "deadbeef");
    unsigned char sixteen[16];
    for (int i = 0; i < 16; ++i) sixteen[i] = uint8_t(0xA0 + i);
    // The compatible write sends 16 bytes, but only the first four land on page 10. Page 11 stays
    // 00000000.
    ASSERT_EQ(hv.RK_NTag_CompatibleWrite(kAddress, 10, sixteen), 1);
    EXPECT_EQ(tag.get("page.10"), "a0a1a2a3");
    EXPECT_EQ(tag.get("page.11"), "00000000");
    // Pages 0 and 1 hold the serial number: the tag NAKs.
    EXPECT_EQ(hv.RK_NTag_Write(kAddress, 1, page), -3);
}

TEST_F(NTag, PasswordAuthenticationAcceptsOnlyPack0000)
{
    const unsigned char pwd[4] = {0x11, 0x22, 0x33, 0x44};
    // pack starts at 5A 5A so each block can tell whether the call wrote it.
    unsigned char pack[2] = {0x5A, 0x5A};
    {
        // With a password set and auth0 at 04, the write to page 4 is refused until the password
        // exchange succeeds.
        emu::Card &tag = placeSelected("ntag216", {{"pwd", "11223344"}, {"auth0", "04"}});
        const unsigned char page[4] = {1, 2, 3, 4};
        EXPECT_EQ(hv.RK_NTag_Write(kAddress, 4, page), -3);   // protected until authenticated
        // Result 1 comes only with pack 0000. The tag then records auth 1, and the same write that
        // failed before now succeeds.
        ASSERT_EQ(hv.RK_NTag_Password_Auth(kAddress, pwd, pack), 1);
        EXPECT_EQ(hex(pack, 2), "0000");
        EXPECT_EQ(tag.get("auth"), "1");
        EXPECT_EQ(hv.RK_NTag_Write(kAddress, 4, page), 1);
    }
    {
        reader->clearField();
        // The password is right but the tag's pack is ABCD. The exchange completes, yet the call
        // returns -1.
        placeSelected("ntag216", {{"pwd", "11223344"}, {"pack", "abcd"}});
        pack[0] = pack[1] = 0x5A;
        EXPECT_EQ(hv.RK_NTag_Password_Auth(kAddress, pwd, pack), -1);
        EXPECT_EQ(hex(pack, 2), "abcd");   // handed back with the -1
    }
    {
        reader->clearField();
        // Wrong password: the tag NAKs and the call returns -3.
        placeSelected("ntag216", {{"pwd", "99999999"}});
        pack[0] = pack[1] = 0x5A;
        EXPECT_EQ(hv.RK_NTag_Password_Auth(kAddress, pwd, pack), -3);
        EXPECT_EQ(hex(pack, 2), "5a5a");   // a failed exchange writes nothing
    }
}

// Replies built by hand (or core faults) against each operation: the result
// and whether the output was written.
struct ReplyRow {
    const char *name;
    std::function<void()> arrange;
    std::function<int(Holvex &, unsigned char *out)> call;
    int result;
    const char *output;   // hex of the first bytes of out afterwards
};

TEST_F(NTag, RepliesAreCheckedBeforeAnythingIsWritten)
{
    // len is local because only the return value and out are compared.
    auto read = [](Holvex &h, unsigned char *out) {
        int len = 0;
        return h.RK_NTag_Read(kAddress, 4, &len, out);
    };
    // The int is copied into out only on success, so a failed counter call must leave out at EE.
    auto counter = [](Holvex &h, unsigned char *out) {
        int c = 0;
        int rc = h.RK_NTag_ReadCounter(kAddress, &c);
        if (rc == 1) std::memcpy(out, &c, sizeof c);
        return rc;
    };
    // The pack goes straight into out, so a row can show whether pack was written alongside a
    // failing result.
    auto pwdAuth = [](Holvex &h, unsigned char *out) {
        const unsigned char p[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        return h.RK_NTag_Password_Auth(kAddress, p, out);
    };
    // Echo 10 followed by 16 page bytes is the shape of a correct read reply.
    const Bytes page16 = emu::fromHex("10 0102030405060708090a0b0c0d0e0f10");
    // A nonzero status, a wrong echo, the tag command echoed instead, or no data gives -3.
    // Silence, a bad check byte, or a data length off by one gives -1. Only pack 0000 gives 1,
    // although pack 0001 is still written.
    const std::vector<ReplyRow> rows = {
        {"read, hand-built reply", [&] { replyWith(0, page16); }, read, 1,
         "0102030405060708090a0b0c0d0e0f10"},
        {"read, status 2", [&] { replyWith(2, page16); }, read, -3, "eeeeeeee"},
        {"read, wrong echo", [&] { reader->inject(FaultSpec(Fault::WrongEcho)); }, read, -3,
         "eeeeeeee"},
        {"read, echo of the tag command instead",
         [&] { Bytes d = page16; d[0] = 0x30; replyWith(0, d); }, read, -3, "eeeeeeee"},
        {"read, no data at all", [&] { replyWith(0, {}); }, read, -3, "eeeeeeee"},
        {"read, silence", [&] { reader->inject(FaultSpec(Fault::Silence)); }, read, -1,
         "eeeeeeee"},
        {"read, bad check byte", [&] { reader->inject(FaultSpec(Fault::BadCheck)); }, read, -1,
         "eeeeeeee"},
        {"read, 15-byte answer",
         [&] { replyWith(0, Bytes(page16.begin(), page16.end() - 1)); }, read, -1, "eeeeeeee"},
        {"read, 17-byte answer",
         [&] { Bytes d = page16; d.push_back(0x99); replyWith(0, d); }, read, -1, "eeeeeeee"},
        {"counter, 2-byte answer", [&] { replyWith(0, {0x16, 0x01, 0x02}); }, counter, -1,
         "eeeeeeee"},
        {"counter, echo 10", [&] { replyWith(0, {0x10, 0x01, 0x02, 0x03}); }, counter, -3,
         "eeeeeeee"},
        {"pack, 1-byte answer", [&] { replyWith(0, {0x10, 0x00}); }, pwdAuth, -1, "eeee"},
        {"pack 0000", [&] { replyWith(0, {0x10, 0x00, 0x00}); }, pwdAuth, 1, "0000eeee"},
        {"pack 0001", [&] { replyWith(0, {0x10, 0x00, 0x01}); }, pwdAuth, -1, "0001eeee"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        reader->clearField();
        // Faults are cleared so a fault left unused by one row cannot land on the next row's
        // exchange.
        reader->faults.clear();
        placeDefault();
        row.arrange();
        unsigned char out[256];
        // EE marks every byte the call did not write. Only as many bytes as the expected hex
        // string covers are compared.
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(row.call(hv, out), row.result);
        std::string want = row.output;
        EXPECT_EQ(hex(out, want.size() / 2), want);
    }
}

TEST_F(NTag, FastReadAnswerMustMatchTheRange)
{
    // An ntag216 is used so that a 48-page range is within the tag.
    placeSelected("ntag216");
    unsigned char out[256];
    // len starts at -7 so it is visible whether a failed call wrote it.
    int len = -7;
    // 4 to 5 asks for 8 bytes; 12 come back.
    std::memset(out, 0xEE, sizeof out);
    // Pages 4 to 5 are two pages, 8 bytes, but 12 bytes come back. The call returns -1 and writes
    // neither len nor out.
    replyWith(0, emu::fromHex("10 000000000000000000000000"));
    EXPECT_EQ(hv.RK_NTag_FastRead(kAddress, 4, 5, &len, out), -1);
    EXPECT_EQ(len, -7);
    EXPECT_EQ(out[0], 0xEE);
    // 48 pages fill one reply frame exactly: 192 bytes and the echo.
    Bytes full(1 + 192, 0x5C);
    full[0] = 0x10;
    replyWith(0, full);
    ASSERT_EQ(hv.RK_NTag_FastRead(kAddress, 10, 57, &len, out), 1);
    EXPECT_EQ(len, 192);
    EXPECT_EQ(out[191], 0x5C);
    // out[191] is the last of the 192 bytes, and out[192] keeps its EE.
    EXPECT_EQ(out[192], 0xEE);
    // 49 pages or more cannot come back in one frame: refused, not cut.
    EXPECT_EQ(hv.RK_NTag_FastRead(kAddress, 0, 60, &len, out), -3);
    EXPECT_EQ(len, 192);
}

TEST_F(NTag, NothingToTalkToGivesTheReadersStatus)
{
    // No tag selected: the reader answers status 1.
    reader->place(Emulator::makeCard("ntag213", {}));
    unsigned char out[16];
    int len = 0;
    // The card is placed but not selected, so the reader answers status 1 and the call returns -3.
    EXPECT_EQ(hv.RK_NTag_Read(kAddress, 4, &len, out), -3);
    hv.RK_USBHIDFree();
    // With the device freed, the same call gets no answer and returns -1. The two codes separate a
    // reader status from no exchange at all.
    EXPECT_EQ(hv.RK_NTag_Read(kAddress, 4, &len, out), -1);
}

}  // namespace
