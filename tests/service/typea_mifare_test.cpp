// Type A card number, Mifare Classic and CPU card commands end to end: the
// real service, a WebSocket client and the emulated reader. Expected reply
// texts and frame bytes are worked out by hand; DES values from the
// standard vector and an independent DES (OpenSSL).
#include <QtTest/QTest>

#include "typea_web.h"

using namespace typeaweb;

namespace {

const QString kSector1KeyA = QStringLiteral("A0A1A2A3A4A5");
const QString kVectorKey = QStringLiteral("133457799BBCDFF1");

Req cardNo(const QString &format, const QString &order)
{
    Req r;
    r.name = QStringLiteral("RequestTypeACardNo");
    r.fid = 0;
    r.params = QStringList{format, order};
    return r;
}

Req mifare(const char *name, int fid, QStringList params, const QString &key = "FFFFFFFFFFFF")
{
    Req r;
    r.name = QString::fromLatin1(name);
    r.fid = fid;
    r.params = std::move(params);
    r.keyString = key;
    return r;
}

Req readBlock(int block, const QString &key = "FFFFFFFFFFFF", const QString &format = "0")
{
    return mifare("M1ReadBlock", 5, {QString::number(block), format}, key);
}
Req writeBlock(int block, const QString &data, const QString &format,
               const QString &key = "FFFFFFFFFFFF")
{
    return mifare("M1WriteBlock", 6, {QString::number(block), data, format}, key);
}
Req withDes(Req r, int dir, int mode, const QString &key = kVectorKey, int keyMode = 0)
{
    r.desDir = dir;
    r.desMode = mode;
    r.desKey = key;
    r.desKeyMode = keyMode;
    return r;
}

Req cpuReset()
{
    Req r;
    r.name = QStringLiteral("TypeACPUReset");
    r.fid = 17;
    r.params = QStringList{QString()};
    return r;
}
Req cpuCos(const QString &apdu)
{
    Req r;
    r.name = QStringLiteral("CPUCOS");
    r.fid = 19;
    r.params = QStringList{apdu};
    return r;
}

#define EXPECT_REPLY(req, text) EXPECT_EQ(show(send(req)), show(fields(text)))

TEST_F(TypeAWeb, CardNumberInItsFourForms)
{
    ctl("place hf 0 mifare1k uid=12345678");
    const Row rows[] = {
        {cardNo("0", "0"), "0|1|0|0|12345678|12345678|0"},
        {cardNo("0", "1"), "0|1|0|0|12345678|78563412|0"},
        {cardNo("1", "0"), "0|1|0|0|12345678|2018915346|0"},
        {cardNo("1", "1"), "0|1|0|0|12345678|0305419896|0"},
        {cardNo("x", "y"), "0|1|0|0|12345678|12345678|0"},   // no number reads as 0
    };
    for (const Row &row : rows)
        EXPECT_REPLY(row.req, row.reply) << row.req.message().toStdString();
    // Open (address query at address 0), then request of idle cards and
    // anticollision; the search mode was 'A' already, so it is not sent.
    const std::vector<std::string> cmds = commands();
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(cmds.begin(), cmds.begin() + 3),
              (std::vector<std::string>{"03", "22", "24"}));
    EXPECT_EQ(dataOf("22").front(), "26");
    EXPECT_EQ(dataOf("20").size(), 0u);

    ctl("remove hf 0");
    ctl("place hf 0 mifare1k uid=04112233445566");
    EXPECT_REPLY(cardNo("1", "0"), "0|1|0|0|04112233445566||0");
    EXPECT_REPLY(cardNo("1", "1"), "0|1|0|0|04112233445566||0");
    EXPECT_REPLY(cardNo("0", "1"), "0|1|0|0|04112233445566|66554433221104|0");
}

TEST_F(TypeAWeb, HaltAndBeepAfterSuccess)
{
    ctl("place hf 0 mifare1k uid=01020304 block.4=0a0b0c");
    Req r = readBlock(4);
    r.halt = 1;
    r.beep = 2;
    EXPECT_REPLY(r, "5|1|0|0|01020304|0a0b0c00000000000000000000000000|0");
    const auto cmds = commands();
    EXPECT_EQ(cmds, (std::vector<std::string>{"03", "22", "24", "28", "29", "26", "06"}));
    EXPECT_EQ(dataOf("28").front(), "6004ffffffffffff");
    EXPECT_EQ(dataOf("06").front(), "030002");
    EXPECT_EQ(get(0, "state"), "halted");
}

