// The executor's commands for EPC Gen 2 tags on the UHF reader: the
// inventory list, memory read, write and erase, EPC write, kill, locks,
// read protection, EAS and user block permalock.
//
// Every command opens the reader (unless a repeating task left it open),
// and every exit after a successful open replies first and then closes the
// reader, except while the task repeats: its next run skips the open.
#include "execmdthread.h"

#include <QByteArray>
#include <functional>

#include "dc.h"
#include "params.h"

namespace {
constexpr int kOk = 1;
constexpr int kBadParameter = -101;
constexpr int kUhfOpenFailed = -600;
constexpr int kUhfNoTag = -601;
constexpr int kUhfReadFailed = -602;
constexpr int kUhfWriteFailed = -603;
constexpr int kUhfOperationFailed = -604;

enum UhfCommand {
    kG2Inventory = 23,
    kG2Read = 24,
    kG2Write = 25,
    kG2WriteEpc = 26,
    kG2KillTag = 27,
    kG2SetProtected = 28,
    kG2Earse = 29,
    kG2SetReadProtected = 30,
    kG2SetUnlockReadProtected = 31,
    kG2SetEasAlert = 32,
    kG2LockUser = 33,
};

// How many leading parameters a command passes on as one byte each: banks,
// start positions, lengths, lock areas and actions, EAS values, blocks.
constexpr int kByteParamsMax = 3;
int byteParams(int functionId)
{
    switch (functionId) {
    case kG2Read:
    case kG2Earse: return kByteParamsMax;
    case kG2Write:
    case kG2SetProtected: return 2;
    case kG2SetEasAlert:
    case kG2LockUser: return 1;
    default: return 0;
    }
}

// One run of one UHF command. The executor hands in its reply call, so the
// command's paths read as the table of the command set.
class UhfRun {
public:
    UhfRun(ccc6ddduhf &tag, const ReaderTask &task, TaskResult &tr,
           std::function<void(int)> reply)
        : tag_(tag), task_(task), tr_(tr), reply_(std::move(reply))
    {
    }

    void Run()
    {
        if (!tag_.OpenComPort()) {
            reply_(kUhfOpenFailed);   // nothing was opened, so nothing to close
            return;
        }
        if (task_.FunctionID == kG2Inventory) {
            Inventory();
            return;
        }
        tr_.CardNo = tag_.GetG2EPC();
        if (tr_.CardNo.isEmpty()) {
            End(kUhfNoTag);
            return;
        }
        if (!ReadArgs()) {
            End(kBadParameter);
            return;
        }
        Operation();
    }

private:
    QString Param(int index) const
    {
        return index < task_.Params.size() ? task_.Params.at(index) : QString();
    }
    int IntParam(int index) const
    {
        int value = 0;
        execmdthread::TryParse(Param(index), value);
        return value;
    }

    // The password, the one-byte values and the tag data, before anything
    // reaches the tag: false for a value that is no number or that one byte
    // cannot hold, a position or length that is no whole word, a lock area
    // the tag does not have, a text that would be misread, nothing to write,
    // or more data than one write carries.
    bool ReadArgs()
    {
        if (!ccc6ddduhf::DivideKey(task_.KeyString, task_.KeyStringMode, password_))
            return false;
        for (int i = 0; i < byteParams(task_.FunctionID); ++i) {
            int value = 0;
            if (!Params::Number(Param(i), value) || !Params::WireByte(value))
                return false;
            bytes_[i] = static_cast<unsigned char>(value);
        }
        switch (task_.FunctionID) {
        case kG2Read: return Params::UhfWords(bytes_[1]) && Params::UhfWords(bytes_[2]);
        case kG2Earse: return Params::UhfWriteSpan(bytes_[1], bytes_[2]);
        case kG2SetProtected: return Params::UhfLockArea(bytes_[0]);
        // The length travels as one byte and one write carries 42 words.
        case kG2Write:
            return ccc6ddduhf::GetByteArrFromString(Param(3), IntParam(2), data_) &&
                   Params::UhfWriteSpan(bytes_[1], data_.size());
        // PC and EPC go in one write, and the PC counts at most 31 words.
        case kG2WriteEpc:
            return ccc6ddduhf::GetByteArrFromString(Param(0), 0, data_) &&
                   data_.size() <= ccc6ddduhf::NEW_EPC_MAX;
        default: return true;
        }
    }

