// Topaz tag commands: build the Topaz command parameters, exchange them
// through reader command 0xC0 and check the tag's answer.
#include "untTopAZ.h"

#include <cstring>

#include "untFunction.h"

namespace {

enum : unsigned char {
    CMD_TRANSPARENT = 0xC0,
    SUB_TOPAZ = 0x00,
    TOPAZ_TIMEOUT = 5,   // the reader's own time-out value for the tag exchange

    FC_RID = 0x78,
    FC_RALL = 0x00,
    FC_READ = 0x01,
    FC_WRITE_E = 0x53,
    FC_WRITE_NE = 0x1A,
    FC_RSEG = 0x10,
    FC_READ8 = 0x02,
    FC_WRITE_E8 = 0x54,
    FC_WRITE_NE8 = 0x1B,
};

enum {
    WINDOW_100MS = 1,
    HEADER_LEN = 3,                         // sub-function, TimeOut, FC2
    ANSWER_MAX = 200,                       // answer buffer of RALL and RSEG; the others use it too
    BYTE_PARAMS_LEN = 2 + TOPAZ_UID_LEN,    // [ADD][data][UID]
    BLOCK_PARAMS_LEN = 1 + TOPAZ_BLOCK_LEN + TOPAZ_UID_LEN,   // [ADD8][8 bytes][UID]
    BYTE_ANSWER_LEN = 2,                    // [ADD][data]
    BLOCK_ANSWER_LEN = 1 + TOPAZ_BLOCK_LEN, // [ADD8][8 bytes]
    SHORT_ANSWER_MAX = 100,                 // answer buffer of every command but RALL and RSEG
};

// The largest Topaz tag has 512 bytes: byte commands reach its first 128
// (ADD: block in bits 6-3, byte in bits 2-0), block commands its 64 blocks,
// RSEG its 4 segments. Anything else would land on another address.
enum {
    BYTE_IN_BLOCK_BITS = 3,
    BYTE_ADDRESS_BITS = 7,
    BLOCK_ADDRESS_BITS = 6,
    SEGMENT_BITS = 2,
};

static_assert(FRAME_MAX - 7 - 1 <= ANSWER_MAX, "any answer a frame carries fits the answer buffer");
static_assert(TOPAZ_ALL_ANSWER_MAX == FRAME_MAX - 7 - 1 - 2, "RALL room follows the frame limit");
static_assert(TOPAZ_SEGMENT_ANSWER_MAX == FRAME_MAX - 7 - 1 - 1, "RSEG room follows the frame limit");

// Every Topaz command but RID names the tag by the first 4 UID bytes last.
int Exchange(int ReaderID, unsigned char FC2, const unsigned char *params, int paramsLen,
             const unsigned char *UID, int *answerLen, unsigned char *answer)
{
    unsigned char req[REQUEST_BUF_SIZE];
    int len = paramsLen;
    memcpy(req, params, static_cast<size_t>(paramsLen));
    if (UID) {
        memcpy(req + len, UID, TOPAZ_UID_LEN);
        len += TOPAZ_UID_LEN;
    }
    return TOPAZ_Common_(ReaderID, FC2, TOPAZ_TIMEOUT, len, req, answerLen, answer, WINDOW_100MS);
}

unsigned char ByteAddress(unsigned char BlockID, unsigned char ByteAddr)
{
    return static_cast<unsigned char>(BlockID * 8 + ByteAddr);
}

bool ByteAddressFits(unsigned char BlockID, unsigned char ByteAddr)
{
    return FitsWire(ByteAddr, BYTE_IN_BLOCK_BITS) &&
           FitsWire(BlockID * 8 + ByteAddr, BYTE_ADDRESS_BITS);
}

// READ, WRITE-E, WRITE-NE: the tag answers [ADD][the byte now at ADD].
int ByteCommand(int ReaderID, unsigned char FC2, const unsigned char *UID, unsigned char BlockID,
                unsigned char ByteAddr, unsigned char DataWrite, unsigned char *pDataRet)
{
    if (!UID || !pDataRet || !ByteAddressFits(BlockID, ByteAddr))
        return -1;
    const unsigned char add = ByteAddress(BlockID, ByteAddr);
    const unsigned char params[2] = {add, DataWrite};
    unsigned char answer[ANSWER_MAX];
    int n = 0;
    int r = Exchange(ReaderID, FC2, params, sizeof params, UID, &n, answer);
    if (r <= 0)
        return r;
    // Any other length carries no byte for the caller: not a success.
    if (n != BYTE_ANSWER_LEN)
        return -1;
    if (answer[0] != add)
        return -2;
    *pDataRet = answer[1];
    return 1;
}

// READ8, WRITE-E8, WRITE-NE8: the tag answers [ADD8][the block now there].
int BlockCommand(int ReaderID, unsigned char FC2, const unsigned char *UID, unsigned char BlockID,
                 const unsigned char *DataWrite, unsigned char *pDataRet)
{
    if (!UID || !pDataRet || !FitsWire(BlockID, BLOCK_ADDRESS_BITS))
        return -1;
    unsigned char params[1 + TOPAZ_BLOCK_LEN] = {BlockID};
    if (DataWrite)
        memcpy(params + 1, DataWrite, TOPAZ_BLOCK_LEN);
    unsigned char answer[ANSWER_MAX];
    int n = 0;
    int r = Exchange(ReaderID, FC2, params, sizeof params, UID, &n, answer);
    if (r <= 0)
        return r;
    // The address decides first, as in RSEG; only then is a short block a bad reply.
    if (n >= 1 && answer[0] != BlockID)
        return -2;
    if (n < BLOCK_ANSWER_LEN)
        return -1;
    memcpy(pDataRet, answer + 1, TOPAZ_BLOCK_LEN);
    return 1;
}

}  // namespace

