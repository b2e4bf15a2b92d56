#include "execmdthread.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <sys/syscall.h>
#include <unistd.h>

#include "dc.h"
#include "params.h"

namespace {

const QChar kSplitChar(0xFFFA);
const QString kServiceVersion = QStringLiteral(CARDGATE_VERSION);

// Result codes used by the commands of this file.
// How long a stopped worker's system thread gets to finish its exit.
constexpr int kGoneWaitMs = 2000;
constexpr int kResultOk = 1;
constexpr int kResultOpenFailed = -1;
constexpr int kResultHaltFailed = -5;
constexpr int kResultResetFailed = -13;
constexpr int kResultApduFailed = -14;
constexpr int kResultBadParameter = -101;

// The first FunctionID whose success tail closes the reader before replying.
constexpr int kFirstCloseBeforeReply = 22;

// Working buffers. An APDU text decodes into at most kApduCapacity bytes; the
// library writes at most one reply frame's data (193 bytes) into a response.
constexpr int kApduCapacity = 1008;
constexpr int kResponseCapacity = 1024;

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

// The task-queue lock. QMutex waits through futex calls that ThreadSanitizer
// cannot see, so in such builds the hand-over is announced to it explicitly.
class TaskLock {
public:
    explicit TaskLock(QMutex &m) : mutex_(m)
    {
        mutex_.lock();
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(&mutex_);
#endif
    }
    ~TaskLock()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(&mutex_);
#endif
        mutex_.unlock();
    }
    TaskLock(const TaskLock &) = delete;
    TaskLock &operator=(const TaskLock &) = delete;

private:
    QMutex &mutex_;
};

}  // namespace

// Dispatch by FunctionID. A null entry runs nothing and sends no reply; the
// card families fill in their entries as their commands are built.
execmdthread::Command execmdthread::CommandFor(int functionId)
{
    static const std::array<Command, kLastCommandId + 1> table = {
        &execmdthread::CmdRequestTypeACardNo, // 0 requesttypeacardno
        nullptr,                    // 1 requesttypebcardno: no command
        &execmdthread::CmdRequest15693CardUid, // 2 request15693carduid
        &execmdthread::CmdRequestChinaIDCardNo, // 3 requestchinaidcardno
        nullptr,                    // 4 requestcardno: no command
        &execmdthread::CmdM1ReadBlock, // 5 m1readblock
        &execmdthread::CmdM1WriteBlock, // 6 m1writeblock
        &execmdthread::CmdM1ReadSector, // 7 m1readsector
        &execmdthread::CmdM1WriteSector, // 8 m1writesector
        &execmdthread::CmdM1InitialValue, // 9 m1intialvalue
        &execmdthread::CmdM1GetValue, // 10 m1getvalue
        &execmdthread::CmdM1IncreaseValue, // 11 m1increasevalue
        &execmdthread::CmdM1DecreaseValue, // 12 m1decreasevalue
        &execmdthread::CmdBeep,     // 13 beep
        &execmdthread::CmdVer,      // 14 ver
        nullptr,                    // 15 tick: no command
        &execmdthread::CmdLed,      // 16 led
        &execmdthread::CmdTypeACPUReset, // 17 typeacpureset
        nullptr,                    // 18 typebcpureset: no command
        &execmdthread::CmdCPUCos, // 19 cpucos
        &execmdthread::CmdSamReset, // 20 samreset
        &execmdthread::CmdSamCos,   // 21 samcos
        &execmdthread::CmdDes, // 22 des
        &execmdthread::CmdUhf,      // 23 g2_inventory
        &execmdthread::CmdUhf,      // 24 g2_read
        &execmdthread::CmdUhf,      // 25 g2_write
        &execmdthread::CmdUhf,      // 26 g2_writeepc
        &execmdthread::CmdUhf,      // 27 g2_killtag
        &execmdthread::CmdUhf,      // 28 g2_setprotected
        &execmdthread::CmdUhf,      // 29 g2_earse
        &execmdthread::CmdUhf,      // 30 g2_setreadprotected
        &execmdthread::CmdUhf,      // 31 g2_setunlockreadprotected
        &execmdthread::CmdUhf,      // 32 g2_seteasalert
        &execmdthread::CmdUhf,      // 33 g2_lockuser
        nullptr,                    // 34 sinopeccard_getinfo: no command
        nullptr,                    // 35 sinopeccard_getbalance: no command
        nullptr,                    // 36 sinopeccard_getrecord: no command
        &execmdthread::CmdIso15693ReadBlock, // 37 iso15693readblock
        &execmdthread::CmdIso15693WriteBlock, // 38 iso15693writeblock
        &execmdthread::CmdIso15693LockBlock, // 39 iso15693lockblock
        &execmdthread::CmdIso15693WriteAfi, // 40 iso15693writeafi
        &execmdthread::CmdIso15693LockAfi, // 41 iso15693lockafi
        &execmdthread::CmdIso15693WriteDsfid, // 42 iso15693writedsfid
        &execmdthread::CmdIso15693LockDsfid, // 43 iso15693lockdsfid
        &execmdthread::CmdIso15693GetInformation, // 44 iso15693getinformation
        &execmdthread::CmdDownKey, // 45 downkey
        &execmdthread::CmdNtagAuth, // 46 ntag_auth
        &execmdthread::CmdNtagRead, // 47 ntag_read
        &execmdthread::CmdNtagWrite, // 48 ntag_write
        &execmdthread::CmdNtagCounter, // 49 ntag_counter
        &execmdthread::CmdNtagSign, // 50 ntag_sign
        &execmdthread::CmdNdefAddRecord, // 51 ndef_addrecord
        &execmdthread::CmdNdefClearAllRecords, // 52 ndef_clearallrecords
        &execmdthread::CmdNdefWrite, // 53 ndef_write
        &execmdthread::CmdNdefRead, // 54 ndef_read
        &execmdthread::CmdVetraRequestCardNo, // 55 vetra_rquestcardno
        &execmdthread::CmdVetraGetPublicInfo, // 56 vetra_getpublicinfo
        &execmdthread::CmdVetraSetPublicInfo, // 57 vetra_setpublicinfo
        &execmdthread::CmdVetraGetHolderInfo, // 58 vetra_getholderinfo
        &execmdthread::CmdVetraSetHolderInfo, // 59 vetra_setholderinfo
        &execmdthread::CmdVetraReadUserFile, // 60 vetra_readuserfile
        &execmdthread::CmdVetraWriteUserFile, // 61 vetra_writeuserfile
        &execmdthread::CmdVetraGetValue, // 62 vetra_getvalue
        &execmdthread::CmdVetraIncreaseValue, // 63 vetra_increasevalue
        &execmdthread::CmdVetraDecreaseValue, // 64 vetra_decreasevalue
        &execmdthread::CmdVetraGetRecords, // 65 vetra_getrecords
        &execmdthread::CmdVetraChangeKey, // 66 vetra_changekey
        nullptr,                    // 67 getteminatecode: no command
        nullptr,                    // 68 showimage: no command
        nullptr,                    // 69 showtext: no command
        nullptr,                    // 70 multiinventory15693start: no command
        nullptr,                    // 71 multiinventory15693stop: no command
        &execmdthread::CmdIso15693WriteMultiBlock, // 72 iso15693writemultiblock
    };
    if (functionId < 0 || functionId > kLastCommandId)
        return nullptr;
    return table[static_cast<size_t>(functionId)];
}

