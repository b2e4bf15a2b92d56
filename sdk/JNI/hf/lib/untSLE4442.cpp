// SLE4442 contact card operations over reader command 0xC3.
#include "untSLE4442.h"

#include <cstring>
#include <thread>
#include <chrono>

#include "untFunction.h"

namespace {

enum : unsigned char {
    CMD_SLE = 0xC3,
    SUB_RESET = 1,
    SUB_READ_MAIN = 2,
    SUB_WRITE_MAIN = 3,
    SUB_READ_PROM = 4,
    SUB_WRITE_PROTECTED = 5,
    SUB_READ_SECURITY = 6,
    SUB_WRITE_PSC = 7,
    SUB_VERIFY_PSC = 8,
};

enum {
    WINDOW_500MS = 5,
    REQUEST_MAX = 1024,       // request data room; the frame limit binds first
    READBACK_MAX = 1024,      // read-back room of the memory writes
    PSC_READBACK_MAX = 100,   // read-back room of the PSC write
    SECURITY_ANSWER_LEN = 1 + SLE_PSC_LEN,   // [error counter][PSC]
    WRITE_SETTLE_MS = 100,    // the card programs its EEPROM before the read-back
    MEMORY_SIZE = 256,        // main memory; the card's address counter wraps past it
    PROTECTABLE_SIZE = 32,    // only bytes 0 to 31 have a protection bit
    PROM_LEN = PROTECTABLE_SIZE / 8,
};

static_assert(SLE_ANSWER_MAX == FRAME_MAX - 7 - 1, "answer room follows the frame limit");

int ReadSecurity(int ReaderID, unsigned char *answer, int *len)
{
    return SLE_Common_(ReaderID, SUB_READ_SECURITY, 0, nullptr, len, answer, WINDOW_500MS);
}

// Sub-functions 3 and 5: write, let the card settle, read main memory back.
// 1 when the bytes read back are the ones written, -2 when they differ.
int VerifiedWrite(int ReaderID, unsigned char sub, unsigned char StartAddr, unsigned char MemLen,
                  const unsigned char *MemData)
{
    if (!MemData || !WriteCountFits(MemLen, MEMORY_SIZE) ||
        !SpanFits(StartAddr, MemLen, MEMORY_SIZE))
        return -1;
    unsigned char req[1 + 255];
    req[0] = StartAddr;
    memcpy(req + 1, MemData, MemLen);
    unsigned char answer[SLE_ANSWER_MAX];
    int n = 0;
    if (SLE_Common_(ReaderID, sub, 1 + MemLen, req, &n, answer, WINDOW_500MS) <= 0)
        return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(WRITE_SETTLE_MS));
    unsigned char back[READBACK_MAX];
    int got = SLE_ReadMainMemory(ReaderID, StartAddr, MemLen, back);
    // A read-back shorter than the write is no read-back of it.
    if (got <= 0 || got < MemLen)
        return -1;
    return memcmp(back, MemData, MemLen) == 0 ? 1 : -2;
}

}  // namespace

int SLE_Common_(int ReaderID, unsigned char FC2, int DataLen, const unsigned char *pData,
                int *DataLenRet, unsigned char *pDataRet, int DelayTime)
{
    if (!DataLenRet || !pDataRet || DataLen < 0 || DataLen > REQUEST_MAX - 1 ||
        (DataLen > 0 && !pData))
        return -1;
    unsigned char req[REQUEST_MAX];
    req[0] = FC2;
    if (DataLen > 0)
        memcpy(req + 1, pData, static_cast<size_t>(DataLen));
    unsigned char reply[REPLY_BUF_SIZE];
    unsigned char status = 0;
    // Transact refuses a request that does not fit a frame.
    int m = Transact(ReaderID, CMD_SLE, req, 1 + DataLen, reply, &status, DelayTime);
    if (m < 0)
        return -1;
    if (status != 0 || m < 1 || reply[0] != FC2)
        return -3;
    memcpy(pDataRet, reply + 1, static_cast<size_t>(m - 1));
    *DataLenRet = m - 1;
    return SLE_SUCCESS;
}

int SLE_Reset(int ReaderID, unsigned char *pResetInfo)
{
    if (!pResetInfo)
        return -1;
    unsigned char answer[SLE_ANSWER_MAX];
    int n = 0;
    int r = SLE_Common_(ReaderID, SUB_RESET, 0, nullptr, &n, answer, WINDOW_500MS);
    if (r != SLE_SUCCESS)
        return r;
    memcpy(pResetInfo, answer, static_cast<size_t>(n));
    return r;
}