TEST_F(TypeAWeb, FailureCodes)
{
    // no card at all
    EXPECT_REPLY(cardNo("0", "0"), "0|-3|0|0|||0");
    EXPECT_REPLY(readBlock(4), "5|-3|0|0|||0");

    ctl("place hf 0 mifare1k uid=01020304 key.1.a=A0A1A2A3A4A5");
    // anticollision: address query and request pass, the anticollision fails
    ctl("log clear");
    failReply(2);
    EXPECT_REPLY(cardNo("0", "0"), "0|-4|0|0|||0");
    EXPECT_EQ(commands().back(), "24");

    const Row rows[] = {
        {readBlock(4), "5|-6|0|0|01020304||0"},                     // wrong key
        {readBlock(4, "A0A1A2A3A4"), "5|-101|0|0|01020304||0"},      // 10 characters
        {readBlock(4, "A0A1A2A3A4A5A6"), "5|-101|0|0|01020304||0"},  // 14 characters
        {writeBlock(0, "01", "0"), "6|-8|0|0|01020304||0"},          // block 0 is read-only
        {mifare("M1GetValue", 10, {"4"}, kSector1KeyA), "10|-10|0|0|01020304||0"},  // no value block
    };
    for (const Row &row : rows)
        EXPECT_REPLY(row.req, row.reply) << row.req.message().toStdString();

    // A key text of the wrong length sends no authentication, read or write.
    ctl("log clear");
    Req oddKey = writeBlock(4, "01", "0", "A0A1A2A3A4");
    EXPECT_REPLY(oddKey, "6|-101|0|0|01020304||0");
    EXPECT_EQ(commands(), (std::vector<std::string>{"03", "22", "24"}));
    Req textKey = readBlock(4, "abcde");
    textKey.keyStringMode = 1;
    EXPECT_REPLY(textKey, "5|-101|0|0|01020304||0");

    // Failures aimed at one step: N replies pass, the next is refused.
    struct Aimed {
        int pass;
        Req req;
        const char *reply;
        const char *lastCommand;
    };
    Req haltRead = readBlock(4, kSector1KeyA);
    haltRead.halt = 1;
    haltRead.beep = 1;
    Req haltCardNo = cardNo("0", "0");
    haltCardNo.halt = 1;
    const Aimed aimed[] = {
        {4, readBlock(4, kSector1KeyA), "5|-7|0|0|01020304||0", "29"},
        {4, writeBlock(4, "01", "0", kSector1KeyA), "6|-8|0|0|01020304||0", "2a"},
        {5, haltRead, "5|-5|0|0|01020304||0", "26"},          // no beep after it
        {3, haltCardNo, "0|-5|0|0|||0", "26"},                // CardNo not yet set
        {4, mifare("M1IntialValue", 9, {"5", "7"}, kSector1KeyA), "9|-9|0|0|01020304||0", "2b"},
        {5, mifare("M1IntialValue", 9, {"5", "7"}, kSector1KeyA), "9|-10|0|0|01020304||0", "2c"},
        {4, mifare("M1IncreaseValue", 11, {"5", "1"}, kSector1KeyA), "11|-11|0|0|01020304||0", "2e"},
        {4, mifare("M1DecreaseValue", 12, {"5", "1"}, kSector1KeyA), "12|-12|0|0|01020304||0", "2d"},
    };
    for (const Aimed &a : aimed) {
        // a fresh card each time: the emulator carried out the step whose
        // reply was refused (a halted card stays halted)
        ctl("remove hf 0");
        ctl("place hf 0 mifare1k uid=01020304 key.1.a=A0A1A2A3A4A5");
        ctl("log clear");
        failReply(a.pass);
        EXPECT_REPLY(a.req, a.reply) << a.req.message().toStdString();
        EXPECT_EQ(commands().back(), a.lastCommand) << a.req.message().toStdString();
    }

    // no reader: the reply keeps the address the last open learned
    ctl("reader hf 0 detach");
    EXPECT_REPLY(readBlock(4, kSector1KeyA), "5|-1|0|0|||0");
}

