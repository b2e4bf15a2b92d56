// The executor's queue of parsed requests: newest first, collapse by
// FunctionID within each connection, and a bound on the whole queue. Indexed
// by connection and by connection and FunctionID, so that dropping a
// connection's oldest task or all of a closing connection's tasks costs the
// same however long the queue is.
// Not locked: the executor holds its lock around every call.
#ifndef TASKQUEUE_H
#define TASKQUEUE_H

#include <QHash>
#include <QPair>
#include <cstdint>
#include <list>
#include <set>
#include <utility>

#include "readertask.h"

class TaskQueue {
public:
    explicit TaskQueue(int bound);
    // The indexes point into this object's own list.
    TaskQueue(const TaskQueue &) = delete;
    TaskQueue &operator=(const TaskQueue &) = delete;

    // Queues the task as the newest. At the bound, the oldest task of the
    // connection holding the most (the new task counted) is dropped; on a
    // tie, of the sender if it is among them, else of the one whose oldest
    // task is the oldest. Returns whether a task was dropped.
    bool push(const ReaderTask &task);
    bool isEmpty() const { return order_.empty(); }
    int size() const { return int(order_.size()); }
    int queuedBy(ClientId client) const;
    // The task to run next. The queue must not be empty.
    const ReaderTask &newest() const { return order_.back().task; }
    // Every task of this connection with this FunctionID: a page's request
    // never stands in for another page's.
    void removeCommand(ClientId client, int functionId);
    // Every task of this connection.
    void removeClient(ClientId client);

private:
    struct Node;
    using Order = std::list<Node>;   // oldest first
    using Index = std::list<Order::iterator>;   // oldest first
    struct Node {
        ReaderTask task;
        std::uint64_t seq;
        Index::iterator inClient;
        Index::iterator inCommand;
    };
    // Orders connections by how many tasks they hold, most first; on a tie
    // by their oldest task's age, oldest first. Values: count, -oldest seq.
    using Rank = std::pair<int, std::int64_t>;

    void remove(Order::iterator node);
    Rank rankOf(quint64 client) const;
    void unrank(quint64 client);
    void rerank(quint64 client);

    const int bound_;
    std::uint64_t nextSeq_ = 0;
    Order order_;
    QHash<quint64, Index> byClient_;   // no entry: nothing queued
    using Command = QPair<quint64, int>;   // connection, FunctionID
    static Command commandOf(const ReaderTask &task)
    {
        return {task.client.serial(), task.FunctionID};
    }

    QHash<Command, Index> byCommand_;
    std::set<std::pair<Rank, quint64>> ranks_;   // greatest = drops first
};

#endif
