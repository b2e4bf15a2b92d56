// ISO 15693 tag commands end to end: the real service, a WebSocket client and
// the emulated reader. Reply texts and frame bytes are worked out by hand.
#include <QtTest/QTest>

#include "typea_web.h"

using namespace typeaweb;

namespace {

// The tag E0 04 01 00 12 34 56 78 reports its UID least significant byte first.
const char *const kTag = "place hf 0 iso15693 uid=E004010012345678 blocks=28 blocksize=4 "
                         "data=1122334455667788";

Req cardUid() { return tagReq("Request15693CardUID", 2); }
Req readBlocks(int start, int count, const char *format = "0")
{
    return tagReq("ISO15693ReadBlock", 37,
                  {QString::number(start), QString::number(count), QString::fromLatin1(format)});
}
Req writeBlock(int block, const QString &data, const char *format = "0")
{
    return tagReq("ISO15693WriteBlock", 38, {QString::number(block), data, QString::fromLatin1(format)});
}
Req writeMulti(int start, const QString &data, const char *format = "0")
{
    return tagReq("ISO15693WriteMultiBlock", 72,
                  {QString::number(start), data, QString::fromLatin1(format)});
}

#define EXPECT_REPLY(req, text) \
    EXPECT_EQ(show(send(req)), show(fields(text))) << (req).message().toStdString()

using Strings = std::vector<std::string>;

TEST_F(TypeAWeb, Iso15693CommandsTable)
{
    ctl(kTag);
    const QString gbk = QString::fromUtf8("\u4f60\u597d");   // GBK c4 e3 ba c3
    const Row rows[] = {
        {cardUid(), "2|1|0|0|78563412000104e0|78563412000104e0|0"},
        {readBlocks(0, 2), "37|1|0|1|78563412000104e0|1122334455667788|0"},
        {tagReq("ISO15693GetInformation", 44), "44|1|0|1|78563412000104e0|0f78563412000104e000001b0301|0"},
        // one block: padded with zeros; more than the block is refused whole
        {writeBlock(3, "1122"), "38|1|0|1|78563412000104e0|11220000|0"},
        {writeBlock(4, "112233445566"), "38|-101|0|1|78563412000104e0||0"},
        {readBlocks(4, 1), "37|1|0|1|78563412000104e0|00000000|0"},
        {writeBlock(4, "11223344"), "38|1|0|1|78563412000104e0|11223344|0"},
        {writeBlock(5, gbk, "1"), "38|1|0|1|78563412000104e0|c4e3bac3|0"},
        {readBlocks(5, 1, "1"), "37|1|0|1|78563412000104e0|" "\xe4\xbd\xa0\xe5\xa5\xbd" "|0"},
        {readBlocks(2, 3), "37|1|0|1|78563412000104e0|000000001122000011223344|0"},
        // six bytes make two blocks, the second padded
        {writeMulti(6, "010203040506"), "72|1|0|1|78563412000104e0|0102030405060000|0"},
        {writeMulti(8, gbk + "A", "1"), "72|1|0|1|78563412000104e0|c4e3bac341000000|0"},
        {readBlocks(6, 4), "37|1|0|1|78563412000104e0|0102030405060000c4e3bac341000000|0"},
        {tagReq("ISO15693LockBlock", 39, {"7"}), "39|1|0|1|78563412000104e0||0"},
        {tagReq("ISO15693WriteAFI", 40, {"18"}), "40|1|0|1|78563412000104e0||0"},
        {tagReq("ISO15693LockAFI", 41), "41|1|0|1|78563412000104e0||0"},
        {tagReq("ISO15693WriteDSFID", 42, {"171"}), "42|1|0|1|78563412000104e0||0"},
        {tagReq("ISO15693LockDSFID", 43), "43|1|0|1|78563412000104e0||0"},
        {tagReq("ISO15693GetInformation", 44), "44|1|0|1|78563412000104e0|0f78563412000104e0ab121b0301|0"},
        // no number reads as 0: block 0, one block, hex
        {readBlocks(0, 1, "x"), "37|1|0|1|78563412000104e0|11223344|0"},
    };
    for (const Row &row : rows)
        EXPECT_REPLY(row.req, row.reply);

    const char *const blocks[][2] = {
        {"3", "11220000"}, {"4", "11223344"}, {"5", "c4e3bac3"}, {"6", "01020304"},
        {"7", "05060000"}, {"8", "c4e3bac3"}, {"9", "41000000"}, {"10", "00000000"},
    };
    for (const auto &b : blocks)
        EXPECT_EQ(get(0, std::string("block.") + b[0]), b[1]) << b[0];
    EXPECT_EQ(get(0, "lock.7"), "1");
    EXPECT_EQ(get(0, "lock.6"), "0");
    EXPECT_EQ(get(0, "afi"), "12");
    EXPECT_EQ(get(0, "dsfid"), "ab");
    EXPECT_EQ(get(0, "afilock"), "1");
    EXPECT_EQ(get(0, "dsfidlock"), "1");
}

TEST_F(TypeAWeb, Iso15693FramesOfOneCommand)
{
    ctl(kTag);
    // open (address query), mode '1', inventory, select by UID, then one
    // read per block
    EXPECT_REPLY(readBlocks(2, 3), "37|1|0|1|78563412000104e0|000000000000000000000000|0");
    EXPECT_EQ(commands(), (Strings{"03", "20", "70", "72", "74", "74", "74"}));
    EXPECT_EQ(dataOf("20"), Strings{"31"});
    EXPECT_EQ(dataOf("70"), Strings{""});
    EXPECT_EQ(dataOf("72"), Strings{"78563412000104e0"});
    EXPECT_EQ(dataOf("74"), (Strings{"2278563412000104e00201", "2278563412000104e00301",
                                     "2278563412000104e00401"}));

    // the mode is set now; a write learns the block size first
    ctl("log clear");
    EXPECT_REPLY(writeBlock(1, "aabbccdd"), "38|1|0|1|78563412000104e0|aabbccdd|0");
    EXPECT_EQ(commands(), (Strings{"03", "70", "72", "7b", "75"}));
    EXPECT_EQ(dataOf("7b"), Strings{"2278563412000104e0"});
    EXPECT_EQ(dataOf("75"), Strings{"2278563412000104e001aabbccdd"});

    // two blocks of a multi-block write go out as two single-block writes
    ctl("log clear");
    EXPECT_REPLY(writeMulti(20, "0102030405"), "72|1|0|1|78563412000104e0|0102030405000000|0");
    EXPECT_EQ(dataOf("75"), (Strings{"2278563412000104e01401020304", "2278563412000104e01505000000"}));
}

// Every request after the inventory is addressed (0x20) to the tag's UID.
// Writes and locks of manufacturer 0x07 (UID byte 6) add the option flag.
TEST_F(TypeAWeb, Iso15693RequestFlagsByMaker)
{
    struct Case {
        const char *maker;
        const char *uidLsbFirst;
        const char *flags;
    };
    const Case cases[] = {
        {"05", "78563412000105e0", "22"},
        {"07", "78563412000107e0", "62"},
        {"04", "78563412000104e0", "22"},
        {"16", "78563412000116e0", "22"},
    };
    for (const Case &c : cases) {
        ctl("remove hf 0");
        ctl(std::string(kTag) + " maker=" + c.maker);
        ctl("log clear");
        const std::string uid = c.uidLsbFirst;
        const QString card = QString::fromStdString(uid);
        EXPECT_EQ(show(send(writeBlock(2, "01020304"))),
                  show(fields("38|1|0|1|") + card + fields("|01020304|0")));
        EXPECT_EQ(show(send(readBlocks(2, 1))), show(fields("37|1|0|1|") + card + fields("|01020304|0")));
        send(tagReq("ISO15693LockBlock", 39, {"2"}));
        send(tagReq("ISO15693WriteAFI", 40, {"1"}));
        send(tagReq("ISO15693LockAFI", 41));
        send(tagReq("ISO15693WriteDSFID", 42, {"2"}));
        send(tagReq("ISO15693LockDSFID", 43));
        const std::string f = c.flags;
        EXPECT_EQ(dataOf("75"), Strings{f + uid + "0201020304"}) << c.maker;
        EXPECT_EQ(dataOf("76"), Strings{f + uid + "02"}) << c.maker;
        EXPECT_EQ(dataOf("77"), Strings{f + uid + "01"}) << c.maker;
        EXPECT_EQ(dataOf("78"), Strings{f + uid}) << c.maker;
        EXPECT_EQ(dataOf("79"), Strings{f + uid + "02"}) << c.maker;
        EXPECT_EQ(dataOf("7a"), Strings{f + uid}) << c.maker;
        EXPECT_EQ(dataOf("74"), Strings{"22" + uid + "0201"}) << c.maker;
        EXPECT_EQ(dataOf("7b"), Strings{"22" + uid}) << c.maker;
        EXPECT_EQ(get(0, "lock.2"), "1") << c.maker;
        EXPECT_EQ(get(0, "dsfidlock"), "1") << c.maker;
    }
}

// Two tags in the field: the first one placed is the one the inventory finds,
// and every later request reaches it alone. Unaddressed, each request would
// be carried out by both tags and their answers would collide.
TEST_F(TypeAWeb, Iso15693TwoTagsOnlyTheInventoriedTagIsReached)
{
    struct Case {
        const char *maker;
        Req req;
        const char *reply;   // '#': the first tag's UID, LSB first
        Strings air;         // every request after the select, "command:data"
        const char *key;
        const char *first, *second;
    };
    const Case cases[] = {
        {"04", writeBlock(5, "a1a2a3a4"), "38|1|0|1|#|a1a2a3a4|0", {"7b:22#", "75:22#05a1a2a3a4"},
         "block.5", "a1a2a3a4", "00000000"},
        {"04", tagReq("ISO15693LockBlock", 39, {"3"}), "39|1|0|1|#||0", {"76:22#03"},
         "lock.3", "1", "0"},
        {"04", readBlocks(0, 1), "37|1|0|1|#|11223344|0", {"74:22#0001"},
         "block.0", "11223344", "55667788"},
        {"04", tagReq("ISO15693GetInformation", 44), "44|1|0|1|#|0f#00001b0301|0", {"7b:22#"},
         "state", "selected", "ready"},
        {"04", writeMulti(6, "0102030405"), "72|1|0|1|#|0102030405000000|0",
         {"7b:22#", "75:22#0601020304", "75:22#0705000000"}, "block.7", "05000000", "00000000"},
        {"04", tagReq("ISO15693WriteAFI", 40, {"18"}), "40|1|0|1|#||0", {"77:22#12"},
         "afi", "12", "00"},
        {"07", writeBlock(5, "a1a2a3a4"), "38|1|0|1|#|a1a2a3a4|0", {"7b:22#", "75:62#05a1a2a3a4"},
         "block.5", "a1a2a3a4", "00000000"},
        {"07", tagReq("ISO15693LockBlock", 39, {"3"}), "39|1|0|1|#||0", {"76:62#03"},
         "lock.3", "1", "0"},
    };
    const auto afterSelect = [this] {
        Strings out;
        bool selected = false;
        for (const std::string &f : requests()) {
            const std::string cmd = f.substr(8, 2);
            if (selected)
                out.push_back(cmd + ":" + f.substr(10, f.size() - 12));
            selected = selected || cmd == "72";
        }
        return out;
    };
    for (const Case &c : cases) {
        const std::string uid = std::string("7856341200" "01") + c.maker + "e0";
        const auto withUid = [&uid](std::string text) {
            for (size_t at; (at = text.find('#')) != std::string::npos;)
                text.replace(at, 1, uid);
            return text;
        };
        const std::string maker = std::string(" maker=") + c.maker;
        ctl("remove hf 0");
        ctl("place hf 0 iso15693 uid=E004010012345678 data=11223344" + maker);
        ctl("place hf 0 iso15693 uid=E004010087654321 data=55667788" + maker);
        ctl("log clear");
        const std::string what = c.req.message().toStdString() + " maker " + c.maker;
        EXPECT_EQ(show(send(c.req)), show(fields(QString::fromStdString(withUid(c.reply))))) << what;
        Strings air;
        for (const std::string &a : c.air)
            air.push_back(withUid(a));
        EXPECT_EQ(afterSelect(), air) << what;
        EXPECT_EQ(get(0, c.key), c.first) << what;
        EXPECT_EQ(get(1, c.key), c.second) << what;
    }
}

TEST_F(TypeAWeb, Iso15693QuietAfterSuccess)
{
    // the reader reports its own address; the tag UID reply carries it
    ctl("reader hf 0 detach");
    ctl("reader add hf 5");
    ctl(std::string(kTag).replace(9, 1, "1"));   // the same tag on reader 1
    Req uid = cardUid();
    uid.readerId = 7;
    uid.halt = 1;
    uid.beep = 2;
    EXPECT_REPLY(uid, "2|1|0|5|78563412000104e0|78563412000104e0|0");
    EXPECT_EQ(commands(1), (Strings{"03", "20", "70", "72", "71", "06"}));
    EXPECT_EQ(dataOf("71", 1), Strings{"78563412000104e0"});
    EXPECT_EQ(dataOf("06", 1), Strings{"030002"});
    EXPECT_EQ(get(0, "state", 1), "quiet");
    // a quiet tag answers no inventory
    EXPECT_REPLY(uid, "2|-3|0|5|||0");

    ctl("remove hf 1");
    ctl(std::string(kTag).replace(9, 1, "1"));
    Req read = readBlocks(0, 1);
    read.halt = 1;
    EXPECT_REPLY(read, "37|1|0|1|78563412000104e0|11223344|0");
    EXPECT_EQ(get(0, "state", 1), "quiet");

    // the stay-quiet fails: -5, without CardNo for the UID request only;
    // data the command produced before it stays in the reply
    struct Aimed {
        int pass;
        Req req;
        const char *reply;
    };
    Req write = writeBlock(0, "01");
    write.halt = 1;
    Req info = tagReq("ISO15693GetInformation", 44);
    info.halt = 1;
    const Aimed aimed[] = {
        {3, uid, "2|-5|0|5|||0"},
        {4, read, "37|-5|0|1|78563412000104e0|11223344|0"},
        {5, write, "38|-5|0|1|78563412000104e0|01000000|0"},
        {4, info, "44|-5|0|1|78563412000104e0|0f78563412000104e000001b0301|0"},
    };
    for (const Aimed &a : aimed) {
        ctl("remove hf 1");
        ctl(std::string(kTag).replace(9, 1, "1"));
        ctl("log clear");
        failReply(a.pass, 1);
        EXPECT_REPLY(a.req, a.reply);
        EXPECT_EQ(commands(1).back(), "71") << a.req.message().toStdString();
    }
}

}  // namespace
