// ISO 14443 A and Mifare Classic operations: request, anticollision and
// select, key download and authentication, blocks, value blocks, halt,
// Ultralight pages, multi-block access and Type A CPU cards.
//
// Each is one command transaction. Results: 1 (or the value named beside
// the operation) on success, -1 nothing sent / no reply / bad reply / a
// request that does not fit, -2 no reply to a key operation, -3 the reader
// refused. Outputs are written only on success.
#ifndef UNTISO14443_H
#define UNTISO14443_H

#include "untFunction.h"

enum {
    MIFARE_KEY_SIZE = 6,
    MIFARE_BLOCK_SIZE = 16,
    MIFARE_VALUE_SIZE = 4,
    ULTRALIGHT_PAGE_SIZE = 4,
    ISO14443_REQUEST_BUF = REQUEST_BUF_SIZE,   // 100 bytes of request data
    TYPEA_COS_REQUEST_BUF = 1024,
    // The most data one reply frame can carry; caller buffers for replies
    // of unbounded size (UIDs, answers to select, APDU responses,
    // multi-block data) must hold this much.
    ISO14443_REPLY_DATA_MAX = FRAME_MAX - 7,
};

int RequestCard_(int ReaderID, unsigned char CardMode, unsigned short *CardType);
int AntiCollide_(int ReaderID, unsigned char *LenSNO, unsigned char *SNO);
int CardSelect_(int ReaderID, signed char LenSNO, const unsigned char *SNO);
int DownLoadKey_(int ReaderID, int KeyIndex, const unsigned char *Key);
int KeyDown_Authorization_(int ReaderID, signed char KeyMode, int BlockAddr, unsigned char KeyIndex);
int KeyAuthorization_(int ReaderID, signed char KeyMode, int BlockAddr, const unsigned char *Key);
int ReadaBlock_(int ReaderID, int BlockAddr, int LenData, unsigned char *pData);
int WriteaBlock_(int ReaderID, int BlockAddr, int LenData, const unsigned char *pData);
int Purse_Initial_(int ReaderID, int BlockAddr, int IniMoney);
int Purse_Read_(int ReaderID, int BlockAddr, int *Money);
int Purse_Decrease_(int ReaderID, int BlockAddr, int Decrement);
int Purse_Charge_(int ReaderID, int BlockAddr, int Charge);
int CardHalt_(int ReaderID);
int Restore_(int ReaderID, int BlockAddr);
int Transfer_(int ReaderID, int BlockAddr);
// Returns the UID length on success.
int AntiCollideAndSelect(int ReaderID, unsigned char ReturnMode, unsigned char *CardMem,
                         unsigned char *SNLen, unsigned char *SN);
int TypeACPU_Reset(int ReaderID, unsigned char Mode, unsigned char MultiMode, int *rtLen,
                   unsigned char *pData);
int TypeACPU_COS(int ReaderID, int LenCOS, const unsigned char *Com_COS, int *rtLen,
                 unsigned char *pData);
int UltraLightRead(int ReaderID, int BlockID, unsigned char *pData);
int UltraLightWrite(int ReaderID, int BlockID, const unsigned char *pData);
int AntiCollide_Level_(int ReaderID, int Leveln, signed char *LenSNO, unsigned char *SNO);
int SelectCard_Level_(int ReaderID, int Leveln, unsigned char *SAK);
int RequestAntiandSelect_(int ReaderID, int SearchMode, int ReturnMode, unsigned short *ATQA,
                          unsigned char *SAK, unsigned char *LenSNO, unsigned char *SNO);
// Both return the card's result byte (0 to 255) on success.
int WriteM1MultiBlock_(int ReaderID, int StartBlock, int BlockNums, int LenData,
                       const unsigned char *pData);
int ReadM1MultiBlock_(int ReaderID, int StartBlock, int BlockNums, int *LenData,
                      unsigned char *pData);

#endif
