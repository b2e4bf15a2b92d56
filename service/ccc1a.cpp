/*
 * Drives Type A cards through the holvexApi library: selecting a card, sector-to-block arithmetic,
 * key authentication, block and value operations, CPU card reset and APDU exchange, NTAG password,
 * signature, counter and page access. Nearly every card method is one library call on readerID,
 * with a result above 0 turned into true. SelectTypeA runs the selection in steps: reader check,
 * switch to search mode A, card request, then anticollision and select. The Divide* methods parse
 * a ReaderTask's strings into fixed-size key, password or data buffers for those calls.
 */
#include "ccc1a.h"

#include <cstring>

#include <QByteArray>
#include <QTextCodec>

#include "dc.h"
#include "params.h"

namespace {
const unsigned char SEARCH_MODE_A = 'A';
const unsigned char ANTICOLLISION_RETURN_MODE = 0;
const int HEX_NTAG_PWD_CHARS = 8;
// Room for any answer one reply frame carries, whatever the library reports.
const int NTAG_ANSWER_ROOM = 256;
const int LARGE_SECTOR_FIRST = 32;   // sectors 32..39 of a 4K card have 16 blocks
const int SECTOR_LIMIT = 256;
}  // namespace

ccc1A::ccc1A() = default;
ccc1A::~ccc1A() = default;

int ccc1A::GetM1CardNo(unsigned char requestCode, unsigned char *uid)
{
    return SelectTypeA(*this, requestCode, uid);
}

// Takes the card as a cccbase so it works on any such object. Returns -1 with no reader, -3 when
// the mode switch or the request fails, -4 when anticollision fails, otherwise the UID length.
int ccc1A::SelectTypeA(cccbase &card, unsigned char requestCode, unsigned char *uid)
{
    if (!card.GetRFIDReader())
        return -1;
    if (card.SwitchSearchMode(SEARCH_MODE_A, false) < 0)
        return -3;
    unsigned short cardType = 0;
    if (card.holvexApi.RK_RequestCard(card.readerID, requestCode, &cardType) < 0)
        return -3;
    unsigned char cardMem = 0;
    unsigned char uidLen = 0;
    // The library hands back at most one reply's data; UID_MAX covers it.
    unsigned char sn[UID_MAX];
    int r = card.holvexApi.RK_AntiCollideAndSelect(card.readerID, ANTICOLLISION_RETURN_MODE,
                                                   &cardMem, &uidLen, sn);
    if (r < 0)
        return -4;
    // The length comes from the library, so uid must have room for UID_MAX bytes.
    memcpy(uid, sn, uidLen);
    return uidLen;
}

// Sectors below 32 hold 4 blocks, so sector 5 starts at block 20. From sector 32 on they hold 16
// blocks placed after the first 128 blocks: sector 32 gives 16 * (32 - 24) = 128, and sector 33
// gives 144. Sector 256 or above gives block 0 with a count of 1.
int ccc1A::GetFirstBlockID(int sector, int &blockCount)
{
    if (sector < LARGE_SECTOR_FIRST) {
        blockCount = 4;
        return 4 * sector;
    }
    if (sector < SECTOR_LIMIT) {
        blockCount = 16;
        return 16 * (sector - 24);
    }
    blockCount = 1;
    return 0;
}

bool ccc1A::Halt()
{
    return holvexApi.RK_CardHalt(readerID) > 0;
}

bool ccc1A::KeyAuth(unsigned char keyType, int block, const unsigned char *key, bool byIndex)
{
    // With byIndex, key[0] is the slot of a key loaded earlier by DownKey rather than key bytes.
    if (byIndex)
        return holvexApi.RK_KeyDown_Authorization(readerID, static_cast<signed char>(keyType),
                                                  block, key[0]) > 0;
    return holvexApi.RK_KeyAuthorization(readerID, static_cast<signed char>(keyType), block,
                                         key) > 0;
}

bool ccc1A::DownKey(int keyIndex, const unsigned char *key)
{
    return holvexApi.RK_DownLoadKey(readerID, keyIndex, key) > 0;
}

bool ccc1A::ReadBlock(int block, unsigned char *data)
{
    return holvexApi.RK_ReadaBlock(readerID, block, BLOCK_LEN, data) > 0;
}

bool ccc1A::WriteBlock(int block, const unsigned char *data)
{
    return holvexApi.RK_WriteaBlock(readerID, block, BLOCK_LEN, data) > 0;
}

bool ccc1A::InitialValue(int block, int value)
{
    return holvexApi.RK_Purse_Initial(readerID, block, value) > 0;
}

bool ccc1A::ReadValue(int block, int &value)
{
    return holvexApi.RK_Purse_Read(readerID, block, &value) > 0;
}

bool ccc1A::DecValue(int block, int value)
{
    return holvexApi.RK_Purse_Decrease(readerID, block, value) > 0;
}

bool ccc1A::IncValue(int block, int value)
{
    return holvexApi.RK_Purse_Charge(readerID, block, value) > 0;
}

bool ccc1A::CPUReset(unsigned char mode, int &answerLen, unsigned char *answer)
{
    int len = 0;
    if (holvexApi.RK_TypeA_Reset(readerID, mode, CPU_MULTI_MODE, &len, answer) <= 0)
        return false;
    // The library bounds the answer by one reply frame; never trust it past our buffer.
    answerLen = len < 0 ? 0 : (len > RESPONSE_MAX ? RESPONSE_MAX : len);
    return true;
}

