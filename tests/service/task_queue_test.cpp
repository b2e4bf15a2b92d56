// The executor's task queue on its own: what is dropped at the bound, and
// that its per-connection and per-command indexes stay in step with the
// queue through every kind of removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "taskqueue.h"

namespace {

// (connection, FunctionID): tests give every task its own FunctionID unless
// they test the collapse, so the FunctionID names the task.
using Entry = std::pair<quint64, int>;

ReaderTask task(quint64 client, int functionId)
{
    ReaderTask t;
    t.client = ClientId(client);
    t.FunctionID = functionId;
    return t;
}

// Empties the queue the way the worker does, newest first; each task runs
// once and collapses its equals of the same connection.
std::vector<Entry> drain(TaskQueue &q)
{
    std::vector<Entry> out;
    while (!q.isEmpty()) {
        const ReaderTask t = q.newest();
        out.push_back({t.client.serial(), t.FunctionID});
        q.removeCommand(t.client, t.FunctionID);
    }
    return out;
}

struct CollapseCase {
    const char *what;
    std::vector<Entry> queued;   // oldest first
    std::vector<Entry> ran;      // newest first
};

TEST(TaskQueue, ARunCollapsesOnlyItsOwnConnectionsTasksOfTheSameCommand)
{
    const CollapseCase cases[] = {
        {"one connection's older equal goes", {{1, 14}, {1, 14}}, {{1, 14}}},
        {"two pages at once each run", {{1, 14}, {2, 14}}, {{2, 14}, {1, 14}}},
        {"five pages at once each run",
         {{1, 14}, {2, 14}, {3, 14}, {4, 14}, {5, 14}},
         {{5, 14}, {4, 14}, {3, 14}, {2, 14}, {1, 14}}},
        {"the sender's equals go, another page's stays",
         {{1, 10}, {2, 10}, {1, 11}, {1, 10}},
         {{1, 10}, {1, 11}, {2, 10}}},
    };
    for (const auto &c : cases) {
        TaskQueue q(100);
        for (const auto &[client, fid] : c.queued)
            q.push(task(client, fid));
        EXPECT_EQ(drain(q), c.ran) << c.what;
    }
}

struct BoundCase {
    const char *what;
    std::vector<Entry> queued;   // oldest first, the last one over the bound of 4
    std::vector<Entry> left;     // newest first
};

TEST(TaskQueue, AtTheBoundTheOldestTaskOfTheConnectionHoldingTheMostGoes)
{
    const BoundCase cases[] = {
        {"one connection alone loses its own oldest",
         {{1, 10}, {1, 11}, {1, 12}, {1, 13}, {1, 14}},
         {{1, 14}, {1, 13}, {1, 12}, {1, 11}}},
        {"a flooder loses its oldest, not an older bystander's task",
         {{2, 10}, {1, 11}, {1, 12}, {1, 13}, {1, 14}},
         {{1, 14}, {1, 13}, {1, 12}, {2, 10}}},
        {"the newcomer's task counts: it makes its connection the one holding the most",
         {{2, 10}, {1, 11}, {1, 12}, {2, 13}, {2, 14}},
         {{2, 14}, {2, 13}, {1, 12}, {1, 11}}},
        {"a tie goes against the connection whose oldest task is oldest",
         {{1, 10}, {2, 11}, {2, 12}, {1, 13}, {3, 14}},
         {{3, 14}, {1, 13}, {2, 12}, {2, 11}}},
        {"a single task of the newest connection is kept",
         {{1, 10}, {2, 11}, {1, 12}, {2, 13}, {3, 14}},
         {{3, 14}, {2, 13}, {1, 12}, {2, 11}}},
        {"a sender among those holding the most loses its own oldest",
         {{1, 10}, {1, 11}, {2, 12}, {3, 13}, {2, 14}},
         {{2, 14}, {3, 13}, {1, 11}, {1, 10}}},
        {"when every connection holds one, a newcomer's task is refused",
         {{1, 10}, {2, 11}, {3, 12}, {4, 13}, {5, 14}},
         {{4, 13}, {3, 12}, {2, 11}, {1, 10}}},
    };
    for (const auto &c : cases) {
        TaskQueue q(4);
        int dropped = 0;
        for (const auto &[client, fid] : c.queued)
            dropped += q.push(task(client, fid));
        EXPECT_EQ(dropped, 1) << c.what;
        EXPECT_EQ(q.size(), 4) << c.what;
        EXPECT_EQ(drain(q), c.left) << c.what;
    }
}

TEST(TaskQueue, RemovalsKeepTheOrderOfTheRestAndTheCountsInStep)
{
    TaskQueue q(100);
    for (const Entry &e : std::vector<Entry>{{1, 10}, {2, 20}, {1, 11}, {3, 10}, {2, 21}, {1, 12}})
        q.push(task(e.first, e.second));
    q.removeClient(ClientId(1));
    EXPECT_EQ(q.queuedBy(ClientId(1)), 0);
    EXPECT_EQ(q.size(), 3);
    q.removeCommand(ClientId(3), 10);
    EXPECT_EQ(q.queuedBy(ClientId(3)), 0);
    EXPECT_EQ(q.queuedBy(ClientId(2)), 2);
    EXPECT_EQ(q.newest().FunctionID, 21);
    q.removeClient(ClientId(7));   // nothing queued: nothing happens
    q.removeCommand(ClientId(2), 99);
    q.removeCommand(ClientId(3), 20);
    EXPECT_EQ(drain(q), (std::vector<Entry>{{2, 21}, {2, 20}}));
    // A purged connection starts again from nothing: its old tasks no
    // longer count towards the bound.
    for (int fid = 0; fid < 100; ++fid)
        EXPECT_FALSE(q.push(task(1, fid)));
    EXPECT_EQ(q.queuedBy(ClientId(1)), 100);
}

// A plain list with the same rules, searched from end to end on each step.
class ReferenceQueue {
public:
    explicit ReferenceQueue(int bound) : bound_(bound) {}
    void push(quint64 client, int fid)
    {
        list_.push_back({client, fid});
        if (int(list_.size()) <= bound_)
            return;
        std::map<quint64, int> counts;
        for (const auto &e : list_)
            ++counts[e.first];
        int most = 0;
        for (const auto &c : counts)
            most = std::max(most, c.second);
        // The sender's oldest when it holds the most, else the oldest task
        // of any connection holding the most.
        const auto victim = std::find_if(list_.begin(), list_.end(), [&](const Entry &e) {
            return counts[client] == most ? e.first == client : counts[e.first] == most;
        });
        list_.erase(victim);
    }
    template <typename Pred>
    void removeIf(Pred drop)
    {
        list_.erase(std::remove_if(list_.begin(), list_.end(), drop), list_.end());
    }
    std::vector<Entry> newestFirst() const { return {list_.rbegin(), list_.rend()}; }
    int count(quint64 client) const
    {
        return int(std::count_if(list_.begin(), list_.end(),
                                 [&](const Entry &e) { return e.first == client; }));
    }

private:
    int bound_;
    std::vector<Entry> list_;
};

TEST(TaskQueue, AgreesWithAPlainListThroughRandomPushesAndRemovals)
{
    std::mt19937 rng(20);
    constexpr int kBound = 8;
    constexpr quint64 kClients = 4;
    TaskQueue q(kBound);
    int nextFid = 0;
    for (int round = 0; round < 200; ++round) {
        ReferenceQueue ref(kBound);
        for (int step = 0; step < 40; ++step) {
            const int op = int(rng() % 10);
            const quint64 client = 1 + rng() % kClients;
            if (op < 7) {
                // Mostly fresh FunctionIDs, sometimes one of the last few.
                const int fid = rng() % 3 == 0 && nextFid > 2 ? nextFid - 1 - int(rng() % 3)
                                                               : nextFid++;
                q.push(task(client, fid));
                ref.push(client, fid);
            } else if (op < 9) {
                q.removeClient(ClientId(client));
                ref.removeIf([&](const Entry &e) { return e.first == client; });
            } else if (!q.isEmpty()) {
                const Entry run(q.newest().client.serial(), q.newest().FunctionID);
                q.removeCommand(ClientId(run.first), run.second);
                ref.removeIf([&](const Entry &e) { return e == run; });
            }
            for (quint64 c = 1; c <= kClients; ++c)
                ASSERT_EQ(q.queuedBy(ClientId(c)), ref.count(c)) << "round " << round;
        }
        // The worker's order: newest first, each task collapsing its equals.
        std::vector<Entry> expected;
        for (auto left = ref.newestFirst(); !left.empty(); left = ref.newestFirst()) {
            expected.push_back(left.front());
            ref.removeIf([&](const Entry &e) { return e == left.front(); });
        }
        ASSERT_EQ(drain(q), expected) << "round " << round;
    }
}

}  // namespace