int TOPAZ_Common_(int ReaderID, unsigned char FC2, unsigned char TimeOut, int DataLen,
                  const unsigned char *pData, int *DataLenRet, unsigned char *pDataRet,
                  int DelayTime)
{
    if (!DataLenRet || !pDataRet || DataLen < 0 || DataLen > REQUEST_BUF_SIZE - HEADER_LEN ||
        (DataLen > 0 && !pData))
        return -1;
    unsigned char req[REQUEST_BUF_SIZE];
    req[0] = SUB_TOPAZ;
    req[1] = TimeOut;
    req[2] = FC2;
    if (DataLen > 0)
        memcpy(req + HEADER_LEN, pData, static_cast<size_t>(DataLen));
    unsigned char reply[REPLY_BUF_SIZE];
    unsigned char status = 0;
    int m = Transact(ReaderID, CMD_TRANSPARENT, req, HEADER_LEN + DataLen, reply, &status, DelayTime);
    if (m < 0)
        return -1;
    if (status != 0 || m < 1 || reply[0] != SUB_TOPAZ)
        return -3;
    // Transact keeps reply data to one frame, so the answer fits ANSWER_MAX.
    memcpy(pDataRet, reply + 1, static_cast<size_t>(m - 1));
    *DataLenRet = m - 1;
    return 1;
}

int TOPAZ_ReadUID(int ReaderID, unsigned char *HR0, unsigned char *HR1, int *DataLenRet,
                  unsigned char *pDataRet)
{
    if (!HR0 || !HR1 || !DataLenRet || !pDataRet)
        return -1;
    const unsigned char params[6] = {0, 0, 0, 0, 0, 0};
    unsigned char answer[ANSWER_MAX];
    int n = 0;
    int r = Exchange(ReaderID, FC_RID, params, sizeof params, nullptr, &n, answer);
    if (r <= 0)
        return r;
    if (n < 2 || n > SHORT_ANSWER_MAX)
        return -1;
    *HR0 = answer[0];
    *HR1 = answer[1];
    memcpy(pDataRet, answer + 2, static_cast<size_t>(n - 2));
    *DataLenRet = n - 2;
    return 1;
}

int TOPAZ_ReadAll(int ReaderID, const unsigned char *UID, int *DataLenRet, unsigned char *pDataRet)
{
    if (!UID || !DataLenRet || !pDataRet)
        return -1;
    const unsigned char params[2] = {0, 0};
    unsigned char answer[ANSWER_MAX];
    int n = 0;
    int r = Exchange(ReaderID, FC_RALL, params, sizeof params, UID, &n, answer);
    if (r <= 0)
        return r;
    if (n < 2)
        return -1;
    memcpy(pDataRet, answer + 2, static_cast<size_t>(n - 2));
    *DataLenRet = n - 2;
    return 1;
}

int TOPAZ_ReadByte(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                   unsigned char ByteAddr, unsigned char *pDataRet)
{
    return ByteCommand(ReaderID, FC_READ, UID, BlockID, ByteAddr, 0x00, pDataRet);
}

int TOPAZ_WriteByteAfterErase(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                              unsigned char ByteAddr, unsigned char DataWrite,
                              unsigned char *pDataRet)
{
    return ByteCommand(ReaderID, FC_WRITE_E, UID, BlockID, ByteAddr, DataWrite, pDataRet);
}

int TOPAZ_WriteByteWithoutErase(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                                unsigned char ByteAddr, unsigned char DataWrite,
                                unsigned char *pDataRet)
{
    return ByteCommand(ReaderID, FC_WRITE_NE, UID, BlockID, ByteAddr, DataWrite, pDataRet);
}

int TOPAZ_ReadSegment(int ReaderID, const unsigned char *UID, unsigned char Segment,
                      int *DataLenRet, unsigned char *pDataRet)
{
    if (!UID || !DataLenRet || !pDataRet || !FitsWire(Segment, SEGMENT_BITS))
        return -1;
    const unsigned char adds = static_cast<unsigned char>(Segment * 16);
    const unsigned char params[1 + TOPAZ_BLOCK_LEN] = {adds};
    unsigned char answer[ANSWER_MAX];
    int n = 0;
    int r = Exchange(ReaderID, FC_RSEG, params, sizeof params, UID, &n, answer);
    if (r <= 0)
        return r;
    if (n < 1)
        return -1;
    if (answer[0] != adds)
        return -2;
    memcpy(pDataRet, answer + 1, static_cast<size_t>(n - 1));
    *DataLenRet = n - 1;
    return 1;
}

int TOPAZ_ReadBlock(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                    unsigned char *pDataRet)
{
    return BlockCommand(ReaderID, FC_READ8, UID, BlockID, nullptr, pDataRet);
}

int TOPAZ_WriteBlockAfterErase(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                               const unsigned char *DataWrite, unsigned char *pDataRet)
{
    if (!DataWrite)
        return -1;
    return BlockCommand(ReaderID, FC_WRITE_E8, UID, BlockID, DataWrite, pDataRet);
}

int TOPAZ_WriteBlockWithoutErase(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                                 const unsigned char *DataWrite, unsigned char *pDataRet)
{
    if (!DataWrite)
        return -1;
    return BlockCommand(ReaderID, FC_WRITE_NE8, UID, BlockID, DataWrite, pDataRet);
}
