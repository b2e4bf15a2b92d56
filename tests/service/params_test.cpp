// The request value readers on their own: hex texts read whole or refused,
// and the ranges ending exactly where the wire or the buffers end.
#include <gtest/gtest.h>

#include "params.h"

namespace {

using Reader = bool (*)(const QString &, QByteArray &);

bool key12(const QString &text, QByteArray &bytes) { return Params::FixedHex(text, 12, bytes); }

TEST(Params, HexTextsAreReadWholeOrRefused)
{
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
        {"data", Params::EvenHex, "0 011 22", true, "001122"},   // digits pair in order
        {"data", Params::EvenHex, "", true, ""},
        {"data", Params::EvenHex, "123", false, ""},
        {"data", Params::EvenHex, "1O23", false, ""},
        {"uhf", Params::UhfHexWords, "123", true, "1230"},
        {"uhf", Params::UhfHexWords, "1a2b3", true, "1a2b3000"},
        {"uhf", Params::UhfHexWords, "ABCD", true, "abcd"},
        {"uhf", Params::UhfHexWords, "", true, ""},
        {"uhf", Params::UhfHexWords, "12 34", false, ""},
        {"uhf", Params::UhfHexWords, "12:3", false, ""},
    };
    for (const auto &row : rows) {
        QByteArray bytes("untouched");
        EXPECT_EQ(row.read(QString::fromLatin1(row.text), bytes), row.ok) << row.what << " " << row.text;
        if (row.ok) {
            EXPECT_EQ(bytes.toHex().toStdString(), row.bytes) << row.what << " " << row.text;
        }
    }

    // Text data keeps its GBK bytes, hex data is checked.
    QByteArray bytes;
    EXPECT_TRUE(Params::CardData(QString::fromUtf8("你a"), false, bytes));
    EXPECT_EQ(bytes.toHex().toStdString(), "c4e361");
    EXPECT_FALSE(Params::CardData(QStringLiteral("abc"), true, bytes));
}

TEST(Params, RangesEndWhereTheWireOrTheBufferEnds)
{
    const struct {
        const char *what;
        bool accepted;
        bool expected;
    } rows[] = {
        {"block -1", Params::MifareBlock(-1), false},
        {"block 0", Params::MifareBlock(0), true},
        {"block 255", Params::MifareBlock(255), true},
        {"block 256", Params::MifareBlock(256), false},
        {"sector -1", Params::MifareSector(-1), false},
        {"sector 0", Params::MifareSector(0), true},
        {"sector 39", Params::MifareSector(39), true},
        {"sector 40", Params::MifareSector(40), false},
        {"uhf byte -1", Params::UhfByte(-1), false},
        {"uhf byte 255", Params::UhfByte(255), true},
        {"uhf byte 256", Params::UhfByte(256), false},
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
        {"user read at 65535", Params::VetraUserRead(65535, 65535), true},
        {"user read at 65536", Params::VetraUserRead(65536, 1), false},
        {"user read of 65536", Params::VetraUserRead(0, 65536), false},
        {"user read at -1", Params::VetraUserRead(-1, 1), false},
        {"user write of 190 bytes", Params::VetraUserWrite(65535, 190), true},
        {"user write of 191 bytes", Params::VetraUserWrite(0, 191), false},
        {"user write at 65536", Params::VetraUserWrite(65536, 1), false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.accepted, row.expected) << row.what;
}

}  // namespace
