// MIFARE Plus commands: build the request data, run one command transaction,
// unpack the reply.
#include "untMifarePlus.h"

#include <cstring>

namespace {

enum : unsigned char {
    CMD_L0_WRITE_PERSO = 0x90,
    CMD_L0_COMMIT_PERSO = 0x91,
    CMD_SWITCH_LEVEL = 0x92,
    CMD_L3_AUTH = 0x93,
    CMD_L3_READ = 0x94,
    CMD_L3_WRITE = 0x95,
    CMD_L3_VALUE_INIT = 0x96,
    CMD_L3_VALUE_READ = 0x97,
    CMD_L3_VALUE_INC = 0x98,
    CMD_L3_VALUE_DEC = 0x99,
    CMD_L3_VALUE_BACKUP = 0x9A,
    CMD_AUTH_FIRST = 0x9B,
    CMD_AUTH_FOLLOW = 0x9C,
    CMD_COMMON_READ = 0x9E,
    CMD_COMMON_WRITE = 0x9F,
};

// Reply windows in units of 100 ms; the multi-block commands wait one unit
// per block.
enum { WINDOW_100MS = 1, WINDOW_AUTH = 5 };

enum { RESULT_OK = 1, RESULT_FAIL = -1, RESULT_REFUSED = -3 };

// Level 3 block numbers and every block count travel as one byte; the other
// addresses as 16 bits.
enum { BLOCK8_BITS = 8, ADDRESS_BITS = 16, COUNT_BITS = 8 };

// A run of blocks whose first and last addresses fit `bits` and whose count
// fits its byte.
bool blocksFit(int start, int count, int bits)
{
    return FitsWire(start, bits) && FitsWire(count, COUNT_BITS) &&
           SpanFits(start, count, 1LL << bits);
}

enum : unsigned char { KEY_B = 0x61, KEY_TYPE_A = 0x00, KEY_TYPE_B = 0x01 };

static_assert(3 + MPLUS_BLOCK_SIZE * MPLUS_WRITE_BLOCKS_MAX <= REQUEST_BUF_SIZE,
              "the longest write fits the request buffer");

// One transaction. On success *n is the reply data length, bounded by what
// one frame carries, and the data is in reply (REPLY_BUF_SIZE bytes).
int exchange(int ReaderID, unsigned char cmd, const unsigned char *req, int len, int window,
             unsigned char *reply, int *n)
{
    return CardTransact(ReaderID, cmd, req, len, reply, n, window);
}

// A command whose reply data is not used.
int command(int ReaderID, unsigned char cmd, const unsigned char *req, int len, int window)
{
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    return exchange(ReaderID, cmd, req, len, window, reply, &n);
}

int putAddress16(unsigned char *req, int addr)
{
    req[0] = (unsigned char)(addr >> 8);
    req[1] = (unsigned char)addr;
    return 2;
}

int putValue(unsigned char *req, int value)
{
    unsigned int v = (unsigned int)value;   // two's complement on the wire
    for (int i = 0; i < MPLUS_VALUE_SIZE; ++i)
        req[i] = (unsigned char)(v >> (8 * i));
    return MPLUS_VALUE_SIZE;
}

// [16-bit address][16-byte key]: perso write and the AES authentications.
int addressAndBlock(int ReaderID, unsigned char cmd, int addr, const unsigned char *block, int window)
{
    if (!block || !FitsWire(addr, ADDRESS_BITS))
        return RESULT_FAIL;
    unsigned char req[2 + MPLUS_BLOCK_SIZE];
    int len = putAddress16(req, addr);
    memcpy(req + len, block, MPLUS_BLOCK_SIZE);
    return command(ReaderID, cmd, req, len + MPLUS_BLOCK_SIZE, window);
}

// [block][value]: the value operations that change a block.
int valueCommand(int ReaderID, unsigned char cmd, int BlockID, int Value)
{
    if (!FitsWire(BlockID, BLOCK8_BITS))
        return RESULT_FAIL;
    unsigned char req[1 + MPLUS_VALUE_SIZE];
    req[0] = (unsigned char)BlockID;
    putValue(req + 1, Value);
    return command(ReaderID, cmd, req, sizeof req, WINDOW_100MS);
}

// The reads: the whole reply data goes out, with no count byte.
int readCommand(int ReaderID, unsigned char cmd, const unsigned char *req, int len, int BlockNums,
                int *DataLen, unsigned char *pData)
{
    if (!DataLen || !pData)
        return RESULT_FAIL;
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = exchange(ReaderID, cmd, req, len, BlockNums, reply, &n);
    if (rc != RESULT_OK)
        return rc;
    memcpy(pData, reply, (size_t)n);
    *DataLen = n;
    return RESULT_OK;
}

// The writes: [address, addrLen bytes][count][16 x count bytes]. A count
// that cannot fit the request buffer is refused before anything is sent.
int writeCommand(int ReaderID, unsigned char cmd, const unsigned char *addr, int addrLen,
                 int BlockNums, const unsigned char *pData)
{
    if (!WriteCountFits(BlockNums, MPLUS_WRITE_BLOCKS_MAX) || !pData)
        return RESULT_FAIL;
    unsigned char req[REQUEST_BUF_SIZE];
    memcpy(req, addr, (size_t)addrLen);
    int len = addrLen;
    req[len++] = (unsigned char)BlockNums;
    int dataLen = MPLUS_BLOCK_SIZE * BlockNums;
    memcpy(req + len, pData, (size_t)dataLen);
    return command(ReaderID, cmd, req, len + dataLen, BlockNums);
}

}  // namespace

