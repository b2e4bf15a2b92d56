// Display commands of the Dovr reader (reader command 0xC3) against the
// emulated display.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "hf_fixture.h"

namespace {

using emu::Bytes;
using emu::Emulator;
using hftest::kAddress;

// Turns n bytes starting at p into hex through emu::toHex, so buffers can be compared with the
// expected strings.
std::string hex(const unsigned char *p, size_t n) { return emu::toHex(Bytes(p, p + n)); }
std::string hexOf(std::initializer_list<unsigned char> b) { return emu::toHex(Bytes(b)); }
// Joins n copies of s. repeat("20", 61) is the 61 spaces that pad the three bytes of "ABC" to the
// 64 a text setting holds.
std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// Every output starts at a sentinel (out all zero, b1 to b6 at 0xEE, len at -7), so a test can
// tell whether a call that failed wrote anything.
class Dovr : public hftest::HfReader {
protected:
    // Builds a "dovr" card from params, places it on the reader and returns it, so a test can read
    // the display's state back with get.
    emu::Card &placeDisplay(const std::map<std::string, std::string> &params = {})
    {
        auto card = Emulator::makeCard("dovr", params);
        EXPECT_NE(card, nullptr);
        reader->place(card);
        return *card;
    }
    // The request data of the last frame: after length, address and
    // command, before the check byte.
    std::string lastData() const
    {
        if (reader->log.empty()) return "<none>";
        const Bytes &f = reader->log.back().request;
        // Skips five bytes (two of length, two of address, one of command) and drops the last one,
        // the XOR. For "000d0102c301452301001000bb" this leaves "01452301001000".
        return emu::toHex(Bytes(f.begin() + 5, f.end() - 1));
    }
    void replyWith(uint8_t status, const Bytes &data)
    {
        // Queues a hand-built 0xC3 reply with the given status and data, so a test can hand the
        // library replies the display itself would not give.
        reader->inject({emu::Fault::Garbage, 0, replyFrame(kAddress, 0xC3, status, data)});
    }