TEST_F(TypeAWeb, ReaderIdRules)
{
    // Before any open the card object's address is 1, whatever the request says.
    ctl("reader hf 0 detach");
    Req r = cardNo("0", "0");
    r.readerId = 7;
    EXPECT_REPLY(r, "0|-1|0|1|||0");
    Req cos = cpuCos("0084000008");
    cos.readerId = 7;
    EXPECT_REPLY(cos, "19|-1|0|1|||0");

    // A reader at address 5: the address it reports replaces the request's,
    // on success and on failure alike.
    ctl("reader add hf 5");
    EXPECT_REPLY(r, "0|-3|0|5|||0");
    ctl("place hf 1 mifare1k uid=0a0b0c0d");
    EXPECT_REPLY(r, "0|1|0|5|0a0b0c0d|0a0b0c0d|0");
    Req wrongKey = readBlock(4, "000000000000");
    wrongKey.readerId = 7;
    EXPECT_REPLY(wrongKey, "5|-6|0|5|0a0b0c0d||0");
    EXPECT_REPLY(cos, "19|-14|0|5|||0");
    // It keeps that address when the reader goes away.
    ctl("reader hf 1 detach");
    EXPECT_REPLY(r, "0|-1|0|5|||0");
    // The des command uses no reader and echoes the request's address.
    Req des;
    des.name = "des";
    des.fid = 22;
    des.readerId = 7;
    des.params = QStringList{"ab", "1"};
    des.desKey = "12345678";
    des.desKeyMode = 1;
    EXPECT_REPLY(des, "22|1|0|7||ab|0");
}

TEST_F(TypeAWeb, ValueBlocks)
{
    ctl("place hf 0 mifare1k uid=01020304 value.5=-5");
    EXPECT_REPLY(mifare("M1GetValue", 10, {"5"}), "10|1|0|0|01020304|-5|-5");

    EXPECT_REPLY(mifare("M1IntialValue", 9, {"6", "300"}), "9|1|0|0|01020304|300|300");
    EXPECT_EQ(dataOf("2b").back(), "062c010000");
    EXPECT_EQ(get(0, "value.6"), "300");
    EXPECT_REPLY(mifare("M1IncreaseValue", 11, {"6", "20"}), "11|1|0|0|01020304|20|320");
    EXPECT_EQ(dataOf("2e").back(), "0614000000");
    EXPECT_REPLY(mifare("M1DecreaseValue", 12, {"6", "25"}), "12|1|0|0|01020304|25|295");
    EXPECT_EQ(get(0, "value.6"), "295");
    // a value text that is no number is refused, the value left as it was
    EXPECT_REPLY(mifare("M1IntialValue", 9, {"6", "abc"}), "9|-101|0|0|01020304||0");
    EXPECT_EQ(get(0, "value.6"), "295");
    EXPECT_REPLY(mifare("M1IntialValue", 9, {"6", "-1"}), "9|1|0|0|01020304|-1|-1");
    EXPECT_EQ(dataOf("2b").back(), "06ffffffff");
}

TEST_F(TypeAWeb, BlockWriteFormatsAndGbkRead)
{
    ctl("place hf 0 mifare1k uid=01020304 block.4=c4e3bac3");
    QString gbk = fields("5|1|0|0|01020304|") + QString::fromUtf8("你好") + QString(12, QChar(0)) +
                  fields("|0");
    EXPECT_EQ(show(send(readBlock(4, "FFFFFFFFFFFF", "1"))), show(gbk));

    EXPECT_REPLY(writeBlock(4, "0102", "0"), "6|1|0|0|01020304|01020000000000000000000000000000|0");
    EXPECT_EQ(get(0, "block.4"), "01020000000000000000000000000000");
    EXPECT_REPLY(writeBlock(4, "0102", "1"), "6|1|0|0|01020304|30313032000000000000000000000000|0");
    EXPECT_REPLY(writeBlock(4, "0102", "00"), "6|1|0|0|01020304|30313032000000000000000000000000|0");
    EXPECT_EQ(get(0, "block.4"), "30313032000000000000000000000000");
    // longer data is refused whole, not cut to the block
    const std::string before = get(0, "block.5");
    EXPECT_REPLY(writeBlock(5, "000102030405060708090a0b0c0d0e0f1011121314", "0"),
                 "6|-101|0|0|01020304||0");
    EXPECT_EQ(get(0, "block.5"), before);
}

