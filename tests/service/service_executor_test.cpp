// The command executor with its real worker thread, on the emulated reader
// inside this process.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "ccc1a.h"
#include "ccc7sam.h"
#include "emu_reader.h"
#include "emulator.h"
#include "execmdthread.h"
#include "fakeusb.h"
#include "generous_wait.h"
#include "qtservice/qtservice_p.h"

// Readable failure output for reply fields.
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}

namespace {

using emu::Bytes;
using emu::Emulator;

constexpr uint16_t kReaderAddress = 0x0102;   // 258
const QChar kSplit(0xFFFA);

struct Reply {
    ClientId client;
    QStringList fields;
    int functionId() const { return fields.value(0).toInt(); }
    int result() const { return fields.value(1).toInt(); }
    int uid() const { return fields.value(2).toInt(); }
};

// Collects replies straight from the worker thread.
class Replies {
public:
    void add(ClientId c, const QString &msg)
    {
        std::lock_guard<std::mutex> l(m_);
        list_.push_back({c, msg.split(kSplit)});
        cv_.notify_all();
    }
    // Waits until pred holds on the list; false after a generous limit,
    // which only a broken executor reaches.
    bool waitFor(const std::function<bool(const std::vector<Reply> &)> &pred)
    {
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, std::chrono::milliseconds(testbounds::kGenerousWaitMs),
                            [&] { return pred(list_); });
    }
    bool waitCount(size_t n)
    {
        return waitFor([n](const std::vector<Reply> &v) { return v.size() >= n; });
    }
    std::vector<Reply> all()
    {
        std::lock_guard<std::mutex> l(m_);
        return list_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Reply> list_;
};

// Frames the reader received with the given command byte.
std::vector<Bytes> framesFor(uint8_t cmd)
{
    auto &e = Emulator::instance();
    std::lock_guard<std::recursive_mutex> l(e.mutex);
    std::vector<Bytes> out;
    for (const auto &entry : e.hf()->log)
        if (entry.request.size() > 4 && entry.request[4] == cmd)
            out.push_back(entry.request);
    return out;
}

Bytes dataOf(const Bytes &frame) { return Bytes(frame.begin() + 5, frame.end() - 1); }

size_t logSize()
{
    auto &e = Emulator::instance();
    std::lock_guard<std::recursive_mutex> l(e.mutex);
    return e.hf()->log.size();
}

class Executor : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto &e = Emulator::instance();
        std::lock_guard<std::recursive_mutex> l(e.mutex);
        e.reset();
        e.hf()->address = kReaderAddress;
        makeExecutor();
    }

    void makeExecutor(const std::atomic<bool> *stopSignal = nullptr)
    {
        exec_ = std::make_unique<execmdthread>(stopSignal);
        QObject::connect(exec_.get(), &execmdthread::needsend,
                         [this](ClientId c, QString m) { replies_.add(c, m); });
    }
    void TearDown() override { exec_.reset(); }

    ReaderTask task(ClientId client, int functionId, int uid, QStringList params = {},
                    int repeat = 0)
    {
        ReaderTask t;
        t.client = client;
        t.ReaderID = 5;
        t.UID = uid;
        t.FunctionID = functionId;
        t.Repeat = repeat;
        t.Params = params;
        return t;
    }

    Reply replyTo(const ReaderTask &t)
    {
        const size_t before = replies_.all().size();
        exec_->addnewtask(t);
        if (!replies_.waitCount(before + 1))
            return Reply{ClientId(), {}};
        return replies_.all().back();
    }

    static void placeSam(const std::map<std::string, std::string> &params)
    {
        auto &e = Emulator::instance();
        std::lock_guard<std::recursive_mutex> l(e.mutex);
        e.hf()->place(Emulator::makeCard("sam", params));
    }

    static bool waitUntil(const std::function<bool()> &done)
    {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(testbounds::kGenerousWaitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    const ClientId clientA{1}, clientB{2};
    Replies replies_;
    std::unique_ptr<execmdthread> exec_;
};

TEST_F(Executor, NewestTaskRunsFirst)
{
    exec_->addnewtask(task(clientA, 14, 1, {""}));
    exec_->addnewtask(task(clientA, 13, 2, {"10", "10", "3"}));
    exec_->addnewtask(task(clientB, 16, 3, {"1", "2", "3", "4", "5"}));
    exec_->start();
    ASSERT_TRUE(replies_.waitCount(3));
    const auto r = replies_.all();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].fields, (QStringList{"16", "1", "3", "258", "", "", "0"}));
    EXPECT_EQ(r[0].client, clientB);
    EXPECT_EQ(r[1].fields, (QStringList{"13", "1", "2", "258", "", "", "0"}));
    // ver does not touch the reader: the request's own ReaderID comes back.
    EXPECT_EQ(r[2].fields, (QStringList{"14", "1", "1", "5", "", "2.3.0.1", "0"}));

    const auto buzz = framesFor(0x06);
    ASSERT_EQ(buzz.size(), 1u);
    EXPECT_EQ(dataOf(buzz[0]), (Bytes{10, 10, 3}));
    EXPECT_EQ(buzz[0][2], 0x01);   // addressed to the reader's own address
    EXPECT_EQ(buzz[0][3], 0x02);
    const auto led = framesFor(0x07);
    ASSERT_EQ(led.size(), 1u);
    EXPECT_EQ(dataOf(led[0]), (Bytes{1, 2, 3, 4, 5}));
    // ver ran last and uses no reader: beep, before it, closed the reader.
    EXPECT_EQ(emu::openHandleCount(), 0u);
}

