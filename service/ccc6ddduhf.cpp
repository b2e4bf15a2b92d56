#include "ccc6ddduhf.h"

#include <QStringList>
#include <algorithm>
#include <cstring>

#include "dc.h"
#include "params.h"

namespace {
constexpr unsigned char kBankEpc = 1;
constexpr unsigned char kBankTid = 2;
// The PC is word 1 of the EPC bank (byte positions, as the library takes
// them); its top five bits count the EPC's words, its low three bits of the
// first byte and its second byte are the tag's own.
constexpr unsigned char kPcStart = 2;
constexpr unsigned char kPcBytes = 2;
constexpr int kPcLengthShift = 3;
constexpr unsigned char kPcLowBits = 0x07;
constexpr unsigned char kTidStart = 0;
constexpr unsigned int kNoPassword = 0;
constexpr int kPasswordBytes = 4;
const QString kEntryEnd = QStringLiteral("\r\n");

// Inventory arguments that the library accepts and does not use.
constexpr bool kInventoryGetEpc = true;
constexpr int kInventoryTidAddr = 0;
constexpr int kInventoryTidLen = 12;

// Buzzer timing of the success beep.
constexpr unsigned char kBeepOn = 3;
constexpr unsigned char kBeepOff = 0;

QByteArray bytesOf(const unsigned char *p, int n)
{
    return QByteArray(reinterpret_cast<const char *>(p), n);
}
}  // namespace

ccc6ddduhf::ccc6ddduhf() = default;

bool ccc6ddduhf::OpenComPort()
{
    if (portOpen)
        return true;
    portOpen = ulvaneApi.RK_USBHIDInitial() > 0;
    return portOpen;
}

void ccc6ddduhf::CloseComPort(bool keepOpen)
{
    if (keepOpen)
        return;
    ulvaneApi.RK_USBHIDFree();
    portOpen = false;
}

template <typename Op>
int ccc6ddduhf::Retry(Op op)
{
    int result = -1;
    for (int i = 0; i < retryCount; ++i) {
        result = op();
        if (result > 0)
            break;
    }
    return result;
}

// Only a result that the module confirmed (above 0) finds a tag. A result of
// 0 (the reader answered another command) said nothing about tags: a pass
// without a tag, not a failed one.
ccc6ddduhf::Pass ccc6ddduhf::InventoryOnce()
{
    unsigned char buffer[INVENTORY_BUFFER] = {};
    int tags = 0;
    int dataLen = 0;
    const int r = ulvaneApi.RK_G2_Inventory(readerID, kInventoryGetEpc, kInventoryTidAddr,
                                            kInventoryTidLen, &tags, &dataLen, buffer);
    if (r < 0)
        return Pass::Failed;
    if (r == 0 || tags <= 0)
        return Pass::NoTag;
    // The length byte is believed only as far as the EPC buffer reaches.
    const int n = buffer[0];
    if (n > EPC_BUFFER)
        return Pass::Failed;
    epcLen = n;
    std::memcpy(epc, buffer + 1, static_cast<size_t>(n));
    return Pass::Found;
}

QString ccc6ddduhf::GetG2EPC()
{
    for (int i = 0; i < retryCount; ++i) {
        if (InventoryOnce() == Pass::Found)
            return DC::HexToStr(bytesOf(epc, epcLen));
    }
    return QString();
}

QString ccc6ddduhf::GetG2EPC(bool listEpc, int &count)
{
    count = 0;
    QStringList list;
    bool failedBefore = false;
    bool repeatBefore = false;
    for (int pass = 0; pass < INVENTORY_PASSES; ++pass) {
        const Pass p = InventoryOnce();
        if (p == Pass::Failed) {
            if (failedBefore)
                break;
            failedBefore = true;
            continue;
        }
        if (p == Pass::NoTag)
            continue;
        const QString entry =
            listEpc ? DC::HexToStr(bytesOf(epc, epcLen)) : DC::HexToStr(GetTID(epc, epcLen));
        if (!list.contains(entry)) {
            list.append(entry);
            continue;
        }
        if (repeatBefore)
            break;
        repeatBefore = true;
    }
    count = list.size();
    QString text;
    for (const QString &entry : list)
        text += entry + kEntryEnd;
    return text;
}

QByteArray ccc6ddduhf::GetTID(unsigned char *tagEpc, int tagEpcLen)
{
    unsigned char data[READ_BUFFER];
    int n = 0;
    const int r = ulvaneApi.RK_G2_Read(readerID, tagEpcLen, tagEpc, kBankTid, kTidStart, TID_LEN,
                                       kNoPassword, &n, data);
    if (r <= 0)
        return QByteArray();
    return bytesOf(data, std::clamp(n, 0, static_cast<int>(TID_LEN)));
}

QByteArray ccc6ddduhf::G2Read(unsigned char bank, unsigned char start, unsigned char len,
                              unsigned int password)
{
    unsigned char data[READ_BUFFER];
    int n = 0;
    const int r = ulvaneApi.RK_G2_Read(readerID, epcLen, epc, bank, start, len, password, &n, data);
    if (r <= 0)
        return QByteArray();
    // The library hands back at most the words asked for.
    return bytesOf(data, std::clamp(n, 0, (len / 2) * 2));
}

