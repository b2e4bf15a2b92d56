// The executor's commands for ISO 14443 A cards: the card number, Mifare
// Classic blocks, sectors and value blocks, and Type A CPU cards.
#include "execmdthread.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

#include "dc.h"
#include "params.h"
#include "untM1Trailer.h"

namespace {
constexpr int kOk = 1;
constexpr int kOpenFailed = -1;
constexpr int kHaltFailed = -5;
constexpr int kAuthFailed = -6;
constexpr int kReadFailed = -7;
constexpr int kWriteFailed = -8;
constexpr int kInitValueFailed = -9;
constexpr int kReadValueFailed = -10;
constexpr int kIncValueFailed = -11;
constexpr int kDecValueFailed = -12;
constexpr int kCpuResetFailed = -13;
constexpr int kCpuCosFailed = -14;
constexpr int kBadParameter = -101;

constexpr unsigned char kRequestIdle = 0x26;     // request of idle cards
constexpr unsigned char kCpuResetMode = 0x26;
constexpr int kKeyStringModeIndex = 2;           // key held in the reader's key store
// Encryption in any mode but these two doubles the data: E(data), then E of
// its complement.
constexpr int kDesModePlain = 0;
constexpr int kDesModeInverted = 1;
constexpr int kDesEncrypt = 1;
constexpr int kSectorArea = 240;                 // the 15 data blocks of a large sector
// A reader frame holds 200 bytes: length (2), address (2), command, check.
constexpr int kApduMax = 200 - 6;
constexpr int kUidDecimalDigits = 10;
constexpr int kUidBytesForDecimal = 4;

QByteArray bytesOf(const unsigned char *p, int n)
{
    return QByteArray(reinterpret_cast<const char *>(p), n);
}

// The request bytes that a write of `area` bytes takes: the doubled
// encryption turns half the area into a whole one.
int desInputArea(const ReaderTask &task, int area)
{
    const bool doubled = task.DesDir == kDesEncrypt && task.DesMode != kDesModePlain &&
                         task.DesMode != kDesModeInverted;
    return doubled ? area / 2 : area;
}

QString blockText(const QByteArray &data, int format)
{
    return format == 0 ? DC::HexToStr(data) : DC::ToAnsiString(data);
}

// The 4-byte UID as a ten-digit decimal number; `reversed` takes UID byte 3
// as the least significant byte instead of byte 0.
QString uidDecimal(const QByteArray &uid, bool reversed)
{
    quint32 v = 0;
    for (int i = 0; i < kUidBytesForDecimal; ++i) {
        const int at = reversed ? kUidBytesForDecimal - 1 - i : i;
        v |= quint32(static_cast<unsigned char>(uid.at(at))) << (8 * i);
    }
    return QStringLiteral("%1").arg(v, kUidDecimalDigits, 10, QLatin1Char('0'));
}
}  // namespace

int execmdthread::TypeAPrologue(const ReaderTask &task, TaskResult &tr, QByteArray &uid,
                                bool zeroLengthEnds)
{
    unsigned char buf[ccc1A::UID_MAX];
    const int r = typeACard.GetM1CardNo(kRequestIdle, buf);
    tr.ReaderID = typeACard.readerID;
    if (r < 0 || (r == 0 && zeroLengthEnds)) {
        TRSend(task.client, tr, r, task);
        return r;
    }
    uid = bytesOf(buf, r);
    return r;
}

// The key buffer outlives a request and may hold another client's key.
// Bytes a request does not write itself are used only when the same
// connection put them there.
int execmdthread::TypeAKey(const ReaderTask &task, int &block, unsigned char &keyType)
{
    unsigned char key[ccc1A::KEY_LEN];
    memcpy(key, m1Key, sizeof key);
    int set = 0;
    if (!typeACard.DivideKeyParam(task, block, keyType, key, &set))
        return kBadParameter;
    // A key store index sends only its first byte.
    const int used = task.KeyStringMode == kKeyStringModeIndex ? 1 : ccc1A::KEY_LEN;
    return TypeAKey(task, key, set, used);
}

int execmdthread::TypeAKey(const ReaderTask &task, const unsigned char *bytes, int count,
                           int used)
{
    count = std::clamp(count, 0, int(ccc1A::KEY_LEN));
    const bool mine = m1KeyOwner != nullptr && m1KeyOwner == task.client;
    if (count < used && !mine)
        return kBadParameter;
    if (count == ccc1A::KEY_LEN)
        m1KeyOwner = task.client;
    else if (!mine)
        m1KeyOwner = nullptr;   // the rest is now of mixed origin
    memcpy(m1Key, bytes, count);
    return kOk;
}

