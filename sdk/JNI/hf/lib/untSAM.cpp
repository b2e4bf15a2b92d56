// SAM slots over the command transaction.
#include "untSAM.h"

#include <string.h>

namespace {

// Each slot owns four consecutive reader commands.
enum { SLOT1_BASE = 0x10, SLOT2_BASE = 0x14, SLOT3_BASE = 0x18 };
enum { OFF_BAUD = 0, OFF_RESET = 1, OFF_APDU = 2, OFF_PPS = 3 };

// Reply windows, in units of 100 ms.
enum { WINDOW_SETTING = 1, WINDOW_RESET = 7, WINDOW_APDU = 10 };

enum { RESULT_OK = 1, RESULT_FAIL = -1, RESULT_REFUSED = -3 };

unsigned char slotCommand(int slot, int offset)
{
    int base = slot == 2 ? SLOT2_BASE : slot == 3 ? SLOT3_BASE : SLOT1_BASE;
    return (unsigned char)(base + offset);
}

// One transaction; on success the reply data goes to the caller when it
// asked for it (rtLen and pData both given).
int samExchange(int ReaderID, unsigned char cmd, const unsigned char *data, int len, int window,
                int *rtLen, unsigned char *pData)
{
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = CardTransact(ReaderID, cmd, data, len, reply, &n, window);
    if (rc == RESULT_OK && rtLen && pData) {
        *rtLen = n;
        memcpy(pData, reply, n);
    }
    return rc;
}

}  // namespace

int SAM_Bound(int ReaderID, int SAMIndex, int BaudIndex)
{
    // A cut index is another rate the slot would switch to.
    if (!FitsWire(BaudIndex, SETTING_BYTE_BITS))
        return RESULT_FAIL;
    unsigned char req[1] = {(unsigned char)BaudIndex};
    return samExchange(ReaderID, slotCommand(SAMIndex, OFF_BAUD), req, 1, WINDOW_SETTING,
                       nullptr, nullptr);
}

int SAM_PPSBound(int ReaderID, int SAMIndex, int BaudIndex)
{
    if (!FitsWire(BaudIndex, SETTING_BYTE_BITS))
        return RESULT_FAIL;
    unsigned char req[1] = {(unsigned char)BaudIndex};
    return samExchange(ReaderID, slotCommand(SAMIndex, OFF_PPS), req, 1, WINDOW_SETTING,
                       nullptr, nullptr);
}

int SAM_PPSBaud2(int ReaderID, int SamIndex, int BaudIndex, int Protocol)
{
    if (!FitsWire(BaudIndex, SETTING_BYTE_BITS) || !FitsWire(Protocol, SETTING_BYTE_BITS))
        return RESULT_FAIL;
    unsigned char req[2] = {(unsigned char)BaudIndex, (unsigned char)Protocol};
    return samExchange(ReaderID, slotCommand(SamIndex, OFF_PPS), req, 2, WINDOW_SETTING,
                       nullptr, nullptr);
}

int SAM_Reset(int ReaderID, int SAMIndex, int *rtLen, unsigned char *pData)
{
    return samExchange(ReaderID, slotCommand(SAMIndex, OFF_RESET), nullptr, 0, WINDOW_RESET,
                       rtLen, pData);
}

int SAM_Reset2(int ReaderID, int SamIndex, unsigned char SAMVoltage, int *rtLen,
               unsigned char *pData)
{
    return samExchange(ReaderID, slotCommand(SamIndex, OFF_RESET), &SAMVoltage, 1, WINDOW_RESET,
                       rtLen, pData);
}

int SAM_COS(int ReaderID, int SAMIndex, int LenCOS, const unsigned char *Com_COS, int *rtLen,
            unsigned char *pData)
{
    // Refused, not truncated: a cut APDU would be a different command.
    if (LenCOS < 0 || LenCOS > SAM_APDU_MAX)
        return RESULT_FAIL;
    unsigned char req[SAM_APDU_MAX];
    if (LenCOS > 0)
        memcpy(req, Com_COS, LenCOS);
    return samExchange(ReaderID, slotCommand(SAMIndex, OFF_APDU), req, LenCOS, WINDOW_APDU,
                       rtLen, pData);
}