execmdthread::execmdthread(const std::atomic<bool> *stopSignal)
    : QThread(nullptr), splitChar(kSplitChar), tasks(kMaxQueued), running(true),
      stopSignal(stopSignal)
{
    qRegisterMetaType<ClientId>("ClientId");
}

execmdthread::~execmdthread()
{
    running = false;
    wait();
    const long tid = workerTid.load();
    if (tid == 0)
        return;
    const QByteArray task = "/proc/self/task/" + QByteArray::number(qlonglong(tid));
    for (int waited = 0; waited < kGoneWaitMs && access(task.constData(), F_OK) == 0; ++waited)
        QThread::msleep(1);
}

void execmdthread::addnewtask(const ReaderTask &task)
{
    TaskLock lock(mutex);
    // Dropped unanswered, as a collapsed request is: no number of
    // connections can grow the queue, and so everyone's wait, without bound.
    tasks.push(task);
}

void execmdthread::stopclient(ClientId client)
{
    TaskLock lock(mutex);
    tasks.removeClient(client);
}

void execmdthread::run()
{
    workerTid = long(syscall(SYS_gettid));
    while (running) {
        QThread::msleep(kCycleSleepMs);
        RunOneCycle();
    }
}

// One turn of the worker: the lock is held for the whole command, so the
// queue cannot change under it and reader commands never overlap.
bool execmdthread::RunOneCycle()
{
    TaskLock lock(mutex);
    // Asked again after the cycle's sleep: a stop accepted meanwhile starts
    // nothing, or a page would see its write done after the service said it
    // stops, and never get the reply. A stop signal counts from when it
    // came, however long the main thread takes to get to it.
    if (!running || (stopSignal && *stopSignal) || tasks.isEmpty())
        return false;
    const ReaderTask task = tasks.newest();
    TaskResult tr;
    tr.FunctionID = task.FunctionID;
    tr.Result = -1;
    tr.UID = task.UID;
    tr.ReaderID = task.ReaderID;
    tr.CardNo.clear();
    tr.strData.clear();
    tr.ValData = 0;

    if (const Command command = CommandFor(task.FunctionID))
        (this->*command)(task, tr);

    if (task.Repeat == 0)
        tasks.removeCommand(task.client, task.FunctionID);
    return true;
}

QString execmdthread::FormatReply(const TaskResult &tr)
{
    const QStringList fields = {
        QString::number(tr.FunctionID), QString::number(tr.Result), QString::number(tr.UID),
        QString::number(tr.ReaderID),   tr.CardNo,                  tr.strData,
        QString::number(tr.ValData),
    };
    return fields.join(kSplitChar);
}

void execmdthread::SendTaskResult(ClientId client, TaskResult &tr)
{
    emit needsend(client, FormatReply(tr));
}

