// NTAG, key download and NDEF message commands end to end: the real service,
// WebSocket clients and the emulated reader. Reply texts, page contents and
// request data are worked out by hand from the NTAG command layout, the
// NDEF record and TLV layouts and the Type 2 tag page layout.
#include <QtTest/QTest>

#include "typea_web.h"

using namespace typeaweb;

namespace {

const char *const kNtag = "place hf 0 ntag213";   // UID 04010203040506
const char *const kUid = "04010203040506";

Req ntagRead(int start, int count, int format = 0)
{
    return tagReq("ntag_read", 47,
                  {QString::number(start), QString::number(count), QString::number(format)});
}
Req ntagWrite(int start, int count, const QString &data, int format = 0)
{
    return tagReq("ntag_write", 48,
                  {QString::number(start), QString::number(count), data, QString::number(format)});
}
Req ntagAuth(const QString &password, int mode = 0)
{
    Req r = tagReq("ntag_auth", 46);
    r.keyString = password;
    r.keyStringMode = mode;
    return r;
}
Req downKey(const QString &index, const QString &key)
{
    return tagReq("downkey", 45, {index, key});
}
Req addRecord(int uri, const QString &payload)
{
    return tagReq("ndef_addrecord", 51, {QString::number(uri), payload});
}
Req clearRecords() { return tagReq("ndef_clearallrecords", 52); }
Req ndefWrite() { return tagReq("ndef_write", 53); }
Req ndefRead() { return tagReq("ndef_read", 54); }

// The reply text with `uid` in place of the '@' placeholder.
QString withUid(const char *reply)
{
    return fields(QString::fromUtf8(reply).replace('@', QLatin1String(kUid)));
}

class NtagWeb : public TypeAWeb {
protected:
    void expectReply(const Req &req, const char *reply, QWebSocket *ws = nullptr)
    {
        EXPECT_EQ(show(send(req, ws)), show(withUid(reply))) << show(req.message());
    }

    // Sends a command whose replies number `n` and returns them.
    QStringList sendMany(const Req &req, int n)
    {
        QSignalSpy &s = spy();
        const int before = s.count();
        client_->sendTextMessage(req.message());
        waitFor([&] { return s.count() >= before + n; });
        QStringList out;
        for (int i = before; i < s.count(); ++i)
            out << s.at(i).at(0).toString();
        return out;
    }

    // The replies `req` gives: it runs until its tag reads show in the log,
    // then a version request queued behind it marks its end.
    QStringList repliesUntilDone(const Req &req)
    {
        QSignalSpy &s = spy();
        const int before = s.count();
        client_->sendTextMessage(req.message());
        waitFor([&] { return !dataOf("c0").empty(); });
        client_->sendTextMessage(tagReq("ver", 14).message());
        waitFor([&] {
            return s.count() > before && s.last().at(0).toString().startsWith("14" + QString(kSplit));
        });
        QStringList out;
        for (int i = before; i < s.count() - 1; ++i)
            out << s.at(i).at(0).toString();
        return out;
    }