TEST_F(Executor, EqualFunctionIdsOfOneConnectionCollapseToTheNewest)
{
    exec_->addnewtask(task(clientB, 13, 9, {"1", "1", "1"}));   // older, different command
    exec_->addnewtask(task(clientA, 14, 1));
    exec_->addnewtask(task(clientB, 14, 2));
    exec_->addnewtask(task(clientA, 14, 3));
    exec_->start();
    ASSERT_TRUE(replies_.waitCount(3));
    const auto r = replies_.all();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].functionId(), 14);
    EXPECT_EQ(r[0].uid(), 3);
    EXPECT_EQ(r[0].client, clientA);
    // The other connection's request of the same command is its own.
    EXPECT_EQ(r[1].functionId(), 14);
    EXPECT_EQ(r[1].uid(), 2);
    EXPECT_EQ(r[1].client, clientB);
    EXPECT_EQ(r[2].functionId(), 13);
    EXPECT_EQ(r[2].uid(), 9);
}

// A cycle that comes after a stop takes nothing from the queue, however
// the stop falls against the worker's sleep: driven here one cycle at a
// time on this thread, where the worker's timing plays no part. A stop
// signal counts from the moment it comes, through the service's own
// handler, before the main thread has read it, which a flood of large
// requests can hold up for longer than a cycle.
// BusyService.AStopStartsNoCommandThatWaits shows the -t stop end to end.
TEST_F(Executor, ACycleAfterTheStopTakesNoTask)
{
    const int stopPipe = qtservice::catchStopSignals();
    ASSERT_GE(stopPipe, 0);
    qtservice::acceptStopSignals();
    const struct {
        const char *stop;
        const std::atomic<bool> *stopSignal;
        std::function<void(execmdthread &)> stopNow;
    } rows[] = {
        {"accepted", nullptr, [](execmdthread &e) { e.stopCommands(); }},
        {"by a signal", &qtservice::stopSignalled(), [](execmdthread &) { raise(SIGTERM); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string("stop ") + row.stop);
        makeExecutor(row.stopSignal);
        const size_t repliesBefore = replies_.all().size();
        exec_->addnewtask(task(clientA, 14, 1));
        ASSERT_TRUE(exec_->RunOneCycle()) << "a cycle before the stop runs its task";
        exec_->addnewtask(task(clientA, 13, 2, {"1", "1", "1"}));   // a beep reaches the reader
        row.stopNow(*exec_);
        EXPECT_FALSE(exec_->RunOneCycle());
        std::vector<int> answered;
        for (const Reply &r : replies_.all())
            answered.push_back(r.uid());
        answered.erase(answered.begin(), answered.begin() + long(repliesBefore));
        EXPECT_EQ(answered, std::vector<int>{1});
        EXPECT_TRUE(framesFor(0x06).empty()) << "the beep reached the reader";
    }
    qtservice::stopSignalTaken();
    close(stopPipe);
}

// A worker whose thread has clean-up left as it exits, as a thread's
// thread-local values do: this one takes 300 ms and then says it is done.
class SlowToExit : public execmdthread {
public:
    explicit SlowToExit(std::atomic<bool> *cleanedUp) : cleanedUp_(cleanedUp) {}
    std::atomic<bool> entered{false};

protected:
    void run() override
    {
        struct Slow {
            std::atomic<bool> *done;
            ~Slow()
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                *done = true;
            }
        };
        thread_local Slow slow{cleanedUp_};
        (void)slow;
        entered = true;
        execmdthread::run();
    }

private:
    std::atomic<bool> *cleanedUp_;
};