int SLE_ReadMainMemory(int ReaderID, unsigned char StartAddr, unsigned char MemLen,
                       unsigned char *MemData)
{
    if (!MemData || !SpanFits(StartAddr, MemLen, MEMORY_SIZE))
        return -1;
    const unsigned char req[2] = {StartAddr, MemLen};
    unsigned char answer[SLE_ANSWER_MAX];
    int n = 0;
    int r = SLE_Common_(ReaderID, SUB_READ_MAIN, sizeof req, req, &n, answer, WINDOW_500MS);
    if (r != SLE_SUCCESS)
        return r;
    // The caller's buffer is sized for what was asked.
    if (n > MemLen)
        return -1;
    memcpy(MemData, answer, static_cast<size_t>(n));
    return n;
}

int SLE_WriteMainMemory(int ReaderID, unsigned char StartAddr, unsigned char MemLen,
                        const unsigned char *MemData)
{
    return VerifiedWrite(ReaderID, SUB_WRITE_MAIN, StartAddr, MemLen, MemData);
}

int SLE_ReadPROM(int ReaderID, unsigned char *MemData)
{
    if (!MemData)
        return -1;
    unsigned char answer[SLE_ANSWER_MAX];
    int n = 0;
    int r = SLE_Common_(ReaderID, SUB_READ_PROM, 0, nullptr, &n, answer, WINDOW_500MS);
    if (r != SLE_SUCCESS)
        return r;
    memcpy(MemData, answer, static_cast<size_t>(n));
    return r;
}

// True when the protection memory shows every byte of the run protected
// (its bit cleared).
static bool RunProtected(const unsigned char *prom, int StartAddr, int MemLen)
{
    for (int a = StartAddr; a < StartAddr + MemLen; a++)
        if (prom[a / 8] & (1u << (a % 8)))
            return false;
    return true;
}

int SLE_WriteProtectedDataMemory(int ReaderID, unsigned char StartAddr, unsigned char MemLen,
                                 const unsigned char *MemData)
{
    // Past byte 31 nothing can be protected: the bytes below would be
    // frozen for good and the rest left open.
    if (!SpanFits(StartAddr, MemLen, PROTECTABLE_SIZE))
        return -1;
    int r = VerifiedWrite(ReaderID, SUB_WRITE_PROTECTED, StartAddr, MemLen, MemData);
    if (r != 1)
        return r;
    // Main memory may have held the data already (a locked card ignores the
    // write); only the protection bits show that the card took it.
    unsigned char prom[SLE_ANSWER_MAX];
    int n = 0;
    if (SLE_Common_(ReaderID, SUB_READ_PROM, 0, nullptr, &n, prom, WINDOW_500MS) != SLE_SUCCESS ||
        n < PROM_LEN)
        return -1;
    return RunProtected(prom, StartAddr, MemLen) ? 1 : -2;
}

int SLE_ReadSecurityLogic(int ReaderID, unsigned char *ErrorCounter, unsigned char *PSC)
{
    if (!ErrorCounter || !PSC)
        return -1;
    unsigned char answer[SLE_ANSWER_MAX];
    int n = 0;
    int r = ReadSecurity(ReaderID, answer, &n);
    if (r != SLE_SUCCESS)
        return r;
    if (n < SECURITY_ANSWER_LEN)
        return -1;
    *ErrorCounter = answer[0];
    memcpy(PSC, answer + 1, SLE_PSC_LEN);
    return r;
}

int SLE_WritePSC(int ReaderID, const unsigned char *PSC)
{
    if (!PSC)
        return -1;
    static const unsigned char hidden[SLE_PSC_LEN] = {0, 0, 0};
    unsigned char counter = 0;
    unsigned char back[PSC_READBACK_MAX];
    // A locked card ignores the write and shows its PSC as 00 00 00, so a
    // new PSC of 00 00 00 is confirmed only on a card that showed another
    // one before; on any other card it could not be told from a write the
    // card ignored.
    if (memcmp(PSC, hidden, SLE_PSC_LEN) == 0) {
        if (SLE_ReadSecurityLogic(ReaderID, &counter, back) <= 0)
            return -1;
        if (memcmp(back, hidden, SLE_PSC_LEN) == 0)
            return -2;
    }
    unsigned char answer[SLE_ANSWER_MAX];
    int n = 0;
    if (SLE_Common_(ReaderID, SUB_WRITE_PSC, SLE_PSC_LEN, PSC, &n, answer, WINDOW_500MS) <= 0)
        return -1;
    if (SLE_ReadSecurityLogic(ReaderID, &counter, back) <= 0)
        return -1;
    return memcmp(back, PSC, SLE_PSC_LEN) == 0 ? 1 : -2;
}

int SLE_VerifyPSC(int ReaderID, const unsigned char *PSC, unsigned char *ErrorCounter)
{
    (void)ErrorCounter;
    if (!PSC)
        return -1;
    unsigned char answer[SLE_ANSWER_MAX];
    int n = 0;
    return SLE_Common_(ReaderID, SUB_VERIFY_PSC, SLE_PSC_LEN, PSC, &n, answer, WINDOW_500MS) ==
                   SLE_SUCCESS
               ? 1
               : -1;
}
