// ISO 14443 B cards and tags over the command transaction.
#include "untISO14443B.h"

#include <string.h>

namespace {

// Each operation has its own command byte; the tag families share the helpers below and differ
// only in this byte, the block size and the reply window.
enum {
    CMD_TYPEB_RESET = 0x40,
    CMD_TYPEB_SLEEP = 0x41,
    CMD_AT88_CHECK = 0x42,
    CMD_AT88_READ = 0x43,
    CMD_AT88_WRITE = 0x44,
    CMD_AT88_LOCK = 0x45,
    CMD_AT88_COUNT = 0x46,
    CMD_AT88_DESELECT = 0x47,
    CMD_AT88_READ_MULTI = 0x48,
    CMD_AT88_WRITE_MULTI = 0x49,
    CMD_ST_ACTIVE = 0x4B,
    CMD_ST_DEACTIVE = 0x4C,
    CMD_SR176_READ = 0x4D,
    CMD_SR176_WRITE = 0x4E,
    CMD_SR176_LOCK = 0x4F,
    CMD_SR176_LOCK_STATUS = 0x50,
    CMD_SR176_READ_MULTI = 0x51,
    CMD_SR176_WRITE_MULTI = 0x52,
    CMD_SR512_READ = 0x53,
    CMD_SR512_WRITE = 0x54,
    CMD_SRIX4K_CHECK = 0x55,
    CMD_SR512_UID = 0x56,
    CMD_SR512_LOCK = 0x57,
    CMD_SR512_READ_MULTI = 0x58,
    CMD_SR512_WRITE_MULTI = 0x59,
    CMD_TYPEB_REQUEST = 0x5F,
};

// Reply windows, in units of 100 ms; multi-block commands wait BlockNums units.
enum {
    // These are passed as the window argument of CardTransact. The AT88 check waits 300 ms, Type B
    // reset and request wait 400 ms, and the other single commands wait 100 ms.
    WINDOW_100MS = 1,
    WINDOW_AT88_CHECK = 3,
    WINDOW_TYPEB_ACTIVATE = 4,
};

// These are the values a helper returns by itself. Any other result other than 1 comes from
// CardTransact and is passed through unchanged.
enum { RESULT_OK = 1, RESULT_FAIL = -1, RESULT_REFUSED = -3 };

// TypeB_Reset_ maps only this exact byte to flag 0x01. Lowercase 's' or any other value sends
// 0x00.
const unsigned char RESET_MODE_S = 'S';

// Block numbers and block counts travel as one byte.
enum { BYTE_BITS = 8, BLOCK_LIMIT = 1 << BYTE_BITS };

// Both multi-block helpers call this before building a request, so a start block or run that does
// not fit returns RESULT_FAIL without any transaction.
bool blocksFit(int BlockID, int BlockNums)
{
    return FitsWire(BlockID, BYTE_BITS) && SpanFits(BlockID, BlockNums, BLOCK_LIMIT);
}

// One transaction; on success *n is the reply data length, bounded by one
// frame's data.
int exchange(int ReaderID, unsigned char cmd, const unsigned char *data, int len,
             unsigned char *reply, int window, int *n)
{
    // This only reorders the arguments for CardTransact, which takes the reply length pointer
    // before the window.
    return CardTransact(ReaderID, cmd, data, len, reply, n, window);
}

// A command whose reply data is not used.
int plainCommand(int ReaderID, unsigned char cmd, const unsigned char *data, int len, int window)
{
    // The reply lands in a local buffer and is discarded. The result is CardTransact's alone, so a
    // reply with no data still counts as success.
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    return exchange(ReaderID, cmd, data, len, reply, window, &n);
}

// The whole reply data to the caller, with its length when asked for. A
// reply without data leaves nothing to report when no length goes back.
int wholeReply(int ReaderID, unsigned char cmd, const unsigned char *data, int len, int window,
               int *rtLen, unsigned char *pData)
{
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = exchange(ReaderID, cmd, data, len, reply, window, &n);
    if (rc != RESULT_OK)
        return rc;
    // Callers that pass no rtLen (SRIX4K_Check_, SR512_GetUID_) cannot see the length. An empty
    // reply would leave Signature or UID untouched while reporting success, so it becomes
    // RESULT_FAIL instead.
    if (rtLen == nullptr && n == 0)
        return RESULT_FAIL;
    if (rtLen != nullptr)
        *rtLen = n;
    // n is bounded only by the frame, so pData must hold ISO14443B_REPLY_DATA_MAX bytes whatever
    // the command.
    memcpy(pData, reply, n);
    return RESULT_OK;
}

// A fixed-size answer (block, lock byte, chip ID): a shorter reply is a
// failure rather than stale caller bytes passed off as the tag's, and a
// longer one cannot run past the caller's buffer.
int fixedReply(int ReaderID, unsigned char cmd, const unsigned char *data, int len, int size,
               unsigned char *out)
{
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = exchange(ReaderID, cmd, data, len, reply, WINDOW_100MS, &n);
    if (rc != RESULT_OK)
        return rc;
    // For example, SR512_Read_ asks for 4 bytes: a 3-byte reply fails, and a 6-byte reply copies
    // only its first 4 bytes.
    if (n < size)
        return RESULT_FAIL;
    memcpy(out, reply, size);
    return RESULT_OK;
}

int readBlock(int ReaderID, unsigned char cmd, int BlockID, int size, unsigned char *pData)
{
    if (!FitsWire(BlockID, BYTE_BITS))
        return RESULT_FAIL;
    // The block number is the whole request; size governs only how much of the reply is kept.
    unsigned char req[1] = {(unsigned char)BlockID};
    return fixedReply(ReaderID, cmd, req, 1, size, pData);
}

int writeBlock(int ReaderID, unsigned char cmd, int BlockID, int size, const unsigned char *pData)
{
    if (!FitsWire(BlockID, BYTE_BITS))
        return RESULT_FAIL;
    // size is one of the header's block sizes (8, 2 or 4), so 1 + size stays well within the
    // request buffer.
    unsigned char req[ISO14443B_REQUEST_BUF];
    req[0] = (unsigned char)BlockID;
    memcpy(req + 1, pData, size);
    return plainCommand(ReaderID, cmd, req, 1 + size, WINDOW_100MS);
}

// [BlockID][BlockNums]; the first reply byte is the result, the rest data.
int readMulti(int ReaderID, unsigned char cmd, int BlockID, int BlockNums, int *LenData,
              unsigned char *pData)
{
    if (!blocksFit(BlockID, BlockNums))
        return RESULT_FAIL;
    unsigned char req[2] = {(unsigned char)BlockID, (unsigned char)BlockNums};
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    // BlockNums also serves as the reply window here, so a 5-block read waits 500 ms.
    int rc = exchange(ReaderID, cmd, req, 2, reply, BlockNums, &n);
    if (rc != RESULT_OK)
        return rc;
    if (n < 1)   // the tag's result byte is missing
        return RESULT_FAIL;
    *LenData = n - 1;
    // For example, a 17-byte reply gives result byte reply[0] and 16 data bytes. The data is
    // copied without a size cap, so pData must hold ISO14443B_REPLY_DATA_MAX bytes.
    memcpy(pData, reply + 1, n - 1);
    // The result byte comes back as 0 to 255, apart from the negative failure codes. A result byte
    // of 1 cannot be told from RESULT_OK.
    return reply[0];
}

// [BlockID][BlockNums][LenData bytes]; returns the first reply byte.
int writeMulti(int ReaderID, unsigned char cmd, int BlockID, int BlockNums, int LenData,
               const unsigned char *pData)
{
    // LenData is checked against ISO14443B_MULTI_WRITE_MAX (the buffer less its two header bytes)
    // before the memcpy. A BlockNums of zero or less is refused, since it would also be the reply
    // window.
    if (!WriteCountFits(LenData, ISO14443B_MULTI_WRITE_MAX) || BlockNums <= 0 || !pData ||
        !blocksFit(BlockID, BlockNums))
        return RESULT_FAIL;
    unsigned char req[ISO14443B_REQUEST_BUF];
    req[0] = (unsigned char)BlockID;
    req[1] = (unsigned char)BlockNums;
    memcpy(req + 2, pData, LenData);
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = exchange(ReaderID, cmd, req, 2 + LenData, reply, BlockNums, &n);
    if (rc != RESULT_OK)
        return rc;
    if (n < 1)
        return RESULT_FAIL;
    // Unlike readMulti, this keeps only the result byte and drops any data after it.
    return reply[0];
}

}  // namespace