// QThread::wait() returns before the thread's own clean-up at exit; a
// service that ends right after deleting its executor would cut that short.
TEST(ExecutorExit, DeletingTheExecutorWaitsForItsThreadToBeGone)
{
    std::atomic<bool> cleanedUp{false};
    auto *worker = new SlowToExit(&cleanedUp);
    worker->start();
    // Its run() must have begun before this object is taken apart.
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(testbounds::kGenerousWaitMs);
    while (!worker->entered && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(worker->entered) << "the worker never ran";
    worker->stopCommands();
    delete worker;
    EXPECT_TRUE(cleanedUp);
}

TEST_F(Executor, FunctionIdsWithoutCommandRunNothingAndReplyNothing)
{
    exec_->addnewtask(task(clientA, 14, 100));   // oldest: answered last
    for (int id : {1, 4, 15, 18, 34, 67, 71, 73, 76, 99, -1})
        exec_->addnewtask(task(clientA, id, id));
    exec_->start();
    ASSERT_TRUE(replies_.waitCount(1));
    const auto r = replies_.all();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].uid(), 100);
    EXPECT_EQ(logSize(), 0u);   // the reader was never addressed
}

TEST_F(Executor, ClosingClientLosesItsQueuedTasks)
{
    exec_->addnewtask(task(clientB, 14, 1));                       // oldest
    exec_->addnewtask(task(clientA, 13, 2, {"1", "1", "1"}));
    exec_->addnewtask(task(clientB, 16, 3, {"1", "1", "1", "1", "1"}));
    exec_->addnewtask(task(clientA, 22, 4));
    exec_->stopclient(clientA);
    exec_->start();
    ASSERT_TRUE(replies_.waitCount(2));
    const auto r = replies_.all();
    ASSERT_EQ(r.size(), 2u);
    // The other connection's tasks keep their order: newest first.
    EXPECT_EQ(r[0].client, clientB);
    EXPECT_EQ(r[0].uid(), 3);
    EXPECT_EQ(r[1].client, clientB);
    EXPECT_EQ(r[1].uid(), 1);
    EXPECT_TRUE(framesFor(0x06).empty());
}

// One task past the whole queue's bound costs the connection holding the
// most its oldest task, and only that.
TEST_F(Executor, AConnectionOverItsBoundLosesItsOldestTask)
{
    const ClientId flooder{3};
    exec_->addnewtask(task(clientB, 16, 1, {"1", "1", "1", "1", "1"}));   // oldest of all
    exec_->addnewtask(task(flooder, 13, 2, {"1", "1", "1"}));   // the flooder's oldest
    exec_->addnewtask(task(flooder, 22, 3));                    // its second oldest
    // FunctionIDs without a command: each takes a cycle and replies nothing.
    for (int id = 1000; id < 1000 + execmdthread::kMaxQueued - 3; ++id)
        exec_->addnewtask(task(flooder, id, id));
    exec_->addnewtask(task(flooder, 14, 4));   // one over the bound
    exec_->start();
    ASSERT_TRUE(replies_.waitFor([](const std::vector<Reply> &v) {
        return !v.empty() && v.back().uid() == 1;
    }));
    std::vector<int> order;
    for (const auto &r : replies_.all())
        order.push_back(r.uid());
    EXPECT_EQ(order, (std::vector<int>{4, 3, 1}));
    EXPECT_TRUE(framesFor(0x06).empty());
}

TEST_F(Executor, BeepWithoutReaderFailsAndBeepRejectedStillSucceeds)
{
    {
        auto &e = Emulator::instance();
        std::lock_guard<std::recursive_mutex> l(e.mutex);
        e.hf()->attached = false;
    }
    exec_->addnewtask(task(clientA, 13, 1, {"10", "10", "3"}));
    exec_->start();
    ASSERT_TRUE(replies_.waitCount(1));
    EXPECT_EQ(replies_.all()[0].fields, (QStringList{"13", "-1", "1", "5", "", "", "0"}));
    {
        auto &e = Emulator::instance();
        std::lock_guard<std::recursive_mutex> l(e.mutex);
        e.hf()->attached = true;
        // The reader refuses both the address query and the buzzer.
        e.hf()->inject({emu::Fault::Status, 0x01, {}, 2});
    }
    exec_->addnewtask(task(clientA, 13, 2, {"1", "1", "1"}));
    ASSERT_TRUE(replies_.waitCount(2));
    EXPECT_EQ(replies_.all()[1].fields, (QStringList{"13", "1", "2", "0", "", "", "0"}));
    EXPECT_EQ(framesFor(0x06).size(), 1u);
}

