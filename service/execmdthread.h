// The command executor: one worker thread that owns the task queue and the
// card objects, runs the newest queued task every cycle and emits the replies.
#ifndef EXECMDTHREAD_H
#define EXECMDTHREAD_H

#include <QChar>
#include <QMutex>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

#include "ccc1a.h"
#include "ccc215693.h"
#include "ccc3gas.h"
#include "ccc4ndef.h"
#include "ccc5vetra01.h"
#include "ccc6ddduhf.h"
#include "ccc7sam.h"
#include "readertask.h"
#include "taskqueue.h"

class execmdthread : public QThread {
    Q_OBJECT
public:
    // FunctionIDs 0..kLastCommandId may name a command; anything else runs nothing.
    static constexpr int kLastCommandId = 72;
    static constexpr unsigned long kCycleSleepMs = 100;
    // Queued tasks of all connections together; one more drops the oldest
    // task of the connection holding the most, unanswered. Far above what
    // pages queue, and small enough that whatever any number of flooding
    // connections queued is worked off within kMaxQueued cycles of the last
    // of their messages being read (which the system's socket buffers can
    // delay by seconds after they stop sending).
    static constexpr int kMaxQueued = 100;

    // `stopSignal`, when given, is set from outside the moment the service
    // is asked to stop; from then on no command starts, whether or not
    // stopCommands() has been called yet.
    explicit execmdthread(const std::atomic<bool> *stopSignal = nullptr);
    // Stops the loop and waits for it: a QThread destroyed while running
    // aborts. Then waits, briefly, for the system thread to be gone too:
    // QThread::wait() returns before the thread's own clean-up at exit, and
    // a process that ended meanwhile would leave that clean-up undone.
    ~execmdthread() override;

    // Main thread: queue a copy as the newest task; beyond the bound a
    // queued task is dropped unanswered (see TaskQueue::push).
    void addnewtask(const ReaderTask &task);
    // Main thread: drop every queued task of a closing connection.
    void stopclient(ClientId client);
    // Any thread: from now on no command starts and the worker loop ends;
    // the command that runs finishes and emits its reply.
    void stopCommands() { running = false; }
    // One turn of the worker: runs the newest queued task, false when none
    // was queued or commands were stopped. The worker loop calls it every
    // cycle; a caller that has not started the thread (the fuzz target) may
    // call it instead.
    bool RunOneCycle();

    // Whether the FunctionID names a command; a request for any other is
    // taken and runs nothing, so it is never answered.
    static bool HasCommand(int functionId) { return CommandFor(functionId) != nullptr; }

    // The reply text: the seven fields joined by the split character.
    static QString FormatReply(const TaskResult &tr);
    static bool TryParse(const QString &text, int &value);

signals:
    void needsend(ClientId client, QString msg);

protected:
    void run() override;

private:
    using Command = void (execmdthread::*)(const ReaderTask &task, TaskResult &tr);
    // The worker's system thread id, once it runs; 0 before.
    std::atomic<long> workerTid{0};
    static Command CommandFor(int functionId);

    void SendTaskResult(ClientId client, TaskResult &tr);
    // Replies unless the task repeats and the code is negative.
    void TRSend(ClientId client, TaskResult &tr, int code, ReaderTask task);
    void UHFTRSend(ClientId client, TaskResult &tr, int code, ReaderTask task);
    // The end of a successful HF card command: optional halt (halt may be
    // null where a command has none), success beep, reply, close. Commands
    // below 22 reply before closing, later ones close first.
    void SuccessTail(const ReaderTask &task, TaskResult &tr, cccbase &card,
                     const std::function<bool()> &halt, int code);
    // Parameter index of the task; a parameter the request lacks reads as
    // empty text (so as 0 through IntParam, and refused by NumParam).
    static QString Param(const ReaderTask &task, int index);
    static int IntParam(const ReaderTask &task, int index);
    // A parameter that says where on a card something goes, or how much
    // (Params::Number): false, `value` untouched, when it is no number.
    static bool NumParam(const ReaderTask &task, int index, int &value);

    // Reader, SAM and version commands.
    void CmdBeep(const ReaderTask &task, TaskResult &tr);
    void CmdVer(const ReaderTask &task, TaskResult &tr);
    void CmdLed(const ReaderTask &task, TaskResult &tr);
    void CmdSamReset(const ReaderTask &task, TaskResult &tr);
    void CmdSamCos(const ReaderTask &task, TaskResult &tr);