int MPlus_L0_Write_(int ReaderID, int BlockID, const unsigned char *pData)
{
    return addressAndBlock(ReaderID, CMD_L0_WRITE_PERSO, BlockID, pData, WINDOW_100MS);
}

int MPlus_L0_To_L13_(int ReaderID)
{
    return command(ReaderID, CMD_L0_COMMIT_PERSO, nullptr, 0, WINDOW_100MS);
}

int MPlus_L0_To_L23_(int ReaderID, int DesLevel, const unsigned char *SwitchKey)
{
    // The switch cannot be undone: a level cut to its low byte must not
    // reach the card.
    if (!SwitchKey || !FitsWire(DesLevel, SETTING_BYTE_BITS))
        return RESULT_FAIL;
    unsigned char req[1 + MPLUS_KEY_SIZE];
    req[0] = (unsigned char)DesLevel;
    memcpy(req + 1, SwitchKey, MPLUS_KEY_SIZE);
    return command(ReaderID, CMD_SWITCH_LEVEL, req, sizeof req, WINDOW_100MS);
}

int MPlus_L3_Authorization_(int ReaderID, int KeyMode, int BlockID, const unsigned char *Key)
{
    if (!Key || !FitsWire(BlockID, BLOCK8_BITS))
        return RESULT_FAIL;
    unsigned char req[2 + MPLUS_KEY_SIZE];
    req[0] = KeyMode == KEY_B ? KEY_TYPE_B : KEY_TYPE_A;
    req[1] = (unsigned char)BlockID;
    memcpy(req + 2, Key, MPLUS_KEY_SIZE);
    return command(ReaderID, CMD_L3_AUTH, req, sizeof req, WINDOW_AUTH);
}

int MPlus_L3_Read_(int ReaderID, int StartBlock, int BlockNums, int *DataLen, unsigned char *pData)
{
    if (!blocksFit(StartBlock, BlockNums, BLOCK8_BITS))
        return RESULT_FAIL;
    const unsigned char req[2] = {(unsigned char)StartBlock, (unsigned char)BlockNums};
    return readCommand(ReaderID, CMD_L3_READ, req, sizeof req, BlockNums, DataLen, pData);
}

