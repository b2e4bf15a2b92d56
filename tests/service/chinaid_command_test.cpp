// The China ID card number command end to end: the real service, a WebSocket
// client and the emulated reader. Reply texts and frame bytes by hand.
#include <QtTest/QTest>

#include "typea_web.h"

using namespace typeaweb;

namespace {

Req chinaId()
{
    return tagReq("RequestChinaIDCardNo", 3);
}

#define EXPECT_REPLY(req, text) EXPECT_EQ(show(send(req)), show(fields(text)))

TEST_F(TypeAWeb, ChinaIdNumberFromAReaderOfItsOwnAddress)
{
    // A second reader at address 5 is the only one attached: its address
    // goes into the reply.
    ctl("reader hf 0 detach");
    ctl("reader add hf 5");
    ctl("place hf 1 chinaid number=0102030405060708");
    Req r = chinaId();
    r.readerId = 9;
    r.beep = 2;
    r.halt = 1;   // plays no part: the command never halts
    EXPECT_REPLY(r, "3|1|0|5|0102030405060708|0102030405060708|0");
    // Open (address query at 0), the service's mode switch to 'B', the
    // library's own switch, the Type B request, the number, the beep.
    EXPECT_EQ(commands(1), (std::vector<std::string>{"03", "20", "20", "5f", "c2", "06"}));
    EXPECT_EQ(dataOf("20", 1), (std::vector<std::string>{"42", "42"}));
    EXPECT_EQ(dataOf("5f", 1), (std::vector<std::string>{"0100080108"}));
    EXPECT_EQ(dataOf("c2", 1), (std::vector<std::string>{"00"}));
    EXPECT_EQ(dataOf("06", 1), (std::vector<std::string>{"030002"}));

    // The recorded mode is 'B' now: a second read does not switch it again
    // before the library's own switch.
    ctl("log clear");
    r.beep = 0;
    EXPECT_REPLY(r, "3|1|0|5|0102030405060708|0102030405060708|0");
    EXPECT_EQ(commands(1), (std::vector<std::string>{"03", "20", "5f", "c2"}));
}

TEST_F(TypeAWeb, ChinaIdFailures)
{
    // No card in the field: the library's Type B request fails.
    EXPECT_REPLY(chinaId(), "3|-4|0|0|||0");
    // The status word says the card failed.
    ctl("place hf 0 chinaid number=0102030405060708 sw=6a82");
    EXPECT_REPLY(chinaId(), "3|-4|0|0|||0");
    ctl("remove hf 0");
    ctl("place hf 0 chinaid number=0102030405060708");
    // No echo of the sub-function (library result 0) is no number either.
    ctl("fault hf 0 status 0 3");   // address query, library mode switch, request pass
    ctl("fault hf 0 wrongecho");
    EXPECT_REPLY(chinaId(), "3|-4|0|0|||0");

    // The service's own mode switch refused: -3, and nothing more is sent.
    // A Type A command first, so the recorded mode is 'A' again.
    ctl("place hf 0 mifare1k uid=01020304");
    EXPECT_EQ(send(tagReq("RequestTypeACardNo", 0, {"0", "0"})).split(kSplit).value(1), "1");
    ctl("log clear");
    ctl("fault hf 0 status 0 1");
    ctl("fault hf 0 status 2 1");
    EXPECT_REPLY(chinaId(), "3|-3|0|0|||0");
    EXPECT_EQ(commands(), (std::vector<std::string>{"03", "20"}));

    // No reader at all: the reply keeps the request's address.
    ctl("reader hf 0 detach");
    Req r = chinaId();
    r.readerId = 7;
    EXPECT_REPLY(r, "3|-1|0|7|||0");
}

TEST_F(TypeAWeb, TypeACommandAfterChinaIdSwitchesBackToA)
{
    ctl("place hf 0 chinaid");
    ctl("place hf 0 mifare1k uid=01020304 block.4=0a0b");
    EXPECT_REPLY(chinaId(), "3|1|0|0|0102030405060708|0102030405060708|0");
    ctl("log clear");
    EXPECT_REPLY(tagReq("M1ReadBlock", 5, {"4", "0"}), "5|1|0|0|01020304|0a0b0000000000000000000000000000|0");
    const auto cmds = commands();
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(cmds.begin(), cmds.begin() + 3),
              (std::vector<std::string>{"03", "20", "22"}));
    EXPECT_EQ(dataOf("20"), (std::vector<std::string>{"41"}));
}

TEST_F(TypeAWeb, RepeatingChinaIdRepliesOnlyWhenACardAnswers)
{
    Req r = chinaId();
    r.repeat = 1;
    client_->sendTextMessage(r.message());
    ASSERT_TRUE(waitFor([&] { return dataOf("5f").size() >= 3; }));
    QSignalSpy &spy = spyOf(client_);
    EXPECT_TRUE(spy.isEmpty());
    ctl("place hf 0 chinaid number=1112131415161718");
    if (spy.isEmpty())
        spy.wait(kWaitMs);
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(show(spy.at(0).at(0).toString()), show(fields("3|1|0|0|1112131415161718|1112131415161718|0")));
}

}  // namespace
