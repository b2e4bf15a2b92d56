// The executor's commands for NTAG tags, the reader's Mifare key store and
// the NDEF message: ntag_* work on the selected tag through typeACard,
// ndef_* on the HF library's one message holder through ndefTag.
#include "execmdthread.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

#include "dc.h"
#include "params.h"

namespace {
constexpr int kOk = 1;
constexpr int kPasswordRefused = -6;
constexpr int kReadFailed = -7;
constexpr int kWriteFailed = -8;
constexpr int kBadParameter = -101;
constexpr int kNdefFailed = -604;

constexpr unsigned char kRequestIdle = 0x26;

QByteArray bytesOf(const unsigned char *p, int n)
{
    return QByteArray(reinterpret_cast<const char *>(p), n);
}
}  // namespace

// The card number step of the NTAG and NDEF commands: only a failure ends
// the command (a tag may report no UID bytes), and the reply keeps the
// request's reader address. Replies on failure.
bool execmdthread::NtagCardNo(const ReaderTask &task, TaskResult &tr, int uidLen,
                              const unsigned char *uid)
{
    if (uidLen < 0) {
        TRSend(task.client, tr, uidLen, task);
        return false;
    }
    tr.CardNo = DC::HexToStr(bytesOf(uid, uidLen));
    return true;
}

bool execmdthread::NtagPrologue(const ReaderTask &task, TaskResult &tr)
{
    unsigned char uid[ccc1A::UID_MAX];
    return NtagCardNo(task, tr, typeACard.GetM1CardNo(kRequestIdle, uid), uid);
}

void execmdthread::NtagSuccess(const ReaderTask &task, TaskResult &tr)
{
    SuccessTail(task, tr, typeACard, [this] { return typeACard.Halt(); }, kOk);
}

void execmdthread::CmdDownKey(const ReaderTask &task, TaskResult &tr)
{
    // A reader that did not open makes the download fail.
    typeACard.GetRFIDReader();
    int index = 0;
    QByteArray key;
    if (!NumParam(task, 0, index) || !Params::WireByte(index) ||
        !Params::FixedHex(Param(task, 1), ccc1A::KEY_HEX_CHARS, key) ||
        TypeAKey(task, reinterpret_cast<const unsigned char *>(key.constData()), ccc1A::KEY_LEN,
                 ccc1A::KEY_LEN) != kOk) {
        TRSend(task.client, tr, kBadParameter, task);
        return;
    }
    if (!typeACard.DownKey(index, m1Key)) {
        TRSend(task.client, tr, kNdefFailed, task);
        return;
    }
    typeACard.FreeRFIDReader();
    TRSend(task.client, tr, kOk, task);
}

void execmdthread::CmdNtagAuth(const ReaderTask &task, TaskResult &tr)
{
    if (!NtagPrologue(task, tr))
        return;
    unsigned char password[ccc1A::NTAG_PWD_LEN];
    if (!typeACard.DivideNTAGKeyParam(task, password) ||
        TypeAKey(task, password, ccc1A::NTAG_PWD_LEN, ccc1A::NTAG_PWD_LEN) != kOk) {
        TRSend(task.client, tr, kBadParameter, task);
        return;
    }
    unsigned char pack[ccc1A::NTAG_PACK_LEN] = {};
    if (!typeACard.NTAG_Auth(m1Key, pack)) {
        TRSend(task.client, tr, kPasswordRefused, task);
        return;
    }
    tr.strData = DC::HexToStr(bytesOf(pack, sizeof pack));
    tr.ValData = pack[0] * 256 + pack[1];
    NtagSuccess(task, tr);
}

void execmdthread::CmdNtagRead(const ReaderTask &task, TaskResult &tr)
{
    if (!NtagPrologue(task, tr))
        return;
    int first = 0, count = 0;
    const bool numbers = NumParam(task, 0, first) && NumParam(task, 1, count);
    const int format = IntParam(task, 2);
    if (!numbers || !Params::NtagReadPages(first, count)) {
        TRSend(task.client, tr, kBadParameter, task);
        return;
    }
    unsigned char pages[Params::kNtagPageBuffer] = {};
    if (!typeACard.NTAG_Read(first, count, pages)) {
        TRSend(task.client, tr, kReadFailed, task);
        return;
    }
    if (!TypeAHaltAndBeep(task, tr))
        return;
    // Only the pages asked for; a count of 0 or less asks for none.
    const QByteArray data = bytesOf(pages, count > 0 ? count * ccc1A::NTAG_PAGE_LEN : 0);
    tr.strData = format == 0 ? DC::HexToStr(data) : DC::ToAnsiString(data);
    typeACard.FreeRFIDReader();
    TRSend(task.client, tr, kOk, task);
}

