// The executor's commands for the vetra card: card number, public and
// holder files, user file, purse and records, key change. The reader runs the
// card's logic; each command starts with the vetra prologue.
#include "execmdthread.h"

#include "params.h"

namespace {
// Reply codes sent through TRSend: 1 marks success, each negative names the step that failed, and
// -101 marks a request value refused before the card's data is read or written.
constexpr int kOk = 1;
constexpr int kReadFailed = -7;
constexpr int kWriteFailed = -8;
constexpr int kBalanceFailed = -10;
constexpr int kCreditFailed = -11;
constexpr int kDebitFailed = -12;
constexpr int kBadParameter = -101;

// A write's failure: a request value the card class refused, or the write.
int writeFailure(int r)
{
    // A RESULT_BAD_PARAMETER from the card class is passed through unchanged, so the client can
    // tell a refused value from a failed write. Any other negative result, say -3, is replied as
    // -8.
    return r == ccc5vetra01::RESULT_BAD_PARAMETER ? r : kWriteFailed;
}
}  // namespace

bool execmdthread::VetraPrologue(const ReaderTask &task, TaskResult &tr)
{
    // GetCardNo's own negative code is replied as it stands. A result of zero or above counts as a
    // card in the field.
    const int r = vetraCard.GetCardNo();
    // This is set before the check, so even a failure reply names the reader.
    tr.ReaderID = vetraCard.readerID;
    if (r < 0) {
        TRSend(task.client, tr, r, task);
        return false;
    }
    tr.CardNo = vetraCard.cardNo;
    return true;
}

// No halt step: beep, close the reader, then reply.
void execmdthread::VetraFinish(const ReaderTask &task, TaskResult &tr)
{
    // Every vetra command that succeeds ends here, so a success reply always carries kOk.
    SuccessTail(task, tr, vetraCard, nullptr, kOk);
}

bool execmdthread::VetraSlot(const ReaderTask &task, TaskResult &tr, unsigned char &slot)
{
    int value = 0;
    // Parameter 0 is the slot. Having replied -101 itself on failure, this lets callers simply
    // return.
    if (!NumParam(task, 0, value)) {
        TRSend(task.client, tr, kBadParameter, task);
        return false;
    }
    // The cast keeps only the low byte of the number, so 258 selects slot 2.
    slot = static_cast<unsigned char>(value);
    return true;
}

void execmdthread::CmdVetraRequestCardNo(const ReaderTask &task, TaskResult &tr)
{
    if (VetraPrologue(task, tr))
        VetraFinish(task, tr);
}

void execmdthread::CmdVetraGetPublicInfo(const ReaderTask &task, TaskResult &tr)
{
    if (!VetraPrologue(task, tr))
        return;
    // A failed read is no failure of the command: the text stays empty.
    tr.strData = vetraCard.GetPublicInfo();
    VetraFinish(task, tr);
}

void execmdthread::CmdVetraSetPublicInfo(const ReaderTask &task, TaskResult &tr)
{
    unsigned char slot = 0;
    // The prologue runs first, so a reply refusing the slot still carries the card number.
    if (!VetraPrologue(task, tr) || !VetraSlot(task, tr, slot))
        return;
    const int r = vetraCard.SetPublicInfo(slot, Param(task, 1));
    if (r < 0) {
        TRSend(task.client, tr, writeFailure(r), task);
        return;
    }
    VetraFinish(task, tr);
}

void execmdthread::CmdVetraGetHolderInfo(const ReaderTask &task, TaskResult &tr)
{
    unsigned char slot = 0;
    if (!VetraPrologue(task, tr) || !VetraSlot(task, tr, slot))
        return;
    tr.strData = vetraCard.GetHolderInfo(slot);
    VetraFinish(task, tr);
}

void execmdthread::CmdVetraSetHolderInfo(const ReaderTask &task, TaskResult &tr)
{
    unsigned char slot = 0;
    if (!VetraPrologue(task, tr) || !VetraSlot(task, tr, slot))
        return;
    const int r = vetraCard.SetHolderInfo(slot, Param(task, 1));
    if (r < 0) {
        TRSend(task.client, tr, writeFailure(r), task);
        return;
    }
    VetraFinish(task, tr);
}

