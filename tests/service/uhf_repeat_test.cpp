// A repeating UHF inventory end to end: it replies only while a tag is in
// the field, and it keeps the UHF reader open from one run to the next.
#include <QtTest/QTest>

#include <algorithm>

#include "uhf_web.h"

using namespace uhfweb;

namespace {

const char *const kEpcA = "300833b2ddd9014000000001";
const char *const kInventoryFrame = "000d0001f7bb00220000227e3e";

Req repeatingInventory()
{
    Req r = g2("G2_Inventory", 23, {"0"});
    r.repeat = 1;
    return r;
}

class UhfRepeat : public UhfWeb {
protected:
    // Inventory requests the reader has received since the log was cleared.
    size_t inventories()
    {
        const auto reqs = requests();
        return size_t(std::count(reqs.begin(), reqs.end(), kInventoryFrame));
    }
    // Lets the repeating task run `runs` more times; each failed run sends
    // two inventories.
    bool waitForFailedRuns(size_t runs)
    {
        const size_t target = inventories() + 2 * runs;
        return waitFor([&] { return inventories() >= target; });
    }
    int replies() { return spy().count(); }
    QString replyAt(int i) { return spy().at(i).at(0).toString(); }
};

TEST_F(UhfRepeat, RepliesOnlyWhileATagIsPresent)
{
    addReader();
    client_->sendTextMessage(repeatingInventory().message());
    ASSERT_TRUE(waitForFailedRuns(3));
    EXPECT_EQ(replies(), 0);   // failures of a repeating task are not replied

    ctl(std::string("place uhf 0 gen2 epc=") + kEpcA);
    ASSERT_TRUE(waitFor([&] { return replies() >= 2; }));

    ctl("remove uhf 0");
    ctl("log clear");
    ASSERT_TRUE(waitForFailedRuns(2));
    const int settled = replies();
    ASSERT_TRUE(waitForFailedRuns(2));
    EXPECT_EQ(replies(), settled);

    const QString found =
        fields(QString("23|1|0|1|%1\r\n|%1\r\n|0").arg(QString::fromLatin1(kEpcA)));
    for (int i = 0; i < replies(); ++i)
        EXPECT_EQ(show(replyAt(i)), show(found)) << i;
}

// The reader is opened once for all runs of a repeating task. Shown by
// replacing the emulated reader under it: the handle the service holds goes
// stale, so the repeating task cannot see the new tag, and a request of the
// same command without Repeat still uses that handle, fails, and closes the
// reader; only the command after it opens the new reader.
TEST_F(UhfRepeat, ReaderStaysOpenBetweenRuns)
{
    addReader();
    ctl(std::string("place uhf 0 gen2 epc=") + kEpcA);
    client_->sendTextMessage(repeatingInventory().message());
    ASSERT_TRUE(waitFor([&] { return replies() >= 2; }));

    ctl("reset");
    addReader();
    ctl(std::string("place uhf 0 gen2 epc=") + kEpcA);
    ctl("log clear");

    Req once = g2("G2_Inventory", 23, {"0"});
    once.uid = 7;
    client_->sendTextMessage(once.message());
    const auto answered = [&] {
        for (int i = 0; i < replies(); ++i)
            if (replyAt(i).split(kSplit).value(2) == "7")
                return i;
        return -1;
    };
    ASSERT_TRUE(waitFor([&] { return answered() >= 0; }));
    EXPECT_EQ(show(replyAt(answered())), show(fields("23|-601|7|1|||0")));
    EXPECT_EQ(inventories(), 0u);   // nothing reached the new reader

    once.uid = 8;
    const QString again = send(once);
    EXPECT_EQ(show(again),
              show(fields(QString("23|1|8|1|%1\r\n|%1\r\n|0").arg(QString::fromLatin1(kEpcA)))));
}

}  // namespace
