// NTAG21x / Ultralight commands through the reader's transparent command 0xC0.
//
// The tag commands travel with sub-function 0x10; the compatibility write and
// the counter read are reader-side operations with sub-functions 0x15 and
// 0x16. The caller requests and selects the tag first. Results: 1 success,
// -1 nothing sent / no reply / bad reply / an answer of the wrong size (and,
// for PWD_AUTH, a PACK other than 00 00), -3 non-zero reader status or a
// reply that doesn't repeat the sub-function. Outputs only on success.
#ifndef UNTNTAG_H
#define UNTNTAG_H

#include "untFunction.h"

enum {
    NTAG_PAGE_SIZE = 4,
    NTAG_READ_SIZE = 16,       // READ answers four pages
    NTAG_VERSION_SIZE = 8,
    NTAG_SIGNATURE_SIZE = 32,
    NTAG_PWD_SIZE = 4,
    NTAG_PACK_SIZE = 2,
    NTAG_COMPAT_WRITE_SIZE = 16,
    NTAG_FASTREAD_SPAN = 50,   // EndPage is clamped to StartPage + 50
    // One reply frame carries 193 data bytes: the echo and 48 pages.
    NTAG_ANSWER_MAX = FRAME_MAX - 7 - 1,
};

// Raw exchanges. `pDataRet` must hold NTAG_ANSWER_MAX bytes.
int NTag_Common_(int ReaderID, unsigned char FC2, unsigned char TimeOut, int DataLen,
                 const unsigned char *pData, int *DataLenRet, unsigned char *pDataRet,
                 int DelayTime);
// TimeOut is taken for symmetry and not sent.
int NTag_Common2_(int ReaderID, unsigned char FC2, unsigned char TimeOut, int DataLen,
                  const unsigned char *pData, int *DataLenRet, unsigned char *pDataRet,
                  int DelayTime);

int NTAG_GetVersion(int ReaderID, unsigned char *pData);
int NTAG_Read(int ReaderID, int StartPage, int *DataLen, unsigned char *pData);
// pData must hold 4 bytes per page of the (clamped) range.
int NTag_FastRead(int ReaderID, int StartPage, int EndPage, int *DataLen, unsigned char *pData);
int NTag_Write(int ReaderID, int PageIndex, const unsigned char *pData);
int NTag_CompatibleWrite(int ReaderID, int PageIndex, const unsigned char *pData);
int NTag_ReadCounter(int ReaderID, int *Counter);
int NTag_Password_Auth(int ReaderID, const unsigned char *PWD, unsigned char *AuthResult);
int NTag_ReadSignature(int ReaderID, unsigned char *Signature);

#endif
