// The two values that carry one web command through the service: the parsed
// request (ReaderTask) and the reply (TaskResult).
#ifndef READERTASK_H
#define READERTASK_H

#include <QString>
#include <QStringList>

class QWebSocket;

// One parsed request. A plain value: copied whenever it changes hands, so the
// worker never shares a task with the parser.
struct ReaderTask {
    QWebSocket *client = nullptr;   // the connection that gets the replies; not owned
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

// The task queue collapses requests by command: tasks are equal when they
// name the same command, whoever sent them and whatever they carry.
inline bool operator==(const ReaderTask &a, const ReaderTask &b)
{
    return a.FunctionID == b.FunctionID;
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
