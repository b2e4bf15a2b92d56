// SAM slot operations: baud rate, reset with answer to reset, PPS and APDU
// exchange. Slot 2 and 3 address their own slots; any other slot index
// addresses slot 1. Results: 1 done, -1 nothing sent / no reply / bad reply /
// an APDU that does not fit, -3 the reader refused. Outputs only on success.
#ifndef UNTSAM_H
#define UNTSAM_H

#include "untFunction.h"

enum {
    SAM_APDU_MAX = REQUEST_BUF_SIZE,   // an APDU is built in the 100-byte request buffer
    // Caller buffers for answers to reset and APDU responses hold this much.
    SAM_REPLY_DATA_MAX = FRAME_MAX - 7,
};

int SAM_Bound(int ReaderID, int SAMIndex, int BaudIndex);
int SAM_PPSBound(int ReaderID, int SAMIndex, int BaudIndex);
int SAM_PPSBaud2(int ReaderID, int SamIndex, int BaudIndex, int Protocol);
int SAM_Reset(int ReaderID, int SAMIndex, int *rtLen, unsigned char *pData);
int SAM_Reset2(int ReaderID, int SamIndex, unsigned char SAMVoltage, int *rtLen,
               unsigned char *pData);
int SAM_COS(int ReaderID, int SAMIndex, int LenCOS, const unsigned char *Com_COS, int *rtLen,
            unsigned char *pData);

#endif