// ---- Type B ----

int TypeB_Reset_(int ReaderID, unsigned char Mode, int *rtLen, unsigned char *pData)
{
    unsigned char flag = Mode == RESET_MODE_S ? 0x01 : 0x00;
    return wholeReply(ReaderID, CMD_TYPEB_RESET, &flag, 1, WINDOW_TYPEB_ACTIVATE, rtLen, pData);
}

int TypeB_Sleep_(int ReaderID, const unsigned char *PUPI)
{
    // PUPI must point to TYPEB_PUPI_SIZE bytes, which are sent as given.
    return plainCommand(ReaderID, CMD_TYPEB_SLEEP, PUPI, TYPEB_PUPI_SIZE, WINDOW_100MS);
}

int TypeB_Request(int ReaderID, unsigned char Mode, const unsigned char *Attrib, int *rtLen,
                  unsigned char *pData)
{
    // The request is Mode followed by the 4 Attrib bytes, 5 bytes in all.
    unsigned char req[1 + TYPEB_ATTRIB_SIZE];
    req[0] = Mode;
    memcpy(req + 1, Attrib, TYPEB_ATTRIB_SIZE);
    return wholeReply(ReaderID, CMD_TYPEB_REQUEST, req, sizeof req, WINDOW_TYPEB_ACTIVATE, rtLen,
                      pData);
}

