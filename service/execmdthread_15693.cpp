// The executor's commands for ISO 15693 tags: the tag UID, block reads and
// writes, block, AFI and DSFID locks, AFI and DSFID writes, the system
// information and the multi-block write.
#include "execmdthread.h"

#include <QByteArray>

#include "dc.h"
#include "params.h"
#include "untFunction.h"

namespace {
constexpr int kOk = 1;
constexpr int kHaltFailed = -5;
constexpr int kReadFailed = -7;
constexpr int kWriteFailed = -8;
constexpr int kBadParameter = -101;

// A tag has at most 256 blocks, numbered by one byte on the air.
constexpr int kBlockCount = 256;

QByteArray bytesOf(const unsigned char *p, int n)
{
    return QByteArray(reinterpret_cast<const char *>(p), n);
}

QString uidText(const unsigned char *uid)
{
    return DC::HexToStr(bytesOf(uid, ccc215693::UID_LEN));
}

// Blocks first .. first + count - 1 all exist on the air. Block numbers
// travel as one byte, so anything past 255 would wrap to the first blocks.
bool blocksInRange(int first, int count)
{
    return Params::WireByte(first) && SpanFits(first, count, kBlockCount);
}
}  // namespace

int execmdthread::Iso15693Prologue(const ReaderTask &task, TaskResult &tr, unsigned char *uid)
{
    const int r = iso15693Tag.GetUID(uid);
    if (r < 0) {
        TRSend(task.client, tr, r, task);
        return r;
    }
    tr.CardNo = uidText(uid);
    return r;
}

void execmdthread::Iso15693Finish(const ReaderTask &task, TaskResult &tr, const unsigned char *uid)
{
    SuccessTail(task, tr, iso15693Tag, [this, uid] { return iso15693Tag.TagSleep(uid); }, kOk);
}

void execmdthread::CmdRequest15693CardUid(const ReaderTask &task, TaskResult &tr)
{
    unsigned char uid[ccc215693::UID_LEN];
    const int r = iso15693Tag.GetUID(uid);
    tr.ReaderID = iso15693Tag.readerID;
    if (r < 0) {
        TRSend(task.client, tr, r, task);
        return;
    }
    // The UID goes into the reply only once the tag is quiet as asked.
    if (task.HaltAfterSuccess != 0 && !iso15693Tag.TagSleep(uid)) {
        TRSend(task.client, tr, kHaltFailed, task);
        return;
    }
    tr.CardNo = uidText(uid);
    tr.strData = tr.CardNo;
    SuccessTail(task, tr, iso15693Tag, nullptr, kOk);
}

void execmdthread::CmdIso15693ReadBlock(const ReaderTask &task, TaskResult &tr)
{
    unsigned char uid[ccc215693::UID_LEN];
    if (Iso15693Prologue(task, tr, uid) < 0)
        return;
    int start = 0, count = 0;
    const bool numbers = NumParam(task, 0, start) && NumParam(task, 1, count);
    const int format = IntParam(task, 2);
    if (!numbers || (count > 0 && !blocksInRange(start, count))) {
        TRSend(task.client, tr, kBadParameter, task);
        return;
    }
    QByteArray collected;
    for (int i = 0; i < count; ++i) {
        unsigned char block[ccc215693::REPLY_BUFFER] = {};
        const int n = iso15693Tag.ReadBlock(start + i, 1, block);
        if (n == 0) {
            TRSend(task.client, tr, kReadFailed, task);
            return;
        }
        collected.append(bytesOf(block, n));
    }
    tr.strData = format == 0 ? DC::HexToStr(collected) : DC::ToAnsiString(collected);
    Iso15693Finish(task, tr, uid);
}

void execmdthread::CmdIso15693WriteBlock(const ReaderTask &task, TaskResult &tr)
{
    unsigned char uid[ccc215693::UID_LEN];
    if (Iso15693Prologue(task, tr, uid) < 0)
        return;
    // Only to learn the block size; without an answer the last one stands.
    iso15693Tag.GetInformation();
    int block = 0;
    const bool number = NumParam(task, 0, block);
    const QByteArray data = iso15693Tag.GetDataFromStr(Param(task, 1), IntParam(task, 2));
    if (!number || data.isEmpty() || !blocksInRange(block, 1)) {
        TRSend(task.client, tr, kBadParameter, task);
        return;
    }
    if (!iso15693Tag.WriteBlock(block, data.size(),
                                reinterpret_cast<const unsigned char *>(data.constData()))) {
        TRSend(task.client, tr, kWriteFailed, task);
        return;
    }
    tr.strData = DC::HexToStr(data);
    Iso15693Finish(task, tr, uid);
}