TEST_F(TypeAWeb, SectorsOfA1KCard)
{
    ctl("place hf 0 mifare1k uid=01020304 key.1.a=A0A1A2A3A4A5 "
        "block.4=00112233445566778899aabbccddeeff block.5=0102 block.6=ff");
    const std::string trailer = get(0, "block.7");
    EXPECT_REPLY(mifare("M1ReadSector", 7, {"1", "0"}, kSector1KeyA),
                 "7|1|0|0|01020304|00112233445566778899aabbccddeeff"
                 "01020000000000000000000000000000ff000000000000000000000000000000|0");
    EXPECT_EQ(dataOf("28").back(), "6004a0a1a2a3a4a5");
    EXPECT_EQ(dataOf("29"), (std::vector<std::string>{"04", "05", "06"}));

    // 240 bytes of data do not fit the sector's 48: refused, nothing written.
    QString data;
    for (int i = 0; i < 240; ++i)
        data += QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0'));
    EXPECT_REPLY(mifare("M1WriteSector", 8, {"1", data, "0"}, kSector1KeyA), "8|-101|0|0|01020304||0");
    EXPECT_TRUE(dataOf("2a").empty());
    EXPECT_EQ(get(0, "block.4"), "00112233445566778899aabbccddeeff");
    // 48 bytes go to blocks 4 to 6, the trailer stays.
    const QString written = data.left(96);
    EXPECT_EQ(show(send(mifare("M1WriteSector", 8, {"1", written, "0"}, kSector1KeyA))),
              show(fields("8|1|0|0|01020304|") + written + fields("|0")));
    std::vector<std::string> blocks;
    for (const auto &d : dataOf("2a"))
        blocks.push_back(d.substr(0, 2));
    EXPECT_EQ(blocks, (std::vector<std::string>{"04", "05", "06"}));
    EXPECT_EQ(get(0, "block.4"), written.left(32).toStdString());
    EXPECT_EQ(get(0, "block.6"), written.mid(64, 32).toStdString());
    EXPECT_EQ(get(0, "block.7"), trailer);

    // A failed read ends the command with -7 alone: address query, request,
    // anticollision, authentication and the first read pass.
    ctl("log clear");
    failReply(5);
    EXPECT_REPLY(mifare("M1ReadSector", 7, {"1", "0"}, kSector1KeyA), "7|-7|0|0|01020304||0");
    EXPECT_EQ(dataOf("29"), (std::vector<std::string>{"04", "05"}));
    // A failed write ends the command: the block before it keeps its new
    // data, no block after it is written.
    ctl("log clear");
    failReply(5);
    EXPECT_REPLY(mifare("M1WriteSector", 8, {"1", "ee", "0"}, kSector1KeyA),
                 "8|-8|0|0|01020304||0");
    blocks.clear();
    for (const auto &d : dataOf("2a"))
        blocks.push_back(d.substr(0, 2));
    EXPECT_EQ(blocks, (std::vector<std::string>{"04", "05"}));
    EXPECT_EQ(get(0, "block.4"), "ee000000000000000000000000000000");
    EXPECT_EQ(get(0, "block.6"), written.mid(64, 32).toStdString());
}

