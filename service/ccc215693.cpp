#include "ccc215693.h"

#include <algorithm>
#include <cstring>

#include "dc.h"
#include "params.h"

namespace {
// Request flags (the ISO 15693 request's flags byte). Every request after the
// inventory carries the tag's UID with the address flag: an unaddressed one
// would be carried out by every tag in the field.
constexpr unsigned char kFlagsAddressed = 0x22;    // high data rate, addressed
constexpr unsigned char kFlagOption = 0x40;
constexpr unsigned char kSelectModel = 1;          // not sent by the library

// Tags of this manufacturer want the option flag on writes and locks.
constexpr unsigned char kMakerOption = 0x07;

// Inventory reply: one leading byte, then the UID.
constexpr int kInventoryUidAt = 1;
// System information reply: byte 12 is the block size less one.
constexpr int kSysInfoBlockSizeAt = 12;
}  // namespace

ccc215693::ccc215693() = default;

ccc215693::~ccc215693() = default;

int ccc215693::GetUID(unsigned char *buffer)
{
    if (!GetRFIDReader())
        return -1;
    const bool force = inventoryFailures > FAILURES_BEFORE_FORCE;
    if (SwitchSearchMode(kMode15693, force) < 0)
        return -3;
    // The forced switch has done its work; count afresh from here.
    if (force)
        inventoryFailures = 0;

    unsigned char reply[REPLY_BUFFER];
    unsigned char len = 0;
    // A reply too short to hold a UID is no tag either.
    if (holvexApi.RK_ISO15693_Inventory(readerID, reply, &len) < 0
        || len < kInventoryUidAt + UID_LEN) {
        ++inventoryFailures;
        return -3;
    }
    memcpy(uid, reply + kInventoryUidAt, UID_LEN);
    memcpy(buffer, uid, UID_LEN);
    holvexApi.RK_ISO15693_Select(readerID, kSelectModel, uid);
    return UID_LEN;
}

unsigned char ccc215693::GetFlag() const
{
    return uid[UID_MAKER_INDEX] == kMakerOption ? (kFlagsAddressed | kFlagOption) : kFlagsAddressed;
}

int ccc215693::ReadBlock(int startBlock, int blockNums, unsigned char *data)
{
    unsigned char len = 0;
    if (holvexApi.RK_ISO15693_Read(readerID, kFlagsAddressed, uid, static_cast<unsigned char>(startBlock),
                                   static_cast<unsigned char>(blockNums), data, &len)
        < 0)
        return 0;
    return len;
}

bool ccc215693::WriteBlock(int block, int dataLen, const unsigned char *data)
{
    return holvexApi.RK_ISO15693_Write(readerID, GetFlag(), uid, static_cast<unsigned char>(block),
                                       static_cast<unsigned char>(dataLen), data)
           > 0;
}

bool ccc215693::LockBlock(int block)
{
    return holvexApi.RK_ISO15693_Lock_Block(readerID, GetFlag(), uid,
                                            static_cast<unsigned char>(block))
           > 0;
}

bool ccc215693::WriteAFI(int afi)
{
    return holvexApi.RK_ISO15693_Write_AFI(readerID, GetFlag(), uid, static_cast<unsigned char>(afi))
           > 0;
}

bool ccc215693::LockAFI()
{
    return holvexApi.RK_ISO15693_Lock_AFI(readerID, GetFlag(), uid) > 0;
}

bool ccc215693::WriteDSFID(int dsfid)
{
    return holvexApi.RK_ISO15693_Write_DSFID(readerID, GetFlag(), uid,
                                             static_cast<unsigned char>(dsfid))
           > 0;
}

bool ccc215693::LockDSFID()
{
    return holvexApi.RK_ISO15693_Lock_DSFID(readerID, GetFlag(), uid) > 0;
}

QString ccc215693::GetInformation()
{
    unsigned char reply[REPLY_BUFFER];
    unsigned char len = 0;
    if (holvexApi.RK_ISO15693_Get_System_Information(readerID, kFlagsAddressed, uid, reply, &len) < 0)
        return QString();
    // A reply without the block size byte keeps the size learned before.
    if (len > kSysInfoBlockSizeAt)
        blockSize = static_cast<unsigned char>(reply[kSysInfoBlockSizeAt] + 1);
    return DC::HexToStr(reply, len);
}

bool ccc215693::TagSleep(const unsigned char *tagUid)
{
    return holvexApi.RK_ISO15693_Stay_Quiet(readerID, tagUid) > 0;
}

QByteArray ccc215693::DecodeText(const QString &text, int format, int area)
{
    QByteArray bytes;
    // Data that would be misread or cut gives no data, which no write takes.
    return Params::WriteData(text, format == 0, area, bytes) ? bytes : QByteArray();
}

QByteArray ccc215693::GetDataFromStr(const QString &text, int format) const
{
    const QByteArray decoded = DecodeText(text, format, blockSize);
    const int n = decoded.size();
    if (n < 1)
        return QByteArray();
    QByteArray block(blockSize, '\0');
    memcpy(block.data(), decoded.constData(), size_t(n));
    return block;
}

QByteArray ccc215693::GetAllBlockDataFromStr(const QString &text, int format) const
{
    const QByteArray decoded = DecodeText(text, format, ALL_BLOCK_DATA_MAX);
    // A block size of 0 (system information byte 0xFF) splits nothing.
    if (blockSize == 0 || decoded.isEmpty())
        return QByteArray();
    const int blocks = (decoded.size() + blockSize - 1) / blockSize;
    QByteArray all = decoded;
    all.append(QByteArray(blocks * blockSize - decoded.size(), '\0'));
    return all;
}