// The card in the field (its UID in the reply), then key parse and
// authentication of `block` (for the sector commands the sector, whose first
// block is authenticated). A block or sector the card cannot hold, or
// `argsOk` false (the command's other parameters, read beforehand), replies
// -101 before anything reaches the card; so does a block that `blockOk`
// refuses. Replies on failure.
bool execmdthread::TypeACardKeyAuth(const ReaderTask &task, TaskResult &tr, bool sector,
                                    bool argsOk, int &block, int &blockCount,
                                    const std::function<bool(int)> &blockOk)
{
    QByteArray uid;
    if (TypeAPrologue(task, tr, uid, true) <= 0)
        return false;
    tr.CardNo = DC::HexToStr(uid);
    unsigned char keyType = 0;
    int r = TypeAKey(task, block, keyType);
    if (r == kOk && !(argsOk && (sector ? Params::MifareSector(block) : Params::WireByte(block)) &&
                      (!blockOk || blockOk(block))))
        r = kBadParameter;
    if (r != kOk) {
        TRSend(task.client, tr, r, task);
        return false;
    }
    blockCount = 1;
    if (sector)
        block = ccc1A::GetFirstBlockID(block, blockCount);
    if (!typeACard.KeyAuth(keyType, block, m1Key, task.KeyStringMode == kKeyStringModeIndex)) {
        TRSend(task.client, tr, kAuthFailed, task);
        return false;
    }
    return true;
}

bool execmdthread::TypeAHaltAndBeep(const ReaderTask &task, TaskResult &tr)
{
    if (task.HaltAfterSuccess != 0 && !typeACard.Halt()) {
        TRSend(task.client, tr, kHaltFailed, task);
        return false;
    }
    if (task.BeepOnSuccess > 0)
        typeACard.SuccessBeep(task.BeepOnSuccess);
    return true;
}

void execmdthread::TypeAFinish(const ReaderTask &task, TaskResult &tr)
{
    TRSend(task.client, tr, kOk, task);
    typeACard.FreeRFIDReader();
}

void execmdthread::TypeAHaltBeepFinish(const ReaderTask &task, TaskResult &tr)
{
    if (TypeAHaltAndBeep(task, tr))
        TypeAFinish(task, tr);
}

// DES step of the block and sector commands; replies on failure.
bool execmdthread::TypeADes(const ReaderTask &task, TaskResult &tr, QByteArray &data)
{
    const int r = DesPostProcess(task, data);
    if (r != kOk) {
        TRSend(task.client, tr, r, task);
        return false;
    }
    return true;
}

void execmdthread::CmdRequestTypeACardNo(const ReaderTask &task, TaskResult &tr)
{
    QByteArray uid;
    if (TypeAPrologue(task, tr, uid, true) <= 0)
        return;
    if (!TypeAHaltAndBeep(task, tr))
        return;
    tr.CardNo = DC::HexToStr(uid);
    const bool decimal = IntParam(task, 0) != 0;
    const bool reversed = IntParam(task, 1) != 0;
    if (!decimal) {
        QByteArray r = uid;
        if (reversed)
            std::reverse(r.begin(), r.end());
        tr.strData = DC::HexToStr(r);
    } else if (uid.size() == kUidBytesForDecimal) {
        tr.strData = uidDecimal(uid, reversed);
    }
    TypeAFinish(task, tr);
}

void execmdthread::CmdM1ReadBlock(const ReaderTask &task, TaskResult &tr)
{
    int block = 0, count = 0;
    if (!TypeACardKeyAuth(task, tr, false, true, block, count))
        return;
    unsigned char buf[ccc1A::BLOCK_LEN] = {};
    if (!typeACard.ReadBlock(block, buf)) {
        TRSend(task.client, tr, kReadFailed, task);
        return;
    }
    if (!TypeAHaltAndBeep(task, tr))
        return;
    QByteArray data = bytesOf(buf, sizeof buf);
    if (!TypeADes(task, tr, data))
        return;
    tr.strData = blockText(data, IntParam(task, 1));
    TypeAFinish(task, tr);
}

