// UHF tag web commands end to end: the real service, a WebSocket client and
// the emulated UHF reader at address 1. Reply texts, module packets and tag
// contents are worked out by hand.
//
// The emulated module reports one tag per inventory, taking the tags in the
// field in turn and carrying on where the last inventory stopped.
#include <QtTest/QTest>

#include "uhf_web.h"

using namespace uhfweb;

namespace {

const char *const kEpcA = "300833b2ddd9014000000001";
const char *const kTidA = "e2801105ddd9014000000001";   // maker bytes, then the EPC's tail
const char *const kEpcB = "e20000000000000000000002";
const char *const kTidB = "e28011050000000000000002";
const char *const kEpcC = "1111222233334444";

std::string tagA(const std::string &more = "") { return std::string("epc=") + kEpcA + " " + more; }

QString q(const char *s) { return QString::fromUtf8(s); }

Req inventory(int what) { return g2("G2_Inventory", 23, {QString::number(what)}); }
Req read(int bank, int start, int len, int format, const QString &key = "00000000")
{
    return g2("G2_Read", 24,
              {QString::number(bank), QString::number(start), QString::number(len),
               QString::number(format)},
              key);
}
Req write(int bank, int start, int format, const QString &data, const QString &key = "00000000")
{
    return g2("G2_Write", 25, {QString::number(bank), QString::number(start),
                               QString::number(format), data},
              key);
}
Req writeEpc(const QString &epc, const QString &key = "00000000")
{
    return g2("G2_WriteEPC", 26, {epc}, key);
}

// Hex text of `n` bytes 00 01 02 ...
QString countingBytes(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(static_cast<char>(i));
    return QString::fromLatin1(b.toHex());
}

TEST_F(UhfWeb, InventoryOfOneTagListsItOnce)
{
    addReader();
    place(tagA());
    EXPECT_REPLY(inventory(0), q("23|1|0|1|") + kEpcA + "\r\n|" + kEpcA + "\r\n|0");
    // Three passes: the tag, then the same tag twice; the second repeat ends it.
    EXPECT_EQ(moduleParams("22").size(), 3u);
    EXPECT_EQ(requests().front(), "000d0001f7bb00220000227e3e");
    EXPECT_REPLY(inventory(1), q("23|1|0|1|") + kTidA + "\r\n|" + kTidA + "\r\n|0");
}

TEST_F(UhfWeb, InventoryOfSeveralTags)
{
    addReader();
    place(tagA());
    place(std::string("epc=") + kEpcB);
    const QString ab = q(kEpcA) + "\r\n" + kEpcB + "\r\n";
    EXPECT_REPLY(inventory(0), "23|2|0|1|" + ab + "|" + ab + "|0");
    // The module goes on with B, then A, then B again.
    const QString tids = q(kTidB) + "\r\n" + kTidA + "\r\n";
    EXPECT_REPLY(inventory(1), "23|2|0|1|" + tids + "|" + tids + "|0");
    place(std::string("epc=") + kEpcC);
    const QString abc = ab + kEpcC + "\r\n";
    EXPECT_REPLY(inventory(0), "23|3|0|1|" + abc + "|" + abc + "|0");
}

TEST_F(UhfWeb, InventoryPassesThatFail)
{
    addReader();
    // No tag: two failed passes end the list; the third is not run.
    EXPECT_REPLY(inventory(0), "23|-601|0|1|||0");
    EXPECT_EQ(moduleParams("22").size(), 2u);

    // Failed, found, failed.
    place(tagA());
    ctl("log clear");
    ctl("fault uhf 0 status 255 1");
    ctl("fault uhf 0 status 0 1");
    ctl("fault uhf 0 status 255 1");
    EXPECT_REPLY(inventory(0), q("23|1|0|1|") + kEpcA + "\r\n|" + kEpcA + "\r\n|0");
    EXPECT_EQ(moduleParams("22").size(), 3u);

    // Passes that the module did not confirm (result 0) found no tag but did
    // not fail: the third pass still runs and finds the tag.
    ctl("log clear");
    ctl("fault uhf 0 wrongcommand 248 2");
    EXPECT_REPLY(inventory(0), q("23|1|0|1|") + kEpcA + "\r\n|" + kEpcA + "\r\n|0");
    EXPECT_EQ(moduleParams("22").size(), 3u);

    // A tag whose TID cannot be read gives an empty entry.
    ctl("remove uhf 0");
    place(tagA("tid="));
    EXPECT_REPLY(inventory(1), "23|1|0|1|\r\n|\r\n|0");
}

TEST_F(UhfWeb, ReadEachBank)
{
    addReader();
    place(tagA("killpw=11223344 user=c4e3bac3"));
    const QString head = q("24|1|0|1|") + kEpcA + "|";
    const Row rows[] = {
        {read(0, 0, 8, 0), head + "1122334400000000|0"},
        {read(1, 4, 12, 0), head + kEpcA + "|0"},
        {read(2, 0, 12, 0), head + kTidA + "|0"},
        {read(2, 4, 4, 0), head + "ddd90140|0"},      // byte 4 is word 2; 4 bytes are 2 words
        {read(3, 0, 4, 0), head + "c4e3bac3|0"},
        {read(3, 0, 4, 1), head + q("你好") + "|0"},   // GBK text
        {read(3, 0, 4, 7), head + q("你好") + "|0"},
        // A key text of more than 8 hex digits is no UHF password: none is sent.
        {read(3, 0, 2, 0, "FFFFFFFFFFFF"), head + "c4e3|0"},
        // The EPC bank's head: the CRC-16 (init FFFF, polynomial 1021,
        // complemented) over PC and EPC, then the PC (6 words).
        {read(1, 0, 4, 0), head + "299a3000|0"},
    };
    for (const Row &row : rows)
        EXPECT_REPLY(row.req, row.reply) << show(row.req.message());

    const auto reads = moduleParams("39");
    ASSERT_EQ(reads.size(), 9u);
    EXPECT_EQ(reads[0], "000000000000000004");
    EXPECT_EQ(reads[3], "000000000200020002");
    EXPECT_EQ(reads[7], "000000000300000001");
    // Each access selects the tag by its whole EPC: bit pointer 32, 96 bits.
    EXPECT_EQ(moduleParams("0c").back(), std::string("01000000206000") + kEpcA);
    EXPECT_EQ(moduleParams("12").back(), "02");

    // The request's UID and reader address come back; the reader is still
    // addressed as 1. Beeps go to the UHF reader after success.
    Req r = read(3, 0, 2, 0);
    r.uid = 9;
    r.readerId = 5;
    r.beep = 2;
    EXPECT_REPLY(r, q("24|1|9|5|") + kEpcA + "|c4e3|0");
    EXPECT_EQ(dataOf("06"), (std::vector<std::string>{"030002"}));
}

TEST_F(UhfWeb, WritePadsToWholeWords)
{
    addReader();
    place(tagA("userwords=64"));
    const QString head = q("25|1|0|1|") + kEpcA + "|";
    const Row rows[] = {
        {write(3, 0, 0, "123456"), head + "12345600|0"},        // odd byte count: 00 added
        {write(3, 4, 1, q("你好a")), head + "c4e3bac36100|0"},   // odd GBK length: 00 added
        {write(3, 10, 0, "1a2b3c"), head + "1a2b3c00|0"},
        {write(3, 14, 0, "ABCD"), head + "abcd|0"},
    };
    for (const Row &row : rows)
        EXPECT_REPLY(row.req, row.reply) << show(row.req.message());
    EXPECT_EQ(get(0, "user").substr(0, 32), "12345600c4e3bac361001a2b3c00abcd");
    const auto writes = moduleParams("49");
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0], "00000000030000000212345600");
    EXPECT_EQ(writes[1], "000000000300020003c4e3bac36100");
}