void execmdthread::Iso15693Simple(const ReaderTask &task, TaskResult &tr,
                                  const std::function<bool(ccc215693 &)> &op, bool valueOk)
{
    unsigned char uid[ccc215693::UID_LEN];
    if (Iso15693Prologue(task, tr, uid) < 0)
        return;
    if (!valueOk) {
        TRSend(task.client, tr, kBadParameter, task);
        return;
    }
    if (!op(iso15693Tag)) {
        TRSend(task.client, tr, kWriteFailed, task);
        return;
    }
    Iso15693Finish(task, tr, uid);
}

void execmdthread::CmdIso15693LockBlock(const ReaderTask &task, TaskResult &tr)
{
    // A lock cannot be undone: a number that is no block locks nothing.
    int block = 0;
    const bool number = NumParam(task, 0, block);
    Iso15693Simple(task, tr, [block](ccc215693 &tag) { return tag.LockBlock(block); },
                   number && blocksInRange(block, 1));
}

// AFI and DSFID are one byte on the air; a wrapped value would write another.
void execmdthread::CmdIso15693WriteAfi(const ReaderTask &task, TaskResult &tr)
{
    int afi = 0;
    const bool number = NumParam(task, 0, afi);
    Iso15693Simple(task, tr, [afi](ccc215693 &tag) { return tag.WriteAFI(afi); },
                   number && Params::WireByte(afi));
}

void execmdthread::CmdIso15693LockAfi(const ReaderTask &task, TaskResult &tr)
{
    Iso15693Simple(task, tr, [](ccc215693 &tag) { return tag.LockAFI(); });
}

void execmdthread::CmdIso15693WriteDsfid(const ReaderTask &task, TaskResult &tr)
{
    int dsfid = 0;
    const bool number = NumParam(task, 0, dsfid);
    Iso15693Simple(task, tr, [dsfid](ccc215693 &tag) { return tag.WriteDSFID(dsfid); },
                   number && Params::WireByte(dsfid));
}

void execmdthread::CmdIso15693LockDsfid(const ReaderTask &task, TaskResult &tr)
{
    Iso15693Simple(task, tr, [](ccc215693 &tag) { return tag.LockDSFID(); });
}

void execmdthread::CmdIso15693GetInformation(const ReaderTask &task, TaskResult &tr)
{
    unsigned char uid[ccc215693::UID_LEN];
    if (Iso15693Prologue(task, tr, uid) < 0)
        return;
    // A tag without system information still answers the command.
    tr.strData = iso15693Tag.GetInformation();
    Iso15693Finish(task, tr, uid);
}

void execmdthread::CmdIso15693WriteMultiBlock(const ReaderTask &task, TaskResult &tr)
{
    unsigned char uid[ccc215693::UID_LEN];
    if (Iso15693Prologue(task, tr, uid) < 0)
        return;
    iso15693Tag.GetInformation();
    int start = 0;
    const bool number = NumParam(task, 0, start);
    const QByteArray data = iso15693Tag.GetAllBlockDataFromStr(Param(task, 1), IntParam(task, 2));
    const int size = iso15693Tag.blockSize;
    // Checked before the first write: a run past block 255 would wrap around
    // and overwrite the first blocks of the tag.
    if (!number || data.isEmpty() || size == 0 || !blocksInRange(start, data.size() / size)) {
        TRSend(task.client, tr, kBadParameter, task);
        return;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    for (int j = 0; j < data.size() / size; ++j) {
        if (!iso15693Tag.WriteBlock(start + j, size, bytes + j * size)) {
            TRSend(task.client, tr, kWriteFailed, task);
            return;
        }
    }
    tr.strData = DC::HexToStr(data);
    Iso15693Finish(task, tr, uid);
}