void execmdthread::CmdVetraReadUserFile(const ReaderTask &task, TaskResult &tr)
{
    unsigned char slot = 0;
    if (!VetraPrologue(task, tr) || !VetraSlot(task, tr, slot))
        return;
    int address = 0, count = 0;
    // Both numbers must parse, and Params::VetraUserRead must accept the pair, before anything is
    // read.
    if (!NumParam(task, 1, address) || !NumParam(task, 2, count) ||
        !Params::VetraUserRead(address, count)) {
        TRSend(task.client, tr, kBadParameter, task);
        return;
    }
    QString text;
    // Any negative result becomes -7. Unlike the writes, no refusal code from the card class is
    // passed through.
    if (vetraCard.ReadUserFile(slot, address, count, IntParam(task, 3), text) < 0) {
        TRSend(task.client, tr, kReadFailed, task);
        return;
    }
    tr.strData = text;
    VetraFinish(task, tr);
}

void execmdthread::CmdVetraWriteUserFile(const ReaderTask &task, TaskResult &tr)
{
    unsigned char slot = 0;
    if (!VetraPrologue(task, tr) || !VetraSlot(task, tr, slot))
        return;
    int address = 0;
    // Only the address is checked here. The text in parameter 2 is judged by WriteUserFile, whose
    // refusal reaches the client through writeFailure.
    if (!NumParam(task, 1, address)) {
        TRSend(task.client, tr, kBadParameter, task);
        return;
    }
    const int r = vetraCard.WriteUserFile(slot, address, Param(task, 2), IntParam(task, 3));
    if (r < 0) {
        TRSend(task.client, tr, writeFailure(r), task);
        return;
    }
    VetraFinish(task, tr);
}

void execmdthread::CmdVetraGetValue(const ReaderTask &task, TaskResult &tr)
{
    if (!VetraPrologue(task, tr))
        return;
    int balance = 0;
    // The balance goes into both reply fields: as a number in ValData and as decimal text in
    // strData.
    if (vetraCard.GetBanlance(balance) < 0) {
        TRSend(task.client, tr, kBalanceFailed, task);
        return;
    }
    tr.ValData = balance;
    tr.strData = QString::number(balance);
    VetraFinish(task, tr);
}

// A credit or a debit of the amount the request names (never negative: the
// card would take it as a huge amount). The reply carries the new balance.
void execmdthread::VetraPurse(const ReaderTask &task, TaskResult &tr,
                              int (ccc5vetra01::*op)(unsigned char, int, int &), int failCode)
{
    unsigned char slot = 0;
    if (!VetraPrologue(task, tr) || !VetraSlot(task, tr, slot))
        return;
    int amount = 0;
    if (!NumParam(task, 1, amount) || !Params::Amount(amount)) {
        TRSend(task.client, tr, kBadParameter, task);
        return;
    }
    int balance = 0;
    // This calls Charge or Consume through the member pointer. The card class writes the resulting
    // balance into `balance`.
    if ((vetraCard.*op)(slot, amount, balance) < 0) {
        TRSend(task.client, tr, failCode, task);
        return;
    }
    tr.ValData = balance;
    // The text field echoes the requested amount, not the balance. With a balance of 100 and a
    // debit of 30, ValData is 70 and strData is "30".
    tr.strData = QString::number(amount);
    VetraFinish(task, tr);
}

void execmdthread::CmdVetraIncreaseValue(const ReaderTask &task, TaskResult &tr)
{
    VetraPurse(task, tr, &ccc5vetra01::Charge, kCreditFailed);
}

void execmdthread::CmdVetraDecreaseValue(const ReaderTask &task, TaskResult &tr)
{
    VetraPurse(task, tr, &ccc5vetra01::Consume, kDebitFailed);
}

void execmdthread::CmdVetraGetRecords(const ReaderTask &task, TaskResult &tr)
{
    if (!VetraPrologue(task, tr))
        return;
    QString text;
    // A failed read ends the command here. This differs from the public info read, which treats an
    // empty text as no failure.
    if (vetraCard.GetRecords(text) < 0) {
        TRSend(task.client, tr, kReadFailed, task);
        return;
    }
    tr.strData = text;
    VetraFinish(task, tr);
}

void execmdthread::CmdVetraChangeKey(const ReaderTask &task, TaskResult &tr)
{
    if (!VetraPrologue(task, tr))
        return;
    // Both parameters go to the card class as text. Its negative result is replied unchanged, like
    // the prologue's.
    const int r = vetraCard.ChangeKey(Param(task, 0), Param(task, 1));
    if (r < 0) {
        TRSend(task.client, tr, r, task);
        return;
    }
    VetraFinish(task, tr);
}
