// ISO 15693 tag commands end to end, the failing and bounding paths: no
// reader, no tag, refused writes, unusable data and block numbers, block
// sizes learned from the tag, and the forced search-mode switch.
#include <QtTest/QTest>

#include "typea_web.h"

using namespace typeaweb;

namespace {

const std::string kTag = "place hf 0 iso15693 uid=E004010012345678 ";
const char *const kCard = "78563412000104e0";

Req readBlocks(int start, int count)
{
    return tagReq("ISO15693ReadBlock", 37, {QString::number(start), QString::number(count), "0"});
}
Req writeBlock(int block, const QString &data)
{
    return tagReq("ISO15693WriteBlock", 38, {QString::number(block), data, "0"});
}
Req writeMulti(int start, const QString &data)
{
    return tagReq("ISO15693WriteMultiBlock", 72, {QString::number(start), data, "0"});
}
Req lockBlock(int block) { return tagReq("ISO15693LockBlock", 39, {QString::number(block)}); }
Req getInfo() { return tagReq("ISO15693GetInformation", 44); }

// "37|-7|0|1|#||0" with the tag's UID text in place of '#'.
QString expected(const char *text)
{
    return fields(text).replace(QLatin1Char('#'), QLatin1String(kCard));
}

#define EXPECT_REPLY(req, text) \
    EXPECT_EQ(show(send(req)), show(expected(text))) << (req).message().toStdString()

using Strings = std::vector<std::string>;

TEST_F(TypeAWeb, Iso15693NoReaderNoTagRefusals)
{
    EXPECT_REPLY(tagReq("Request15693CardUID", 2), "2|-3|0|0|||0");
    EXPECT_REPLY(readBlocks(0, 1), "37|-3|0|1|||0");
    EXPECT_REPLY(tagReq("ISO15693WriteAFI", 40, {"1"}), "40|-3|0|1|||0");
    EXPECT_REPLY(getInfo(), "44|-3|0|1|||0");

    ctl(kTag + "blocks=28 locked=3 afilocked=1 dsfidlocked=1 data=0000000000000000000000000a0b0c0d");
    const Row rows[] = {
        {writeBlock(3, "01"), "38|-8|0|1|#||0"},
        {lockBlock(3), "39|-8|0|1|#||0"},
        {tagReq("ISO15693WriteAFI", 40, {"1"}), "40|-8|0|1|#||0"},
        {tagReq("ISO15693LockAFI", 41), "41|-8|0|1|#||0"},
        {tagReq("ISO15693WriteDSFID", 42, {"1"}), "42|-8|0|1|#||0"},
        {tagReq("ISO15693LockDSFID", 43), "43|-8|0|1|#||0"},
        {lockBlock(28), "39|-8|0|1|#||0"},   // no such block on this tag
        {readBlocks(27, 2), "37|-7|0|1|#||0"},   // block 28 does not exist
        {readBlocks(0, 0), "37|1|0|1|#||0"},     // nothing asked, nothing read
        {readBlocks(3, -2), "37|1|0|1|#||0"},
        {writeBlock(1, ""), "38|-101|0|1|#||0"},
        {writeBlock(1, "zz"), "38|-101|0|1|#||0"},
        {writeMulti(1, ""), "72|-101|0|1|#||0"},
        // the blocks before the locked one stay written
        {writeMulti(2, "1122334455667788"), "72|-8|0|1|#||0"},
    };
    for (const Row &row : rows)
        EXPECT_REPLY(row.req, row.reply);
    EXPECT_EQ(get(0, "block.1"), "00000000");
    EXPECT_EQ(get(0, "block.2"), "11223344");
    EXPECT_EQ(get(0, "block.3"), "0a0b0c0d");
    EXPECT_EQ(get(0, "afi"), "00");
    EXPECT_EQ(get(0, "dsfid"), "00");

    ctl("reader hf 0 detach");
    EXPECT_REPLY(readBlocks(0, 1), "37|-1|0|1|||0");
}

// Block numbers travel as one byte; nothing may wrap around to block 0.
TEST_F(TypeAWeb, Iso15693BlockRangeAndDataBounds)
{
    ctl(kTag + "blocks=256 blocksize=4 data=a0a1a2a3");
    const QString twelve = QStringLiteral("0102030405060708090a0b0c");
    ctl("log clear");
    const Row refused[] = {
        {writeMulti(254, twelve), "72|-101|0|1|#||0"},
        {writeMulti(-1, "01"), "72|-101|0|1|#||0"},
        {writeMulti(0, QString(1002, QLatin1Char('a'))), "72|-101|0|1|#||0"},   // 501 bytes
        {writeBlock(256, "01"), "38|-101|0|1|#||0"},
        {writeBlock(-1, "01"), "38|-101|0|1|#||0"},
        {lockBlock(256), "39|-101|0|1|#||0"},
        {lockBlock(-256), "39|-101|0|1|#||0"},
        {readBlocks(255, 2), "37|-101|0|1|#||0"},
        {readBlocks(-1, 1), "37|-101|0|1|#||0"},
        // an odd number of hex digits would shift every byte
        {writeBlock(0, "a0a1a2a"), "38|-101|0|1|#||0"},
        {writeMulti(0, "01 02 03 0"), "72|-101|0|1|#||0"},
    };
    for (const Row &row : refused)
        EXPECT_REPLY(row.req, row.reply);
    EXPECT_EQ(dataOf("75"), Strings{});
    EXPECT_EQ(dataOf("76"), Strings{});
    EXPECT_EQ(dataOf("74"), Strings{});
    EXPECT_EQ(get(0, "block.0"), "a0a1a2a3");
    EXPECT_EQ(get(0, "lock.0"), "0");

    // the last blocks themselves are fine
    EXPECT_REPLY(writeMulti(253, twelve), "72|1|0|1|#|0102030405060708090a0b0c|0");
    EXPECT_EQ(get(0, "block.255"), "090a0b0c");
    EXPECT_REPLY(readBlocks(254, 2), "37|1|0|1|#|05060708090a0b0c|0");
    EXPECT_REPLY(writeBlock(255, "ff"), "38|1|0|1|#|ff000000|0");
    EXPECT_REPLY(lockBlock(255), "39|1|0|1|#||0");
    EXPECT_EQ(get(0, "lock.255"), "1");
    EXPECT_EQ(get(0, "block.0"), "a0a1a2a3");

    // exactly 500 bytes are taken: 125 blocks from block 100 on
    QString data;
    for (int i = 0; i < 500; ++i)
        data += QStringLiteral("%1").arg(i % 256, 2, 16, QLatin1Char('0'));
    EXPECT_EQ(show(send(writeMulti(100, data))), show(expected("72|1|0|1|#|") + data + fields("|0")));
    EXPECT_EQ(get(0, "block.100"), "00010203");
    EXPECT_EQ(get(0, "block.224"), "f0f1f2f3");
    EXPECT_EQ(get(0, "block.225"), "00000000");
}

TEST_F(TypeAWeb, Iso15693BlockSizeFromSystemInformation)
{
    ctl(kTag + "blocks=8 blocksize=8");
    EXPECT_REPLY(writeBlock(0, "01"), "38|1|0|1|#|0100000000000000|0");
    EXPECT_REPLY(writeMulti(1, "010203040506070809"),
                 "72|1|0|1|#|01020304050607080900000000000000|0");
    EXPECT_EQ(get(0, "block.2"), "0900000000000000");

    // A tag without system information is written with the size learned before.
    ctl("remove hf 0");
    ctl(kTag + "blocks=8 blocksize=8 sysinfo=0");
    EXPECT_REPLY(getInfo(), "44|1|0|1|#||0");
    EXPECT_REPLY(writeBlock(3, "aa"), "38|1|0|1|#|aa00000000000000|0");
    ctl("remove hf 0");
    ctl(kTag + "blocks=8 blocksize=4 sysinfo=0");
    EXPECT_REPLY(writeBlock(3, "aa"), "38|-8|0|1|#||0");

    // A system information reply that gives block size 0 (byte 12 is ff):
    // address query, inventory and select pass, then this reply comes.
    ctl("remove hf 0");
    ctl(kTag + "blocks=28 blocksize=4");
    const std::string zeroSize = "fault hf 0 garbage 001500007b000f78563412000104e000001bff0169";
    for (const Req &r : {writeBlock(1, "01"), writeMulti(1, "01")}) {
        ctl("log clear");
        ctl("fault hf 0 status 0 3");
        ctl(zeroSize);
        EXPECT_EQ(show(send(r)), show(expected(r.fid == 38 ? "38|-101|0|1|#||0" : "72|-101|0|1|#||0")));
        EXPECT_EQ(dataOf("75"), Strings{});
    }
    // a reply too short to hold the size byte keeps the size as it was
    ctl("fault hf 0 status 0 3");
    ctl("fault hf 0 garbage 001000007b000f78563412000104e089");
    EXPECT_REPLY(getInfo(), "44|1|0|1|#|0f78563412000104e0|0");
    // the tag's own reply sets it right again
    EXPECT_REPLY(writeBlock(1, "01"), "38|1|0|1|#|01000000|0");
}

// After three failed inventories the search mode is sent again even though
// it is already '1'; a forced switch that went through starts the count anew.
TEST_F(TypeAWeb, Iso15693ForcedModeSwitchAfterFailures)
{
    const Strings expectedCommands[] = {
        {"03", "20", "70"},   // mode 'A' -> '1', no tag
        {"03", "70"},
        {"03", "70"},         // the third failure
    };
    for (const Strings &cmds : expectedCommands) {
        ctl("log clear");
        EXPECT_REPLY(readBlocks(0, 1), "37|-3|0|1|||0");
        EXPECT_EQ(commands(), cmds);
    }
    // the forced switch is refused: nothing else is sent and the count stays
    ctl("log clear");
    failReply(1);
    EXPECT_REPLY(readBlocks(0, 1), "37|-3|0|1|||0");
    EXPECT_EQ(commands(), (Strings{"03", "20"}));

    ctl(kTag + "data=01020304");
    ctl("log clear");
    EXPECT_REPLY(readBlocks(0, 1), "37|1|0|1|#|01020304|0");
    EXPECT_EQ(commands(), (Strings{"03", "20", "70", "72", "74"}));
    EXPECT_EQ(dataOf("20"), Strings{"31"});
    ctl("log clear");
    EXPECT_REPLY(readBlocks(0, 1), "37|1|0|1|#|01020304|0");
    EXPECT_EQ(commands(), (Strings{"03", "70", "72", "74"}));

    // three new failures force it again on the next inventory
    ctl("remove hf 0");
    for (int i = 0; i < 3; ++i)
        EXPECT_REPLY(tagReq("Request15693CardUID", 2), "2|-3|0|0|||0");
    ctl(kTag);
    ctl("log clear");
    EXPECT_REPLY(tagReq("Request15693CardUID", 2), "2|1|0|0|#|#|0");
    EXPECT_EQ(commands(), (Strings{"03", "20", "70", "72"}));
}

}  // namespace