    void End(int code)
    {
        reply_(code);
        tag_.CloseComPort(task_.Repeat != 0);
    }
    void Succeed(int code)
    {
        if (task_.BeepOnSuccess > 0)
            tag_.SuccessBeep(task_.BeepOnSuccess);
        End(code);
    }
    // A library result of 0 or below: the module did not confirm the operation
    // on the current tag (another tag may have answered and taken it).
    void EndBy(int result, int failureCode) { result > 0 ? Succeed(kOk) : End(failureCode); }

    void Inventory()
    {
        int count = 0;
        const QString list = tag_.GetG2EPC(IntParam(0) == 0, count);
        if (list.isEmpty()) {
            End(kUhfNoTag);
            return;
        }
        tr_.CardNo = list;
        tr_.strData = list;
        Succeed(count);
    }

    void Operation()
    {
        switch (task_.FunctionID) {
        case kG2Read: Read(); break;
        case kG2Write: Write(); break;
        case kG2WriteEpc: WriteEpc(); break;
        case kG2KillTag: EndBy(tag_.G2KillTag(password_), kUhfOperationFailed); break;
        case kG2SetProtected:
            EndBy(tag_.G2SetProtected(bytes_[0], bytes_[1], password_), kUhfOperationFailed);
            break;
        case kG2Earse:
            EndBy(tag_.G2Earse(bytes_[0], bytes_[1], password_, bytes_[2]), kUhfOperationFailed);
            break;
        case kG2SetReadProtected:
            EndBy(tag_.G2SetReadProtected(password_), kUhfOperationFailed);
            break;
        case kG2SetUnlockReadProtected:
            EndBy(tag_.G2UnlockReadProtected(password_), kUhfOperationFailed);
            break;
        case kG2SetEasAlert: EndBy(tag_.G2SetEAS(password_, bytes_[0]), kUhfOperationFailed); break;
        case kG2LockUser: EndBy(tag_.G2LockUser(password_, bytes_[0]), kUhfOperationFailed); break;
        default: End(kUhfOperationFailed); break;   // not a UHF command: never dispatched here
        }
    }

    void Read()
    {
        const QByteArray data = tag_.G2Read(bytes_[0], bytes_[1], bytes_[2], password_);
        if (data.isEmpty()) {
            End(kUhfReadFailed);
            return;
        }
        tr_.strData = IntParam(3) == 0 ? DC::HexToStr(data) : DC::ToAnsiString(data);
        Succeed(kOk);
    }

    void Write()
    {
        const int r = tag_.G2Write(bytes_[0], bytes_[1], password_,
                                   static_cast<unsigned char>(data_.size()),
                                   reinterpret_cast<unsigned char *>(data_.data()));
        if (r <= 0) {
            End(kUhfWriteFailed);
            return;
        }
        tr_.strData = DC::HexToStr(data_);
        Succeed(kOk);
    }

    void WriteEpc()
    {
        const int r = tag_.G2WriteEPC(data_.size(), reinterpret_cast<unsigned char *>(data_.data()),
                                      password_);
        EndBy(r, kUhfWriteFailed);
    }

    ccc6ddduhf &tag_;
    const ReaderTask &task_;
    TaskResult &tr_;
    std::function<void(int)> reply_;
    unsigned int password_ = 0;
    unsigned char bytes_[kByteParamsMax] = {};
    QByteArray data_;
};
}  // namespace

void execmdthread::CmdUhf(const ReaderTask &task, TaskResult &tr)
{
    UhfRun(uhfTag, task, tr, [&](int code) { UHFTRSend(task.client, tr, code, task); }).Run();
}
