// ISO 14443 A and Mifare Classic operations over the command transaction.
#include "untISO14443.h"

#include <string.h>

#include "untM1Trailer.h"

namespace {

// These are frame command bytes, and each function below sends exactly one of them per call.
enum {
    CMD_REQUEST = 0x22,
    CMD_ANTICOLLIDE = 0x23,
    CMD_ANTICOLLIDE_SELECT = 0x24,
    CMD_SELECT = 0x25,
    CMD_HALT = 0x26,
    CMD_AUTH_STORED_KEY = 0x27,
    CMD_AUTH_KEY = 0x28,
    CMD_READ_BLOCK = 0x29,
    CMD_WRITE_BLOCK = 0x2A,
    CMD_VALUE_INIT = 0x2B,
    CMD_VALUE_READ = 0x2C,
    CMD_VALUE_DEC = 0x2D,
    CMD_VALUE_INC = 0x2E,
    CMD_RESTORE = 0x2F,
    CMD_TRANSFER = 0x30,
    CMD_CPU_RESET = 0x31,
    CMD_CPU_COS = 0x32,
    CMD_UL_WRITE = 0x34,
    CMD_MULTI_READ = 0x35,
    CMD_MULTI_WRITE = 0x36,
    CMD_DOWNLOAD_KEY = 0x37,
    CMD_REQ_ANTI_SELECT = 0x38,
    CMD_ANTICOLLIDE_LEVEL = 0x39,
    CMD_SELECT_LEVEL = 0x3A,
};

// Reply windows, in units of 100 ms.
enum {
    // These are passed as DelayTimes, which per untFunction.h only the serial link uses. The
    // multi-block commands pass BlockNums itself instead, which gives 100 ms per block.
    WINDOW_100MS = 1,
    WINDOW_AUTH = 5,
    WINDOW_READ = 10,
    WINDOW_CPU = 4,
};

// RESULT_NO_REPLY comes only from keyExchange. exchange returns CardTransact's 1, -1 or -3.
enum { RESULT_OK = 1, RESULT_FAIL = -1, RESULT_NO_REPLY = -2, RESULT_REFUSED = -3 };

// Block numbers, block counts and key store indexes travel as one byte.
enum { BYTE_BITS = 8, BLOCK_LIMIT = 1 << BYTE_BITS };

bool blockFits(int BlockAddr)
{
    return FitsWire(BlockAddr, BYTE_BITS);
}

// A run of blocks whose first and last numbers both fit the byte.
bool blocksFit(int StartBlock, int BlockNums)
{
    return blockFits(StartBlock) && SpanFits(StartBlock, BlockNums, BLOCK_LIMIT);
}

// One transaction. On success *n is the reply data length (bounded by one
// frame's data) and the data is in reply.
int exchange(int ReaderID, unsigned char cmd, const unsigned char *data, int len,
             unsigned char *reply, int window, int *n)
{
    // The wrapper adds SLEEP_TIME_DEFAULT. CardTransact writes *n only on success, so the callers'
    // n stays 0 on failure.
    return CardTransact(ReaderID, cmd, data, len, reply, n, window);
}

// The key operations tell a missing reply (-2) from a bad one (-1), which
// the plain transaction does not, so they run its three steps themselves.
int keyExchange(int ReaderID, unsigned char cmd, const unsigned char *data, int len, int window)
{
    // A send result of 0 (no link selected) and a negative one (frame does not fit) are both
    // reported as -1.
    if (CombineByte_Send(cmd, ReaderID, len, data) <= 0)
        return RESULT_FAIL;
    unsigned char in[REPLY_BUF_SIZE];
    int got = ReadData_(ReaderID, in, window, SLEEP_TIME_DEFAULT);
    // Only silence is "no reply"; a negative count is a reply that broke
    // the report or frame limits.
    if (got == 0)
        return RESULT_NO_REPLY;
    // Beyond FRAME_MAX the count cannot be one frame, so the reply is not decoded.
    if (got < 0 || got > FRAME_MAX)
        return RESULT_FAIL;
    unsigned char out[REPLY_BUF_SIZE];
    int replyAddr = 0;
    unsigned char replyCmd = 0, status = 0;
    // The reply's data, address and command are not used. Only its checks and the reader's status
    // byte decide the result.
    if (DecodeByte_Receive(&replyAddr, &replyCmd, &status, got, in, out) < 0)
        return RESULT_FAIL;
    return status == 0 ? RESULT_OK : RESULT_REFUSED;
}

// A request carrying only a block number, with no reply data used: restore
// and transfer. A value image moved into a trailer would lock its sector.
int blockCommand(int ReaderID, unsigned char cmd, int BlockAddr)
{
    // The trailer check runs before anything is sent, so a refused block costs no transaction.
    if (!blockFits(BlockAddr) || M1IsTrailer(BlockAddr))
        return RESULT_FAIL;
    unsigned char req[1] = {(unsigned char)BlockAddr};
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    return exchange(ReaderID, cmd, req, 1, reply, WINDOW_100MS, &n);
}

// Values travel least significant byte first. Each of these commands leaves
// a value image in the block (the reader transfers a step back into it),
// which a trailer cannot hold.
int valueCommand(int ReaderID, unsigned char cmd, int BlockAddr, int value)
{
    if (!blockFits(BlockAddr) || M1IsTrailer(BlockAddr))
        return RESULT_FAIL;
    // The conversion to unsigned is modular, so negative values go as two's complement. For
    // example, 1000 (0x3E8) is sent as E8 03 00 00, and -1 as FF FF FF FF.
    unsigned int v = (unsigned int)value;
    unsigned char req[1 + MIFARE_VALUE_SIZE] = {
        (unsigned char)BlockAddr, (unsigned char)v, (unsigned char)(v >> 8),
        (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    return exchange(ReaderID, cmd, req, sizeof req, reply, WINDOW_100MS, &n);
}

// Runs a command whose whole reply data goes to the caller.
int dataCommand(int ReaderID, unsigned char cmd, const unsigned char *req, int len, int window,
                int *rtLen, unsigned char *pData)
{
    // *rtLen and pData are written only on success. pData must hold as many bytes as the reply can
    // carry, because the whole reply is copied.
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = exchange(ReaderID, cmd, req, len, reply, window, &n);
    if (rc != RESULT_OK)
        return rc;
    *rtLen = n;
    memcpy(pData, reply, n);
    return RESULT_OK;
}

}  // namespace

// CardMode is the only request byte. For example, reply bytes 0x04 0x00 give *CardType 0x0400.
int RequestCard_(int ReaderID, unsigned char CardMode, unsigned short *CardType)
{
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = exchange(ReaderID, CMD_REQUEST, &CardMode, 1, reply, WINDOW_100MS, &n);
    if (rc != RESULT_OK)
        return rc;
    if (n < 2)   // no ATQA: nothing to report
        return RESULT_FAIL;
    // First reply byte in the high half (the other order is RequestAntiandSelect_'s).
    *CardType = (unsigned short)(reply[0] * 256 + reply[1]);
    return RESULT_OK;
}

// The request carries no data. The whole reply is taken as the serial number, so SNO must hold
// every byte the reply carries.
int AntiCollide_(int ReaderID, unsigned char *LenSNO, unsigned char *SNO)
{
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = exchange(ReaderID, CMD_ANTICOLLIDE, nullptr, 0, reply, WINDOW_100MS, &n);
    if (rc != RESULT_OK)
        return rc;
    *LenSNO = (unsigned char)n;
    memcpy(SNO, reply, n);
    return RESULT_OK;
}

int CardSelect_(int ReaderID, signed char LenSNO, const unsigned char *SNO)
{
    // LenSNO is signed, so a negative count is rejected here rather than being passed on as a huge
    // length.
    if (LenSNO < 0 || LenSNO > ISO14443_REQUEST_BUF)
        return RESULT_FAIL;
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    return exchange(ReaderID, CMD_SELECT, SNO, LenSNO, reply, WINDOW_100MS, &n);
}

// The key is stored in the reader under KeyIndex, which must fit one byte. Because keyExchange is
// used, silence is reported as -2.
int DownLoadKey_(int ReaderID, int KeyIndex, const unsigned char *Key)
{
    if (!FitsWire(KeyIndex, BYTE_BITS))
        return RESULT_FAIL;
    unsigned char req[1 + MIFARE_KEY_SIZE];
    req[0] = (unsigned char)KeyIndex;
    memcpy(req + 1, Key, MIFARE_KEY_SIZE);
    return keyExchange(ReaderID, CMD_DOWNLOAD_KEY, req, sizeof req, WINDOW_100MS);
}

// KeyIndex is already a byte, so only BlockAddr needs the range check. The reply window is 500 ms.
int KeyDown_Authorization_(int ReaderID, signed char KeyMode, int BlockAddr, unsigned char KeyIndex)
{
    if (!blockFits(BlockAddr))
        return RESULT_FAIL;
    unsigned char req[3] = {(unsigned char)KeyMode, (unsigned char)BlockAddr, KeyIndex};
    return keyExchange(ReaderID, CMD_AUTH_STORED_KEY, req, sizeof req, WINDOW_AUTH);
}

int KeyAuthorization_(int ReaderID, signed char KeyMode, int BlockAddr, const unsigned char *Key)
{
    if (!blockFits(BlockAddr))
        return RESULT_FAIL;
    unsigned char req[2 + MIFARE_KEY_SIZE];
    req[0] = (unsigned char)KeyMode;
    req[1] = (unsigned char)BlockAddr;
    memcpy(req + 2, Key, MIFARE_KEY_SIZE);
    return keyExchange(ReaderID, CMD_AUTH_KEY, req, sizeof req, WINDOW_AUTH);
}

// LenData is not sent. It is how many leading reply bytes the caller wants, and any further bytes
// are dropped.
int ReadaBlock_(int ReaderID, int BlockAddr, int LenData, unsigned char *pData)
{
    if (LenData < 0 || !blockFits(BlockAddr))
        return RESULT_FAIL;
    unsigned char req[1] = {(unsigned char)BlockAddr};
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = exchange(ReaderID, CMD_READ_BLOCK, req, 1, reply, WINDOW_READ, &n);
    if (rc != RESULT_OK)
        return rc;
    if (n < LenData)   // a short reply must not pass off stale bytes as the block
        return RESULT_FAIL;
    memcpy(pData, reply, LenData);
    return RESULT_OK;
}

int WriteaBlock_(int ReaderID, int BlockAddr, int LenData, const unsigned char *pData)
{
    // The request is one block byte plus the data, inside ISO14443_REQUEST_BUF. The range, pointer
    // and block-content checks all come before any send.
    if (!WriteCountFits(LenData, ISO14443_REQUEST_BUF - 1) || !pData || !blockFits(BlockAddr) ||
        !M1BlockWriteOk(BlockAddr, pData, LenData))
        return RESULT_FAIL;
    unsigned char req[ISO14443_REQUEST_BUF];
    req[0] = (unsigned char)BlockAddr;
    memcpy(req + 1, pData, LenData);
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    return exchange(ReaderID, CMD_WRITE_BLOCK, req, 1 + LenData, reply, WINDOW_100MS, &n);
}

int Purse_Initial_(int ReaderID, int BlockAddr, int IniMoney)
{
    return valueCommand(ReaderID, CMD_VALUE_INIT, BlockAddr, IniMoney);
}

int Purse_Read_(int ReaderID, int BlockAddr, int *Money)
{
    if (!blockFits(BlockAddr))
        return RESULT_FAIL;
    unsigned char req[1] = {(unsigned char)BlockAddr};
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = exchange(ReaderID, CMD_VALUE_READ, req, 1, reply, WINDOW_100MS, &n);
    if (rc != RESULT_OK)
        return rc;
    if (n < MIFARE_VALUE_SIZE)
        return RESULT_FAIL;
    // Bytes are reassembled low byte first. reply[3] is made unsigned before shifting into bit 31.
    // For example, E8 03 00 00 gives 1000, and FF FF FF FF becomes -1 again on two's-complement
    // targets.
    unsigned int v = reply[0] | (reply[1] << 8) | (reply[2] << 16) | ((unsigned int)reply[3] << 24);
    *Money = (int)v;
    return RESULT_OK;
}

int Purse_Decrease_(int ReaderID, int BlockAddr, int Decrement)
{
    return valueCommand(ReaderID, CMD_VALUE_DEC, BlockAddr, Decrement);
}

int Purse_Charge_(int ReaderID, int BlockAddr, int Charge)
{
    return valueCommand(ReaderID, CMD_VALUE_INC, BlockAddr, Charge);
}

int CardHalt_(int ReaderID)
{
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    return exchange(ReaderID, CMD_HALT, nullptr, 0, reply, WINDOW_100MS, &n);
}

int Restore_(int ReaderID, int BlockAddr)
{
    return blockCommand(ReaderID, CMD_RESTORE, BlockAddr);
}

int Transfer_(int ReaderID, int BlockAddr)
{
    return blockCommand(ReaderID, CMD_TRANSFER, BlockAddr);
}

// On success this returns the serial number length rather than 1, so 0 means a card with an empty
// serial number and only negative values are failures. Byte 0 goes to *CardMem. For example, a
// 5-byte reply gives *SNLen 4.
int AntiCollideAndSelect(int ReaderID, unsigned char ReturnMode, unsigned char *CardMem,
                         unsigned char *SNLen, unsigned char *SN)
{
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = exchange(ReaderID, CMD_ANTICOLLIDE_SELECT, &ReturnMode, 1, reply, WINDOW_100MS, &n);
    if (rc != RESULT_OK)
        return rc;
    if (n < 1)
        return RESULT_FAIL;
    *CardMem = reply[0];
    *SNLen = (unsigned char)(n - 1);
    memcpy(SN, reply + 1, n - 1);
    return n - 1;
}

int TypeACPU_Reset(int ReaderID, unsigned char Mode, unsigned char MultiMode, int *rtLen,
                   unsigned char *pData)
{
    // The two mode bytes are sent as given, with a 400 ms reply window.
    unsigned char req[2] = {Mode, MultiMode};
    return dataCommand(ReaderID, CMD_CPU_RESET, req, 2, WINDOW_CPU, rtLen, pData);
}

int TypeACPU_COS(int ReaderID, int LenCOS, const unsigned char *Com_COS, int *rtLen,
                 unsigned char *pData)
{
    // The request buffer is larger than any frame: the frame is the limit.
    if (LenCOS < 0 || LenCOS > HID_DATA_MAX)
        return RESULT_FAIL;
    // With LenCOS 0 nothing is copied and the command goes out with no data.
    unsigned char req[TYPEA_COS_REQUEST_BUF];
    if (LenCOS > 0)
        memcpy(req, Com_COS, LenCOS);
    return dataCommand(ReaderID, CMD_CPU_COS, req, LenCOS, WINDOW_CPU, rtLen, pData);
}

int UltraLightRead(int ReaderID, int BlockID, unsigned char *pData)
{
    // The page read reuses the block read and keeps MIFARE_BLOCK_SIZE bytes of the reply.
    return ReadaBlock_(ReaderID, BlockID, MIFARE_BLOCK_SIZE, pData);
}

int UltraLightWrite(int ReaderID, int BlockID, const unsigned char *pData)
{
    // Unlike WriteaBlock_, this runs no trailer or content check. It sends exactly
    // ULTRALIGHT_PAGE_SIZE bytes with its own command.
    if (!blockFits(BlockID))
        return RESULT_FAIL;
    unsigned char req[1 + ULTRALIGHT_PAGE_SIZE];
    req[0] = (unsigned char)BlockID;
    memcpy(req + 1, pData, ULTRALIGHT_PAGE_SIZE);
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    return exchange(ReaderID, CMD_UL_WRITE, req, sizeof req, reply, WINDOW_100MS, &n);
}

int AntiCollide_Level_(int ReaderID, int Leveln, signed char *LenSNO, unsigned char *SNO)
{
    if (!FitsWire(Leveln, SETTING_BYTE_BITS))
        return RESULT_FAIL;
    // Leveln is sent as a single byte once it passes SETTING_BYTE_BITS.
    unsigned char req[1] = {(unsigned char)Leveln};
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = exchange(ReaderID, CMD_ANTICOLLIDE_LEVEL, req, 1, reply, WINDOW_100MS, &n);
    if (rc != RESULT_OK)
        return rc;
    if (n > 127)   // the count would not fit LenSNO
        return RESULT_FAIL;
    *LenSNO = (signed char)n;
    memcpy(SNO, reply, n);
    return RESULT_OK;
}

int SelectCard_Level_(int ReaderID, int Leveln, unsigned char *SAK)
{
    if (!FitsWire(Leveln, SETTING_BYTE_BITS))
        return RESULT_FAIL;
    unsigned char req[1] = {(unsigned char)Leveln};
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = exchange(ReaderID, CMD_SELECT_LEVEL, req, 1, reply, WINDOW_100MS, &n);
    if (rc != RESULT_OK)
        return rc;
    if (n < 1)
        return RESULT_FAIL;
    *SAK = reply[0];
    return RESULT_OK;
}

int RequestAntiandSelect_(int ReaderID, int SearchMode, int ReturnMode, unsigned short *ATQA,
                          unsigned char *SAK, unsigned char *LenSNO, unsigned char *SNO)
{
    // Both modes go out as one byte each.
    if (!FitsWire(SearchMode, SETTING_BYTE_BITS) || !FitsWire(ReturnMode, SETTING_BYTE_BITS))
        return RESULT_FAIL;
    unsigned char req[2] = {(unsigned char)SearchMode, (unsigned char)ReturnMode};
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = exchange(ReaderID, CMD_REQ_ANTI_SELECT, req, 2, reply, WINDOW_100MS, &n);
    if (rc != RESULT_OK)
        return rc;
    // For example, a reply of 04 00 08 followed by 4 serial bytes gives ATQA 0x0004, SAK 0x08 and
    // *LenSNO 4.
    if (n < 3)   // ATQA and SAK are required
        return RESULT_FAIL;
    // First reply byte in the low half (the other order is RequestCard_'s).
    *ATQA = (unsigned short)(reply[0] + 256 * reply[1]);
    *SAK = reply[2];
    *LenSNO = (unsigned char)(n - 3);
    memcpy(SNO, reply + 3, n - 3);
    return RESULT_OK;
}

int WriteM1MultiBlock_(int ReaderID, int StartBlock, int BlockNums, int LenData,
                       const unsigned char *pData)
{
    // The request is [start][count][data], so the data gets two bytes less room than a
    // single-block write. BlockNums ≤ 0 is refused before anything is sent.
    if (!WriteCountFits(LenData, ISO14443_REQUEST_BUF - 2) || BlockNums <= 0 || !pData ||
        !blocksFit(StartBlock, BlockNums) || !M1BlocksWriteOk(StartBlock, BlockNums, pData, LenData))
        return RESULT_FAIL;
    unsigned char req[ISO14443_REQUEST_BUF];
    req[0] = (unsigned char)StartBlock;
    req[1] = (unsigned char)BlockNums;
    memcpy(req + 2, pData, LenData);
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    // BlockNums is the reply window, so 3 blocks wait up to 300 ms.
    int rc = exchange(ReaderID, CMD_MULTI_WRITE, req, 2 + LenData, reply, BlockNums, &n);
    if (rc != RESULT_OK)
        return rc;
    if (n < 1)   // the card's result byte is missing
        return RESULT_FAIL;
    // On success this returns the card's result byte (0 to 255) rather than 1. Callers tell it
    // apart from failures only because failures are negative.
    return reply[0];
}

int ReadM1MultiBlock_(int ReaderID, int StartBlock, int BlockNums, int *LenData,
                      unsigned char *pData)
{
    if (!blocksFit(StartBlock, BlockNums))
        return RESULT_FAIL;
    // The request is the start block and the count. The reply is [result][data], so *LenData is
    // one less than the reply length.
    unsigned char req[2] = {(unsigned char)StartBlock, (unsigned char)BlockNums};
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = exchange(ReaderID, CMD_MULTI_READ, req, 2, reply, BlockNums, &n);
    if (rc != RESULT_OK)
        return rc;
    if (n < 1)
        return RESULT_FAIL;
    *LenData = n - 1;
    memcpy(pData, reply + 1, n - 1);
    // Like the multi-block write, this returns the card's result byte, and pData and *LenData are
    // already written by then.
    return reply[0];
}