    unsigned char out[256] = {0};
    unsigned char b1 = 0xEE, b2 = 0xEE, b3 = 0xEE, b4 = 0xEE, b5 = 0xEE, b6 = 0xEE;
    // -7 is not a length any call reports, so a len still at -7 shows that it was never written.
    int len = -7;
};

TEST_F(Dovr, ReadFlashFrameIsExact)
{
    // Preloads the display's flash at 74565, which is 0x00012345 in decimal, the address read
    // below.
    placeDisplay({{"flash.74565", "000102030405060708090a0b0c0d0e0f"}});
    // The frame length 0x000d = 13 counts every byte: 2 of length, 2 of address, 1 of command, 7
    // of data and the check byte.
    ASSERT_EQ(hv.RK_ReadFlash(kAddress, 0x00012345, 16, &len, out), 1);
    // length 000d, address 0102, command c3, sub-function 01, address
    // 45 23 01 00, count 10 00, XOR.
    EXPECT_EQ(lastRequest(), "000d0102c301452301001000bb");
    ASSERT_EQ(len, 16);
    EXPECT_EQ(hex(out, 16), "000102030405060708090a0b0c0d0e0f");
}

// Each operation's request data, worked out by hand; the display answers
// every one with its echo.
struct FrameRow {
    const char *name;
    std::function<int(Holvex &)> call;
    // The expected request data as hex, in the form lastData gives it: sub-function byte first,
    // XOR byte left off.
    std::string data;
};

TEST_F(Dovr, RequestDataIsExact)
{
    const unsigned char abc[3] = {0xAA, 0xBB, 0xCC};
    const unsigned char clock[8] = {0x24, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    unsigned char text[70], image[32];
    // Letters a to z cycle through all 70 bytes, more than either cut-off, so where each cut falls
    // shows in the expected hex.
    for (int i = 0; i < 70; i++) text[i] = (unsigned char)('a' + i % 26);
    for (int i = 0; i < 32; i++) image[i] = (unsigned char)i;
    const std::string text64 = hex(text, 64), text16 = hex(text, 16);
    // Multi-byte values go low byte first: 0x00012345 is 45230100, 0xA1B2C3D4 is d4c3b2a1, a count
    // of 2 is 0200. Form heights go as rows of eight, rounded down: 64 is 08 and 60 is 07.
    // Show-image-from-flash sends width 0x80 and height 0x20 as they are. Image bytes are width x
    // height / 8, rounded down: 16 x 8 gives 16 and 10 x 10 gives 12. Show-image sends width and
    // rows (1001, 0804). Back light and clear lines share sub-function 2d and differ only in
    // length.
    const FrameRow rows[] = {
        {"write flash", [&](Holvex &h) { return h.RK_WriteFlash(kAddress, 0x00012345, 3, abc); }, "0045230100aabbcc"},
        {"read flash", [&](Holvex &h) { return h.RK_ReadFlash(kAddress, 0x00012345, 16, &len, out); }, "01452301001000"},
        {"write config flash", [&](Holvex &h) { return h.RK_Config_WriteFlashEx(kAddress, 0x10, 2, abc); }, "0310000000aabb"},
        {"read config flash", [&](Holvex &h) { return h.RK_Config_ReadFlashEx(kAddress, 0xA1B2C3D4, 2, &len, out); }, "04d4c3b2a10200"},
        {"set clock", [&](Holvex &h) { return h.RK_Config_Clock_Set(kAddress, clock); }, "102401020304050607"},
        {"get clock", [&](Holvex &h) { return h.RK_Config_Clock_Get(kAddress, out); }, "10"},
        {"set time display", [&](Holvex &h) { return h.RK_Config_TimeDisplay_Set(kAddress, 1, 2, 3); }, "20010203"},
        {"get time display", [&](Holvex &h) { return h.RK_Config_TimeDisplay_Get(kAddress, &b1, &b2, &b3); }, "20"},
        {"set date display", [&](Holvex &h) { return h.RK_Config_DateDisplay_Set(kAddress, 1, 3, 4); }, "21010304"},
        {"get date display", [&](Holvex &h) { return h.RK_Config_DateDisplay_Get(kAddress, &b1, &b2, &b3); }, "21"},
        {"set font", [&](Holvex &h) { return h.RK_Config_Font_Set(kAddress, 2); }, "2202"},
        {"get font", [&](Holvex &h) { return h.RK_Config_Font_Get(kAddress, &b1); }, "22"},
        {"set power-on form", [&](Holvex &h) { return h.RK_Config_FormPowerOn_Set(kAddress, 1, 5, 128, 64, 0, 0); }, "23010580080000"},
        {"get power-on form", [&](Holvex &h) { return h.RK_Config_FormPowerOn_Get(kAddress, &b1, &b2, &b3, &b4, &b5, &b6); }, "23"},
        {"set running form, height 60", [&](Holvex &h) { return h.RK_Config_FormRun_Set(kAddress, 0, 1, 64, 60, 2, 3); }, "24000140070203"},
        {"get running form", [&](Holvex &h) { return h.RK_Config_FormRun_Get(kAddress, &b1, &b2, &b3, &b4, &b5, &b6); }, "24"},
        {"set running text, padded", [&](Holvex &h) { return h.RK_Config_TextRun_Set(kAddress, 3, (const unsigned char *)"ABC"); }, "26414243" + repeat("20", 61)},
        {"set power-on text, cut", [&](Holvex &h) { return h.RK_Config_TextPowerOn_Set(kAddress, 70, text); }, "25" + text64},
        {"get power-on text", [&](Holvex &h) { return h.RK_Config_TextPowerOn_Get(kAddress, &b1, out); }, "25"},
        {"get running text", [&](Holvex &h) { return h.RK_Config_TextRun_Get(kAddress, &b1, out); }, "26"},
        {"power-on image 16 x 8", [&](Holvex &h) { return h.RK_Config_ImagePowerOn_Set(kAddress, 16, 8, image); }, "27" + hex(image, 16)},
        {"running image 10 x 10", [&](Holvex &h) { return h.RK_Config_ImageRun_Set(kAddress, 10, 10, image); }, "28" + hex(image, 12)},
        {"show text, cut to 16", [&](Holvex &h) { return h.RK_ShowText(kAddress, 1, 2, 3, 20, text); }, "29010203" + text16},
        {"show English text", [&](Holvex &h) { return h.RK_ShowEnText(kAddress, 0, 1, 0, 2, (const unsigned char *)"hi"); }, "2c0001006869"},
        {"show image from flash", [&](Holvex &h) { return h.RK_ShowImageFromFlash(kAddress, 1, 0, 0, 128, 32, 0x00012345); }, "2a010000802045230100"},
        {"show image 16 x 8", [&](Holvex &h) { return h.RK_ShowImage(kAddress, 1, 0, 0, 16, 8, image); }, "2b0100001001" + hex(image, 16)},
        {"show image 8 x 32", [&](Holvex &h) { return h.RK_ShowImage(kAddress, 0, 2, 4, 8, 32, image); }, "2b0002040804" + hex(image, 32)},
        {"back light", [&](Holvex &h) { return h.RK_ControlLCDBackLight(kAddress, 1, 10); }, "2d010a"},
        {"clear lines", [&](Holvex &h) { return h.RK_ClearLCDByLine(kAddress, 2); }, "2d02"},
    };
    // No params: the display answers each request with its echo, which is why every row expects 1.
    placeDisplay();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so lastData reads only the frame this row's call sent.
        reader->log.clear();
        EXPECT_EQ(row.call(hv), 1);
        EXPECT_EQ(lastData(), row.data);
    }
}

// The display keeps what was sent, and the reads give it back.
TEST_F(Dovr, SettingsRoundTrip)
{
    emu::Card &display = placeDisplay();
    const unsigned char clock[8] = {0x24, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    ASSERT_EQ(hv.RK_Config_Clock_Set(kAddress, clock), 1);
    ASSERT_EQ(hv.RK_Config_Clock_Get(kAddress, out), 1);
    // The clock comes back byte for byte as the eight bytes that were sent.
    EXPECT_EQ(hex(out, 8), "2401020304050607");

    ASSERT_EQ(hv.RK_Config_DateDisplay_Set(kAddress, 1, 3, 4), 1);
    ASSERT_EQ(hv.RK_Config_DateDisplay_Get(kAddress, &b1, &b2, &b3), 1);
    EXPECT_EQ(hexOf({b1, b2, b3}), "010304");
    // Setting the date display leaves the time display at the zeros it starts with.
    EXPECT_EQ(display.get("time"), "000000");

    ASSERT_EQ(hv.RK_Config_FormRun_Set(kAddress, 1, 5, 128, 64, 0, 0), 1);
    ASSERT_EQ(hv.RK_Config_FormRun_Get(kAddress, &b1, &b2, &b3, &b4, &b5, &b6), 1);
    // Height 64 went out as 08 rows and comes back as 0x40, eight times the rows. Width 128 is
    // 0x80 both ways.
    EXPECT_EQ(hexOf({b1, b2, b3, b4, b5, b6}), "010580400000");

    ASSERT_EQ(hv.RK_WriteFlash(kAddress, 0x200, 3, (const unsigned char *)"xyz"), 1);
    // Keys read as name.address.count: 0x200 is 512, and "xyz" is 78797a.
    EXPECT_EQ(display.get("flash.512.3"), "78797a");
    // Flash and config flash are kept apart, and bytes never written read as ff.
    EXPECT_EQ(display.get("config.512.3"), "ffffff");
    ASSERT_EQ(hv.RK_ClearLCDByLine(kAddress, 2), 1);
    EXPECT_EQ(display.get("cleared"), "02");
    // The value is empty because the back light was never set in this test.
    EXPECT_EQ(display.get("backlight"), "");
}

// Replies decoded, from a display preloaded by placement.
TEST_F(Dovr, ReadsDecodeTheReply)
{
    // Each key preloads one setting. text.poweron holds 100 'A' bytes, more than a read hands
    // back.
    placeDisplay({{"time", "010203"}, {"font", "05"}, {"form.poweron", "010580080000"},
                  {"form.run", "000000210000"}, {"text.poweron", repeat("41", 100)},
                  {"text.run", "4849004a"}, {"config.16", "c0c1"}});
    ASSERT_EQ(hv.RK_Config_TimeDisplay_Get(kAddress, &b1, &b2, &b3), 1);
    EXPECT_EQ(hexOf({b1, b2, b3}), "010203");
    ASSERT_EQ(hv.RK_Config_Font_Get(kAddress, &b1), 1);
    EXPECT_EQ(b1, 5);
    ASSERT_EQ(hv.RK_Config_FormPowerOn_Get(kAddress, &b1, &b2, &b3, &b4, &b5, &b6), 1);
    EXPECT_EQ(hexOf({b1, b2, b3, b4, b5, b6}), "010580400000");   // height 64
    // 0x21 rows x 8 = 264, kept to 8 bits
    ASSERT_EQ(hv.RK_Config_FormRun_Get(kAddress, &b1, &b2, &b3, &b4, &b5, &b6), 1);
    EXPECT_EQ(b4, 8);

    // Text stops at the first 0x00: "4849004a" reads as length 2 with "4849".
    ASSERT_EQ(hv.RK_Config_TextRun_Get(kAddress, &b1, out), 1);
    EXPECT_EQ(b1, 2);
    EXPECT_EQ(hex(out, 2), "4849");
    // Cleared so the byte just past the returned text can be checked.
    memset(out, 0, sizeof out);
    ASSERT_EQ(hv.RK_Config_TextPowerOn_Get(kAddress, &b1, out), 1);
    // Only 64 of the 100 stored bytes come back, and out[64] stays zero.
    EXPECT_EQ(b1, 64);
    EXPECT_EQ(out[63], 0x41);
    EXPECT_EQ(out[64], 0x00);

    // config.16 holds only two bytes, so the other two of the four read come back as ff, and len
    // is 4.
    ASSERT_EQ(hv.RK_Config_ReadFlashEx(kAddress, 16, 4, &len, out), 1);
    EXPECT_EQ(hex(out, len), "c0c1ffff");
}

TEST_F(Dovr, TextSetThenGetGivesTheSpacePaddedText)
{
    placeDisplay();
    // Three bytes are sent, padded with spaces to 64 on the way out.
    ASSERT_EQ(hv.RK_Config_TextRun_Set(kAddress, 3, (const unsigned char *)"ABC"), 1);
    ASSERT_EQ(hv.RK_Config_TextRun_Get(kAddress, &b1, out), 1);
    // The padding is stored too, so the read reports 64, not 3.
    EXPECT_EQ(b1, 64);
    EXPECT_EQ(hex(out, 5), "4142432020");
}

// Echo rule: status 0 without the echo gives 0 and leaves the outputs.
struct EchoRow {
    const char *name;
    // The data after the status byte; a time display reply would begin with its echo 0x20.
    Bytes reply;
};

TEST_F(Dovr, MissingEchoGivesZeroAndLeavesOutputs)
{
    // 0x21 is the date display's sub-function, not the 0x20 the time display asks for. Empty data
    // has no echo at all.
    const EchoRow rows[] = {
        {"other first byte", {0x21, 0x01, 0x02, 0x03}},
        {"no data", {}},
    };
    placeDisplay();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Status 0 passes at reader level; only the missing echo makes these calls return 0.
        replyWith(0, row.reply);
        EXPECT_EQ(hv.RK_Config_TimeDisplay_Get(kAddress, &b1, &b2, &b3), 0);
        EXPECT_EQ(b1, 0xEE);
        EXPECT_EQ(b3, 0xEE);
        replyWith(0, row.reply);
        // A setter that gets no echo also returns 0.
        EXPECT_EQ(hv.RK_Config_Font_Set(kAddress, 1), 0);
    }
    // A wrong echo on a flash read gives 0 as well, and len keeps its -7.
    reader->inject({emu::Fault::WrongEcho});
    EXPECT_EQ(hv.RK_ReadFlash(kAddress, 0, 4, &len, out), 0);
    EXPECT_EQ(len, -7);
}

TEST_F(Dovr, ReaderStatusAndLinkFailures)
{
    placeDisplay();
    // Any non-zero status gives -3 and writes nothing.
    for (int status : {1, 0x80, 0xFF}) {
        SCOPED_TRACE(status);
        reader->inject({emu::Fault::Status, status});
        EXPECT_EQ(hv.RK_Config_Font_Get(kAddress, &b1), -3);
        EXPECT_EQ(b1, 0xEE);
    }
    reader->inject({emu::Fault::Silence});
    // No reply at all gives -1.
    EXPECT_EQ(hv.RK_ShowText(kAddress, 0, 0, 0, 2, (const unsigned char *)"hi"), -1);
    reader->inject({emu::Fault::BadCheck});
    // A bad check byte gives -1, and out keeps its zero.
    EXPECT_EQ(hv.RK_Config_Clock_Get(kAddress, out), -1);
    EXPECT_EQ(out[0], 0);
}

TEST_F(Dovr, PlainReaderRefusesDisplayCommands)
{
    // No display is placed in this test, and both calls come back as -3, as a non-zero status does
    // above.
    EXPECT_EQ(hv.RK_ClearLCDByLine(kAddress, 1), -3);
    EXPECT_EQ(hv.RK_Config_Font_Get(kAddress, &b1), -3);
}

// Replies that do not fit the area they are read into fail, writing nothing.
struct OversizeRow {
    const char *name;
    Bytes reply;
    std::function<int(Holvex &)> call;
};

TEST_F(Dovr, RepliesThatDoNotFitFail)
{
    // Each reply has the right echo but a size its outputs do not take. A config read takes at
    // most eight bytes after the echo, the time display exactly three, a form exactly six and the
    // clock exactly eight. A flash read takes no more than its count (four asked, five sent here),
    // and text at most 100.
    const OversizeRow rows[] = {
        {"config read longer than 8", {0x22, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         [&](Holvex &h) { return h.RK_Config_Font_Get(kAddress, &b1); }},
        {"time display of two bytes", {0x20, 1, 2},
         [&](Holvex &h) { return h.RK_Config_TimeDisplay_Get(kAddress, &b1, &b2, &b3); }},
        {"form of five bytes", {0x23, 1, 2, 3, 4, 5},
         [&](Holvex &h) { return h.RK_Config_FormPowerOn_Get(kAddress, &b1, &b2, &b3, &b4, &b5, &b6); }},
        {"clock of seven bytes", {0x10, 1, 2, 3, 4, 5, 6, 7},
         [&](Holvex &h) { return h.RK_Config_Clock_Get(kAddress, out); }},
        {"clock of nine bytes", {0x10, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         [&](Holvex &h) { return h.RK_Config_Clock_Get(kAddress, out); }},
        {"flash read beyond the count", {0x01, 1, 2, 3, 4, 5},
         [&](Holvex &h) { return h.RK_ReadFlash(kAddress, 0, 4, &len, out); }},
        {"text of 101 bytes", [] { Bytes b(102, 0x41); b[0] = 0x26; return b; }(),
         [&](Holvex &h) { return h.RK_Config_TextRun_Get(kAddress, &b1, out); }},
    };
    placeDisplay();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        replyWith(0, row.reply);
        // Every row is refused with -1.
        EXPECT_EQ(row.call(hv), -1);
    }
    // Checked once after the loop: no row wrote b1, len or out.
    EXPECT_EQ(b1, 0xEE);
    EXPECT_EQ(len, -7);
    EXPECT_EQ(out[0], 0);
}

TEST_F(Dovr, FullTextReplyOfOneHundredBytesIsRead)
{
    placeDisplay();
    // 101 bytes: the 0x26 echo and 100 text bytes, the most a text read takes.
    Bytes reply(101, 0x42);
    reply[0] = 0x26;
    replyWith(0, reply);
    ASSERT_EQ(hv.RK_Config_TextRun_Get(kAddress, &b1, out), 1);
    // The reported length is capped at 64 even though 100 bytes arrived.
    EXPECT_EQ(b1, 64);
}

// Image sizes: over 128 x 64 is refused with -2, more than a frame holds
// with -1; neither sends anything.
TEST_F(Dovr, ImageLimits)
{
    emu::Card &display = placeDisplay();
    unsigned char image[256];
    memset(image, 0x3C, sizeof image);
    // A width over 128 or a height over 64 gives -2, for the shown image and for both stored
    // images.
    EXPECT_EQ(hv.RK_ShowImage(kAddress, 0, 0, 0, 129, 8, image), -2);
    EXPECT_EQ(hv.RK_ShowImage(kAddress, 0, 0, 0, 8, 65, image), -2);
    EXPECT_EQ(hv.RK_Config_ImagePowerOn_Set(kAddress, 129, 8, image), -2);
    EXPECT_EQ(hv.RK_Config_ImageRun_Set(kAddress, 8, 65, image), -2);
    // 128 x 64 is within the display, but its 1024 bytes cannot go in one frame.
    EXPECT_EQ(hv.RK_ShowImage(kAddress, 0, 0, 0, 128, 64, image), -1);       // 1024 bytes
    // A frame holds at most 200 bytes, and show-image puts six data bytes before the image. 200 -
    // 5 - 1 - 6 leaves 188, and 96 x 16 / 8 = 192 is too many.
    EXPECT_EQ(hv.RK_ShowImage(kAddress, 0, 0, 0, 96, 16, image), -1);        // 192 > 188
    // Stored images carry only the sub-function byte, so 200 - 5 - 1 - 1 leaves 193, and 128 x 13
    // / 8 = 208 is too many.
    EXPECT_EQ(hv.RK_Config_ImageRun_Set(kAddress, 128, 13, image), -1);      // 208 > 193
    // None of the refused sizes sent a frame.
    EXPECT_TRUE(reader->log.empty());

    // The largest that fit: a 200-byte frame each.
    ASSERT_EQ(hv.RK_ShowImage(kAddress, 0, 0, 0, 94, 16, image), 1);          // 188 bytes
    // 5 + 6 + 188 + 1 = 200.
    EXPECT_EQ(reader->log.back().request.size(), 200u);
    // The display keeps the five header bytes after the sub-function together with the image. Hex
    // doubles the count.
    EXPECT_EQ(display.get("shown.image").size(), (5u + 188u) * 2);
    ASSERT_EQ(hv.RK_Config_ImagePowerOn_Set(kAddress, 128, 12, image), 1);   // 192 bytes
    // 5 + 1 + 192 + 1 = 199, one byte under the limit.
    EXPECT_EQ(reader->log.back().request.size(), 199u);
}

TEST_F(Dovr, FlashWriteLimits)
{
    emu::Card &display = placeDisplay();
    unsigned char data[256];
    memset(data, 0x77, sizeof data);
    // Flash write data is sub-function 00, four address bytes, then the data. That makes 5 + 5 +
    // 190 + 1 = 201, over the frame limit.
    EXPECT_EQ(hv.RK_WriteFlash(kAddress, 0, 190, data), -1);
    // A negative count is refused too, and nothing is sent.
    EXPECT_EQ(hv.RK_Config_WriteFlashEx(kAddress, 0, -1, data), -1);
    EXPECT_TRUE(reader->log.empty());
    ASSERT_EQ(hv.RK_WriteFlash(kAddress, 0, 189, data), 1);
    // 189 bytes make a 200-byte frame.
    EXPECT_EQ(reader->log.back().request.size(), 200u);
    // Bytes 0 to 188 were written, so byte 188 is 77 and byte 189 is still ff.
    EXPECT_EQ(display.get("flash.188.2"), "77ff");
}

}  // namespace
