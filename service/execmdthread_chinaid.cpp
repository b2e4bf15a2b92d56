// The executor's China resident ID card number command.
#include "execmdthread.h"

#include <QByteArray>

#include "dc.h"

namespace {
constexpr int kOk = 1;
constexpr int kOpenFailed = -1;
constexpr int kModeFailed = -3;
constexpr int kNoCardNo = -4;
}  // namespace

// The card is a Type B one, so the reader stays in search mode 'B'
// afterwards; the next Type A command switches it back.
void execmdthread::CmdRequestChinaIDCardNo(const ReaderTask &task, TaskResult &tr)
{
    if (!typeACard.GetRFIDReader()) {
        TRSend(task.client, tr, kOpenFailed, task);
        return;
    }
    tr.ReaderID = typeACard.readerID;
    if (typeACard.SwitchSearchMode(cccbase::kModeTypeB, false) < 0) {
        TRSend(task.client, tr, kModeFailed, task);
        return;
    }
    unsigned char cardNo[ccc1A::CHINAID_CARDNO_LEN] = {};
    unsigned char length = 0;
    if (!typeACard.ChinaIDV2_RequestCardNo(length, cardNo)) {
        TRSend(task.client, tr, kNoCardNo, task);
        return;
    }
    const QString text =
        DC::HexToStr(QByteArray(reinterpret_cast<const char *>(cardNo), sizeof cardNo));
    tr.CardNo = text;
    tr.strData = text;
    // No halt: the command never halts the card.
    SuccessTail(task, tr, typeACard, nullptr, kOk);
}
