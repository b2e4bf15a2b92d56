// The two values that carry one web command through the service: the parsed
// request (ReaderTask) and the reply (TaskResult).
#ifndef READERTASK_H
#define READERTASK_H

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <cstddef>

// Names one client connection. Serial numbers are handed out once and never
// reused, unlike object addresses, so nothing a closed connection left behind
// (a task, a reply on its way, the executor's key buffer) can ever be taken
// for a later connection's. The null id names nobody.
class ClientId {
public:
    constexpr ClientId() = default;
    constexpr ClientId(std::nullptr_t) {}
    constexpr explicit ClientId(quint64 serial) : serial_(serial) {}
    constexpr quint64 serial() const { return serial_; }
    friend constexpr bool operator==(ClientId a, ClientId b) { return a.serial_ == b.serial_; }
    friend constexpr bool operator!=(ClientId a, ClientId b) { return !(a == b); }

private:
    quint64 serial_ = 0;
};
Q_DECLARE_METATYPE(ClientId)

// One parsed request. A plain value: copied whenever it changes hands, so the
// worker never shares a task with the parser.
struct ReaderTask {
    ClientId client;   // the connection that gets the replies
    int ReaderID = 0;
    int UID = 0;
    int RequestActive = 0;
    int KeyMode = 0;
    QString KeyString;
    int KeyStringMode = 0;
    int Repeat = 0;
    int BeepOnSuccess = 0;
    int BeepOnFail = 0;
    int HaltAfterSuccess = 0;
    int FunctionID = 0;
    int DesDir = 0;
    int DesMode = 0;
    QString DesKey;
    int DesKeyMode = 0;
    QStringList Params;
};

// The task queue collapses requests by command within one connection: tasks
// are equal when the same connection sent them for the same command,
// whatever they carry. Another page's request is never taken for one's own.
inline bool operator==(const ReaderTask &a, const ReaderTask &b)
{
    return a.client == b.client && a.FunctionID == b.FunctionID;
}
inline bool operator!=(const ReaderTask &a, const ReaderTask &b) { return !(a == b); }

// One reply. The worker sets every field before each command.
struct TaskResult {
    int FunctionID;
    int Result;
    int UID;
    int ReaderID;
    QString CardNo;
    QString strData;
    int ValData;
};

#endif
