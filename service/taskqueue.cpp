/*
 * Keeps each task once in order_, oldest first, reached from two indexes, by connection and by
 * connection and FunctionID, and each node stores its own place in both so that it is removed
 * without a search. ranks_ mirrors each connection's count and oldest sequence number, so its last
 * element names the connection to drop from.
 */
#include "taskqueue.h"

TaskQueue::TaskQueue(int bound) : bound_(bound) {}

int TaskQueue::queuedBy(ClientId client) const
{
    const auto it = byClient_.constFind(client.serial());
    return it == byClient_.constEnd() ? 0 : int(it->size());
}

TaskQueue::Rank TaskQueue::rankOf(quint64 client) const
{
    // The connection must have an entry; the front of its index is its oldest task.
    const Index &tasks = byClient_.find(client).value();
    return {int(tasks.size()), -std::int64_t(tasks.front()->seq)};
}

// ranks_ is keyed by the rank itself, so the entry must be erased before the connection's index
// changes and put back after, or a stale key stays behind.
void TaskQueue::unrank(quint64 client)
{
    if (byClient_.contains(client))
        ranks_.erase({rankOf(client), client});
}

void TaskQueue::rerank(quint64 client)
{
    if (byClient_.contains(client))
        ranks_.insert({rankOf(client), client});
}

bool TaskQueue::push(const ReaderTask &task)
{
    const quint64 client = task.client.serial();
    unrank(client);
    const auto node = order_.insert(order_.end(), Node{task, nextSeq_++, {}, {}});
    Index &mine = byClient_[client];
    node->inClient = mine.insert(mine.end(), node);
    Index &same = byCommand_[commandOf(task)];
    node->inCommand = same.insert(same.end(), node);
    rerank(client);
    if (size() <= bound_)
        return false;
    // Among equals the sender goes first: a newcomer cannot push out tasks
    // that have waited, however many connections join in.
    quint64 most = ranks_.rbegin()->second;
    // Example: bound 2, A holds seq 0 and B seq 1, then C pushes seq 2. All counts are 1 and
    // ranks_ ends at A, but C ties that count, so C's own new task is dropped and true is
    // returned.
    if (int(mine.size()) == ranks_.rbegin()->first.first)
        most = client;
    remove(byClient_.find(most)->front());
    return true;
}

void TaskQueue::remove(Order::iterator node)
{
    const quint64 client = node->task.client.serial();
    unrank(client);
    const auto mine = byClient_.find(client);
    mine->erase(node->inClient);
    if (mine->empty())
        byClient_.erase(mine);
    const auto same = byCommand_.find(commandOf(node->task));
    same->erase(node->inCommand);
    if (same->empty())
        byCommand_.erase(same);
    order_.erase(node);
    rerank(client);
}

void TaskQueue::removeCommand(ClientId client, int functionId)
{
    const Command command(client.serial(), functionId);
    // Removing the last one erases the index itself.
    for (auto same = byCommand_.find(command); same != byCommand_.end();
         same = byCommand_.find(command))
        remove(same->front());
}

void TaskQueue::removeClient(ClientId client)
{
    for (auto mine = byClient_.find(client.serial()); mine != byClient_.end();
         mine = byClient_.find(client.serial()))
        remove(mine->front());
}