TEST_F(Executor, RepeatingTaskRepliesOnlySuccessesAndEndsOnItsOwnConnectionsSameCommand)
{
    exec_->addnewtask(task(clientB, 16, 99, {"1", "1", "1", "1", "1"}));   // held back
    exec_->addnewtask(task(clientA, 20, 1, {"1"}, 1));   // repeating SAM reset, slot empty
    exec_->start();
    // Each failed run leaves its reset frame in the log but sends nothing.
    ASSERT_TRUE(waitUntil([] { return framesFor(0x11).size() >= 3; }));
    EXPECT_TRUE(replies_.all().empty());

    placeSam({{"slot", "1"}});
    ASSERT_TRUE(replies_.waitFor([](const std::vector<Reply> &v) { return v.size() >= 2; }));
    for (const auto &r : replies_.all())
        EXPECT_EQ(r.fields, (QStringList{"20", "1", "1", "5", "", "3b6d000080318065b0", "0"}));

    // Another connection's request of the same command runs once, and the
    // repeating task goes on.
    exec_->addnewtask(task(clientB, 20, 3, {"1"}, 0));
    ASSERT_TRUE(replies_.waitFor([](const std::vector<Reply> &v) {
        const auto other = std::find_if(v.begin(), v.end(), [](const Reply &r) { return r.uid() == 3; });
        return other != v.end() && std::count_if(other, v.end(), [](const Reply &r) {
                                       return r.uid() == 1;
                                   }) >= 2;
    }));
    exec_->addnewtask(task(clientA, 20, 2, {"1"}, 0));
    // The held-back oldest task only runs once the repeating one is gone.
    ASSERT_TRUE(replies_.waitFor([](const std::vector<Reply> &v) {
        return !v.empty() && v.back().uid() == 99;
    }));
    const auto r = replies_.all();
    ASSERT_GE(r.size(), 4u);
    EXPECT_EQ(r[r.size() - 2].fields, (QStringList{"20", "1", "2", "5", "", "3b6d000080318065b0", "0"}));
    for (size_t i = 0; i + 2 < r.size(); ++i)
        EXPECT_TRUE(r[i].uid() == 1 || (r[i].uid() == 3 && r[i].client == clientB)) << i;
}

TEST_F(Executor, SamCommands)
{
    exec_->start();
    // Whether the reader is still open once the worker is done with the last
    // command: ver uses no reader and runs only after that command ends.
    auto readerLeftOpen = [this] {
        replyTo(task(clientA, 14, 0));
        return emu::openHandleCount() != 0;
    };
    // No module in the slot: the reset fails and the reply says so.
    EXPECT_EQ(replyTo(task(clientA, 20, 1, {"0"})).fields,
              (QStringList{"20", "-13", "1", "5", "", "", "0"}));
    EXPECT_TRUE(readerLeftOpen());   // a failed command leaves it to the next open

    placeSam({{"slot", "1"}, {"apdu.0084000008", "11223344556677889000"}, {"default", "90"}});
    ReaderTask reset = task(clientA, 20, 2, {"0"});
    reset.BeepOnSuccess = 2;
    EXPECT_EQ(replyTo(reset).fields,
              (QStringList{"20", "1", "2", "5", "", "3b6d000080318065b0", "0"}));
    const auto buzz = framesFor(0x06);
    ASSERT_EQ(buzz.size(), 1u);
    EXPECT_EQ(dataOf(buzz[0]), (Bytes{3, 0, 2}));
    EXPECT_FALSE(readerLeftOpen());

    // Slot 0 is the first slot: reader command 0x12 carries the APDU bytes.
    EXPECT_EQ(replyTo(task(clientA, 21, 3, {"0", "0084000008"})).fields,
              (QStringList{"21", "1", "3", "5", "", "11223344556677889000", "36864"}));
    EXPECT_FALSE(readerLeftOpen());
    auto apdus = framesFor(0x12);
    ASSERT_EQ(apdus.size(), 1u);
    EXPECT_EQ(dataOf(apdus[0]), (Bytes{0x00, 0x84, 0x00, 0x00, 0x08}));

    // A response without a status word gives no value.
    EXPECT_EQ(replyTo(task(clientA, 21, 4, {"0", "00A4"})).fields,
              (QStringList{"21", "1", "4", "5", "", "90", "0"}));

    // An APDU that does not fit the working buffer is refused, not cut.
    EXPECT_EQ(replyTo(task(clientA, 21, 5, {"0", QString(2018, QLatin1Char('a'))})).result(), -101);
    EXPECT_EQ(framesFor(0x12).size(), 2u);
    // The largest that fits is handed on (and the reader frame limit refuses it).
    EXPECT_EQ(replyTo(task(clientA, 21, 6, {"0", QString(2016, QLatin1Char('a'))})).result(), -14);

    // A missing APDU parameter reads as empty text: no command, so nothing
    // goes to the SAM.
    EXPECT_EQ(replyTo(task(clientA, 21, 7, {"0"})).fields,
              (QStringList{"21", "-101", "7", "5", "", "", "0"}));
    EXPECT_EQ(framesFor(0x12).size(), 2u);
    EXPECT_TRUE(readerLeftOpen());
}