void execmdthread::TRSend(ClientId client, TaskResult &tr, int code, ReaderTask task)
{
    tr.Result = code;
    // A repeating task keeps polling; only its successes are worth a reply.
    if (code >= 0 || task.Repeat == 0)
        SendTaskResult(client, tr);
}

void execmdthread::UHFTRSend(ClientId client, TaskResult &tr, int code, ReaderTask task)
{
    TRSend(client, tr, code, task);
}

void execmdthread::SuccessTail(const ReaderTask &task, TaskResult &tr, cccbase &card,
                               const std::function<bool()> &halt, int code)
{
    if (task.HaltAfterSuccess != 0 && halt && !halt()) {
        TRSend(task.client, tr, kResultHaltFailed, task);
        return;
    }
    if (task.BeepOnSuccess > 0)
        card.SuccessBeep(task.BeepOnSuccess);
    if (task.FunctionID < kFirstCloseBeforeReply) {
        TRSend(task.client, tr, code, task);
        card.FreeRFIDReader();
    } else {
        card.FreeRFIDReader();
        TRSend(task.client, tr, code, task);
    }
}

bool execmdthread::TryParse(const QString &text, int &value)
{
    return cccbase::TryParse(text, value);
}

QString execmdthread::Param(const ReaderTask &task, int index)
{
    return index < task.Params.size() ? task.Params.at(index) : QString();
}

int execmdthread::IntParam(const ReaderTask &task, int index)
{
    int value = 0;
    TryParse(Param(task, index), value);
    return value;
}

bool execmdthread::NumParam(const ReaderTask &task, int index, int &value)
{
    return Params::Number(Param(task, index), value);
}

void execmdthread::CmdBeep(const ReaderTask &task, TaskResult &tr)
{
    if (!typeACard.GetRFIDReader()) {
        TRSend(task.client, tr, kResultOpenFailed, task);
        return;
    }
    tr.ReaderID = typeACard.readerID;
    // The buzzer's own answer does not decide the reply.
    typeACard.Beep(IntParam(task, 0), IntParam(task, 1), IntParam(task, 2));
    TRSend(task.client, tr, kResultOk, task);
    typeACard.FreeRFIDReader();
}

void execmdthread::CmdVer(const ReaderTask &task, TaskResult &tr)
{
    tr.strData = kServiceVersion;
    TRSend(task.client, tr, kResultOk, task);
}

void execmdthread::CmdLed(const ReaderTask &task, TaskResult &tr)
{
    if (!typeACard.GetRFIDReader()) {
        TRSend(task.client, tr, kResultOpenFailed, task);
        return;
    }
    tr.ReaderID = typeACard.readerID;
    typeACard.LED(IntParam(task, 0), IntParam(task, 1), IntParam(task, 2), IntParam(task, 3),
                  IntParam(task, 4));
    TRSend(task.client, tr, kResultOk, task);
    typeACard.FreeRFIDReader();
}

void execmdthread::CmdSamReset(const ReaderTask &task, TaskResult &tr)
{
    if (!samSlot.GetRFIDReader()) {
        TRSend(task.client, tr, kResultOpenFailed, task);
        return;
    }
    int slot = 0;
    if (!NumParam(task, 0, slot)) {
        TRSend(task.client, tr, kResultBadParameter, task);
        return;
    }
    unsigned char answer[kResponseCapacity];
    int length = 0;
    if (samSlot.SAMReset(slot, length, answer) < 0) {
        TRSend(task.client, tr, kResultResetFailed, task);
        return;
    }
    length = std::clamp(length, 0, kResponseCapacity);
    tr.strData = DC::HexToStr(QByteArray(reinterpret_cast<const char *>(answer), length));
    SuccessTail(task, tr, samSlot, nullptr, kResultOk);
}

void execmdthread::CmdSamCos(const ReaderTask &task, TaskResult &tr)
{
    if (!samSlot.GetRFIDReader()) {
        TRSend(task.client, tr, kResultOpenFailed, task);
        return;
    }
    int slot = 0;
    // An APDU longer than the working buffer is refused whole, never cut; an
    // empty one is no command.
    QByteArray apdu;
    if (!NumParam(task, 0, slot) || !Params::WriteHex(Param(task, 1), apdu) ||
        apdu.size() > kApduCapacity) {
        TRSend(task.client, tr, kResultBadParameter, task);
        return;
    }
    unsigned char command[kApduCapacity];
    Array::Copy(apdu, command);
    unsigned char response[kResponseCapacity];
    int length = 0;
    if (samSlot.SAMCos(slot, apdu.size(), command, length, response) < 0) {
        TRSend(task.client, tr, kResultApduFailed, task);
        return;
    }
    length = std::clamp(length, 0, kResponseCapacity);
    tr.strData = DC::HexToStr(QByteArray(reinterpret_cast<const char *>(response), length));
    // SW1 SW2 close every response; a shorter one carries no status word.
    tr.ValData = length >= 2 ? response[length - 2] * 256 + response[length - 1] : 0;
    SuccessTail(task, tr, samSlot, nullptr, kResultOk);
}
