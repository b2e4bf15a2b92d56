// vetra card commands end to end: the real service, a WebSocket client and
// the emulated reader with a vetra card. Replies and frame data are worked
// out by hand. The reader sits at address 0, so replies carry ReaderID 0
// while requests say 1.
#include <QRegularExpression>
#include <QtTest/QTest>

#include "typea_web.h"

using namespace typeaweb;

namespace {

const char *const kCard = "place hf 0 vetra cardno=112233445566AABB balance=10000";
const char *const kCardNo = "112233445566aabb";

using Strings = std::vector<std::string>;

#define EXPECT_REPLY(req, text) \
    EXPECT_EQ(show(send(req)), show(fields(text))) << (req).message().toStdString()

std::string repeated(const std::string &piece, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

QString q(const std::string &text) { return QString::fromStdString(text); }

class VetraWeb : public TypeAWeb {
protected:
    // "fid|result|0|0|<card number>|strData|ValData"
    static QString ok(int fid, const std::string &strData = "", const std::string &val = "0")
    {
        return fields(q(std::to_string(fid) + "|1|0|0|" + kCardNo + "|" + strData + "|" + val));
    }
};

TEST_F(VetraWeb, CommandsTable)
{
    ctl(kCard);
    const std::string pubText = "1122334455667788;1;2;0102030405060708090a;a1a2a3a4;b1b2b3b4;"
                                "000102030405060708090a0b0c0d0e0f10111213;fffe";
    const std::string pubOut = "1122334455667788\r\n01\r\n02\r\n0102030405060708090a\r\na1a2a3a4\r\n"
                               "b1b2b3b4\r\n000102030405060708090a0b0c0d0e0f10111213\r\nfffe";
    const struct {
        Req req;
        QString reply;
    } rows[] = {
        {tagReq("vetra_RquestCardNo", 55), ok(55)},
        {tagReq("vetra_GetValue", 62), ok(62, "10000", "10000")},
        {tagReq("vetra_IncreaseValue", 63, {"1", "500"}), ok(63, "500", "10500")},
        // slot "257" is slot 1
        {tagReq("vetra_DecreaseValue", 64, {"257", "300"}), ok(64, "300", "10200")},
        {tagReq("vetra_SetPublicInfo", 57, {"2", q(pubText)}), ok(57)},
        {tagReq("vetra_GetPublicInfo", 56), ok(56, pubOut)},
        {tagReq("vetra_SetHolderInfo", 59, {"3", "1;31;ALICE;BJ;5;note"}), ok(59)},
        {tagReq("vetra_GetHolderInfo", 58, {"3"}), ok(58, "01\r\n1f\r\nALICE\r\nBJ\r\n05\r\nnote")},
        {tagReq("vetra_WriteUserFile", 61, {"0", "16", "0a0B0c", "0"}), ok(61)},
        {tagReq("vetra_WriteUserFile", 61, {"0", "32", "AB", "1"}), ok(61)},
        {tagReq("vetra_ReadUserFile", 60, {"0", "16", "4", "0"}), ok(60, "0a0b0c00")},
        {tagReq("vetra_WriteUserFile", 61, {"0", "64", "41420043", "0"}), ok(61)},
        {tagReq("vetra_ReadUserFile", 60, {"0", "64", "4", "1"}), ok(60, "AB")},
        {tagReq("vetra_ReadUserFile", 60, {"0", "32", "2", "1"}), ok(60, "AB")},
        {tagReq("vetra_ChangeKey", 66, {q(repeated("f", 32)), q(repeated("5A", 16))}), ok(66)},
    };
    for (const auto &row : rows)
        EXPECT_REPLY(row.req, row.reply);

    EXPECT_EQ(get(0, "balance"), "10200");
    EXPECT_EQ(get(0, "last.slot"), "1");
    EXPECT_EQ(get(0, "public"), "11223344556677880102" "0102030405060708090a" "a1a2a3a4" "b1b2b3b4"
                                "000102030405060708090a0b0c0d0e0f10111213" "fffe");
    EXPECT_EQ(get(0, "holder"), "011f" "414c494345" + repeated("00", 15) + "424a" + repeated("00", 30) +
                                    "05" "6e6f7465" + repeated("00", 41));
    EXPECT_EQ(get(0, "user.16.3"), "0a0b0c");
    EXPECT_EQ(get(0, "key"), repeated("5a", 16));

    // the slot, amount and date of the credit and debit as the reader got them
    const Strings credit = dataOf("c4");
    std::vector<std::string> purse;
    for (const auto &d : credit)
        if (d.rfind("1a", 0) == 0 || d.rfind("1b", 0) == 0) purse.push_back(d);
    ASSERT_EQ(purse.size(), 2u);
    EXPECT_EQ(purse[0].substr(0, 12), "1a01000001f4");
    EXPECT_EQ(purse[1].substr(0, 12), "1b010000012c");
    EXPECT_EQ(purse[0].size(), 26u);
    EXPECT_EQ(get(0, "last.date").size(), 14u);

    // the records: counter, 0, amount, type, terminal, the date the service sent
    const QString records = send(tagReq("vetra_GetRecords", 65)).split(kSplit).value(5);
    const QRegularExpression form(QStringLiteral(
        "^1;0;500;02;112233445566;20\\d{12}\r\n2;0;300;06;112233445566;20\\d{12}\r\n$"));
    EXPECT_TRUE(form.match(records).hasMatch()) << show(records);
}

// Open, address, request; the mode 'A' goes out only when another was set.
TEST_F(VetraWeb, PrologueFrames)
{
    ctl(kCard);
    EXPECT_REPLY(tagReq("vetra_GetValue", 62), ok(62, "10000", "10000"));
    EXPECT_EQ(commands(), (Strings{"03", "c4", "c4"}));
    EXPECT_EQ(dataOf("c4"), (Strings{"10", "19"}));

    // an ISO 15693 command leaves mode '1' behind
    send(tagReq("Request15693CardUID", 2));
    // the reader refuses the mode: no request goes out
    ctl("log clear");
    failReply(1);
    EXPECT_REPLY(tagReq("vetra_RquestCardNo", 55), "55|-3|0|0|||0");
    EXPECT_EQ(commands(), (Strings{"03", "20"}));
    ctl("log clear");
    EXPECT_REPLY(tagReq("vetra_RquestCardNo", 55), ok(55));
    EXPECT_EQ(commands(), (Strings{"03", "20", "c4"}));
    EXPECT_EQ(dataOf("20"), Strings{"41"});

    // the success beep follows the steps; the card is never halted, and a
    // failed step gives no beep
    Req beeping = tagReq("vetra_GetValue", 62);
    beeping.beep = 2;
    beeping.halt = 1;
    ctl("log clear");
    EXPECT_REPLY(beeping, ok(62, "10000", "10000"));
    EXPECT_EQ(commands(), (Strings{"03", "c4", "c4", "06"}));
    EXPECT_EQ(dataOf("06"), Strings{"030002"});
    ctl("log clear");
    failReply(2);
    EXPECT_REPLY(beeping, fields(q(std::string("62|-10|0|0|") + kCardNo + "||0")));
    EXPECT_EQ(commands(), (Strings{"03", "c4", "c4"}));
}

TEST_F(VetraWeb, NoCardAfterOneAntennaCycle)
{
    const int fids[] = {55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66};
    for (int fid : fids) {
        ctl("log clear");
        EXPECT_REPLY(tagReq("vetra_GetValue", fid, {"0", "0", "0", "0"}),
                     QString::number(fid) + "|-4|0|0|||0");
        EXPECT_EQ(commands(), (Strings{"03", "c4", "21", "21", "c4"})) << fid;
    }
    EXPECT_EQ(dataOf("21"), (Strings{"00", "01"}));
}

TEST_F(VetraWeb, StepFailures)
{
    ctl(kCard);
    const std::string no = kCardNo;
    const struct {
        const char *name;
        Req req;
        const char *reply;   // with the card number after the 4th '|'
    } rows[] = {
        {"user read past the file", tagReq("vetra_ReadUserFile", 60, {"0", "2047", "2", "0"}), "60|-7|0|0|%||0"},
        {"user write past the file", tagReq("vetra_WriteUserFile", 61, {"0", "2047", "0102", "0"}), "61|-8|0|0|%||0"},
        {"debit beyond the balance", tagReq("vetra_DecreaseValue", 64, {"0", "10001"}), "64|-12|0|0|%||0"},
        {"wrong old key", tagReq("vetra_ChangeKey", 66, {q(repeated("0", 32)), q(repeated("1", 32))}),
         "66|-2|0|0|%||0"},
    };
    for (const auto &row : rows) {
        QString expect = QString::fromLatin1(row.reply).replace("%", q(no));
        EXPECT_EQ(show(send(row.req)), show(fields(expect))) << row.name;
    }
    EXPECT_EQ(get(0, "balance"), "10000");
    EXPECT_EQ(get(0, "key"), repeated("ff", 16));

    // reader refusals aimed at the step after the prologue (address, request)
    const struct {
        const char *name;
        Req req;
        const char *reply;
    } refused[] = {
        {"balance", tagReq("vetra_GetValue", 62), "62|-10|0|0|%||0"},
        {"records", tagReq("vetra_GetRecords", 65), "65|-7|0|0|%||0"},
        {"public write", tagReq("vetra_SetPublicInfo", 57, {"0", "11"}), "57|-8|0|0|%||0"},
        {"holder write", tagReq("vetra_SetHolderInfo", 59, {"0", "a;b"}), "59|-8|0|0|%||0"},
        // a failed file read is no failure of the command
        {"public read", tagReq("vetra_GetPublicInfo", 56), "56|1|0|0|%||0"},
        {"holder read", tagReq("vetra_GetHolderInfo", 58, {"0"}), "58|1|0|0|%||0"},
    };
    for (const auto &row : refused) {
        failReply(2);
        QString expect = QString::fromLatin1(row.reply).replace("%", q(no));
        EXPECT_EQ(show(send(row.req)), show(fields(expect))) << row.name;
    }
}

TEST_F(VetraWeb, RequestLimitsBeforeTheReader)
{
    ctl(kCard);
    // a key text of 30 characters: nothing after the request
    ctl("log clear");
    EXPECT_REPLY(tagReq("vetra_ChangeKey", 66, {q(repeated("f", 30)), q(repeated("f", 32))}),
                 fields(q(std::string("66|-101|0|0|") + kCardNo + "||0")));
    EXPECT_EQ(dataOf("c4"), Strings{"10"});

    // user data past one frame is refused before it is sent; 190 bytes go
    ctl("log clear");
    EXPECT_REPLY(tagReq("vetra_WriteUserFile", 61, {"0", "0", q(repeated("ab", 191)), "0"}),
                 fields(q(std::string("61|-101|0|0|") + kCardNo + "||0")));
    // so is hex data with an odd number of digits
    EXPECT_REPLY(tagReq("vetra_WriteUserFile", 61, {"0", "0", "0a 0b 0", "0"}),
                 fields(q(std::string("61|-101|0|0|") + kCardNo + "||0")));
    EXPECT_EQ(dataOf("c4"), (Strings{"10", "10"}));
    EXPECT_REPLY(tagReq("vetra_WriteUserFile", 61, {"0", "0", q(repeated("ab", 190)), "0"}),
                 fields(q(std::string("61|1|0|0|") + kCardNo + "||0")));
    EXPECT_EQ(get(0, "user.0.190"), repeated("ab", 190));

    // a slot that is no number is refused, not slot 0; an address past 16
    // bits is refused, not cut
    ctl("log clear");
    EXPECT_REPLY(tagReq("vetra_ReadUserFile", 60, {"abc", "65535", "2", "0"}),
                 fields(q(std::string("60|-101|0|0|") + kCardNo + "||0")));
    send(tagReq("vetra_ReadUserFile", 60, {"0", "65535", "2", "0"}));
    EXPECT_EQ(dataOf("c4"), (Strings{"10", "10", "1700" "ffff" "0002"}));
    ctl("log clear");
    EXPECT_REPLY(tagReq("vetra_ReadUserFile", 60, {"0", "65552", "2", "0"}),
                 fields(q(std::string("60|-101|0|0|") + kCardNo + "||0")));
    EXPECT_REPLY(tagReq("vetra_WriteUserFile", 61, {"0", "65552", "01", "0"}),
                 fields(q(std::string("61|-101|0|0|") + kCardNo + "||0")));
    EXPECT_EQ(dataOf("c4"), (Strings{"10", "10"}));
}

// Without a reader the reply carries the address the card object last
// learned: 1 before any open, 0 after one.
TEST_F(VetraWeb, NoReader)
{
    ctl(kCard);
    ctl("reader hf 0 detach");
    EXPECT_REPLY(tagReq("vetra_GetValue", 62), "62|-1|0|1|||0");
    ctl("reader hf 0 attach");
    EXPECT_REPLY(tagReq("vetra_GetValue", 62), ok(62, "10000", "10000"));
    ctl("reader hf 0 detach");
    EXPECT_REPLY(tagReq("vetra_RquestCardNo", 55), "55|-1|0|0|||0");
}

TEST_F(VetraWeb, NegativeBalanceShowsSigned)
{
    ctl("place hf 0 vetra cardno=112233445566AABB balance=4294967295");
    EXPECT_REPLY(tagReq("vetra_GetValue", 62), fields(q(std::string("62|1|0|0|") + kCardNo + "|-1|-1")));
}

}  // namespace