TEST_F(Executor, ManyClientsAtOnce)
{
    exec_->start();
    std::vector<std::thread> senders;
    for (int i = 0; i < 6; ++i) {
        const ClientId c(static_cast<quint64>(10 + i));
        senders.emplace_back([this, c, i] {
            for (int n = 0; n < 20; ++n) {
                exec_->addnewtask(task(c, n % 2 ? 14 : 16, i * 100 + n, {"1", "1", "1", "1", "1"}));
                if (n % 7 == 6)
                    exec_->stopclient(c);
            }
        });
    }
    for (auto &t : senders)
        t.join();
    const ClientId last(99);
    exec_->addnewtask(task(last, 14, 12345));
    ASSERT_TRUE(replies_.waitFor([last](const std::vector<Reply> &v) {
        for (const auto &r : v)
            if (r.client == last) return true;
        return false;
    }));
    for (const auto &r : replies_.all()) {
        ASSERT_EQ(r.fields.size(), 7);
        EXPECT_EQ(r.result(), 1);
        EXPECT_TRUE(r.functionId() == 14 || r.functionId() == 16);
    }
}

// The search mode record: a switch to the mode last sent sends nothing.
TEST(SearchMode, SentOnlyWhenItChanges)
{
    auto &e = Emulator::instance();
    {
        std::lock_guard<std::recursive_mutex> l(e.mutex);
        e.reset();
    }
    Holvex::CurrentSearchMode = 'A';
    ccc1A typeA;
    ccc7sam other;
    ASSERT_TRUE(typeA.GetRFIDReader());
    other.readerID = typeA.readerID;

    EXPECT_EQ(typeA.SwitchSearchMode('A', false), 1);
    EXPECT_EQ(typeA.SwitchSearchMode('A', false), 1);
    EXPECT_TRUE(framesFor(0x20).empty());
    EXPECT_EQ(other.SwitchSearchMode('1', false), 1);   // the record is process-wide
    EXPECT_EQ(typeA.SwitchSearchMode('1', false), 1);
    EXPECT_EQ(typeA.SwitchSearchMode('A', false), 1);
    EXPECT_EQ(typeA.SwitchSearchMode('A', true), 1);    // forced
    auto frames = framesFor(0x20);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(dataOf(frames[0]), Bytes{'1'});
    EXPECT_EQ(dataOf(frames[1]), Bytes{'A'});
    EXPECT_EQ(dataOf(frames[2]), Bytes{'A'});

    {
        std::lock_guard<std::recursive_mutex> l(e.mutex);
        e.hf()->inject({emu::Fault::Status, 0x01, {}, 1});
    }
    EXPECT_EQ(typeA.SwitchSearchMode('B', false), -3);
    EXPECT_EQ(Holvex::CurrentSearchMode, 'A');
    EXPECT_EQ(typeA.SwitchSearchMode('B', false), 1);   // tried again, not skipped
    frames = framesFor(0x20);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(dataOf(frames[4]), Bytes{'B'});
    EXPECT_EQ(Holvex::CurrentSearchMode, 'B');
    typeA.FreeRFIDReader();
    Holvex::CurrentSearchMode = 'A';
}

TEST(SearchMode, SilentReaderAddressGivesZero)
{
    auto &e = Emulator::instance();
    {
        std::lock_guard<std::recursive_mutex> l(e.mutex);
        e.reset();
        e.hf()->address = kReaderAddress;
        e.hf()->inject({emu::Fault::Silence, 0, {}, 1});
    }
    ccc1A card;
    ASSERT_TRUE(card.GetRFIDReader());
    EXPECT_EQ(card.readerID, 0);
    card.FreeRFIDReader();
}

}  // namespace
