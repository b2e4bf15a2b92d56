// ISO 14443 B cards and tags: Type B request, reset and halt, the ST tags
// SR176 and SRI512/SRIX4K, and the AT88RF020. None of them sets the card
// search mode: the caller switches the reader to 'B' first.
//
// Each is one command transaction. Results: 1 (or the value named beside
// the operation) on success, -1 nothing sent / no reply / bad or short
// reply / a request that does not fit, -3 the reader refused. Outputs are
// written only on success.
#ifndef UNTISO14443B_H
#define UNTISO14443B_H

#include "untFunction.h"

enum {
    TYPEB_PUPI_SIZE = 4,
    TYPEB_ATTRIB_SIZE = 4,
    AT88RF020_KEY_SIZE = 8,
    AT88RF020_BLOCK_SIZE = 8,
    AT88RF020_LOCK_SIZE = 4,
    AT88RF020_SIGNATURE_SIZE = 6,
    SR176_BLOCK_SIZE = 2,
    SR176_UID_SIZE = 8,
    SR512_BLOCK_SIZE = 4,
    SRIX4K_KEY_SIZE = 6,
    SR512_LOCK_BLOCK = 255,       // the SRI system block holding the lock word
    ISO14443B_REQUEST_BUF = REQUEST_BUF_SIZE,
    // Multi-block writes: [block][count] and at most this much data.
    ISO14443B_MULTI_WRITE_MAX = ISO14443B_REQUEST_BUF - 2,
    // The most data one reply frame carries; buffers that take a whole
    // reply's data (answers, UIDs of SRI tags, signatures, multi-block
    // data) must hold this much.
    ISO14443B_REPLY_DATA_MAX = FRAME_MAX - 7,
};

// Mode 'S' (0x53) sends flag 0x01, any other value 0x00. pData takes the
// whole reply data, *rtLen its length.
int TypeB_Reset_(int ReaderID, unsigned char Mode, int *rtLen, unsigned char *pData);
int TypeB_Sleep_(int ReaderID, const unsigned char *PUPI);
// [Mode][Attrib, 4 bytes]; pData takes the whole reply data.
int TypeB_Request(int ReaderID, unsigned char Mode, const unsigned char *Attrib, int *rtLen,
                  unsigned char *pData);

int AT88RF020_Check_(int ReaderID, const unsigned char *Key);
// pData receives one 8-byte block.
int AT88RF020_Read_(int ReaderID, int BlockID, unsigned char *pData);
int AT88RF020_Write_(int ReaderID, int BlockID, const unsigned char *pData);
int AT88RF020_Lock_(int ReaderID, const unsigned char *LockByte);
int AT88RF020_Count_(int ReaderID, const unsigned char *Signature);
int AT88RF020_DeSel_(int ReaderID);

// ChipID receives reply data byte 0.
int ST_Active_(int ReaderID, unsigned char *ChipID);
int ST_DeActive_(int ReaderID);

// pData receives one 2-byte block.
int SR176_Read_(int ReaderID, int BlockID, unsigned char *pData);
int SR176_Write_(int ReaderID, int BlockID, const unsigned char *pData);
int SR176_Lock_(int ReaderID, unsigned char LockByte);
int SR176_LockStatus_(int ReaderID, unsigned char *LockByte);
// Blocks 3, 2, 1, 0 into UID bytes 0-1, 2-3, 4-5, 6-7; stops at the first
// failing read (the blocks read before it stay written).
int SR176_GetUID_(int ReaderID, unsigned char *UID);

// pData receives one 4-byte block.
int SR512_Read_(int ReaderID, int BlockID, unsigned char *pData);
int SR512_Write_(int ReaderID, int BlockID, const unsigned char *pData);
// Signature and UID take the whole reply data.
int SRIX4K_Check_(int ReaderID, const unsigned char *Key, unsigned char *Signature);
int SR512_GetUID_(int ReaderID, unsigned char *UID);
// Sent high byte first; read back from block 255 low byte first.
int SR512_Lock_(int ReaderID, unsigned short Lock);
int SR512_LockStatus_(int ReaderID, unsigned short *Lock);

// Multi-block reads return reply data byte 0 (0 to 255); the data after it
// goes to pData and its count to *LenData. Multi-block writes return reply
// data byte 0. LenData of a write is at most ISO14443B_MULTI_WRITE_MAX. The
// reply window is BlockNums x 100 ms.
int AT88RF020_ReadMulti_(int ReaderID, int BlockID, int BlockNums, int *LenData,
                         unsigned char *pData);
int AT88RF020_WriteMulti_(int ReaderID, int BlockID, int BlockNums, int LenData,
                          const unsigned char *pData);
int SR176_ReadMulti_(int ReaderID, int BlockID, int BlockNums, int *LenData, unsigned char *pData);
int SR176_WriteMulti_(int ReaderID, int BlockID, int BlockNums, int LenData,
                      const unsigned char *pData);
int SR512_ReadMulti_(int ReaderID, int BlockID, int BlockNums, int *LenData, unsigned char *pData);
int SR512_WriteMulti_(int ReaderID, int BlockID, int BlockNums, int LenData,
                      const unsigned char *pData);

#endif
