// The request value readers on their own: hex texts read whole or refused,
// and the ranges ending exactly where the wire or the buffers end.
#include <gtest/gtest.h>

#include "params.h"

namespace {

using Reader = bool (*)(const QString &, QByteArray &);

// Wraps FixedHex in the two-argument Reader shape so the 12-character key check shares one table
// with the other readers: 12 hex characters give 6 bytes, so "A0a1A2a3A4a5" reads as a0a1a2a3a4a5,
// while 11 characters, a blank or the letter O is refused.
bool key12(const QString &text, QByteArray &bytes) { return Params::FixedHex(text, 12, bytes); }

// As the rows show, EvenHex lets ':', '-', ',', tab and blank sit between digits and pairs the
// digits in order across them, so "0 011 22" gives 00 11 22. WriteHex refuses a text with no
// digit. UhfHexWords pads to whole 16-bit words ("1a2b3c" gives 1a2b3c00) and refuses an odd digit
// count or any separator.
TEST(Params, HexTextsAreReadWholeOrRefused)
{
    // Each row names its reader, the text, whether the text is read, and the bytes in lower-case
    // hex; bytes is ignored for refused rows.
    const struct {
        const char *what;
        Reader read;
        const char *text;
        bool ok;
        const char *bytes;   // hex, when read
    } rows[] = {
        {"key", key12, "A0a1A2a3A4a5", true, "a0a1a2a3a4a5"},
        {"key", key12, "A0A1A2A3A4 5", false, ""},     // a blank among 12 characters
        {"key", key12, "A0A1A2A3A4O5", false, ""},     // the letter O
        {"key", key12, "A0A1A2A3A4A", false, ""},      // 11 characters
        {"data", Params::EvenHex, "00:11:22", true, "001122"},
        {"data", Params::EvenHex, "00-11-22", true, "001122"},
        {"data", Params::EvenHex, "00,11\t22", true, "001122"},
        {"data", Params::EvenHex, "0 011 22", true, "001122"},   // digits pair in order
        {"data", Params::EvenHex, "", true, ""},
        {"data", Params::EvenHex, "123", false, ""},
        {"data", Params::EvenHex, "1O23", false, ""},
        // Stray characters are no separators: these would read 00 00 11, 16
        // zero bytes and BA DD AA.
        {"data", Params::EvenHex, "0x00 0x11", false, ""},
        {"data", Params::EvenHex, "zz", false, ""},
        {"data", Params::EvenHex, "Bad data", false, ""},
        {"write", Params::WriteHex, "00 11", true, "0011"},
        {"write", Params::WriteHex, "", false, ""},
        {"write", Params::WriteHex, " : ", false, ""},
        {"write", Params::WriteHex, "zz", false, ""},
        {"uhf", Params::UhfHexWords, "123", false, ""},
        {"uhf", Params::UhfHexWords, "1a2b3", false, ""},
        {"uhf", Params::UhfHexWords, "1a2b3c", true, "1a2b3c00"},
        {"uhf", Params::UhfHexWords, "ABCD", true, "abcd"},
        {"uhf", Params::UhfHexWords, "", false, ""},
        {"uhf", Params::UhfHexWords, "12 34", false, ""},
        {"uhf", Params::UhfHexWords, "12:3", false, ""},
    };
    for (const auto &row : rows) {
        // Starts from a non-empty buffer, so a read that is accepted must replace it rather than
        // append; after a refusal the buffer is not checked here.
        QByteArray bytes("untouched");
        EXPECT_EQ(row.read(QString::fromLatin1(row.text), bytes), row.ok) << row.what << " " << row.text;
        if (row.ok) {
            EXPECT_EQ(bytes.toHex().toStdString(), row.bytes) << row.what << " " << row.text;
        }
    }

    // Text data keeps its GBK bytes, hex data is checked.
    QByteArray bytes;
    // With hex false, the text's GBK bytes are kept: 你 is c4 e3 and a is 61. With hex true, "abc"
    // has three digits and is refused.
    EXPECT_TRUE(Params::CardData(QString::fromUtf8("你a"), false, bytes));
    EXPECT_EQ(bytes.toHex().toStdString(), "c4e361");
    EXPECT_FALSE(Params::CardData(QStringLiteral("abc"), true, bytes));
}

// Number reads plain decimal only: surrounding blanks and a leading sign pass, while an empty
// text, words, a trailing letter, a fraction, a 0x prefix and 2147483648 (one past INT_MAX) are
// refused.
TEST(Params, NumbersAreDecimalOrRefused)
{
    const struct {
        const char *text;
        bool ok;
        int value;
    } rows[] = {
        {"12", true, 12},  {" 4", true, 4},   {"4 ", true, 4},   {"-5", true, -5},
        {"+7", true, 7},   {"", false, 0},    {"undefined", false, 0}, {"NaN", false, 0},
        {"4x", false, 0},  {"4.5", false, 0}, {"0x10", false, 0},
        {"2147483648", false, 0},   // past the int range
    };
    for (const auto &row : rows) {
        // The -99 sentinel checks that a refused text leaves the output untouched.
        int value = -99;
        EXPECT_EQ(Params::Number(QString::fromLatin1(row.text), value), row.ok) << row.text;
        EXPECT_EQ(value, row.ok ? row.value : -99) << row.text;
    }
}

// WriteData refuses data longer than its area instead of cutting it, so 20 text bytes in 16 fail.
// Shorter data passes unpadded ("01" into 4 stays one byte). Empty text is refused in both text
// and hex mode.
TEST(Params, WriteDataFitsItsAreaOrIsRefused)
{
    const struct {
        const char *text;
        bool hex;
        int area;
        bool ok;
        const char *bytes;   // hex, when read
    } rows[] = {
        {"abcdefghijklmnop", false, 16, true, "6162636465666768696a6b6c6d6e6f70"},
        {"abcdefghijklmnopqrst", false, 16, false, ""},   // would keep 16 of 20
        {"0102030405060708", true, 4, false, ""},          // would keep 4 of 8
        {"01020304", true, 4, true, "01020304"},
        {"01", true, 4, true, "01"},                       // the caller pads
        {"", false, 16, false, ""},                        // nothing to write
        {"", true, 16, false, ""},                         // hex without a digit
        {"Bad data", true, 16, false, ""},
    };
    for (const auto &row : rows) {
        QByteArray bytes("untouched");
        EXPECT_EQ(Params::WriteData(QString::fromLatin1(row.text), row.hex, row.area, bytes), row.ok)
            << row.text;
        // A refusal must leave the buffer exactly as "untouched"; an accepted row must replace it
        // with the expected bytes.
        EXPECT_EQ(bytes.toHex().toStdString(), row.ok ? row.bytes : QByteArray("untouched").toHex().toStdString())
            << row.text;
    }
}

// Key text is taken whole in the local 8-bit form (UTF-8 here), never cut.
TEST(Params, TextKeysAreExactlyTheirSize)
{
    const struct {
        const char *text;
        int bytes;
        bool ok;
    } rows[] = {
        {"12345678", 8, true},
        {"密码密码密码密码", 8, false},   // 8 characters, 24 bytes
        {"1234567", 8, false},
        {"a密", 4, true},                 // 1 + 3 bytes
        {"", 6, false},
    };
    // TextKey compares the toLocal8Bit length with the requested size exactly: "a密" is 1 + 3 = 4
    // bytes and fits 4, while eight 3-byte characters make 24, not 8.
    for (const auto &row : rows) {
        QByteArray key("untouched");
        EXPECT_EQ(Params::TextKey(QString::fromUtf8(row.text), row.bytes, key), row.ok) << row.text;
        EXPECT_EQ(key, row.ok ? QString::fromUtf8(row.text).toLocal8Bit() : QByteArray("untouched"))
            << row.text;
    }
}

// Each predicate runs while the table is built, and the row holds only its result. NtagReadPages
// reads 4 pages (16 bytes) at a time, so 249 pages need 63 reads, which is 1008 bytes and more
// than the buffer. Pages stop at 255: reading 253-256 fails. NtagWritePages(7, 250) would end on
// page 256 and fails, while (6, 250) ends on page 255. Vetra offsets and lengths stop at 65535,
// and one user write stops at 190 bytes. UHF spans need an even start and length: 254 + 2 reaches
// 256 and passes, 84 bytes pass and 86 fail. Lock areas run from 0 to 4.
TEST(Params, RangesEndWhereTheWireOrTheBufferEnds)
{
    const struct {
        const char *what;
        bool accepted;
        bool expected;
    } rows[] = {
        {"byte -1", Params::WireByte(-1), false},
        {"byte 0", Params::WireByte(0), true},
        {"byte 255", Params::WireByte(255), true},
        {"byte 256", Params::WireByte(256), false},
        {"sector -1", Params::MifareSector(-1), false},
        {"sector 0", Params::MifareSector(0), true},
        {"sector 39", Params::MifareSector(39), true},
        {"sector 40", Params::MifareSector(40), false},
        {"amount -1", Params::Amount(-1), false},
        {"amount 0", Params::Amount(0), true},
        // 248 pages are 62 reads of 16 bytes: 992 of the 1000-byte buffer
        {"read 248 pages from 0", Params::NtagReadPages(0, 248), true},
        {"read 249 pages from 0", Params::NtagReadPages(0, 249), false},
        {"read pages 252-255", Params::NtagReadPages(252, 4), true},
        {"read pages 253-256", Params::NtagReadPages(253, 4), false},
        {"read no page at 255", Params::NtagReadPages(255, 0), true},
        {"read no page at 256", Params::NtagReadPages(256, 0), false},   // still one read there
        {"read from page -1", Params::NtagReadPages(-1, 1), false},
        {"write 250 pages from 6", Params::NtagWritePages(6, 250, 1000), true},
        {"write 250 pages from 7", Params::NtagWritePages(7, 250, 1000), false},
        {"write 251 pages", Params::NtagWritePages(0, 251, 4), false},
        {"write 1001 data bytes", Params::NtagWritePages(0, 1, 1001), false},
        {"write page 258", Params::NtagWritePages(258, 1, 4), false},
        {"write page -1", Params::NtagWritePages(-1, 1, 4), false},
        {"write no page", Params::NtagWritePages(4, 0, 0), false},
        {"user read at 65535", Params::VetraUserRead(65535, 65535), true},
        {"user read at 65536", Params::VetraUserRead(65536, 1), false},
        {"user read of 65536", Params::VetraUserRead(0, 65536), false},
        {"user read at -1", Params::VetraUserRead(-1, 1), false},
        {"user write of 190 bytes", Params::VetraUserWrite(65535, 190), true},
        {"user write of 191 bytes", Params::VetraUserWrite(0, 191), false},
        {"user write at 65536", Params::VetraUserWrite(65536, 1), false},
        {"UHF position 4", Params::UhfWords(4), true},
        {"UHF position 5", Params::UhfWords(5), false},
        {"UHF write of 2 bytes from 254", Params::UhfWriteSpan(254, 2), true},
        {"UHF write from 255", Params::UhfWriteSpan(255, 2), false},
        {"UHF write of 3 bytes", Params::UhfWriteSpan(0, 3), false},
        {"UHF write of nothing", Params::UhfWriteSpan(0, 0), false},
        {"UHF write of 84 bytes", Params::UhfWriteSpan(0, 84), true},
        {"UHF write of 86 bytes", Params::UhfWriteSpan(0, 86), false},
        {"UHF lock area 0", Params::UhfLockArea(0), true},
        {"UHF lock area 4", Params::UhfLockArea(4), true},
        {"UHF lock area 5", Params::UhfLockArea(5), false},
        {"UHF lock area -1", Params::UhfLockArea(-1), false},
        {"user write of no byte", Params::VetraUserWrite(30, 0), false},
    };
    // The row's text is streamed with each failure, so a broken bound names itself.
    for (const auto &row : rows)
        EXPECT_EQ(row.accepted, row.expected) << row.what;
}

}  // namespace
