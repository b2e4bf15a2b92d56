// The vetra card's images and text forms (kivocpu, ccc5vetra01's text
// writers), and the card class's own checks, in process. Bytes and texts
// are worked out by hand from the card's layouts.
#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ccc5vetra01.h"
#include "emulator.h"
#include "fakeusb.h"
#include "kivocpu.h"

namespace {

using emu::Bytes;

// Copies the Qt bytes into an emu::Bytes and hex-encodes them with emu::toHex, so every expected
// image below is written as lowercase hex text.
std::string hex(const QByteArray &b)
{
    return emu::toHex(Bytes(b.begin(), b.end()));
}

// Hex-encodes exactly n bytes from p, for the raw fields of the decoded structs.
std::string hex(const unsigned char *p, size_t n) { return emu::toHex(Bytes(p, p + n)); }

QByteArray bytes(const char *hexText) { return QByteArray::fromHex(hexText); }

std::string s(const QString &q) { return q.toStdString(); }

// Each value from 0 to 99 is held as two decimal digits, one per nibble: 59 becomes 0x59. A
// date-time becomes seven such bytes: the year as two (20, 24), then month, day, hour, minute and
// second.
TEST(VetraDate, BcdBytes)
{
    EXPECT_EQ(TDateToBCDByte::ToHex(59), 0x59);
    EXPECT_EQ(TDateToBCDByte::ToHex(7), 0x07);
    EXPECT_EQ(TDateToBCDByte::ToHex(0), 0x00);
    EXPECT_EQ(TDateToBCDByte::ToHex(99), 0x99);
    const struct {
        QDateTime when;
        const char *bcd;
    } rows[] = {
        {QDateTime(QDate(2024, 5, 17), QTime(9, 30, 0)), "20240517093000"},
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)), "19991231235958"},
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)), "20000101000000"},
    };
    for (const auto &row : rows) {
        TDateToBCDByte d(row.when);
        EXPECT_EQ(hex(d.ToByte()), row.bcd);
    }
}

