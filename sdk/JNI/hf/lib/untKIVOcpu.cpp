// vetra card operations over the command transaction.
#include "untKIVOcpu.h"

#include <string.h>

namespace {

enum {
    SUB_SAM_RESET = 0x01,
    SUB_SAM_INITIAL = 0x02,
    SUB_SAM_GET_INFO = 0x03,
    SUB_REQUEST = 0x10,
    SUB_CHANGE_KEY = 0x12,
    SUB_READ_PUBLIC = 0x13,
    SUB_WRITE_PUBLIC = 0x14,
    SUB_READ_HOLDER = 0x15,
    SUB_WRITE_HOLDER = 0x16,
    SUB_READ_USER = 0x17,
    SUB_WRITE_USER = 0x18,
    SUB_BALANCE = 0x19,
    SUB_DEBIT = 0x1A,
    SUB_CONSUME = 0x1B,
    SUB_RECORD = 0x1C,
};

// Reply windows, in units of 100 ms.
enum { WINDOW_500MS = 5, WINDOW_1S = 10, WINDOW_4S = 40, WINDOW_5S = 50 };

// The card does its own cryptography; give the reply reports time to come.
enum { RECEIVE_PAUSE = 200 };

enum { RESULT_OK = 1, RESULT_FAIL = -1, RESULT_REFUSED = -2,
       RESULT_PURSE_UNCERTAIN = KIVOCPU_PURSE_UNCERTAIN };

// User-file addresses and counts travel as 16 bits.
enum { USER_FILE_BITS = 16 };

enum : unsigned short { STATUS_WORD_OK = 0x9000 };

// Shortest operation replies that carry each output.
enum { SAM_INFO_MIN = 10, BALANCE_MIN = 4, CARDNO_MIN = KIVOCPU_CARDNO_LEN };

unsigned short ExeCmdStatus = 0;
unsigned short ExeCmdStep = 0;

void putU16(unsigned char *p, int v)
{
    p[0] = (unsigned char)(v >> 8);
    p[1] = (unsigned char)v;
}

void putU32(unsigned char *p, unsigned int v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

unsigned int getU32(const unsigned char *p)
{
    return ((unsigned int)p[0] << 24) | ((unsigned int)p[1] << 16) | ((unsigned int)p[2] << 8) | p[3];
}

// An exchange whose operation reply is dropped.
int transferOnly(int ReaderID, unsigned char cmd, int paramlen, const unsigned char *param,
                 int window)
{
    unsigned char reply[KIVOCPU_REPLY_MAX];
    int n = 0;
    return KIVOCPU_Transfer(ReaderID, cmd, paramlen, param, &n, reply, window);
}

// An exchange whose operation reply goes whole to the caller's area of `room`
// bytes; a reply that does not fit is no reply of this operation.
int transferInto(int ReaderID, unsigned char cmd, int paramlen, const unsigned char *param,
                 int window, int room, int *len, unsigned char *data)
{
    unsigned char reply[KIVOCPU_REPLY_MAX];
    int n = 0;
    int r = KIVOCPU_Transfer(ReaderID, cmd, paramlen, param, &n, reply, window);
    if (r != RESULT_OK)
        return r;
    if (n > room)
        return RESULT_FAIL;
    if (n > 0)
        memcpy(data, reply, (size_t)n);
    *len = n;
    return RESULT_OK;
}

// Request and key change: the card number when the reply carries one.
int transferCardNo(int ReaderID, unsigned char cmd, int paramlen, const unsigned char *param,
                   int window, unsigned char *CardNo)
{
    unsigned char reply[KIVOCPU_REPLY_MAX];
    int n = 0;
    int r = KIVOCPU_Transfer(ReaderID, cmd, paramlen, param, &n, reply, window);
    // The card number is 8 bytes; more than that would run past the area.
    if (r == RESULT_OK && n >= CARDNO_MIN)
        memcpy(CardNo, reply, KIVOCPU_CARDNO_LEN);
    return r;
}

// Credit and debit share one request layout and the purse reply.
int purse(int ReaderID, unsigned char cmd, unsigned char SamIndex, unsigned int Value,
          const unsigned char *Date, unsigned char *Result)
{
    unsigned char req[1 + 4 + KIVOCPU_DATE_LEN];
    req[0] = SamIndex;
    putU32(req + 1, Value);
    memcpy(req + 5, Date, KIVOCPU_DATE_LEN);
    unsigned char reply[KIVOCPU_REPLY_MAX];
    int n = 0;
    int r = KIVOCPU_Transfer(ReaderID, cmd, (int)sizeof req, req, &n, reply, WINDOW_500MS);
    if (r != RESULT_OK)
        return r;
    // The caller has no length to go by: anything but a whole purse reply
    // would hand it stale bytes as the balance. The card answered, though,
    // so the value may have moved: say so rather than "no reply", which a
    // caller would take as a reason to repeat the transaction.
    if (n != KIVOCPU_PURSE_LEN)
        return RESULT_PURSE_UNCERTAIN;
    memcpy(Result, reply, KIVOCPU_PURSE_LEN);
    return RESULT_OK;
}

}  // namespace

int KIVOCPU_Transfer(int ReaderID, unsigned char CMD, int paramlen, const unsigned char *param,
                     int *len, unsigned char *data, int DelayTime100ms)
{
    ExeCmdStatus = STATUS_WORD_OK;
    if (paramlen < 0 || paramlen > KIVOCPU_PARAM_MAX || (paramlen > 0 && !param))
        return RESULT_FAIL;
    unsigned char req[1 + KIVOCPU_PARAM_MAX];
    req[0] = CMD;
    if (paramlen > 0)
        memcpy(req + 1, param, (size_t)paramlen);
    unsigned char reply[REPLY_BUF_SIZE];
    unsigned char status = 0;
    int n = Transact(ReaderID, KIVOCPU_CMD, req, paramlen + 1, reply, &status, DelayTime100ms,
                     RECEIVE_PAUSE);
    if (n < 0)
        return RESULT_FAIL;
    ExeCmdStep = status;
    if (status == 0 && n >= 1 && reply[0] == CMD) {
        if (n - 1 > KIVOCPU_REPLY_MAX)
            return RESULT_FAIL;
        if (n > 1)
            memcpy(data, reply + 1, (size_t)(n - 1));
        *len = n - 1;
        return RESULT_OK;
    }
    if (n > 2)
        ExeCmdStatus = (unsigned short)(reply[1] << 8 | reply[2]);
    return RESULT_REFUSED;
}

unsigned short KIVOCPU_GetStatus(int mode)
{
    return mode == 0 ? ExeCmdStatus : ExeCmdStep;
}

int KIVOCPU_SamReset(int ReaderID, unsigned char SamIndex, unsigned char *DataLen,
                     unsigned char *Data)
{
    int n = 0;
    int r = transferInto(ReaderID, SUB_SAM_RESET, 1, &SamIndex, WINDOW_500MS, KIVOCPU_REPLY_MAX,
                         &n, Data);
    *DataLen = r == RESULT_OK ? (unsigned char)n : 0;
    return r;
}

int KIVOCPU_SamInitial(int ReaderID, unsigned char SamIndex, unsigned char SamPrivilege,
                       const unsigned char *Teminate, const unsigned char *key,
                       unsigned char KeyFrom)
{
    unsigned char req[2 + KIVOCPU_TEMINATE_LEN + KIVOCPU_KEY_LEN + 1];
    req[0] = SamIndex;
    req[1] = SamPrivilege;
    memcpy(req + 2, Teminate, KIVOCPU_TEMINATE_LEN);
    memcpy(req + 2 + KIVOCPU_TEMINATE_LEN, key, KIVOCPU_KEY_LEN);
    req[sizeof req - 1] = KeyFrom;
    return transferOnly(ReaderID, SUB_SAM_INITIAL, (int)sizeof req, req, WINDOW_1S);
}

int KIVOCPU_SamGetInfo(int ReaderID, unsigned char SamIndex, unsigned char *Teminate,
                       unsigned int *OrderNo)
{
    unsigned char reply[KIVOCPU_REPLY_MAX];
    int n = 0;
    int r = KIVOCPU_Transfer(ReaderID, SUB_SAM_GET_INFO, 1, &SamIndex, &n, reply, WINDOW_500MS);
    if (r == RESULT_OK && n >= SAM_INFO_MIN) {
        memcpy(Teminate, reply, KIVOCPU_TEMINATE_LEN);
        *OrderNo = getU32(reply + KIVOCPU_TEMINATE_LEN);
    }
    return r;
}

int KIVOCPU_Request(int ReaderID, unsigned char *CardNo)
{
    return transferCardNo(ReaderID, SUB_REQUEST, 0, nullptr, WINDOW_4S, CardNo);
}

int KIVOCPU_ChangeKey(int ReaderID, const unsigned char *Oldkey, unsigned char OldkeyFrom,
                      const unsigned char *Newkey, unsigned char NewkeyFrom,
                      unsigned char *CardNo)
{
    // Both keys first, then both key sources: the reader's layout.
    unsigned char req[2 * KIVOCPU_KEY_LEN + 2];
    memcpy(req, Oldkey, KIVOCPU_KEY_LEN);
    memcpy(req + KIVOCPU_KEY_LEN, Newkey, KIVOCPU_KEY_LEN);
    req[2 * KIVOCPU_KEY_LEN] = OldkeyFrom;
    req[2 * KIVOCPU_KEY_LEN + 1] = NewkeyFrom;
    return transferCardNo(ReaderID, SUB_CHANGE_KEY, (int)sizeof req, req, WINDOW_5S, CardNo);
}

int KIVOCPU_ReadPublicFile(int ReaderID, int *len, unsigned char *data)
{
    return transferInto(ReaderID, SUB_READ_PUBLIC, 0, nullptr, WINDOW_500MS, KIVOCPU_PUBLIC_LEN,
                        len, data);
}

int KIVOCPU_WritePublicFile(int ReaderID, unsigned char SamIndex, const unsigned char *data)
{
    unsigned char req[1 + KIVOCPU_PUBLIC_LEN];
    req[0] = SamIndex;
    memcpy(req + 1, data, KIVOCPU_PUBLIC_LEN);
    return transferOnly(ReaderID, SUB_WRITE_PUBLIC, (int)sizeof req, req, WINDOW_500MS);
}

int KIVOCPU_ReadHolderFile(int ReaderID, unsigned char SamIndex, int *len, unsigned char *data)
{
    return transferInto(ReaderID, SUB_READ_HOLDER, 1, &SamIndex, WINDOW_500MS, KIVOCPU_HOLDER_LEN,
                        len, data);
}

int KIVOCPU_WriteHolderFile(int ReaderID, unsigned char SamIndex, const unsigned char *data)
{
    unsigned char req[1 + KIVOCPU_HOLDER_LEN];
    req[0] = SamIndex;
    memcpy(req + 1, data, KIVOCPU_HOLDER_LEN);
    return transferOnly(ReaderID, SUB_WRITE_HOLDER, (int)sizeof req, req, WINDOW_500MS);
}

int KIVOCPU_ReadUserFile(int ReaderID, unsigned char SamIndex, int Addr, int Count, int *len,
                         unsigned char *data)
{
    if (!FitsWire(Addr, USER_FILE_BITS) || !FitsWire(Count, USER_FILE_BITS))
        return RESULT_REFUSED;
    unsigned char req[5];
    req[0] = SamIndex;
    putU16(req + 1, Addr);
    putU16(req + 3, Count);
    return transferInto(ReaderID, SUB_READ_USER, (int)sizeof req, req, WINDOW_5S,
                        KIVOCPU_REPLY_MAX, len, data);
}

int KIVOCPU_WriteUserFile(int ReaderID, unsigned char SamIndex, int Addr, int Count,
                          const unsigned char *data)
{
    if (!data || !WriteCountFits(Count, KIVOCPU_USERFILE_MAX) || !FitsWire(Addr, USER_FILE_BITS))
        return RESULT_REFUSED;
    // What the card takes may still exceed one frame; the exchange refuses
    // that before anything is sent.
    unsigned char req[3 + KIVOCPU_USERFILE_MAX];
    req[0] = SamIndex;
    putU16(req + 1, Addr);
    memcpy(req + 3, data, (size_t)Count);
    return transferOnly(ReaderID, SUB_WRITE_USER, 3 + Count, req, WINDOW_5S);
}

int KIVOCPU_Balance(int ReaderID, unsigned int *Value)
{
    unsigned char reply[KIVOCPU_REPLY_MAX];
    int n = 0;
    int r = KIVOCPU_Transfer(ReaderID, SUB_BALANCE, 0, nullptr, &n, reply, WINDOW_500MS);
    if (r == RESULT_OK && n >= BALANCE_MIN)
        *Value = getU32(reply);
    return r;
}

int KIVOCPU_Debit(int ReaderID, unsigned char SamIndex, unsigned int Value,
                  const unsigned char *Date, unsigned char *Result)
{
    return purse(ReaderID, SUB_DEBIT, SamIndex, Value, Date, Result);
}

int KIVOCPU_Consume(int ReaderID, unsigned char SamIndex, unsigned int Value,
                    const unsigned char *Date, unsigned char *Result)
{
    return purse(ReaderID, SUB_CONSUME, SamIndex, Value, Date, Result);
}

int KIVOCPU_Record(int ReaderID, int *RecordLen, unsigned char *Record)
{
    return transferInto(ReaderID, SUB_RECORD, 0, nullptr, WINDOW_500MS, KIVOCPU_REPLY_MAX,
                        RecordLen, Record);
}