bool ccc1A::CPUCos(int apduLen, const unsigned char *apdu, int &responseLen,
                   unsigned char *response)
{
    int len = 0;
    if (holvexApi.RK_TypeA_COS(readerID, apduLen, apdu, &len, response) <= 0)
        return false;
    responseLen = len < 0 ? 0 : (len > RESPONSE_MAX ? RESPONSE_MAX : len);
    return true;
}

bool ccc1A::ChinaIDV2_RequestCardNo(unsigned char &length, unsigned char *cardNo)
{
    // 0 (no sub-function echo) delivers no number either.
    return holvexApi.RK_ChinaIDV2_RequestCardNo(readerID, &length, cardNo) > 0;
}

// KeyMode 0 chooses key A and any other value key B. Params[0] is the block number. KeyStringMode
// 0 is hex, 1 is text, 2 is a key slot index. keyBytesSet reports the bytes written: KEY_LEN, 1,
// or 0 for an unknown mode.
bool ccc1A::DivideKeyParam(ReaderTask task, int &block, unsigned char &keyType,
                           unsigned char *key, int *keyBytesSet)
{
    int set = 0;
    keyType = task.KeyMode == 0 ? KEY_TYPE_A : KEY_TYPE_B;
    if (!Params::Number(task.Params.value(0), block))
        return false;
    switch (task.KeyStringMode) {
    case 0: {
        QByteArray bytes;
        if (!Params::FixedHex(task.KeyString, KEY_HEX_CHARS, bytes))
            return false;
        memcpy(key, bytes.constData(), KEY_LEN);
        set = KEY_LEN;
        break;
    }
    case 1: {
        QByteArray bytes;
        if (!Params::TextKey(task.KeyString, KEY_LEN, bytes))
            return false;
        memcpy(key, bytes.constData(), KEY_LEN);
        set = KEY_LEN;
        break;
    }
    case 2: {
        int index = 0;
        // The index travels as one byte; a wrapped one would use another slot's key.
        if (!Params::Number(task.KeyString, index) || !Params::WireByte(index))
            return false;
        key[0] = static_cast<unsigned char>(index);
        set = 1;
        break;
    }
    default:
        break;   // the buffer keeps the key an earlier request left
    }
    if (keyBytesSet)
        *keyBytesSet = set;
    return true;
}

bool ccc1A::NTAG_Auth(const unsigned char *password, unsigned char *pack)
{
    return holvexApi.RK_NTag_Password_Auth(readerID, password, pack) > 0;
}

bool ccc1A::NTAG_Signature(unsigned char *signature)
{
    unsigned char answer[NTAG_ANSWER_ROOM];
    // The library writes its answer here rather than into signature, which receives only
    // NTAG_SIGNATURE_LEN bytes.
    if (holvexApi.RK_NTag_ReadSignature(readerID, answer) <= 0)
        return false;
    memcpy(signature, answer, NTAG_SIGNATURE_LEN);
    return true;
}

bool ccc1A::NTAG_Counter(int &counter)
{
    return holvexApi.RK_NTag_ReadCounter(readerID, &counter) > 0;
}

bool ccc1A::NTAG_Read(int firstPage, int pageCount, unsigned char *data)
{
    // Summing in long long keeps firstPage + pageCount from overflowing int.
    const long long end = static_cast<long long>(firstPage) + pageCount;
    long long page = firstPage;
    unsigned char *at = data;
    // Each read returns four pages. The do-while reads at least once, so pageCount 0 still writes
    // one chunk. For firstPage 4 and pageCount 6, reads happen at pages 4 and 8, and data needs 2
    // * NTAG_READ_LEN bytes.
    do {
        unsigned char answer[NTAG_ANSWER_ROOM];
        int len = 0;
        if (holvexApi.RK_NTag_Read(readerID, static_cast<int>(page), &len, answer) < 1)
            return false;
        // Four pages or nothing: a short answer must not pass as data.
        if (len < NTAG_READ_LEN)
            return false;
        memcpy(at, answer, NTAG_READ_LEN);
        at += NTAG_READ_LEN;
        page += 4;
    } while (page < end);
    return true;
}

bool ccc1A::NTAG_Write(int firstPage, int pageCount, const unsigned char *data)
{
    // Writes one page per call, stopping at the first failure. Pages before it stay written, and
    // data must hold pageCount * NTAG_PAGE_LEN bytes.
    for (int i = 0; i < pageCount; ++i) {
        if (holvexApi.RK_NTag_Write(readerID, firstPage + i, data + NTAG_PAGE_LEN * i) < 1)
            return false;
    }
    return true;
}

bool ccc1A::DivideNTAGKeyParam(ReaderTask task, unsigned char *password)
{
    QByteArray bytes;
    // Mode 0 takes exactly 8 hex characters; any other mode takes the password as text.
    if (task.KeyStringMode == 0) {
        if (!Params::FixedHex(task.KeyString, HEX_NTAG_PWD_CHARS, bytes))
            return false;
    } else {
        if (!Params::TextKey(task.KeyString, NTAG_PWD_LEN, bytes))
            return false;
    }
    memcpy(password, bytes.constData(), NTAG_PWD_LEN);
    return true;
}

bool ccc1A::DivideDataParam(ReaderTask task, unsigned char *output, int length)
{
    QByteArray bytes;
    // Params[1] holds the data. The second argument is whether Params[2] is "0".
    if (!Params::WriteData(task.Params.value(1), task.Params.value(2) == QLatin1String("0"),
                           length, bytes))
        return false;
    if (length <= 0)
        return true;
    // Zeroing first means data shorter than length leaves zeros at the end of output.
    memset(output, 0, length);
    memcpy(output, bytes.constData(), bytes.size());
    return true;
}