    // DES post-processing and the des command (execmdthread_des.cpp).
    // GetDesKey: 1 single-DES key, 3 triple-DES key, 0 bad key.
    int GetDesKey(const QString &keyText, int keyMode, QByteArray &key);
    QByteArray GetDesOrgData(const QString &text, int format);
    QString GetDesString(const QByteArray &data, bool invert, const QByteArray &key);
    QString GetDecodeString(const QByteArray &data, bool invert, const QByteArray &key);
    // Empty when the decrypt check fails.
    QByteArray GetDataDes(int desDir, int desMode, const QByteArray &data, const QByteArray &key);
    bool DesCheckedHalves(const QByteArray &data, const QByteArray &key, QString &plain);
    // 1 (data replaced or left as it was), -101 bad DES key, -102 no result.
    int DesPostProcess(const ReaderTask &task, QByteArray &data);
    // False when the task asks for DES processing with a key GetDesKey refuses.
    bool DesKeyOk(const ReaderTask &task);
    void CmdDes(const ReaderTask &task, TaskResult &tr);

    // ISO 14443 A card commands (execmdthread_typea.cpp). The helpers reply
    // themselves when they end a command.
    int TypeAPrologue(const ReaderTask &task, TaskResult &tr, QByteArray &uid, bool zeroLengthEnds);
    int TypeAKey(const ReaderTask &task, int &block, unsigned char &keyType);
    // Puts `count` bytes at the start of the key buffer for the task's
    // connection, of which the command then uses the first `used`: -101 when
    // bytes it uses would be another connection's.
    int TypeAKey(const ReaderTask &task, const unsigned char *bytes, int count, int used);
    // `blockOk`, when given, judges the block the request names before
    // anything but the prologue reaches the card.
    bool TypeACardKeyAuth(const ReaderTask &task, TaskResult &tr, bool sector, bool argsOk,
                          int &block, int &blockCount,
                          const std::function<bool(int)> &blockOk = nullptr);
    bool TypeAHaltAndBeep(const ReaderTask &task, TaskResult &tr);
    bool TypeADes(const ReaderTask &task, TaskResult &tr, QByteArray &data);
    int TypeAImage(const ReaderTask &task, QByteArray data, int area, QByteArray &image);
    bool TypeAWriteImage(const ReaderTask &task, TaskResult &tr, QByteArray data, int area,
                         QByteArray &image);
    void TypeAFinish(const ReaderTask &task, TaskResult &tr);
    void TypeAHaltBeepFinish(const ReaderTask &task, TaskResult &tr);
    void M1Value(const ReaderTask &task, TaskResult &tr, int op);
    void CmdRequestTypeACardNo(const ReaderTask &task, TaskResult &tr);
    void CmdM1ReadBlock(const ReaderTask &task, TaskResult &tr);
    void CmdM1WriteBlock(const ReaderTask &task, TaskResult &tr);
    void CmdM1ReadSector(const ReaderTask &task, TaskResult &tr);
    void CmdM1WriteSector(const ReaderTask &task, TaskResult &tr);
    void CmdM1InitialValue(const ReaderTask &task, TaskResult &tr);
    void CmdM1GetValue(const ReaderTask &task, TaskResult &tr);
    void CmdM1IncreaseValue(const ReaderTask &task, TaskResult &tr);
    void CmdM1DecreaseValue(const ReaderTask &task, TaskResult &tr);
    void CmdTypeACPUReset(const ReaderTask &task, TaskResult &tr);
    void CmdCPUCos(const ReaderTask &task, TaskResult &tr);
    // The Mifare key buffer that later requests with KeyStringMode other than
    // 0, 1 and 2 reuse, and the connection whose key it holds (null: nobody's).
    // Whatever writes the buffer goes through TypeAKey, which keeps the two
    // in step.
    unsigned char m1Key[ccc1A::KEY_LEN] = {};
    ClientId m1KeyOwner;