TEST_F(UhfWeb, WriteCarriesAtMostOneWriteOfData)
{
    addReader();
    place(tagA("userwords=64"));
    const QString most = countingBytes(84);
    EXPECT_REPLY(write(3, 0, 0, most), q("25|1|0|1|") + kEpcA + "|" + most + "|0");
    EXPECT_EQ(get(0, "user").substr(0, 168), most.toStdString());
    // One byte more is refused whole: nothing is written.
    EXPECT_REPLY(write(3, 0, 0, countingBytes(85)), q("25|-101|0|1|") + kEpcA + "||0");
    EXPECT_REPLY(write(3, 0, 1, QString(85, QLatin1Char('x'))), q("25|-101|0|1|") + kEpcA + "||0");
    EXPECT_EQ(moduleParams("49").size(), 1u);
    EXPECT_EQ(get(0, "user").substr(0, 168), most.toStdString());
}

TEST_F(UhfWeb, WriteEpc)
{
    addReader();
    place(tagA());
    EXPECT_REPLY(writeEpc("E2003412"), q("26|1|0|1|") + kEpcA + "||0");
    EXPECT_EQ(get(0, "epc"), "e2003412");
    EXPECT_EQ(get(0, "pc"), "1000");   // two words
    // PC and EPC from word 1 of the EPC bank, the tag picked by its old EPC.
    EXPECT_EQ(moduleParams("49").back(), "0000000001000100031000e2003412");
    EXPECT_REPLY(inventory(0), "23|1|0|1|e2003412\r\n|e2003412\r\n|0");

    const QString longest = countingBytes(62);
    EXPECT_REPLY(writeEpc(longest), "26|1|0|1|e2003412||0");
    EXPECT_EQ(get(0, "epc"), longest.toStdString());
    // 63 bytes do not fit the PC's length field.
    EXPECT_REPLY(writeEpc(countingBytes(63)), "26|-101|0|1|" + longest + "||0");
    EXPECT_EQ(get(0, "epc"), longest.toStdString());
}