// The bytes of `data` (desInputArea bytes) to be written, after DES, laid
// out over `area` bytes: a result shorter than that (checked halves) is
// followed by zeros, so what the reply shows is exactly what reaches the
// card. kOk, or the DES step's failure code.
int execmdthread::TypeAImage(const ReaderTask &task, QByteArray data, int area, QByteArray &image)
{
    const int r = DesPostProcess(task, data);
    if (r != kOk)
        return r;
    image = data.left(area);
    if (image.size() < area)
        image.append(area - image.size(), '\0');
    return kOk;
}

// TypeAImage, replying on failure.
bool execmdthread::TypeAWriteImage(const ReaderTask &task, TaskResult &tr, QByteArray data,
                                   int area, QByteArray &image)
{
    const int r = TypeAImage(task, std::move(data), area, image);
    if (r != kOk) {
        TRSend(task.client, tr, r, task);
        return false;
    }
    return true;
}

void execmdthread::CmdM1WriteBlock(const ReaderTask &task, TaskResult &tr)
{
    const int input = desInputArea(task, ccc1A::BLOCK_LEN);
    unsigned char buf[ccc1A::BLOCK_LEN] = {};
    const bool dataOk = typeACard.DivideDataParam(task, buf, input);
    // A trailer is judged on what would reach it, the image after DES, and
    // before the authentication; a DES failure is still replied after it.
    QByteArray image;
    const int imageResult =
        dataOk ? TypeAImage(task, bytesOf(buf, input), ccc1A::BLOCK_LEN, image) : kOk;
    const auto trailerOk = [&](int block) {
        return imageResult != kOk ||
               M1BlockWriteOk(block, reinterpret_cast<const unsigned char *>(image.constData()),
                              image.size());
    };
    // A DES key that cannot be made is refused before the authentication.
    int block = 0, count = 0;
    if (!TypeACardKeyAuth(task, tr, false, dataOk && DesKeyOk(task), block, count, trailerOk))
        return;
    if (imageResult != kOk) {
        TRSend(task.client, tr, imageResult, task);
        return;
    }
    if (!typeACard.WriteBlock(block, reinterpret_cast<const unsigned char *>(image.constData()))) {
        TRSend(task.client, tr, kWriteFailed, task);
        return;
    }
    if (!TypeAHaltAndBeep(task, tr))
        return;
    tr.strData = DC::HexToStr(image);
    TypeAFinish(task, tr);
}

void execmdthread::CmdM1ReadSector(const ReaderTask &task, TaskResult &tr)
{
    int first = 0, count = 0;
    if (!TypeACardKeyAuth(task, tr, true, true, first, count))
        return;
    unsigned char area[kSectorArea] = {};
    const int dataBlocks = count - 1;   // the trailer is never read
    for (int i = 0; i < dataBlocks; ++i) {
        if (!typeACard.ReadBlock(first + i, area + ccc1A::BLOCK_LEN * i)) {
            TRSend(task.client, tr, kReadFailed, task);
            return;
        }
    }
    QByteArray data = bytesOf(area, dataBlocks * ccc1A::BLOCK_LEN);
    if (!TypeADes(task, tr, data))
        return;
    tr.strData = blockText(data, IntParam(task, 1));
    TypeAHaltBeepFinish(task, tr);
}

void execmdthread::CmdM1WriteSector(const ReaderTask &task, TaskResult &tr)
{
    // The sector's size bounds the data; a sector that is no number or that
    // the card cannot hold is refused at the authentication step.
    int sector = 0, blocks = 0;
    NumParam(task, 0, sector);
    ccc1A::GetFirstBlockID(sector, blocks);
    const int dataLen = (blocks - 1) * ccc1A::BLOCK_LEN;   // the trailer is never written
    const int input = desInputArea(task, dataLen);
    unsigned char area[kSectorArea] = {};
    const bool dataOk = typeACard.DivideDataParam(task, area, input);
    int first = 0, count = 0;
    if (!TypeACardKeyAuth(task, tr, true, dataOk && DesKeyOk(task), first, count))
        return;
    QByteArray image;
    if (!TypeAWriteImage(task, tr, bytesOf(area, input), dataLen, image))
        return;
    const auto *bytes = reinterpret_cast<const unsigned char *>(image.constData());
    for (int i = 0; i < count - 1; ++i) {
        if (!typeACard.WriteBlock(first + i, bytes + ccc1A::BLOCK_LEN * i)) {
            TRSend(task.client, tr, kWriteFailed, task);
            return;
        }
    }
    if (!TypeAHaltAndBeep(task, tr))
        return;
    tr.strData = DC::HexToStr(image);
    TypeAFinish(task, tr);
}