// ---- AT88RF020 ----

int AT88RF020_Check_(int ReaderID, const unsigned char *Key)
{
    // The 8-byte key is the entire request.
    return plainCommand(ReaderID, CMD_AT88_CHECK, Key, AT88RF020_KEY_SIZE, WINDOW_AT88_CHECK);
}

int AT88RF020_Read_(int ReaderID, int BlockID, unsigned char *pData)
{
    return readBlock(ReaderID, CMD_AT88_READ, BlockID, AT88RF020_BLOCK_SIZE, pData);
}

int AT88RF020_Write_(int ReaderID, int BlockID, const unsigned char *pData)
{
    return writeBlock(ReaderID, CMD_AT88_WRITE, BlockID, AT88RF020_BLOCK_SIZE, pData);
}

int AT88RF020_Lock_(int ReaderID, const unsigned char *LockByte)
{
    return plainCommand(ReaderID, CMD_AT88_LOCK, LockByte, AT88RF020_LOCK_SIZE, WINDOW_100MS);
}

int AT88RF020_Count_(int ReaderID, const unsigned char *Signature)
{
    return plainCommand(ReaderID, CMD_AT88_COUNT, Signature, AT88RF020_SIGNATURE_SIZE,
                        WINDOW_100MS);
}

int AT88RF020_DeSel_(int ReaderID)
{
    // This command sends no request data; only the transaction result matters.
    return plainCommand(ReaderID, CMD_AT88_DESELECT, nullptr, 0, WINDOW_100MS);
}

int AT88RF020_ReadMulti_(int ReaderID, int BlockID, int BlockNums, int *LenData,
                         unsigned char *pData)
{
    return readMulti(ReaderID, CMD_AT88_READ_MULTI, BlockID, BlockNums, LenData, pData);
}

int AT88RF020_WriteMulti_(int ReaderID, int BlockID, int BlockNums, int LenData,
                          const unsigned char *pData)
{
    // The multi-block wrappers pass their arguments straight through. The limits and the
    // result-byte handling live in readMulti and writeMulti.
    return writeMulti(ReaderID, CMD_AT88_WRITE_MULTI, BlockID, BlockNums, LenData, pData);
}

// ---- ST tags ----

int ST_Active_(int ReaderID, unsigned char *ChipID)
{
    // Only the first reply byte is kept, and an empty reply fails.
    return fixedReply(ReaderID, CMD_ST_ACTIVE, nullptr, 0, 1, ChipID);
}

int ST_DeActive_(int ReaderID)
{
    return plainCommand(ReaderID, CMD_ST_DEACTIVE, nullptr, 0, WINDOW_100MS);
}