int ccc6ddduhf::G2Write(unsigned char bank, unsigned char start, unsigned int password,
                        unsigned char len, unsigned char *data)
{
    return Retry([&] {
        return ulvaneApi.RK_G2_Write(readerID, epcLen, epc, bank, start, password, len, data);
    });
}

// Not the library's EPC write: that one writes whichever tag answers an
// inventory of its own, which with two tags in the field need not be the
// current tag that the reply names. The current tag is picked by its EPC for
// both the PC read and the write, and the library fails either when another
// tag answers.
int ccc6ddduhf::G2WriteEPC(int len, unsigned char *data, unsigned int password)
{
    if (len <= 0 || len % 2 != 0 || len > NEW_EPC_MAX)
        return -1;
    unsigned char pc[READ_BUFFER];
    int n = 0;
    const int r = ulvaneApi.RK_G2_Read(readerID, epcLen, epc, kBankEpc, kPcStart, kPcBytes,
                                       password, &n, pc);
    if (r <= 0)
        return r;
    if (n < kPcBytes)
        return -1;
    // The EPC length in words goes into the PC's top five bits; the rest of
    // the PC stays as the tag has it.
    unsigned char words[kPcBytes + NEW_EPC_MAX];
    words[0] = static_cast<unsigned char>((len / 2) << kPcLengthShift | (pc[0] & kPcLowBits));
    words[1] = pc[1];
    std::memcpy(words + kPcBytes, data, static_cast<size_t>(len));
    return Retry([&] {
        return ulvaneApi.RK_G2_Write(readerID, epcLen, epc, kBankEpc, kPcStart, password,
                                     kPcBytes + len, words);
    });
}

int ccc6ddduhf::G2KillTag(unsigned int password)
{
    return Retry([&] { return ulvaneApi.RK_G2_KillTag(readerID, epcLen, epc, password); });
}

int ccc6ddduhf::G2SetProtected(unsigned char protect, unsigned char mode, unsigned int password)
{
    return Retry([&] {
        return ulvaneApi.RK_G2_SetProtected(readerID, epcLen, epc, protect, mode, password);
    });
}

int ccc6ddduhf::G2Earse(unsigned char bank, unsigned char start, unsigned int password,
                        unsigned char len)
{
    return Retry([&] {
        return ulvaneApi.RK_G2_Earse(readerID, epcLen, epc, bank, start, len, password);
    });
}

int ccc6ddduhf::G2SetReadProtected(unsigned int password)
{
    return Retry([&] { return ulvaneApi.RK_G2_SetReadProtected(readerID, password); });
}

int ccc6ddduhf::G2UnlockReadProtected(unsigned int password)
{
    return Retry([&] { return ulvaneApi.RK_G2_SetUnlockReadProtected(readerID, password); });
}

int ccc6ddduhf::G2SetEAS(unsigned int password, unsigned char eas)
{
    return Retry([&] { return ulvaneApi.RK_G2_SetEASAlert(readerID, epcLen, epc, password, eas); });
}

int ccc6ddduhf::G2LockUser(unsigned int password, unsigned char addr)
{
    return Retry([&] { return ulvaneApi.RK_G2_LockUser(readerID, epcLen, epc, password, addr); });
}

// Key mode 0: the digits as a big-endian number, so the password's bytes go
// out in the order their digits stand. Digits that make more than 32 bits
// are no UHF password (the pages' default key text is a 6-byte Mifare key),
// so they mean none: 0.
bool ccc6ddduhf::DivideKey(const QString &key, int keyMode, unsigned int &password)
{
    password = 0;
    if (keyMode != 0)
        return TryParse(key, password);
    QByteArray bytes;
    if (!Params::EvenHex(key, bytes))
        return false;
    if (bytes.size() > kPasswordBytes)
        return true;
    for (const char b : bytes)
        password = password << 8 | static_cast<unsigned char>(b);
    return true;
}

// Tags are written in whole 16-bit words.
bool ccc6ddduhf::GetByteArrFromString(const QString &text, int format, QByteArray &bytes)
{
    if (format == 0)
        return Params::UhfHexWords(text, bytes);
    bytes = FromAnsiString(text);
    // An empty text would write nothing and still answer success.
    if (bytes.isEmpty())
        return false;
    if (bytes.size() % 2 != 0)
        bytes.append('\0');
    return true;
}

QByteArray ccc6ddduhf::FromAnsiString(const QString &text)
{
    return DC::FromAnsiString(text);
}

bool ccc6ddduhf::TryParse(const QString &text, unsigned int &value)
{
    bool ok = false;
    value = text.toUInt(&ok, 10);
    if (!ok)
        value = 0;
    return true;
}

void ccc6ddduhf::SuccessBeep(int n)
{
    ulvaneApi.RK_Buzzer(readerID, kBeepOn, kBeepOff, static_cast<unsigned char>(n));
}