TEST_F(TypeAWeb, LargeSectorsOfA4KCard)
{
    std::string place = "place hf 0 mifare4k uid=01020304 key.32.b=B0B1B2B3B4B5";
    QString expected;
    for (int b = 128; b < 143; ++b) {
        const QString block = QString("%1").arg(b, 2, 16, QLatin1Char('0')).repeated(16);
        place += " block." + std::to_string(b) + "=" + block.toStdString();
        expected += block;
    }
    ctl(place);
    const std::string trailer = get(0, "block.159");

    Req read = mifare("M1ReadSector", 7, {"32", "0"}, "B0B1B2B3B4B5");
    read.keyMode = 1;
    EXPECT_EQ(show(send(read)), show(fields("7|1|0|0|01020304|") + expected + fields("|0")));
    EXPECT_EQ(dataOf("28").back(), "6180b0b1b2b3b4b5");
    const auto reads = dataOf("29");
    ASSERT_EQ(reads.size(), 15u);
    EXPECT_EQ(reads.front(), "80");
    EXPECT_EQ(reads.back(), "8e");

    // Sector 33 starts at block 144; its trailer, block 159, is never written.
    QString data = QString("5a").repeated(240);
    EXPECT_EQ(show(send(mifare("M1WriteSector", 8, {"33", data, "0"}))),
              show(fields("8|1|0|0|01020304|") + data + fields("|0")));
    const auto writes = dataOf("2a");
    ASSERT_EQ(writes.size(), 15u);
    EXPECT_EQ(writes.front().substr(0, 2), "90");
    EXPECT_EQ(writes.back().substr(0, 2), "9e");
    EXPECT_EQ(get(0, "block.158"), QString("5a").repeated(16).toStdString());
    EXPECT_EQ(get(0, "block.159"), trailer);
}

TEST_F(TypeAWeb, DesOnCardData)
{
    ctl("place hf 0 mifare1k uid=01020304");
    // encrypt on the way to the card, decrypt on the way back
    EXPECT_REPLY(withDes(writeBlock(4, "00112233445566778899aabbccddeeff", "0"), 1, 0),
                 "6|1|0|0|01020304|b64cb5acdf11937f902b87a684ba5159|0");
    EXPECT_EQ(get(0, "block.4"), "b64cb5acdf11937f902b87a684ba5159");
    EXPECT_REPLY(withDes(readBlock(4), 2, 0),
                 "5|1|0|0|01020304|00112233445566778899aabbccddeeff|0");
    // doubled: the first 8 bytes and their complement fill the block
    EXPECT_REPLY(withDes(writeBlock(5, "0123456789ABCDEF", "0"), 1, 2),
                 "6|1|0|0|01020304|85e813540f0ab4054ab65b3d4b061518|0");
    EXPECT_EQ(get(0, "block.5"), "85e813540f0ab4054ab65b3d4b061518");
    EXPECT_REPLY(withDes(readBlock(5), 2, 2), "5|1|0|0|01020304|0123456789abcdef|0");
    // checked halves on a write give 8 bytes: the block gets zeros after
    // them, and the reply shows the 16 bytes written
    EXPECT_REPLY(withDes(writeBlock(6, "85e813540f0ab4054ab65b3d4b061518", "0"), 2, 2),
                 "6|1|0|0|01020304|0123456789abcdef0000000000000000|0");
    EXPECT_EQ(get(0, "block.6"), "0123456789abcdef0000000000000000");
    // single DES with a text key over both blocks of the padded data
    EXPECT_REPLY(withDes(writeBlock(4, "0123456789ABCDEF", "0"), 1, 0, "12345678", 1),
                 "6|1|0|0|01020304|46a7ce2d647f39f53d7595a98bff809d|0");

    // a sector doubled: its first 24 data bytes and their complement fill
    // blocks 4 to 6; the checked halves of the sector read give them back
    const QString plain = QString("0123456789abcdef").repeated(3);
    const QString stored = QString("85e813540f0ab405").repeated(3) +
                           QString("4ab65b3d4b061518").repeated(3);
    EXPECT_EQ(show(send(withDes(mifare("M1WriteSector", 8, {"1", plain, "0"}), 1, 2))),
              show(fields("8|1|0|0|01020304|") + stored + fields("|0")));
    EXPECT_EQ(get(0, "block.6"), stored.mid(64).toStdString());
    EXPECT_EQ(show(send(withDes(mifare("M1ReadSector", 7, {"1", "0"}), 2, 2))),
              show(fields("7|1|0|0|01020304|") + plain + fields("|0")));
    EXPECT_REPLY(withDes(writeBlock(4, "0123456789ABCDEF", "0"), 1, 0, "12345678", 1),
                 "6|1|0|0|01020304|46a7ce2d647f39f53d7595a98bff809d|0");

    // failures: bad DES key, check mismatch; nothing is written then
    ctl("log clear");
    EXPECT_REPLY(withDes(readBlock(4), 2, 0, "1234567", 1), "5|-101|0|0|01020304||0");
    EXPECT_REPLY(withDes(writeBlock(4, "00", "0"), 1, 0, "133457799BBCDFF"),
                 "6|-101|0|0|01020304||0");
    EXPECT_REPLY(withDes(writeBlock(4, "0011", "0"), 2, 2), "6|-102|0|0|01020304||0");
    EXPECT_EQ(dataOf("2a").size(), 0u);
    EXPECT_EQ(get(0, "block.4"), "46a7ce2d647f39f53d7595a98bff809d");
}