TEST_F(UhfWeb, EraseProtectLockUserAndEas)
{
    addReader();
    place(tagA("accesspw=11223344 killpw=55667788 user=0102030405060708"));
    const QString fail = q("|-604|0|1|") + kEpcA + "||0";
    const QString ok = q("|1|0|1|") + kEpcA + "||0";
    const QString wrong = "00000001";
    const Row refused[] = {
        {g2("G2_Earse", 29, {"3", "2", "4"}, wrong), "29" + fail},
        {g2("G2_SetProtected", 28, {"4", "3"}, wrong), "28" + fail},
        {g2("G2_LockUser", 33, {"17"}, wrong), "33" + fail},
        {g2("G2_SetEASAlert", 32, {"1"}, wrong), "32" + fail},
    };
    for (const Row &row : refused)
        EXPECT_REPLY(row.req, row.reply) << show(row.req.message());
    EXPECT_EQ(get(0, "user").substr(0, 16), "0102030405060708");
    EXPECT_EQ(get(0, "lock.user"), "0");
    EXPECT_EQ(get(0, "permalock.17"), "0");
    EXPECT_EQ(get(0, "eas"), "0");

    const Row done[] = {
        {g2("G2_Earse", 29, {"3", "2", "4"}, "11223344"), "29" + ok},
        // Key mode 1: the same password as a decimal number.
        {g2("G2_SetEASAlert", 32, {"1"}, "287454020", 1), "32" + ok},
        {g2("G2_LockUser", 33, {"17"}, "11223344"), "33" + ok},
        {g2("G2_SetProtected", 28, {"4", "3"}, "11223344"), "28" + ok},
    };
    for (const Row &row : done)
        EXPECT_REPLY(row.req, row.reply) << show(row.req.message());
    EXPECT_EQ(get(0, "user").substr(0, 16), "0102000000000708");
    EXPECT_EQ(get(0, "eas"), "1");
    EXPECT_EQ(get(0, "permalock.17"), "1");
    EXPECT_EQ(get(0, "lock.user"), "3");
    EXPECT_EQ(moduleParams("e3").back(), "1122334401");
    EXPECT_EQ(moduleParams("d3").back(), "1122334401030001014000");
    EXPECT_EQ(moduleParams("82").back(), "11223344000c03");

    // User memory is now never writable.
    EXPECT_REPLY(write(3, 0, 0, "ffff", "11223344"), q("25|-603|0|1|") + kEpcA + "||0");
}

