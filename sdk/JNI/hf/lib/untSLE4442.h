// SLE4442 memory card in the reader's contact slot, through reader command
// 0xC3 with one sub-function per operation; the reader runs the card
// protocol.
//
// Success is 1000 for the exchanges that hand back the card's answer, the
// byte count for the main memory read and 1 for the verified writes and the
// PSC verification. Failures: -1 not sent, no reply, a bad reply, a request
// that does not fit a frame, a StartAddr + MemLen past the 256-byte main
// memory (nothing sent) or an answer that does not fit the caller's
// buffer; -2 a verified write read back other bytes; -3 non-zero reader
// status, or a reply whose first byte is not the sub-function echo.
// Outputs are written only on success.
#ifndef UNTSLE4442_H
#define UNTSLE4442_H

enum {
    SLE_PSC_LEN = 3,
    SLE_SUCCESS = 1000,
    // Room for an answer handed out whole (reset, protection memory): the
    // reply data of one frame less the echo byte.
    SLE_ANSWER_MAX = 200 - 7 - 1,
};

// One exchange: request [FC2][DataLen bytes of pData], reply window
// DelayTime x 100 ms. 1000 with the answer in pDataRet (SLE_ANSWER_MAX bytes
// of room) and its length in *DataLenRet; -1; -3.
int SLE_Common_(int ReaderID, unsigned char FC2, int DataLen, const unsigned char *pData,
                int *DataLenRet, unsigned char *pDataRet, int DelayTime);

// pResetInfo: the answer to reset (SLE_ANSWER_MAX bytes of room).
int SLE_Reset(int ReaderID, unsigned char *pResetInfo);
// MemData gets at most MemLen bytes; returns how many were read. An answer
// longer than MemLen is refused (-1).
int SLE_ReadMainMemory(int ReaderID, unsigned char StartAddr, unsigned char MemLen,
                       unsigned char *MemData);
// Write, wait 100 ms, read main memory back and compare: 1, -2 or -1.
int SLE_WriteMainMemory(int ReaderID, unsigned char StartAddr, unsigned char MemLen,
                        const unsigned char *MemData);
// MemData: the protection memory bytes (SLE_ANSWER_MAX bytes of room).
int SLE_ReadPROM(int ReaderID, unsigned char *MemData);
int SLE_WriteProtectedDataMemory(int ReaderID, unsigned char StartAddr, unsigned char MemLen,
                                 const unsigned char *MemData);
// *ErrorCounter: the error counter; PSC: the 3 PSC bytes after it. An answer
// shorter than those 4 bytes is refused (-1).
int SLE_ReadSecurityLogic(int ReaderID, unsigned char *ErrorCounter, unsigned char *PSC);
// Write the 3-byte PSC, read the security memory back and compare: 1, -2, -1.
int SLE_WritePSC(int ReaderID, const unsigned char *PSC);
// 1 when the card took the PSC, else -1. ErrorCounter is never written: the
// card's counter is read with SLE_ReadSecurityLogic.
int SLE_VerifyPSC(int ReaderID, const unsigned char *PSC, unsigned char *ErrorCounter);

#endif