// The reply's fields add up to 8+7+6+4+4+4+1+2+4 = 40 bytes. The numbers are read most significant
// byte first: 000186a0 is 100000, and 000001f4 is 500.
TEST(VetraPurse, BigEndianFields)
{
    const QByteArray reply = bytes("1122334455667788"   // 0: 8 bytes
                                   "20240517093000"     // 8: 7 bytes
                                   "a1a2a3a4a5a6"       // 15: 6 bytes
                                   "00000007"           // 21
                                   "000001f4"           // 25
                                   "000186a0"           // 29: balance 100000
                                   "06"                 // 33
                                   "0102"               // 34
                                   "deadbeef");         // 36
    // The constructor reads LEN bytes from the pointer, so the hand-made reply must be exactly
    // that long.
    ASSERT_EQ(reply.size(), TPurseTransBack::LEN);
    TPurseTransBack p(reinterpret_cast<const unsigned char *>(reply.constData()));
    EXPECT_EQ(p.Balance, 100000u);
    EXPECT_EQ(p.Value21, 7u);
    EXPECT_EQ(p.Value25, 500u);
    EXPECT_EQ(p.Byte33, 6);
    EXPECT_EQ(p.Word34, 0x0102);
    EXPECT_EQ(p.Value36, 0xDEADBEEFu);
    EXPECT_EQ(hex(p.Bytes0, 8), "1122334455667788");
    EXPECT_EQ(hex(p.Bytes8, 7), "20240517093000");
    EXPECT_EQ(hex(p.Bytes15, 6), "a1a2a3a4a5a6");

    // GetMSBValue(b, start, count) joins count bytes from offset start, highest first. With count
    // 0 it gives 0; (1, 2) takes 34 then 56, giving 0x3456.
    const unsigned char b[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(TPurseTransBack::GetMSBValue(b, 0, 0), 0u);
    EXPECT_EQ(TPurseTransBack::GetMSBValue(b, 1, 2), 0x3456u);
    EXPECT_EQ(TPurseTransBack::GetMSBValue(b, 0, 4), 0x12345678u);
}

// One record of 23 bytes: a 2-byte number, a 3-byte number, a 4-byte number, one byte, 6 bytes and
// 7 bytes.
const char *const kRecord = "0005" "000064" "000001f4" "02" "112233445566" "20240517093000";

// The reply is decoded with its own length, which bounds how many records are read.
QString recordText(const QByteArray &reply)
{
    TTransRecordsBack r(reinterpret_cast<const unsigned char *>(reply.constData()), reply.size());
    return ccc5vetra01::RecordText(r);
}

// Each record becomes one line ending in CR LF. The three numbers are written in decimal and the
// three byte fields in hex, in the order they sit in the record.
TEST(VetraRecords, TextForm)
{
    EXPECT_EQ(s(recordText(bytes(kRecord))), "5;100;500;02;112233445566;20240517093000\r\n");
    // 24-bit and 32-bit fields at full width
    EXPECT_EQ(s(recordText(bytes("ffff" "010000" "ffffffff" "ab" "000000000000" "00000000000000"))),
              "65535;65536;4294967295;ab;000000000000;00000000000000\r\n");

    const QByteArray two = bytes(kRecord) + bytes("0006" "000000" "0000000a" "06" "010203040506"
                                                  "19991231235958");
    const std::string twoText = "5;100;500;02;112233445566;20240517093000\r\n"
                                "6;0;10;06;010203040506;19991231235958\r\n";
    EXPECT_EQ(s(recordText(two)), twoText);
    // Two records take 46 bytes. The 4 bytes after them are short of a 23-byte record, so only
    // whole records make lines.
    EXPECT_EQ(s(recordText(two + bytes("01020304"))), twoText);   // 50 bytes: the tail is ignored
    // 22 bytes, one short of a record, decode to no record at all and give empty text.
    EXPECT_EQ(s(recordText(bytes(kRecord).left(22))), "");
    EXPECT_EQ(s(recordText(QByteArray())), "");
}

// Twelve records of 23 bytes are offered. The decoded count stops at MAX_RECORDS, and a negative
// length yields no records.
TEST(VetraRecords, NoMoreThanTheRoomIsDecoded)
{
    QByteArray many;
    for (int i = 0; i < 12; ++i)
        many += bytes(kRecord);
    TTransRecordsBack r(reinterpret_cast<const unsigned char *>(many.constData()), many.size());
    EXPECT_EQ(r.count, TTransRecordsBack::MAX_RECORDS);
    TTransRecordsBack negative(reinterpret_cast<const unsigned char *>(many.constData()), -23);
    EXPECT_EQ(negative.count, 0);
}

// 8+1+1+10+4+4+20+2 = 50 bytes, which the next test asserts is TPublicInfo::LEN.
const char *const kPublicImage = "1122334455667788" "0c" "10" "0102030405060708090a" "a1a2a3a4"
                                 "b1b2b3b4" "000102030405060708090a0b0c0d0e0f10111213" "fffe";

// Each field is written as hex on its own line, CR LF between fields and none after the last.
TEST(VetraPublic, TextFormOut)
{
    TPublicInfo info;
    const QByteArray image = bytes(kPublicImage);
    ASSERT_EQ(image.size(), TPublicInfo::LEN);
    memcpy(info.FromPByte(), image.constData(), TPublicInfo::LEN);
    info.Decode();
    EXPECT_EQ(s(ccc5vetra01::PublicText(info)),
              "1122334455667788\r\n0c\r\n10\r\n0102030405060708090a\r\na1a2a3a4\r\nb1b2b3b4\r\n"
              "000102030405060708090a0b0c0d0e0f10111213\r\nfffe");
    // the image goes on whole, zero bytes included
    EXPECT_EQ(hex(info.TOPByte()), kPublicImage);
}

// The text is split into parts on ';', line feed or the full-width semicolon, and a run of
// separators counts once. Parts 2 and 3 are decimal numbers stored as one byte each. The other
// parts are hex, cut to their field's width or padded with zeros. The 40 zero bytes in rest fill
// the image out to 50 bytes.
TEST(VetraPublic, TextFormIn)
{
    const std::string rest = "0000000000000000000000000000000000000000000000000000000000000000"
                             "0000000000000000";
    const struct {
        const char *name;
        QString text;
        std::string image;
        bool whole = true;   // every hex part read whole, every number a byte
    } rows[] = {
        {"semicolons", QStringLiteral("1122334455667788;1;2"), "11223344556677880102" + rest},
        {"line feeds", QStringLiteral("1122334455667788\n1\n2"), "11223344556677880102" + rest},
        {"runs count once", QStringLiteral("1122334455667788;;1\n;2;\n"), "11223344556677880102" + rest},
        {"full-width semicolon", QStringLiteral("1122334455667788\uFF1B1\uFF1B2"),
         "11223344556677880102" + rest},
        // decimal in, so the hex form read back changes: "0c" is 0, "10" is 10
        {"own form read back", QStringLiteral("1122334455667788\r\n0c\r\n10\r\n"), "1122334455667788000a" + rest},
        {"byte edges", QStringLiteral("aa;255;0"), "aa00000000000000" "ff00" + rest},
        // their low 8 bits would write 01 and ff
        {"numbers past a byte", QStringLiteral("aa;257;-1"), "aa00000000000000" "01ff" + rest, false},
        {"long hex is cut", QStringLiteral(";0;0;00112233445566778899aabbcc;a1a2a3a4a5;b1;c1;FFEEDD"),
         "0000000000000000" "0000" "00112233445566778899" "a1a2a3a4" "b1000000" "c1" + std::string(38, '0') +
             "ffee"},
        {"leading separator: empty first part", QStringLiteral(";xyz;3"), "00000000000000000003" + rest},
        {"blanks between the bytes", QStringLiteral("11 22 33 44 55 66 77 88;1;2"),
         "11223344556677880102" + rest},
        // an odd part would pair its digits from the end: 01 23 45, not 12 34 50
        {"odd digit count", QStringLiteral(";1;2;12345;b1"), "00000000000000000102" "00000000000000000000"
         "b1000000" + std::string(52, '0'), false},
    };
    // whole is false when a number does not fit a byte or a hex part has an odd digit count.
    for (const auto &row : rows) {
        TPublicInfo info(row.text);
        EXPECT_EQ(hex(info.TOPByte()), row.image) << row.name;
        EXPECT_EQ(info.whole, row.whole) << row.name;
    }
}

// Holder image layout: bytes 0 and 1, a 20-byte text at 2, a 32-byte text at 22, a byte at 54, and
// a 45-byte text at 55, 100 bytes in all. Texts end at their first zero byte or at the field's
// end.
TEST(VetraHolder, TextFormOutAndBack)
{
    THolderInfo info;
    unsigned char *img = info.FromPByte();
    img[0] = 0x01;
    img[1] = 0x1f;
    memcpy(img + 2, "ALICE", 5);
    memcpy(img + 22, "\xe5\x8c\x97\xe4\xba\xac", 6);   // local 8-bit is UTF-8 here
    img[54] = 0x0a;
    memset(img + 55, 'x', 45);                          // a full field has no zero byte
    info.Decode();
    const QString text = ccc5vetra01::HolderText(info);
    EXPECT_EQ(s(text), "01\r\n1f\r\nALICE\r\n\xe5\x8c\x97\xe4\xba\xac\r\n0a\r\n" + std::string(45, 'x'));

    // sent back unchanged: carriage returns stay in texts 3 and 4, the
    // bytes read as decimal
    THolderInfo back(text);
    // The number fields read back as decimal: "01" gives 1, while "1f" and "0a" give 0.
    EXPECT_EQ(back.field1, 1);
    EXPECT_EQ(back.field2, 0);
    EXPECT_EQ(s(back.text3), "ALICE\r");
    EXPECT_EQ(s(back.text4), "\xe5\x8c\x97\xe4\xba\xac\r");
    EXPECT_EQ(back.field5, 0);
    EXPECT_EQ(s(back.text6), std::string(45, 'x'));
    EXPECT_TRUE(back.whole);
    const QByteArray image = back.TOPByte();
    ASSERT_EQ(image.size(), THolderInfo::LEN);
    // "ALICE\r" takes 6 of the 20 bytes, 41 4c 49 43 45 0d, and the other 14 bytes stay zero.
    EXPECT_EQ(hex(image.mid(2, 20)), "414c4943450d" + std::string(28, '0'));
}

// 255 is the largest value kept whole. 256, -1 and 300, in any of the three number fields, clear
// whole.
TEST(VetraHolder, NumbersPastAByteAreNotWhole)
{
    EXPECT_TRUE(THolderInfo(QStringLiteral("255;0;a;b;255;c")).whole);
    EXPECT_FALSE(THolderInfo(QStringLiteral("256;0;a;b;1;c")).whole);
    EXPECT_FALSE(THolderInfo(QStringLiteral("1;-1;a;b;1;c")).whole);
    EXPECT_FALSE(THolderInfo(QStringLiteral("1;0;a;b;300;c")).whole);
}

TEST(VetraHolder, LongTextIsCutWithoutZero)
{
    // Text 3 has 25 letters for a 20-byte field, and text 6 is empty.
    THolderInfo info(QStringLiteral("7;8;ABCDEFGHIJKLMNOPQRSTUVWXY;d;9;"));
    const QByteArray image = info.TOPByte();
    ASSERT_EQ(image.size(), THolderInfo::LEN);
    // The cut text fills all 20 bytes with no zero after it. Decoding it below therefore stops at
    // the field's end, giving exactly 20 letters.
    EXPECT_EQ(image.mid(2, 20), QByteArray("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(image.at(22), 'd');
    EXPECT_EQ(image.at(23), 0);
    EXPECT_EQ(image.at(54), 9);
    // The empty last part leaves all 45 bytes of text 6 zero.
    EXPECT_EQ(hex(image.mid(55)), std::string(90, '0'));

    THolderInfo decoded;
    memcpy(decoded.FromPByte(), image.constData(), THolderInfo::LEN);
    decoded.Decode();
    EXPECT_EQ(s(decoded.text3), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(s(decoded.text4), "d");
    EXPECT_EQ(s(decoded.text6), "");
}

// The card class refuses key texts of the wrong length before any reader
// command.
TEST(VetraCardClass, KeyTextLengthIsCheckedFirst)
{
    // The emulator is reset so the reader state and log from earlier tests do not carry over. The
    // HF log is cleared after the reader is opened, so only traffic caused by ChangeKey would
    // show.
    emu::Emulator::instance().reset();
    ccc5vetra01 card;
    ASSERT_TRUE(card.GetRFIDReader());
    emu::Emulator::instance().hf()->log.clear();
    const QString k32(32, QLatin1Char('f'));
    // Lengths 30 and 33, on either side of the 32-character key, both return -101 with nothing
    // logged.
    EXPECT_EQ(card.ChangeKey(QString(30, QLatin1Char('f')), k32), -101);
    EXPECT_EQ(card.ChangeKey(k32, QString(33, QLatin1Char('f'))), -101);
    EXPECT_TRUE(emu::Emulator::instance().hf()->log.empty());
    card.FreeRFIDReader();
}

}  // namespace