// Value commands: 9 initialise, 10 read, 11 increment, 12 decrement.
void execmdthread::M1Value(const ReaderTask &task, TaskResult &tr, int op)
{
    // A read takes no amount. An initial value may be negative (value blocks
    // are signed); a step may not.
    int amount = 0;
    const bool amountOk =
        op == 10 || (NumParam(task, 1, amount) && (op == 9 || Params::Amount(amount)));
    // Every one but the read leaves a value image in the block, which would
    // lock a trailer's sector.
    const auto notTrailer = [op](int block) { return op == 10 || !M1IsTrailer(block); };
    int block = 0, count = 0;
    if (!TypeACardKeyAuth(task, tr, false, amountOk, block, count, notTrailer))
        return;
    bool ok = true;
    int failure = 0;
    switch (op) {
    case 9: ok = typeACard.InitialValue(block, amount); failure = kInitValueFailed; break;
    case 11: ok = typeACard.IncValue(block, amount); failure = kIncValueFailed; break;
    case 12: ok = typeACard.DecValue(block, amount); failure = kDecValueFailed; break;
    default: break;
    }
    if (!ok) {
        TRSend(task.client, tr, failure, task);
        return;
    }
    int value = 0;
    if (!typeACard.ReadValue(block, value)) {
        TRSend(task.client, tr, kReadValueFailed, task);
        return;
    }
    if (!TypeAHaltAndBeep(task, tr))
        return;
    tr.ValData = value;
    tr.strData = op == 10 ? QString::number(value) : Param(task, 1);
    TypeAFinish(task, tr);
}

void execmdthread::CmdM1InitialValue(const ReaderTask &task, TaskResult &tr) { M1Value(task, tr, 9); }
void execmdthread::CmdM1GetValue(const ReaderTask &task, TaskResult &tr) { M1Value(task, tr, 10); }
void execmdthread::CmdM1IncreaseValue(const ReaderTask &task, TaskResult &tr) { M1Value(task, tr, 11); }
void execmdthread::CmdM1DecreaseValue(const ReaderTask &task, TaskResult &tr) { M1Value(task, tr, 12); }

void execmdthread::CmdTypeACPUReset(const ReaderTask &task, TaskResult &tr)
{
    QByteArray uid;
    // A CPU card may report no UID bytes; only a failure ends the command.
    if (TypeAPrologue(task, tr, uid, false) < 0)
        return;
    tr.CardNo = DC::HexToStr(uid);
    unsigned char answer[ccc1A::RESPONSE_MAX];
    int len = 0;
    if (!typeACard.CPUReset(kCpuResetMode, len, answer)) {
        TRSend(task.client, tr, kCpuResetFailed, task);
        return;
    }
    tr.strData = DC::HexToStr(bytesOf(answer, len));
    TypeAHaltBeepFinish(task, tr);
}

void execmdthread::CmdCPUCos(const ReaderTask &task, TaskResult &tr)
{
    const bool opened = typeACard.GetRFIDReader();
    tr.ReaderID = typeACard.readerID;
    if (!opened) {
        TRSend(task.client, tr, kOpenFailed, task);
        return;
    }
    QByteArray apdu;
    // An APDU that one reader frame cannot carry is refused, never cut; an
    // empty one is no command.
    if (!Params::WriteHex(Param(task, 0), apdu) || apdu.size() > kApduMax) {
        TRSend(task.client, tr, kBadParameter, task);
        return;
    }
    unsigned char response[ccc1A::RESPONSE_MAX];
    int len = 0;
    if (!typeACard.CPUCos(apdu.size(), reinterpret_cast<const unsigned char *>(apdu.constData()),
                          len, response)) {
        TRSend(task.client, tr, kCpuCosFailed, task);
        return;
    }
    tr.strData = DC::HexToStr(bytesOf(response, len));
    // SW1 SW2 end every response; a shorter one carries no status word.
    tr.ValData = len >= 2 ? response[len - 2] * 256 + response[len - 1] : 0;
    TypeAHaltBeepFinish(task, tr);
}