TEST_F(UhfWeb, KillNeedsTheKillPassword)
{
    addReader();
    place(tagA("killpw=55667788"));
    EXPECT_REPLY(g2("G2_KillTag", 27, {QString()}, "11111111"), q("27|-604|0|1|") + kEpcA + "||0");
    EXPECT_EQ(get(0, "killed"), "0");
    EXPECT_REPLY(g2("G2_KillTag", 27, {QString()}, "55667788"), q("27|1|0|1|") + kEpcA + "||0");
    EXPECT_EQ(get(0, "killed"), "1");
    EXPECT_EQ(moduleParams("65"), (std::vector<std::string>{"11111111", "55667788"}));
    EXPECT_REPLY(read(2, 0, 12, 0), "24|-601|0|1|||0");
}

TEST_F(UhfWeb, ReadProtectionIsNotOffered)
{
    addReader();
    place(tagA());
    EXPECT_REPLY(g2("G2_SetReadProtected", 30), q("30|-604|0|1|") + kEpcA + "||0");
    EXPECT_REPLY(g2("G2_SetUnlockReadProtected", 31), q("31|-604|0|1|") + kEpcA + "||0");
    EXPECT_TRUE(moduleParams("e1").empty());
    EXPECT_EQ(get(0, "readprotected"), "0");
}

// Tag B's EPC begins with tag A's, B answers a selection of A first, and B
// is too weak for the inventory: A is the current tag. Each command then
// fails with its failure code, never 1 with A's EPC, and hands out no data
// as A's; the read through the selection that comes before every change
// shows B, or tells nothing, so neither tag is changed: with a TID of six
// words, of one word, and with a module error answering the first read
// through the selection. Beside it, each command works on A alone in the
// field.
TEST_F(UhfWeb, ACommandThatAnotherTagAnsweredFails)
{
    const std::string kA = "e200001122334455", kB = "e20000112233445566778899";
    const std::string pws = " accesspw=11223344 killpw=55667788";
    const QString key = "11223344";
    const struct {
        Req req;
        int failure;
        QString strData;   // on success, A alone
        const char *key;
        const char *aTook;   // how A's value begins after the success
    } rows[] = {
        {read(3, 0, 4, 0, key), -602, "aaaaaaaa", "user", "aaaaaaaa"},
        {write(3, 0, 0, "1234", key), -603, "1234", "user", "1234aaaa"},
        {writeEpc("cafe", key), -603, "", "epc", "cafe"},
        {g2("G2_KillTag", 27, {QString()}, "55667788"), -604, "", "killed", "1"},
        {g2("G2_SetProtected", 28, {"4", "3"}, key), -604, "", "lock.user", "3"},
        {g2("G2_Earse", 29, {"3", "0", "2"}, key), -604, "", "user", "0000aaaa"},
        {g2("G2_SetEASAlert", 32, {"1"}, key), -604, "", "eas", "1"},
        {g2("G2_LockUser", 33, {"0"}, key), -604, "", "permalock.0", "1"},
    };
    const struct {
        const char *name;
        std::string tid;     // B's
        std::string fault;   // past the inventory and the selection's two
    } scenes[] = {
        {"B's TID of six words", "", ""},
        {"B's TID of one word", " tid=E280", ""},
        {"a module error on the first read", "", "module uhf 0 unheard 0x10 after=3"},
    };
    for (const auto &scene : scenes)
    for (const auto &r : rows) {
        SCOPED_TRACE(r.req.name.toStdString() + ", " + scene.name);
        const QString fid = QString::number(r.req.fid);
        ctl("reset");   // no fault left from the row before
        addReader();
        place("epc=" + kB + " user=bbbbbbbb inventory=0" + pws + scene.tid);
        place("epc=" + kA + " user=aaaaaaaa" + pws);
        const std::string aWas = get(1, r.key), bWas = get(0, r.key);
        ctl("log clear");
        if (!scene.fault.empty())
            ctl(scene.fault);
        EXPECT_REPLY(r.req, fid + "|" + QString::number(r.failure) + "|0|1|" + q(kA.c_str()) + "||0");
        EXPECT_EQ(get(1, r.key), aWas);
        EXPECT_EQ(get(0, r.key), bWas);
        // Every selection names A by its whole EPC: bit pointer 32, 64 bits.
        for (const auto &sel : moduleParams("0c"))
            EXPECT_EQ(sel, "01000000204000" + kA);

        ctl("remove uhf 0");
        place("epc=" + kA + " user=aaaaaaaa" + pws);
        EXPECT_REPLY(r.req, fid + "|1|0|1|" + q(kA.c_str()) + "|" + r.strData + "|0");
        EXPECT_EQ(get(0, r.key).rfind(r.aTook, 0), 0u) << get(0, r.key);
    }

    // B the current tag, A in the field too: only B matches B's EPC.
    ctl("remove uhf 0");
    place("epc=" + kB + " user=bbbbbbbb" + pws);
    place("epc=" + kA + " user=aaaaaaaa inventory=0" + pws);
    EXPECT_REPLY(write(3, 0, 0, "1234", key), q("25|1|0|1|") + kB.c_str() + "|1234|0");
    EXPECT_EQ(get(0, "user").substr(0, 8), "1234bbbb");
    EXPECT_EQ(get(1, "user").substr(0, 8), "aaaaaaaa");
}

