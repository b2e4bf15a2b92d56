// The service after a reader reply that did not end cleanly: the real
// service, a WebSocket client and the emulated reader.
#include <QtTest/QTest>

#include "typea_web.h"

using namespace typeaweb;

namespace {

Req cardNo()
{
    return tagReq("RequestTypeACardNo", 0, {"0", "0"});
}

TEST_F(TypeAWeb, CommandAfterAnOverLongReaderReplySucceeds)
{
    ctl("place hf 0 mifare1k uid=01020304");
    const QString good = send(cardNo());
    ASSERT_EQ(good.split(kSplit).value(1), "1") << show(good);

    // 1000 and 4000 bytes: 16 and 64 reports, far past the five an HF reply
    // is read from, as the answer to the card request. That command fails;
    // the next one is answered by the reader itself, not by the reports
    // left behind.
    for (const char *size : {"1000", "4000"}) {
        SCOPED_TRACE(size);
        ctl("fault hf 0 status 0 1");   // the address query passes
        ctl(std::string("fault hf 0 oversized ") + size);
        EXPECT_EQ(show(send(cardNo())), show(fields("0|-3|0|0|||0")));
        EXPECT_EQ(show(send(cardNo())), show(good));
    }
}

}  // namespace