TEST_F(TypeAWeb, KeyBufferStaysWithItsConnection)
{
    ctl("place hf 0 mifare1k uid=01020304 key.1.a=A0A1A2A3A4A5 block.4=77");
    QWebSocket *other = connectClient();
    ASSERT_TRUE(other);
    Req reuse = readBlock(4, "ignored");
    reuse.keyStringMode = 5;

    // Nobody has set the buffer yet.
    EXPECT_REPLY(reuse, "5|-101|0|0|01020304||0");
    // This client sets it; it may reuse it, the other client may not.
    EXPECT_REPLY(readBlock(4, kSector1KeyA), "5|1|0|0|01020304|77000000000000000000000000000000|0");
    EXPECT_REPLY(reuse, "5|1|0|0|01020304|77000000000000000000000000000000|0");
    EXPECT_EQ(dataOf("28").back(), "6004a0a1a2a3a4a5");
    ctl("log clear");
    EXPECT_EQ(show(send(reuse, other)), show(fields("5|-101|0|0|01020304||0")));
    EXPECT_EQ(commands(), (std::vector<std::string>{"03", "22", "24"}));
    // A key text with a non-hex character is refused, also from the client
    // whose key the buffer holds: its bytes would be shifted or stale.
    Req partial = readBlock(4, "A0A1A2A3A4zz");
    ctl("log clear");
    EXPECT_REPLY(partial, "5|-101|0|0|01020304||0");
    EXPECT_EQ(commands(), (std::vector<std::string>{"03", "22", "24"}));

    // A key store index from the other client (a key the reader holds)
    // mixes the buffer: nobody reuses it afterwards.
    Req byIndex = readBlock(4, "3");
    byIndex.keyStringMode = 2;
    EXPECT_EQ(show(send(byIndex, other)), show(fields("5|-6|0|0|01020304||0")));
    EXPECT_EQ(dataOf("27").back(), "600403");
    EXPECT_REPLY(reuse, "5|-101|0|0|01020304||0");
}

TEST_F(TypeAWeb, CpuCard)
{
    ctl("place hf 0 typeacpu uid=11223344 ats=0578807002 "
        "apdu.0084000008=01020304050607089000");
    EXPECT_REPLY(cpuReset(), "17|1|0|0|11223344|0578807002|0");
    EXPECT_EQ(dataOf("31").back(), "2601");
    ctl("log clear");
    EXPECT_REPLY(cpuCos("0084000008"), "19|1|0|0||01020304050607089000|36864");
    // no search mode, request or activation: open, then the APDU alone
    EXPECT_EQ(commands(), (std::vector<std::string>{"03", "32"}));
    EXPECT_EQ(dataOf("32").back(), "0084000008");
    EXPECT_REPLY(cpuCos("00A40000"), "19|1|0|0||6d00|27904");

    // The largest APDU one reader frame carries (194 bytes) goes through;
    // one byte more is refused before anything reaches the card.
    const QString largest = QString("ab").repeated(194);
    EXPECT_REPLY(cpuCos(largest), "19|1|0|0||6d00|27904");
    EXPECT_EQ(get(0, "apdu.last"), largest.toStdString());
    ctl("log clear");
    EXPECT_REPLY(cpuCos(largest + "ab"), "19|-101|0|0|||0");
    // So is an odd number of hex digits, which would shift every byte.
    EXPECT_REPLY(cpuCos("0084 00000"), "19|-101|0|0|||0");
    EXPECT_EQ(dataOf("32").size(), 0u);
    EXPECT_REPLY(cpuCos("00 84 00 00 08"), "19|1|0|0||01020304050607089000|36864");

    // failures: a Mifare card cannot be activated; no activated card for an APDU
    ctl("remove hf 0");
    ctl("place hf 0 mifare1k uid=01020304");
    EXPECT_REPLY(cpuReset(), "17|-13|0|0|01020304||0");
    EXPECT_REPLY(cpuCos("0084000008"), "19|-14|0|0|||0");
}