// The answer to a write that renames the current tag A did not tell (it was
// lost, or the module answered an error): what became of it is told by the
// TID of the tag that answers by the EPC it would have given, set up with
// the emulator's module faults as a page developer would. B's EPC begins
// with A's (b: B with a TID of two words); C carries the new EPC already;
// neither shows in inventories. A write into the access password is judged
// by reading the password back.
TEST_F(UhfWeb, AWriteWhoseAnswerDidNotTell)
{
    const std::string kA = "e200001122334455", kB = "e20000112233445566778899",
                      kN = "deadbeef00000001";
    // Module answers before the write's: the inventory, the selection's two,
    // the confirming read, and for a renaming write the TID read; an EPC
    // write reads the PC first, selection and all.
    const std::string kWriteAt = "after=4", kRenameAt = "after=5", kEpcWriteAt = "after=8";
    const QString okTail = q("|0|1|e200001122334455|");
    const struct {
        const char *name;
        Req req;
        const char *field;   // tags in the order placed
        std::vector<std::string> faults;
        QString reply;
        std::string aAfter;
        size_t writes;
        std::string aAccessPw = "00000000";
    } rows[] = {
        {"EPC write", writeEpc("DEADBEEF00000001"), "AB", {"lost " + kEpcWriteAt},
         "26|1" + okTail + "|0", kN, 1},
        {"EPC write answered by an error, A alone", writeEpc("DEADBEEF00000001"), "A",
         {"error 0x10 " + kEpcWriteAt}, "26|1" + okTail + "|0", kN, 1},
        {"EPC write answered by an error, b behind A", writeEpc("DEADBEEF00000001"), "Ab",
         {"error 0x10 " + kEpcWriteAt}, "26|1" + okTail + "|0", kN, 1},
        {"PC and EPC by G2_Write, B first", write(1, 2, 0, "2000DEADBEEF00000001"), "BA",
         {"lost " + kRenameAt}, "25|-603" + okTail + "|0", kA, 0},
        {"PC and EPC by G2_Write, b first", write(1, 2, 0, "2000DEADBEEF00000001"), "bA", {},
         "25|-603" + okTail + "|0", kA, 0},
        {"EPC write never carried out, C carrying the new EPC", writeEpc("DEADBEEF00000001"), "AC",
         {"dropped " + kEpcWriteAt}, "26|-603" + okTail + "|0", kA, 1},
        {"a module error on the judging read", writeEpc("DEADBEEF00000001"), "AB",
         {"lost " + kEpcWriteAt, "error 0x16 after=2"}, "26|-603" + okTail + "|0", kN, 1},
        {"shortening EPC write never carried out, A alone", writeEpc("E2000011"), "A",
         {"dropped " + kEpcWriteAt}, "26|1" + okTail + "|0", "e2000011", 2},
        {"user memory", write(3, 0, 0, "1234"), "AB", {"lost " + kWriteAt},
         "25|1" + okTail + "1234|0", kA, 2},
        {"access password", write(0, 4, 0, "22222222", "11111111"), "P", {"lost " + kWriteAt},
         "25|1" + okTail + "22222222|0", kA, 1, "22222222"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        ctl("reset");   // no fault left from the row before
        addReader();
        int a = 0;
        std::vector<std::pair<int, std::string>> others;
        for (const char *t = r.field; *t; ++t) {
            const int index = int(t - r.field);
            if (*t == 'A' || *t == 'P') {
                place("epc=" + kA + (*t == 'P' ? " accesspw=11111111" : ""));
                a = index;
                continue;
            }
            if (*t == 'C')
                place("epc=" + kN + " inventory=0");
            else
                place("epc=" + kB + " inventory=0" + (*t == 'b' ? " tid=E2801105" : ""));
            others.push_back({index, get(index, "epcbank")});
        }
        ctl("log clear");
        for (const auto &f : r.faults)
            ctl("module uhf 0 " + f);
        EXPECT_REPLY(r.req, r.reply);
        EXPECT_EQ(get(a, "epc"), r.aAfter);
        for (const auto &o : others)
            EXPECT_EQ(get(o.first, "epcbank"), o.second);
        EXPECT_EQ(moduleParams("49").size(), r.writes);
        EXPECT_EQ(get(a, "accesspw"), r.aAccessPw);
    }
}

const struct {
    const char *name;
    int fid;
} kCommands[] = {
    {"G2_Inventory", 23}, {"G2_Read", 24},       {"G2_Write", 25},
    {"G2_WriteEPC", 26},  {"G2_KillTag", 27},    {"G2_SetProtected", 28},
    {"G2_Earse", 29},     {"G2_SetReadProtected", 30}, {"G2_SetUnlockReadProtected", 31},
    {"G2_SetEASAlert", 32}, {"G2_LockUser", 33},
};

TEST_F(UhfWeb, NoReaderAndNoTag)
{
    // The default scene has no UHF reader.
    for (const auto &c : kCommands)
        EXPECT_REPLY(g2(c.name, c.fid, {"0", "0", "0", "0"}),
                     QString::number(c.fid) + "|-600|0|1|||0") << c.name;
    addReader();
    for (const auto &c : kCommands)
        EXPECT_REPLY(g2(c.name, c.fid, {"0", "0", "0", "0"}),
                     QString::number(c.fid) + "|-601|0|1|||0") << c.name;
}

TEST_F(UhfWeb, ReadAndWriteFailures)
{
    addReader();
    place(tagA("accesspw=11223344"));
    const QString tail = q("|0|1|") + kEpcA + "||0";
    EXPECT_REPLY(read(3, 0, 200, 0, "11223344"), "24|-602" + tail);   // past user memory
    EXPECT_REPLY(write(3, 0, 0, "1234", "01020304"), "25|-603" + tail);
    EXPECT_REPLY(writeEpc("e2003412", "01020304"), "26|-603" + tail);
    EXPECT_EQ(get(0, "epc"), kEpcA);
}

// A module answer the library cannot confirm (the reader answers another
// reader command: result 0) is a failure, even though nothing was refused.
TEST_F(UhfWeb, UnconfirmedOperationsFail)
{
    addReader();
    place(tagA("killpw=55667788"));
    const QString tail = q("|0|1|") + kEpcA + "||0";
    // Inventory, selection and confirming read pass; the kill's answer is
    // not the module's.
    ctl("fault uhf 0 status 0 4");
    ctl("fault uhf 0 wrongcommand 248 1");
    EXPECT_REPLY(g2("G2_KillTag", 27, {QString()}, "55667788"), "27|-604" + tail);

    ctl("remove uhf 0");
    place(tagA());
    // Both tries of the write end unconfirmed.
    ctl("fault uhf 0 status 0 4");
    ctl("fault uhf 0 wrongcommand 248 1");
    ctl("fault uhf 0 status 0 3");
    ctl("fault uhf 0 wrongcommand 248 1");
    EXPECT_REPLY(write(3, 0, 0, "1234"), "25|-603" + tail);
    EXPECT_REPLY(write(3, 0, 0, "1234"), q("25|1|0|1|") + kEpcA + "|1234|0");
}

}  // namespace