    std::vector<std::string> c0() { return dataOf("c0"); }
};

TEST_F(NtagWeb, ReadsFourPagesPerTagRead)
{
    ctl(std::string(kNtag) +
        " page.4=01020304 page.5=05060708 page.6=090a0b0c page.7=0d0e0f10 page.8=41424344");
    struct {
        Req req;
        const char *reply;
        std::vector<std::string> reads;
    } rows[] = {
        {ntagRead(4, 4), "47|1|0|1|@|0102030405060708090a0b0c0d0e0f10|0", {"10053004"}},
        // five pages: two reads, the last three pages of the second cut off
        {ntagRead(4, 5), "47|1|0|1|@|0102030405060708090a0b0c0d0e0f1041424344|0",
         {"10053004", "10053008"}},
        {ntagRead(8, 1, 1), "47|1|0|1|@|ABCD|0", {"10053008"}},   // GBK text
        // no page asked for: still one read, nothing replied
        {ntagRead(4, 0), "47|1|0|1|@||0", {"10053004"}},
    };
    for (const auto &row : rows) {
        ctl("log clear");
        expectReply(row.req, row.reply);
        EXPECT_EQ(c0(), row.reads) << show(row.req.message());
    }
}

TEST_F(NtagWeb, ReadsAWholeTagAndRefusesWhatTheBufferCannotHold)
{
    ctl("place hf 0 ntag215 page.4=a0a1a2a3 page.67=b0b1b2b3");
    const QString reply = send(ntagRead(4, 64));
    const QStringList f = reply.split(kSplit);
    ASSERT_EQ(f.size(), 7) << show(reply);
    EXPECT_EQ(f.at(1), "1");
    EXPECT_EQ(f.at(5).size(), 512);
    EXPECT_TRUE(f.at(5).startsWith("a0a1a2a3"));
    EXPECT_TRUE(f.at(5).endsWith("b0b1b2b3"));
    EXPECT_EQ(c0().size(), 16u);

    // 249 pages need 63 reads of 16 bytes: more than the 1000-byte buffer.
    ctl("log clear");
    expectReply(ntagRead(0, 249), "47|-101|0|1|@||0");
    EXPECT_TRUE(c0().empty());
}

TEST_F(NtagWeb, NtagReadFailures)
{
    // No card: the request fails; the reply keeps the request's reader address.
    expectReply(ntagRead(4, 4), "47|-3|0|1|||0");
    // Pages 4 on need the password for reading too.
    ctl(std::string(kNtag) + " auth0=04 prot=1");
    expectReply(ntagRead(4, 4), "47|-7|0|1|@||0");
    // A short answer from the reader is no data.
    ctl("remove hf 0");
    ctl(std::string(kNtag) + " page.4=01020304");
    ctl("log clear");
    expectReply(ntagRead(4, 4), "47|1|0|1|@|01020304000000000000000000000000|0");
    const auto frames = requests().size();
    failReply(static_cast<int>(frames) - 1);   // the one READ
    ctl("fault hf 0 short 1 1");
    expectReply(ntagRead(4, 4), "47|-7|0|1|@||0");
}

TEST_F(NtagWeb, WritesOnePagePerTagWrite)
{
    ctl(std::string(kNtag) + " page.6=ffffffff page.7=ffffffff page.8=ffffffff");
    // Data shorter than the pages is followed by zeros.
    expectReply(ntagWrite(6, 2, "01020304"), "48|1|0|1|@||0");
    EXPECT_EQ(c0(), (std::vector<std::string>{"100fa20601020304", "100fa20700000000"}));
    EXPECT_EQ(get(0, "page.6"), "01020304");
    EXPECT_EQ(get(0, "page.7"), "00000000");
    EXPECT_EQ(get(0, "page.8"), "ffffffff");

    ctl("log clear");
    expectReply(ntagWrite(8, 1, "AB", 1), "48|1|0|1|@||0");   // GBK text
    EXPECT_EQ(get(0, "page.8"), "41420000");

    // No page holds no data: the data is refused, nothing written.
    ctl("log clear");
    expectReply(ntagWrite(8, 0, "01020304"), "48|-101|0|1|@||0");
    EXPECT_TRUE(c0().empty());
}

TEST_F(NtagWeb, NtagWriteFailures)
{
    // Pages 6 on need the password: page 5 is written, page 6 refused.
    ctl(std::string(kNtag) + " auth0=06");
    expectReply(ntagWrite(5, 2, "1111111122222222"), "48|-8|0|1|@||0");
    EXPECT_EQ(get(0, "page.5"), "11111111");
    EXPECT_EQ(get(0, "page.6"), "00000000");

    // What the 1000-byte buffer cannot hold is refused before any write.
    ctl("log clear");
    expectReply(ntagWrite(4, 251, "01"), "48|-101|0|1|@||0");
    expectReply(ntagWrite(4, 1, QString(2002, QLatin1Char('a'))), "48|-101|0|1|@||0");
    EXPECT_TRUE(c0().empty());
}

TEST_F(NtagWeb, PasswordAuthentication)
{
    ctl(std::string(kNtag) + " pwd=11223344");
    ctl("log clear");
    expectReply(ntagAuth("11223344"), "46|1|0|1|@|0000|0");
    EXPECT_EQ(c0(), (std::vector<std::string>{"10051b11223344"}));
    EXPECT_EQ(get(0, "auth"), "1");

    // Seven characters: refused after the card was selected, nothing sent to it.
    ctl("log clear");
    expectReply(ntagAuth("1122334"), "46|-101|0|1|@||0");
    EXPECT_EQ(commands(), (std::vector<std::string>{"03", "22", "24"}));

    expectReply(ntagAuth("11223355"), "46|-6|0|1|@||0");   // wrong password

    // Any other KeyStringMode: four bytes of text.
    ctl("remove hf 0");
    ctl(std::string(kNtag) + " pwd=61626364");
    expectReply(ntagAuth("abcd", 1), "46|1|0|1|@|0000|0");
    expectReply(ntagAuth("abcde", 1), "46|-101|0|1|@||0");

    // A PACK other than 00 00 is not accepted.
    ctl("remove hf 0");
    ctl(std::string(kNtag) + " pwd=11223344 pack=8080");
    expectReply(ntagAuth("11223344"), "46|-6|0|1|@||0");
}

// The password goes through the Mifare key buffer, but never takes bytes
// from it: a text that is not 8 hex digits is refused, also from the
// connection whose key the buffer holds.
TEST_F(NtagWeb, PasswordTakesNoBytesFromTheKeyBuffer)
{
    QWebSocket *other = connectClient();
    ASSERT_TRUE(other);
    ctl("place hf 0 mifare1k uid=01020304 key.1.a=A0A1A2A3A4A5 block.4=77");
    Req m1 = tagReq("M1ReadBlock", 5, {"4", "0"});
    m1.keyString = "A0A1A2A3A4A5";
    EXPECT_EQ(show(send(m1)), show(fields("5|1|0|0|01020304|77000000000000000000000000000000|0")));
    ctl("remove hf 0");
    ctl(std::string(kNtag) + " pwd=112244a3");

    // "zz" is no hex: the fourth byte would be the one this client left.
    ctl("log clear");
    expectReply(ntagAuth("1122zz44"), "46|-101|0|1|@||0");
    expectReply(ntagAuth("1122zz44"), "46|-101|0|1|@||0", other);
    EXPECT_TRUE(c0().empty());
    EXPECT_EQ(get(0, "auth"), "0");

    // A whole password from the other client mixes the buffer: the first
    // client's Mifare key is no longer reused.
    expectReply(ntagAuth("11223344"), "46|-6|0|1|@||0", other);
    ctl("remove hf 0");
    ctl("place hf 0 mifare1k uid=01020304 key.1.a=A0A1A2A3A4A5 block.4=77");
    Req reuse = m1;
    reuse.keyStringMode = 5;
    EXPECT_EQ(show(send(reuse)), show(fields("5|-101|0|0|01020304||0")));
}

TEST_F(NtagWeb, KeyDownload)
{
    ctl("place hf 0 mifare1k uid=01020304 key.1.a=A0A1A2A3A4A5 block.4=77");
    QWebSocket *other = connectClient();
    ASSERT_TRUE(other);
    expectReply(downKey("3", "A0A1A2A3A4A5"), "45|1|0|1|||0");
    EXPECT_EQ(dataOf("37"), (std::vector<std::string>{"03a0a1a2a3a4a5"}));
    // No card was requested.
    EXPECT_EQ(commands(), (std::vector<std::string>{"03", "37"}));

    // The reader holds the key now.
    Req byIndex = tagReq("M1ReadBlock", 5, {"4", "0"});
    byIndex.keyString = "3";
    byIndex.keyStringMode = 2;
    EXPECT_EQ(show(send(byIndex)),
              show(fields("5|1|0|0|01020304|77000000000000000000000000000000|0")));

    ctl("log clear");
    const Row refused[] = {
        {downKey("4", "A0A1A2A3A4A"), "45|-101|0|1|||0"},     // 11 characters
        {downKey("4", "A0A1A2A3A4zz"), "45|-101|0|1|||0"},    // not all hex digits
        {downKey("40", "B0B1B2B3B4B5"), "45|-604|0|1|||0"},   // no such slot
    };
    for (const auto &row : refused)
        expectReply(row.req, row.reply);
    EXPECT_EQ(dataOf("37"), (std::vector<std::string>{"28b0b1b2b3b4b5"}));

    // The downloaded key stays in the key buffer for this connection only.
    expectReply(downKey("3", "A0A1A2A3A4A5"), "45|1|0|1|||0");
    Req reuse = tagReq("M1ReadBlock", 5, {"4", "0"});
    reuse.keyStringMode = 5;
    EXPECT_EQ(show(send(reuse)),
              show(fields("5|1|0|0|01020304|77000000000000000000000000000000|0")));
    EXPECT_EQ(show(send(reuse, other)), show(fields("5|-101|0|0|01020304||0")));
}

TEST_F(NtagWeb, CounterAndSignature)
{
    ctl(std::string(kNtag) + " counter=197121");
    expectReply(tagReq("ntag_counter", 49), "49|1|0|1|@|197121|197121");
    EXPECT_EQ(c0(), (std::vector<std::string>{"16"}));

    ctl("log clear");
    expectReply(tagReq("ntag_sign", 50),
                "50|1|0|1|@|000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f|0");
    EXPECT_EQ(c0(), (std::vector<std::string>{"10053c00"}));

    // A refusing status on the tag command itself.
    ctl("log clear");
    expectReply(tagReq("ntag_counter", 49), "49|1|0|1|@|197121|197121");
    const int before = static_cast<int>(requests().size()) - 1;
    failReply(before);
    expectReply(tagReq("ntag_counter", 49), "49|-7|0|1|@||0");
    failReply(before);
    expectReply(tagReq("ntag_sign", 50), "50|-7|0|1|@||0");
}

TEST_F(NtagWeb, HaltAfterSuccess)
{
    ctl(std::string(kNtag) + " counter=5");
    Req r = tagReq("ntag_counter", 49);
    r.halt = 1;
    ctl("log clear");
    expectReply(r, "49|1|0|1|@|5|5");
    EXPECT_EQ(commands().back(), "26");
    EXPECT_EQ(get(0, "state"), "halted");
}

TEST_F(NtagWeb, RecordsAccumulateUpToFive)
{
    expectReply(addRecord(0, "hello"), "51|1|0|1||hello|0");
    expectReply(addRecord(4, "a.io"), "51|2|0|1||a.io|4");
    // Another client adds to the same message.
    QWebSocket *other = connectClient();
    ASSERT_TRUE(other);
    expectReply(addRecord(0, "x"), "51|3|0|1||x|0", other);
    expectReply(addRecord(0, "y"), "51|4|0|1||y|0");
    expectReply(addRecord(0, "z"), "51|5|0|1||z|0");
    expectReply(addRecord(0, "full"), "51|-604|0|1|||0");
    expectReply(clearRecords(), "52|1|0|1|||0");
    expectReply(addRecord(0, "again"), "51|1|0|1||again|0");
    // A text no record holds (a Text record carries 252 bytes).
    expectReply(addRecord(0, QString(253, QLatin1Char('t'))), "51|-604|0|1|||0");
    EXPECT_TRUE(requests().empty());   // no reader involved
}

TEST_F(NtagWeb, WritesTheHeldMessageOntoAnNtag)
{
    ctl(std::string(kNtag) + " page.7=ffffffff");
    // Text "hi", URI code 4 with "a.io", UTF-8 text "é".
    expectReply(addRecord(0, "hi"), "51|1|0|1||hi|0");
    expectReply(addRecord(4, "a.io"), "51|2|0|1||a.io|4");
    expectReply(addRecord(0, QString::fromUtf8("\xc3\xa9")), "51|3|0|1||\xc3\xa9|0");
    ctl("log clear");
    expectReply(ndefWrite(), "53|1|0|1|@||0");
    // 03 1b | 91 01 05 54 02 65 6e 68 69 | 11 01 05 55 04 61 2e 69 6f |
    // 51 01 05 54 02 65 6e c3 a9 | fe
    const std::vector<std::string> pages = {"031b9101", "05540265", "6e686911", "01055504",
                                            "612e696f", "51010554", "02656ec3", "a9fe0000"};
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(get(0, "page." + std::to_string(4 + i)), pages[i]) << i;
    // The capability container is read first, then one write per page.
    EXPECT_EQ(c0().size(), 1 + pages.size());
    EXPECT_EQ(c0().front(), "10053003");

    // The records stay held: read back from the tag, they are the same.
    const QStringList replies = sendMany(ndefRead(), 3);
    EXPECT_EQ(replies, (QStringList{withUid("54|0|0|1|@|hi|0"), withUid("54|1|0|1|@|a.io|4"),
                                    withUid("54|2|0|1|@|\xc3\xa9|0")}));

    // An emptied holder writes the empty message.
    expectReply(clearRecords(), "52|1|0|1|||0");
    ctl("log clear");
    expectReply(ndefWrite(), "53|1|0|1|@||0");
    EXPECT_EQ(c0(), (std::vector<std::string>{"10053003", "100fa2040300fe00"}));
}

TEST_F(NtagWeb, WritesTheHeldMessageOntoAMifareCard)
{
    ctl("place hf 0 mifare1k uid=01020304 block.5=55");
    expectReply(ndefWrite(), "53|1|0|1|01020304||0");
    EXPECT_EQ(get(0, "block.1"), "140103e103e103e103e103e103e103e1");
    EXPECT_EQ(get(0, "block.4"), "00000300fe0000000000000000000000");
    EXPECT_EQ(get(0, "block.5"), "55000000000000000000000000000000");
    // Both sectors with key B, the transport key.
    EXPECT_EQ(dataOf("28"), (std::vector<std::string>{"6101ffffffffffff", "6104ffffffffffff"}));
    // The trailers of the sectors it used: public key A, key B the transport
    // key. Sector 2 stays as it was.
    EXPECT_EQ(get(0, "block.3"), "a0a1a2a3a4a5787788c1ffffffffffff");
    EXPECT_EQ(get(0, "block.7"), "d3f7d3f7d3f77f078840ffffffffffff");
    EXPECT_EQ(get(0, "block.11"), "ffffffffffffff078069ffffffffffff");

    // So the transport key opens block 4 only as key B; as key A, the
    // default of every request, it fails. The public keys A read.
    const QString block4 = QStringLiteral("01020304|00000300fe0000000000000000000000|0");
    const struct {
        int keyMode;
        const char *key;
        int block;
        QString reply;
    } reads[] = {
        {0, "FFFFFFFFFFFF", 4, QStringLiteral("5|-6|0|0|01020304||0")},
        {1, "FFFFFFFFFFFF", 4, "5|1|0|0|" + block4},
        {0, "D3F7D3F7D3F7", 4, "5|1|0|0|" + block4},
        {0, "FFFFFFFFFFFF", 8, QStringLiteral("5|1|0|0|01020304|00000000000000000000000000000000|0")},
        {0, "A0A1A2A3A4A5", 1, QStringLiteral("5|1|0|0|01020304|140103e103e103e103e103e103e103e1|0")},
    };
    for (const auto &r : reads) {
        Req m1 = tagReq("M1ReadBlock", 5, {QString::number(r.block), "0"});
        m1.keyMode = r.keyMode;
        m1.keyString = QString::fromLatin1(r.key);
        EXPECT_EQ(show(send(m1)), show(fields(r.reply))) << r.keyMode << " " << r.key << " " << r.block;
    }
    // Key B writes the transport trailer back, and key A opens it again.
    Req restore = tagReq("M1WriteBlock", 6, {"7", "FFFFFFFFFFFFFF078069FFFFFFFFFFFF", "0"});
    restore.keyMode = 1;
    EXPECT_EQ(show(send(restore)), show(fields("6|1|0|0|01020304|ffffffffffffff078069ffffffffffff|0")));
    EXPECT_EQ(show(send(tagReq("M1ReadBlock", 5, {"4", "0"}))), show(fields("5|1|0|0|" + block4)));
}

TEST_F(NtagWeb, NdefWriteFailures)
{
    expectReply(ndefWrite(), "53|-3|0|1|||0");   // no card
    // A card of neither layout.
    ctl("place hf 0 typeacpu uid=11223344");
    expectReply(ndefWrite(), "53|-604|0|1|11223344||0");
}

// The NTAG213's data area is pages 4 to 39 (144 bytes); after it come the
// lock, configuration and password pages.
TEST_F(NtagWeb, NdefWriteFitsTheTagsDataArea)
{
    const struct {
        int textLength;   // message TLV: 10 bytes more
        const char *reply;
        int pagesWritten;
    } rows[] = {
        {134, "53|1|0|1|@||0", 36},
        {135, "53|-604|0|1|@||0", 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.textLength);
        if (&row != rows)
            ctl("remove hf 0");
        ctl(kNtag);
        std::vector<std::string> before;
        for (int p = 0; p < 45; ++p)
            before.push_back(get(0, "page." + std::to_string(p)));
        expectReply(clearRecords(), "52|1|0|1|||0");
        const QString text(row.textLength, QLatin1Char('t'));
        expectReply(addRecord(0, text), qPrintable("51|1|0|1||" + text + "|0"));
        ctl("log clear");
        expectReply(ndefWrite(), row.reply);
        const std::vector<std::string> tagCommands = c0();
        ASSERT_EQ(tagCommands.size(), size_t(1 + row.pagesWritten));
        EXPECT_EQ(tagCommands.front(), "10053003");
        for (int p = 0; p < 45; ++p) {
            if (p >= 4 && p < 4 + row.pagesWritten)
                continue;
            EXPECT_EQ(get(0, "page." + std::to_string(p)), before[size_t(p)]) << p;
        }
        if (row.pagesWritten > 0) {
            EXPECT_EQ(get(0, "page.4"), "038dd101");
            EXPECT_EQ(get(0, "page.39"), "747474fe");
        }
    }
}

TEST_F(NtagWeb, ReadRepliesOncePerRecordWithText)
{
    // Two Text records, "hi" and "yo".
    ctl(std::string(kNtag) + " page.4=03129101 page.5=05540265 page.6=6e686951 "
                             "page.7=01055402 page.8=656e796f page.9=fe000000");
    // The service has not opened the reader through its NDEF object yet: the
    // read goes to the address just learned all the same.
    const QStringList replies = sendMany(ndefRead(), 2);
    EXPECT_EQ(replies, (QStringList{withUid("54|0|0|1|@|hi|0"), withUid("54|1|0|1|@|yo|0")}));
    for (const auto &f : requests())
        EXPECT_EQ(f.substr(4, 4), "0000") << f;

    // The holder now holds what was read: written onto another tag, the
    // same bytes arrive.
    ctl("remove hf 0");
    ctl(std::string(kNtag));
    expectReply(ndefWrite(), "53|1|0|1|@||0");
    EXPECT_EQ(get(0, "page.6"), "6e686951");
    EXPECT_EQ(get(0, "page.9"), "fe000000");
}

TEST_F(NtagWeb, ReadOfAMessageWithoutTextRepliesNothing)
{
    ctl(std::string(kNtag) + " page.4=0300fe00");
    EXPECT_TRUE(repliesUntilDone(ndefRead()).isEmpty());
    EXPECT_EQ(get(0, "state"), "active");
}

TEST_F(NtagWeb, NdefReadFailures)
{
    expectReply(ndefRead(), "54|-3|0|1|||0");   // no card
    // A blank tag holds no message; the held records are gone after it.
    expectReply(addRecord(0, "kept"), "51|1|0|1||kept|0");
    ctl(std::string(kNtag));
    expectReply(ndefRead(), "54|-604|0|1|@||0");
    expectReply(addRecord(0, "new"), "51|1|0|1||new|0");
}

TEST_F(NtagWeb, ReadHaltFailureRepliesOnceMore)
{
    ctl(std::string(kNtag) + " page.4=03099101 page.5=05540265 page.6=6e6869fe");
    Req r = ndefRead();
    r.halt = 1;
    ctl("log clear");
    EXPECT_EQ(sendMany(r, 1), (QStringList{withUid("54|0|0|1|@|hi|0")}));
    // The halt follows the record replies.
    ASSERT_TRUE(waitFor([&] { return commands().back() == "26"; }));
    const int beforeHalt = static_cast<int>(requests().size()) - 1;
    ctl("remove hf 0");
    ctl(std::string(kNtag) + " page.4=03099101 page.5=05540265 page.6=6e6869fe");
    failReply(beforeHalt);
    EXPECT_EQ(sendMany(r, 2),
              (QStringList{withUid("54|0|0|1|@|hi|0"), withUid("54|-5|0|1|@|hi|0")}));
}

}  // namespace