// An anticollision reply that carries the card's memory byte and no UID
// bytes: the Mifare commands end with Result 0 before any key is sent, the
// CPU card activation goes on without a card number.
TEST_F(TypeAWeb, ZeroLengthUid)
{
    ctl("place hf 0 typeacpu uid=11223344 ats=0578807002");
    const Row rows[] = {
        {cardNo("0", "0"), "0|0|0|0|||0"},
        {readBlock(4), "5|0|0|0|||0"},
        {mifare("M1GetValue", 10, {"4"}), "10|0|0|0|||0"},
        {cpuReset(), "17|1|0|0||0578807002|0"},
    };
    for (const Row &row : rows) {
        ctl("log clear");
        ctl("fault hf 0 status 0 2");   // address query and request pass
        ctl("fault hf 0 garbage 0008000024000824");
        EXPECT_REPLY(row.req, row.reply) << row.req.message().toStdString();
        const auto cmds = commands();
        ASSERT_GE(cmds.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(cmds.begin(), cmds.begin() + 3),
                  (std::vector<std::string>{"03", "22", "24"}));
        EXPECT_EQ(dataOf("28").size() + dataOf("27").size(), 0u);
    }
    EXPECT_EQ(commands().back(), "31");
}

// Sector numbers to first blocks: 4 blocks below 32, 16 from 32 to 39 (the
// sectors past 39 are refused: see the parameter refusal table).
TEST_F(TypeAWeb, SectorNumbersMapToBlocks)
{
    ctl("place hf 0 mifare4k uid=01020304");
    struct Case {
        const char *sector;
        int keyMode;
        const char *auth;
        std::vector<std::string> reads;
        QString data;
    };
    const QString zeros = QString("00").repeated(16);
    const Case cases[] = {
        // block 0 is the manufacturer block: UID, its check byte, SAK, ATQA
        {"0", 0, "6000ffffffffffff", {"00", "01", "02"},
         "01020304041802" + QString("00").repeated(9) + zeros + zeros},
        {"31", 2, "617cffffffffffff", {"7c", "7d", "7e"}, zeros.repeated(3)},   // KeyMode 2: key B
    };
    for (const Case &c : cases) {
        ctl("log clear");
        Req r = mifare("M1ReadSector", 7, {c.sector, "0"});
        r.keyMode = c.keyMode;
        EXPECT_EQ(show(send(r)), show(fields("7|1|0|0|01020304|") + c.data + fields("|0")))
            << c.sector;
        EXPECT_EQ(dataOf("28"), std::vector<std::string>{c.auth}) << c.sector;
        EXPECT_EQ(dataOf("29"), c.reads) << c.sector;
    }
    // sector 39, the last large one, starts at block 240
    ctl("log clear");
    send(mifare("M1ReadSector", 7, {"39", "0"}));
    EXPECT_EQ(dataOf("28"), std::vector<std::string>{"60f0ffffffffffff"});
    EXPECT_EQ(dataOf("29").size(), 15u);
    EXPECT_EQ(dataOf("29").back(), "fe");
}

TEST_F(TypeAWeb, RepeatingCardNumberRepliesOnlyWhenACardAnswers)
{
    Req r = cardNo("0", "0");
    r.repeat = 1;
    client_->sendTextMessage(r.message());
    // Let it fail a few cycles before a card arrives.
    ASSERT_TRUE(waitFor([&] { return dataOf("22").size() >= 3; }));
    ctl("place hf 0 mifare1k uid=01020304");
    QSignalSpy &spy = spyOf(client_);
    if (spy.isEmpty())
        spy.wait(kWaitMs);
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(show(spy.at(0).at(0).toString()), show(fields("0|1|0|0|01020304|01020304|0")));
}

}  // namespace