int MPlus_L3_Write_(int ReaderID, int StartBlock, int BlockNums, const unsigned char *pData)
{
    if (!blocksFit(StartBlock, BlockNums, BLOCK8_BITS))
        return RESULT_FAIL;
    const unsigned char addr[1] = {(unsigned char)StartBlock};
    return writeCommand(ReaderID, CMD_L3_WRITE, addr, sizeof addr, BlockNums, pData);
}

int MPlus_L3_Purse_Initial_(int ReaderID, int BlockID, int InitialValue)
{
    return valueCommand(ReaderID, CMD_L3_VALUE_INIT, BlockID, InitialValue);
}

int MPlus_L3_Purse_Read_(int ReaderID, int BlockID, int *Value)
{
    if (!Value || !FitsWire(BlockID, BLOCK8_BITS))
        return RESULT_FAIL;
    const unsigned char req[1] = {(unsigned char)BlockID};
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = exchange(ReaderID, CMD_L3_VALUE_READ, req, sizeof req, WINDOW_100MS, reply, &n);
    if (rc != RESULT_OK)
        return rc;
    // A reply too short to hold a value is a bad reply, not a value.
    if (n < MPLUS_VALUE_SIZE)
        return RESULT_FAIL;
    unsigned int v = 0;
    for (int i = MPLUS_VALUE_SIZE - 1; i >= 0; --i)
        v = (v << 8) | reply[i];
    *Value = (int)v;
    return RESULT_OK;
}

// A negative amount would move the value the other way.
int MPlus_L3_Purse_Charge_(int ReaderID, int BlockID, int Value)
{
    if (Value < 0)
        return RESULT_FAIL;
    return valueCommand(ReaderID, CMD_L3_VALUE_INC, BlockID, Value);
}

int MPlus_L3_Purse_Decrease_(int ReaderID, int BlockID, int Value)
{
    if (Value < 0)
        return RESULT_FAIL;
    return valueCommand(ReaderID, CMD_L3_VALUE_DEC, BlockID, Value);
}

int MPlus_L3_Purse_Backup_(int ReaderID, int BlockID, int DesBlockID)
{
    if (!FitsWire(BlockID, BLOCK8_BITS) || !FitsWire(DesBlockID, BLOCK8_BITS))
        return RESULT_FAIL;
    const unsigned char req[2] = {(unsigned char)BlockID, (unsigned char)DesBlockID};
    return command(ReaderID, CMD_L3_VALUE_BACKUP, req, sizeof req, WINDOW_100MS);
}

int MPlus_Authorization_First_(int ReaderID, int AESKeyAddr, const unsigned char *AESKey)
{
    return addressAndBlock(ReaderID, CMD_AUTH_FIRST, AESKeyAddr, AESKey, WINDOW_AUTH);
}

int MPlus_Authorization_Follow_(int ReaderID, int AESKeyAddr, const unsigned char *AESKey)
{
    return addressAndBlock(ReaderID, CMD_AUTH_FOLLOW, AESKeyAddr, AESKey, WINDOW_AUTH);
}

int MPlus_CommonRead_(int ReaderID, int BlockID, int BlockNums, int *DataLen, unsigned char *pData)
{
    if (!blocksFit(BlockID, BlockNums, ADDRESS_BITS))
        return RESULT_FAIL;
    unsigned char req[3];
    int len = putAddress16(req, BlockID);
    req[len++] = (unsigned char)BlockNums;
    return readCommand(ReaderID, CMD_COMMON_READ, req, len, BlockNums, DataLen, pData);
}

int MPlus_CommonWrite_(int ReaderID, int BlockID, int BlockNums, const unsigned char *pData)
{
    if (!blocksFit(BlockID, BlockNums, ADDRESS_BITS))
        return RESULT_FAIL;
    unsigned char addr[2];
    putAddress16(addr, BlockID);
    return writeCommand(ReaderID, CMD_COMMON_WRITE, addr, sizeof addr, BlockNums, pData);
}
