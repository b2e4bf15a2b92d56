// vetra card operations: reader command 0xC4, whose first data byte (the
// sub-function) names the operation. The reader runs the card protocol; each
// operation is one exchange that packs the operation's data and unpacks the
// reply. The caller switches the reader to search mode 'A' first.
//
// Reply data of 0xC4: [echo of the sub-function][operation reply]. The
// operation reply is at most KIVOCPU_REPLY_MAX bytes; the variable-length
// outputs (SAM reset, user-file read, records) need room for that much.
//
// Results: 1 success; -1 not sent, no reply or a bad reply (also a request
// that does not fit a frame, or a reply longer than the fixed image it
// fills); -2 the reader answered with a non-zero status, without data, or
// without the echo (also a user-file write count outside 0 to 1024, or a
// user-file address or read count outside 0 to 65535, which sends nothing);
// -4 (debit and consume only) the card answered but not with a whole purse
// reply: the value may have moved, so the caller must check the balance
// rather than repeat the transaction. Outputs are written only on result 1, except the SAM
// reset's DataLen, which is 0 after a failure.
#ifndef UNTKIVOCPU_H
#define UNTKIVOCPU_H

#include "untFunction.h"

enum {
    KIVOCPU_CMD = 0xC4,
    // The operation data after the sub-function byte that one frame carries.
    KIVOCPU_PARAM_MAX = HID_DATA_MAX - 1,
    // The reply data after the echo byte that one frame carries.
    KIVOCPU_REPLY_MAX = FRAME_MAX - 7 - 1,
    KIVOCPU_CARDNO_LEN = 8,
    KIVOCPU_KEY_LEN = 16,
    KIVOCPU_TEMINATE_LEN = 6,
    KIVOCPU_DATE_LEN = 7,
    KIVOCPU_PUBLIC_LEN = 50,
    KIVOCPU_HOLDER_LEN = 100,
    KIVOCPU_PURSE_LEN = 40,
    KIVOCPU_RECORD_LEN = 23,
    KIVOCPU_USERFILE_MAX = 1024,   // the largest user-file write the card takes
    KIVOCPU_PURSE_UNCERTAIN = -4,  // result: a purse reply came but was not 40 bytes
};

// One exchange: sub-function CMD with `paramlen` bytes of `param`; on
// result 1, `data` (KIVOCPU_REPLY_MAX bytes of room) receives the operation
// reply and `*len` its length.
int KIVOCPU_Transfer(int ReaderID, unsigned char CMD, int paramlen, const unsigned char *param,
                     int *len, unsigned char *data, int DelayTime100ms);
// mode 0: the card status word of the last exchange (0x9000 unless it
// failed with one); other modes: the reader status byte of the last reply.
unsigned short KIVOCPU_GetStatus(int mode);

int KIVOCPU_SamReset(int ReaderID, unsigned char SamIndex, unsigned char *DataLen,
                     unsigned char *Data);
int KIVOCPU_SamInitial(int ReaderID, unsigned char SamIndex, unsigned char SamPrivilege,
                       const unsigned char *Teminate, const unsigned char *key,
                       unsigned char KeyFrom);
int KIVOCPU_SamGetInfo(int ReaderID, unsigned char SamIndex, unsigned char *Teminate,
                       unsigned int *OrderNo);
int KIVOCPU_Request(int ReaderID, unsigned char *CardNo);
int KIVOCPU_ChangeKey(int ReaderID, const unsigned char *Oldkey, unsigned char OldkeyFrom,
                      const unsigned char *Newkey, unsigned char NewkeyFrom,
                      unsigned char *CardNo);
int KIVOCPU_ReadPublicFile(int ReaderID, int *len, unsigned char *data);
int KIVOCPU_WritePublicFile(int ReaderID, unsigned char SamIndex, const unsigned char *data);
int KIVOCPU_ReadHolderFile(int ReaderID, unsigned char SamIndex, int *len, unsigned char *data);
int KIVOCPU_WriteHolderFile(int ReaderID, unsigned char SamIndex, const unsigned char *data);
int KIVOCPU_ReadUserFile(int ReaderID, unsigned char SamIndex, int Addr, int Count, int *len,
                         unsigned char *data);
int KIVOCPU_WriteUserFile(int ReaderID, unsigned char SamIndex, int Addr, int Count,
                          const unsigned char *data);
int KIVOCPU_Balance(int ReaderID, unsigned int *Value);
int KIVOCPU_Debit(int ReaderID, unsigned char SamIndex, unsigned int Value,
                  const unsigned char *Date, unsigned char *Result);
int KIVOCPU_Consume(int ReaderID, unsigned char SamIndex, unsigned int Value,
                    const unsigned char *Date, unsigned char *Result);
int KIVOCPU_Record(int ReaderID, int *RecordLen, unsigned char *Record);

#endif