    // ISO 15693 tag commands (execmdthread_15693.cpp). The prologue replies
    // itself when it ends a command.
    int Iso15693Prologue(const ReaderTask &task, TaskResult &tr, unsigned char *uid);
    void Iso15693Finish(const ReaderTask &task, TaskResult &tr, const unsigned char *uid);
    void CmdRequest15693CardUid(const ReaderTask &task, TaskResult &tr);
    void CmdIso15693ReadBlock(const ReaderTask &task, TaskResult &tr);
    void CmdIso15693WriteBlock(const ReaderTask &task, TaskResult &tr);
    void CmdIso15693LockBlock(const ReaderTask &task, TaskResult &tr);
    void CmdIso15693WriteAfi(const ReaderTask &task, TaskResult &tr);
    void CmdIso15693LockAfi(const ReaderTask &task, TaskResult &tr);
    void CmdIso15693WriteDsfid(const ReaderTask &task, TaskResult &tr);
    void CmdIso15693LockDsfid(const ReaderTask &task, TaskResult &tr);
    void CmdIso15693GetInformation(const ReaderTask &task, TaskResult &tr);
    void CmdIso15693WriteMultiBlock(const ReaderTask &task, TaskResult &tr);
    // Prologue, then -101 unless `valueOk` (the request's value, read
    // beforehand), else `op` (false: -8) and the success tail.
    void Iso15693Simple(const ReaderTask &task, TaskResult &tr,
                        const std::function<bool(ccc215693 &)> &op, bool valueOk = true);

    // China ID card number, FunctionID 3 (execmdthread_chinaid.cpp).
    void CmdRequestChinaIDCardNo(const ReaderTask &task, TaskResult &tr);

    // NTAG, key download and NDEF commands (execmdthread_ndef.cpp). The
    // helpers reply themselves when they end a command.
    bool NtagCardNo(const ReaderTask &task, TaskResult &tr, int uidLen, const unsigned char *uid);
    bool NtagPrologue(const ReaderTask &task, TaskResult &tr);
    void NtagSuccess(const ReaderTask &task, TaskResult &tr);
    void CmdDownKey(const ReaderTask &task, TaskResult &tr);
    void CmdNtagAuth(const ReaderTask &task, TaskResult &tr);
    void CmdNtagRead(const ReaderTask &task, TaskResult &tr);
    void CmdNtagWrite(const ReaderTask &task, TaskResult &tr);
    void CmdNtagCounter(const ReaderTask &task, TaskResult &tr);
    void CmdNtagSign(const ReaderTask &task, TaskResult &tr);
    void CmdNdefAddRecord(const ReaderTask &task, TaskResult &tr);
    void CmdNdefClearAllRecords(const ReaderTask &task, TaskResult &tr);
    void CmdNdefWrite(const ReaderTask &task, TaskResult &tr);
    void CmdNdefRead(const ReaderTask &task, TaskResult &tr);

    // vetra card commands, FunctionIDs 55 to 66 (execmdthread_vetra.cpp).
    // The prologue replies itself when it ends a command.
    bool VetraPrologue(const ReaderTask &task, TaskResult &tr);
    void VetraFinish(const ReaderTask &task, TaskResult &tr);
    void VetraPurse(const ReaderTask &task, TaskResult &tr,
                    int (ccc5vetra01::*op)(unsigned char, int, int &), int failCode);
    // The SAM slot (parameter 0) whose keys the command uses; -101 when it
    // is no number. Replies on failure.
    bool VetraSlot(const ReaderTask &task, TaskResult &tr, unsigned char &slot);
    void CmdVetraRequestCardNo(const ReaderTask &task, TaskResult &tr);
    void CmdVetraGetPublicInfo(const ReaderTask &task, TaskResult &tr);
    void CmdVetraSetPublicInfo(const ReaderTask &task, TaskResult &tr);
    void CmdVetraGetHolderInfo(const ReaderTask &task, TaskResult &tr);
    void CmdVetraSetHolderInfo(const ReaderTask &task, TaskResult &tr);
    void CmdVetraReadUserFile(const ReaderTask &task, TaskResult &tr);
    void CmdVetraWriteUserFile(const ReaderTask &task, TaskResult &tr);
    void CmdVetraGetValue(const ReaderTask &task, TaskResult &tr);
    void CmdVetraIncreaseValue(const ReaderTask &task, TaskResult &tr);
    void CmdVetraDecreaseValue(const ReaderTask &task, TaskResult &tr);
    void CmdVetraGetRecords(const ReaderTask &task, TaskResult &tr);
    void CmdVetraChangeKey(const ReaderTask &task, TaskResult &tr);

    // UHF tag commands, FunctionIDs 23 to 33 (execmdthread_uhf.cpp).
    void CmdUhf(const ReaderTask &task, TaskResult &tr);

    QChar splitChar;
    ccc1A typeACard;
    ccc215693 iso15693Tag;
    ccc4ndef ndefTag;
    ccc6ddduhf uhfTag;
    ccc3gas gasCard;
    ccc7sam samSlot;
    ccc5vetra01 vetraCard;
    TaskQueue tasks;
    std::atomic<bool> running;
    const std::atomic<bool> *stopSignal;
    QMutex mutex;
};

#endif