int SR176_Read_(int ReaderID, int BlockID, unsigned char *pData)
{
    return readBlock(ReaderID, CMD_SR176_READ, BlockID, SR176_BLOCK_SIZE, pData);
}

int SR176_Write_(int ReaderID, int BlockID, const unsigned char *pData)
{
    return writeBlock(ReaderID, CMD_SR176_WRITE, BlockID, SR176_BLOCK_SIZE, pData);
}

int SR176_Lock_(int ReaderID, unsigned char LockByte)
{
    // LockByte arrives by value, so its own address serves as the one-byte request.
    return plainCommand(ReaderID, CMD_SR176_LOCK, &LockByte, 1, WINDOW_100MS);
}

int SR176_LockStatus_(int ReaderID, unsigned char *LockByte)
{
    return fixedReply(ReaderID, CMD_SR176_LOCK_STATUS, nullptr, 0, 1, LockByte);
}

int SR176_GetUID_(int ReaderID, unsigned char *UID)
{
    int rc = RESULT_FAIL;
    // The loop fills UID front to back; for example, block 1 lands at UID + 2 * (3 - 1) = UID + 4.
    // All four reads run on success, so the result is the last read's, which is 1.
    for (int block = 3; block >= 0; block--) {
        rc = SR176_Read_(ReaderID, block, UID + SR176_BLOCK_SIZE * (3 - block));
        if (rc < 0)
            return rc;
    }
    return rc;
}

int SR176_ReadMulti_(int ReaderID, int BlockID, int BlockNums, int *LenData, unsigned char *pData)
{
    return readMulti(ReaderID, CMD_SR176_READ_MULTI, BlockID, BlockNums, LenData, pData);
}

int SR176_WriteMulti_(int ReaderID, int BlockID, int BlockNums, int LenData,
                      const unsigned char *pData)
{
    return writeMulti(ReaderID, CMD_SR176_WRITE_MULTI, BlockID, BlockNums, LenData, pData);
}

int SR512_Read_(int ReaderID, int BlockID, unsigned char *pData)
{
    return readBlock(ReaderID, CMD_SR512_READ, BlockID, SR512_BLOCK_SIZE, pData);
}

int SR512_Write_(int ReaderID, int BlockID, const unsigned char *pData)
{
    return writeBlock(ReaderID, CMD_SR512_WRITE, BlockID, SR512_BLOCK_SIZE, pData);
}

int SRIX4K_Check_(int ReaderID, const unsigned char *Key, unsigned char *Signature)
{
    return wholeReply(ReaderID, CMD_SRIX4K_CHECK, Key, SRIX4K_KEY_SIZE, WINDOW_100MS, nullptr,
                      Signature);
}

int SR512_GetUID_(int ReaderID, unsigned char *UID)
{
    return wholeReply(ReaderID, CMD_SR512_UID, nullptr, 0, WINDOW_100MS, nullptr, UID);
}

int SR512_Lock_(int ReaderID, unsigned short Lock)
{
    // The high byte goes first: Lock 0x1234 sends 0x12 then 0x34.
    unsigned char req[2] = {(unsigned char)(Lock >> 8), (unsigned char)Lock};
    return plainCommand(ReaderID, CMD_SR512_LOCK, req, 2, WINDOW_100MS);
}

int SR512_LockStatus_(int ReaderID, unsigned short *Lock)
{
    unsigned char block[SR512_BLOCK_SIZE];
    // The lock word is read back through an ordinary block read of SR512_LOCK_BLOCK, so any
    // failure code comes from readBlock.
    int rc = SR512_Read_(ReaderID, SR512_LOCK_BLOCK, block);
    if (rc < 0)
        return rc;
    // Block 255 holds the lock word least significant byte first.
    *Lock = (unsigned short)(block[0] + 256 * block[1]);
    return rc;
}

int SR512_ReadMulti_(int ReaderID, int BlockID, int BlockNums, int *LenData, unsigned char *pData)
{
    return readMulti(ReaderID, CMD_SR512_READ_MULTI, BlockID, BlockNums, LenData, pData);
}

int SR512_WriteMulti_(int ReaderID, int BlockID, int BlockNums, int LenData,
                      const unsigned char *pData)
{
    return writeMulti(ReaderID, CMD_SR512_WRITE_MULTI, BlockID, BlockNums, LenData, pData);
}
