// MIFARE Plus commands (reader commands 0x90 to 0x9F; 0x9D is unused).
//
// The reader runs the card protocol and the AES cryptography; each operation
// here is one command transaction. The caller sets the search mode and
// requests and selects the card first. Nothing here checks the security
// level, the authentication state or block numbers: what the reader refuses
// comes back as -3.
//
// Addresses: the L0, authentication and common operations send a 16-bit
// address high byte first; the MPlus_L3_ operations send the low byte of
// their block number. Values travel least significant byte first.
// Results: 1 success; -1 not sent, no reply, bad reply or a request that
// does not fit; -3 the reader answered with a non-zero status. Outputs are
// written only on success; the reads' pData must hold MPLUS_REPLY_DATA_MAX
// bytes (a whole reply's data).
#ifndef UNTMIFAREPLUS_H
#define UNTMIFAREPLUS_H

#include "untFunction.h"

enum {
    MPLUS_BLOCK_SIZE = 16,
    MPLUS_KEY_SIZE = 16,
    MPLUS_VALUE_SIZE = 4,
    // The multi-block writes assemble [address][count][blocks] in the
    // 100-byte request buffer: 6 blocks at most.
    MPLUS_WRITE_BLOCKS_MAX = 6,
    MPLUS_REPLY_DATA_MAX = FRAME_MAX - 7,
};

int MPlus_L0_Write_(int ReaderID, int BlockID, const unsigned char *pData);
int MPlus_L0_To_L13_(int ReaderID);
int MPlus_L0_To_L23_(int ReaderID, int DesLevel, const unsigned char *SwitchKey);
// KeyMode 0x61 (key B) is sent as 0x01, every other value as 0x00.
int MPlus_L3_Authorization_(int ReaderID, int KeyMode, int BlockID, const unsigned char *Key);
int MPlus_L3_Read_(int ReaderID, int StartBlock, int BlockNums, int *DataLen, unsigned char *pData);
int MPlus_L3_Write_(int ReaderID, int StartBlock, int BlockNums, const unsigned char *pData);
int MPlus_L3_Purse_Initial_(int ReaderID, int BlockID, int InitialValue);
int MPlus_L3_Purse_Read_(int ReaderID, int BlockID, int *Value);
int MPlus_L3_Purse_Charge_(int ReaderID, int BlockID, int Value);
int MPlus_L3_Purse_Decrease_(int ReaderID, int BlockID, int Value);
int MPlus_L3_Purse_Backup_(int ReaderID, int BlockID, int DesBlockID);
int MPlus_Authorization_First_(int ReaderID, int AESKeyAddr, const unsigned char *AESKey);
int MPlus_Authorization_Follow_(int ReaderID, int AESKeyAddr, const unsigned char *AESKey);
int MPlus_CommonRead_(int ReaderID, int BlockID, int BlockNums, int *DataLen, unsigned char *pData);
int MPlus_CommonWrite_(int ReaderID, int BlockID, int BlockNums, const unsigned char *pData);

#endif
