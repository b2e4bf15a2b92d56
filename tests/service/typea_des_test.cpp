// The des command end to end: DES and two-key triple DES on data a page
// sends, with the expected texts worked out from the standard DES vector
// (key 133457799BBCDFF1, 0123456789ABCDEF -> 85E813540F0AB405) and from an
// independent DES (OpenSSL) for the other keys and blocks.
#include "typea_web.h"

using namespace typeaweb;

namespace {

const QString kVectorKey = QStringLiteral("133457799BBCDFF1");

Req des(int dir, int mode, const QString &data, const QString &format,
        const QString &key = kVectorKey, int keyMode = 0)
{
    Req r;
    r.name = QStringLiteral("DES");
    r.fid = 22;
    r.readerId = 9;   // no reader is used: the request's address comes back
    r.uid = 4;
    r.desDir = dir;
    r.desMode = mode;
    r.desKey = key;
    r.desKeyMode = keyMode;
    r.params = QStringList{data, format};
    return r;
}

TEST_F(TypeAWeb, DesCommandTable)
{
    const Row rows[] = {
        // the standard vector, both ways; output always lower-case hex
        {des(1, 0, "0123456789ABCDEF", "0"), "22|1|4|9||85e813540f0ab405|0"},
        {des(2, 0, "85E813540F0AB405", "0"), "22|1|4|9||0123456789abcdef|0"},
        // inverted: encryption complements its input, decryption its output
        {des(1, 1, "0123456789ABCDEF", "0"), "22|1|4|9||4ab65b3d4b061518|0"},
        {des(2, 1, "4ab65b3d4b061518", "0"), "22|1|4|9||0123456789abcdef|0"},
        // doubled, and the checked halves giving the data back
        {des(1, 2, "0123456789ABCDEF", "0"), "22|1|4|9||85e813540f0ab4054ab65b3d4b061518|0"},
        {des(2, 2, "85e813540f0ab4054ab65b3d4b061518", "0"), "22|1|4|9||0123456789abcdef|0"},
        {des(2, 7, "85e813540f0ab4054ab65b3d4b061518", "0"), "22|1|4|9||0123456789abcdef|0"},
        // a changed byte in either half fails the check
        {des(2, 2, "95e813540f0ab4054ab65b3d4b061518", "0"), "22|-102|4|9|||0"},
        {des(2, 2, "85e813540f0ab4054ab65b3d4b061519", "0"), "22|-102|4|9|||0"},
        // halves that are not whole blocks (8 and 24 bytes) cannot match
        {des(2, 2, "85e813540f0ab405", "0"), "22|-102|4|9|||0"},
        {des(2, 2, "85e813540f0ab4054ab65b3d4b06151885e813540f0ab405", "0"), "22|-102|4|9|||0"},
        // keys: 8-character text is DES, 16-character text and 32 hex digits
        // are two-key triple DES
        {des(1, 0, "0123456789ABCDEF", "0", "12345678", 1), "22|1|4|9||46a7ce2d647f39f5|0"},
        {des(1, 0, "0123456789ABCDEF", "0", "1234567890abcdef", 1),
         "22|1|4|9||dceed354154cd2a4|0"},
        {des(1, 0, "0123456789ABCDEF", "0", "0123456789abcdefFEDCBA9876543210", 0),
         "22|1|4|9||1a4d672dca6cb335|0"},
        // padding: hex digits with "0" to whole blocks, text with zero bytes
        {des(1, 0, "abc", "0"), "22|1|4|9||3c35d3e7629a453e|0"},
        {des(1, 0, "0123456789ABCDEF01", "0"), "22|1|4|9||85e813540f0ab40538d473a19748340f|0"},
        {des(1, 0, "ABCDEFGHI", "1"), "22|1|4|9||0ee11bd2808ef0a1ac0b838f96dcef34|0"},
        // no DES direction: parameter 0 comes back exactly as sent
        {des(0, 0, "abc", "0"), "22|1|4|9||abc|0"},
        {des(3, 0, "Hello, card", "1"), "22|1|4|9||Hello, card|0"},
        // bad keys, checked even when no processing is asked for
        {des(1, 0, "0123456789ABCDEF", "0", "133457799BBCDFF"), "22|-101|4|9|||0"},
        {des(1, 0, "0123456789ABCDEF", "0", "133457799BBCDFF10"), "22|-101|4|9|||0"},
        {des(1, 0, "0123456789ABCDEF", "0", "133457799BBCDFFz"), "22|-101|4|9|||0"},
        {des(1, 0, "0123456789ABCDEF", "0", "1234567", 1), "22|-101|4|9|||0"},
        {des(1, 0, "0123456789ABCDEF", "0", ""), "22|-101|4|9|||0"},
        {des(0, 0, "abc", "0", "1234567", 1), "22|-101|4|9|||0"},
        // text keys whose 8-bit form is not 8 or 16 bytes: cut, these two
        // would be the same key
        {des(1, 0, "0123456789ABCDEF", "0", QString::fromUtf8("密码密码密码密码"), 1), "22|-101|4|9|||0"},
        {des(1, 0, "0123456789ABCDEF", "0", QString::fromUtf8("密码密一一一一一"), 1), "22|-101|4|9|||0"},
        {des(1, 0, "0123456789ABCDEF", "0", QString::fromUtf8("1234567890abcde密"), 1),
         "22|-101|4|9|||0"},
        // unusable data: not hex, empty
        {des(1, 0, "01234567z9ABCDEF", "0"), "22|-101|4|9|||0"},
        {des(0, 0, "abz", "0"), "22|-101|4|9|||0"},
        {des(1, 0, "", "1"), "22|-101|4|9|||0"},
    };
    for (const Row &row : rows) {
        const QString got = send(row.req);
        EXPECT_EQ(show(got), show(fields(row.reply))) << row.req.message().toStdString();
    }
    // The des command never touches the reader.
    EXPECT_TRUE(requests().empty());
}

TEST_F(TypeAWeb, DesDataTextIsBounded)
{
    const QString zeros(4096, QLatin1Char('0'));
    QString expected;
    for (int i = 0; i < 4096 / 16; ++i)
        expected += QStringLiteral("948a43f98a834f7e");   // E(00..00) with the vector key
    EXPECT_EQ(show(send(des(1, 0, zeros, "0"))),
              show(fields("22|1|4|9||") + expected + fields("|0")));
    EXPECT_EQ(show(send(des(1, 0, zeros + "0", "0"))), show(fields("22|-101|4|9|||0")));
    EXPECT_EQ(show(send(des(0, 0, QString(4097, QLatin1Char('x')), "1"))),
              show(fields("22|-101|4|9|||0")));
}

}  // namespace