void execmdthread::CmdNtagWrite(const ReaderTask &task, TaskResult &tr)
{
    if (!NtagPrologue(task, tr))
        return;
    int first = 0, count = 0;
    const bool numbers = NumParam(task, 0, first) && NumParam(task, 1, count);
    const int format = IntParam(task, 3);
    QByteArray data;
    // The pages first, so that their bytes can be counted; data that they
    // cannot hold is refused whole, before any page is written. Shorter data
    // is followed by zeros.
    if (!numbers || !Params::NtagWritePages(first, count, 0) ||
        !Params::WriteData(Param(task, 2), format == 0,
                           std::max(count, 0) * ccc1A::NTAG_PAGE_LEN, data)) {
        TRSend(task.client, tr, kBadParameter, task);
        return;
    }
    unsigned char pages[Params::kNtagPageBuffer] = {};
    memcpy(pages, data.constData(), data.size());
    if (!typeACard.NTAG_Write(first, count, pages)) {
        TRSend(task.client, tr, kWriteFailed, task);
        return;
    }
    NtagSuccess(task, tr);
}

void execmdthread::CmdNtagCounter(const ReaderTask &task, TaskResult &tr)
{
    if (!NtagPrologue(task, tr))
        return;
    int counter = 0;
    if (!typeACard.NTAG_Counter(counter)) {
        TRSend(task.client, tr, kReadFailed, task);
        return;
    }
    tr.ValData = counter;
    tr.strData = QString::number(counter);
    NtagSuccess(task, tr);
}

void execmdthread::CmdNtagSign(const ReaderTask &task, TaskResult &tr)
{
    if (!NtagPrologue(task, tr))
        return;
    unsigned char signature[ccc1A::NTAG_SIGNATURE_LEN];
    if (!typeACard.NTAG_Signature(signature)) {
        TRSend(task.client, tr, kReadFailed, task);
        return;
    }
    tr.strData = DC::HexToStr(bytesOf(signature, sizeof signature));
    NtagSuccess(task, tr);
}

void execmdthread::CmdNdefAddRecord(const ReaderTask &task, TaskResult &tr)
{
    int uri = 0;
    if (!NumParam(task, 0, uri)) {
        TRSend(task.client, tr, kBadParameter, task);
        return;
    }
    const QString payload = Param(task, 1);
    // The identifier code is one byte: a wrapped number would name another
    // code, so it is refused like any record the holder cannot take.
    const int count = Params::WireByte(uri)
                          ? ndefTag.AddRecord(static_cast<unsigned char>(uri), payload)
                          : kNdefFailed;
    if (count < 0) {
        TRSend(task.client, tr, kNdefFailed, task);
        return;
    }
    tr.ValData = uri;
    tr.strData = payload;
    TRSend(task.client, tr, count, task);
}

void execmdthread::CmdNdefClearAllRecords(const ReaderTask &task, TaskResult &tr)
{
    TRSend(task.client, tr, ndefTag.ClearAllRecords() < 0 ? kNdefFailed : kOk, task);
}

void execmdthread::CmdNdefWrite(const ReaderTask &task, TaskResult &tr)
{
    unsigned char uid[ccc1A::UID_MAX];
    if (!NtagCardNo(task, tr, ndefTag.GetM1CardNo(kRequestIdle, uid), uid))
        return;
    // Halt, beep and close go through typeACard: to the reader just found,
    // not to whatever address that object learned in an earlier command.
    typeACard.readerID = ndefTag.readerID;
    if (ndefTag.Write() < 1) {
        TRSend(task.client, tr, kNdefFailed, task);
        return;
    }
    NtagSuccess(task, tr);
}

void execmdthread::CmdNdefRead(const ReaderTask &task, TaskResult &tr)
{
    if (!NtagPrologue(task, tr))
        return;
    // Read from the reader this command just opened, whatever address the
    // NDEF object learned before (if it ever opened the reader at all).
    ndefTag.readerID = typeACard.readerID;
    const int count = ndefTag.Read();
    if (count < 0) {
        TRSend(task.client, tr, kNdefFailed, task);
        return;
    }
    // One reply per record that holds text, with the record's index.
    for (int i = 0; i < count; ++i) {
        unsigned char uri = 0;
        const QString text = ndefTag.GetRecord(i, uri);
        if (text.isEmpty())
            continue;
        tr.ValData = uri;
        tr.strData = text;
        TRSend(task.client, tr, i, task);
    }
    if (!TypeAHaltAndBeep(task, tr))
        return;
    typeACard.FreeRFIDReader();
}
