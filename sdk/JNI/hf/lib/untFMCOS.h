// APDUs of a contactless CPU card running FM COS: ISO 7816-4 file and
// security commands, the card's file and key management, and the electronic
// deposit and purse commands. Each operation sends one APDU through
// TypeACPU_COS (reader command 0x32) to a card the caller has activated.
//
// Results: 1 the card answered (whatever its status word: test ExeStatus),
// -1 nothing sent (the APDU would not fit a frame, a value does not fit
// its field: a binary offset outside 0-32767, or 0-255 with a short file
// identifier; a short file identifier above 31, a record mode above 7; a
// negative initialize amount), no reply, a bad reply or a response shorter than its status
// word or than the fields it must carry; -3 the reader refused.
//
// ExeStatus is the status word read little-endian: SW1 + 256 x SW2, so
// 90 00 reads 0x0090. Amounts and order numbers travel least significant
// byte first. Response-data outputs must hold FM_RESPONSE_DATA_MAX bytes
// (fixed-size ones: Challenge BytesNumber, TAC/MAC outputs of the debit and
// proof commands 4 each). Their length outputs are zeroed by every call
// that returns -1 or -3.
#ifndef UNTFMCOS_H
#define UNTFMCOS_H

#include "untFunction.h"

enum {
    FM_APDU_BUF = 500,                    // where a command APDU is assembled
    FM_APDU_MAX = HID_DATA_MAX,           // the frame bounds it first
    FM_RESPONSE_MAX = FRAME_MAX - 7,      // response data and SW1 SW2
    FM_RESPONSE_DATA_MAX = FM_RESPONSE_MAX - 2,
};

int FM_GetChallenge(int ReaderID, unsigned char BytesNumber, unsigned char *Challenge,
                    unsigned short *ExeStatus);
int FM_ExternalAuthenticate(int ReaderID, unsigned char KeyIndex, unsigned char LenOfAuthData,
                            const unsigned char *AuthData, unsigned short *ExeStatus);
int FM_InternalAuthenticate(int ReaderID, unsigned char EncodeMode, unsigned char DesKeyNumber,
                            unsigned char LenOfAuthData, const unsigned char *AuthData,
                            unsigned char *LenOfAuthResult, unsigned char *AuthResult,
                            unsigned short *ExeStatus);
int FM_Select(int ReaderID, unsigned char FileMode, unsigned char LenOfFileIDName,
              const unsigned char *FileIDName, unsigned char NextFile, unsigned char *LenOfFCI,
              unsigned char *FCI, unsigned short *ExeStatus);
int FM_ReadBinary(int ReaderID, unsigned char FileID, short Offset, unsigned char LenForRead,
                  unsigned char *LenOfFileData, unsigned char *FileData, unsigned short *ExeStatus);
int FM_ReadRecord(int ReaderID, unsigned char FileID, unsigned char RecordIndex,
                  unsigned char RecordMode, unsigned char LenForRead, unsigned char *LenOfFileData,
                  unsigned char *FileData, unsigned short *ExeStatus);
int FM_UpdateBinary(int ReaderID, unsigned char FileID, short Offset, unsigned char LenOfFileData,
                    const unsigned char *FileData, unsigned short *ExeStatus);
int FM_UpdaterRecord(int ReaderID, unsigned char FileID, unsigned char RecordIndex,
                     unsigned char RecordMode, unsigned char LenOfFileData,
                     const unsigned char *FileData, unsigned short *ExeStatus);
int FM_AppendRecord(int ReaderID, unsigned char FileID, unsigned char LenOfFileData,
                    const unsigned char *FileData, unsigned short *ExeStatus);
int FM_VerifyPin(int ReaderID, unsigned char KeyIndex, unsigned char LenOfKey,
                 const unsigned char *Key, unsigned short *ExeStatus);
int FM_EraseDF(int ReaderID, unsigned short *ExeStatus);
int FM_WriteKey(int ReaderID, unsigned char KeyType, unsigned char KeyID, unsigned char LenOfKey,
                const unsigned char *Key, unsigned short *ExeStatus);
int FM_CreateFile(int ReaderID, unsigned short FileID, unsigned char LenOfFileInfo,
                  const unsigned char *FileInfo, unsigned short *ExeStatus);
int FM_ReadBinaryWithProtected(int ReaderID, unsigned char WithFileID, unsigned char FileID,
                               short Offset, unsigned char LenOfKeyMAC,
                               const unsigned char *KeyMAC, short *LenOfFileData,
                               unsigned char *FileData, unsigned short *ExeStatus);
int FM_CardBlock(int ReaderID, unsigned char LenOfMac, const unsigned char *Mac,
                 unsigned short *ExeStatus);
int FM_ApplicationUnblock(int ReaderID, unsigned char LenOfMac, const unsigned char *Mac,
                          unsigned short *ExeStatus);
int FM_ApplicationBlock(int ReaderID, unsigned char BlockMode, unsigned char LenOfMac,
                        const unsigned char *Mac, unsigned short *ExeStatus);
int FM_PinUnblock(int ReaderID, unsigned char KeyID, unsigned char LenOfKey,
                  const unsigned char *Key, unsigned char LenOfMac, const unsigned char *Mac,
                  unsigned short *ExeStatus);
int FM_ReloadPin(int ReaderID, unsigned char KeyID, unsigned char LenOfKey,
                 const unsigned char *Key, unsigned char LenOfMac, const unsigned char *Mac,
                 unsigned short *ExeStatus);
int FM_ChangePin(int ReaderID, unsigned char KeyID, unsigned char LenOfOldKey,
                 const unsigned char *OldKey, unsigned char LenOfNewKey,
                 const unsigned char *NewKey, unsigned short *ExeStatus);
int FM_InitializeForLoad(int ReaderID, unsigned char ePursePos, unsigned char KeyID, int Value,
                         unsigned char LenOfPosCode, const unsigned char *PosCode,
                         unsigned char *LenOfResult, unsigned char *Result,
                         unsigned short *ExeStatus);
// BCDDate 4 bytes, BCDTime 3, Mac 4.
int FM_CreditForLoad(int ReaderID, const unsigned char *BCDDate, const unsigned char *BCDTime,
                     const unsigned char *Mac, unsigned char *LenOfTAC, unsigned char *TAC,
                     unsigned short *ExeStatus);
int FM_InitializeForPurchase(int ReaderID, unsigned char ePursePos, unsigned char KeyID,
                             int Value, unsigned char LenOfPosCode, const unsigned char *PosCode,
                             unsigned char *LenOfResult, unsigned char *Result,
                             unsigned short *ExeStatus);
int FM_DebitForCappPurchase(int ReaderID, int OrderNo, const unsigned char *BCDDate,
                            const unsigned char *BCDTime, const unsigned char *Mac,
                            unsigned char *LenOfTAC, unsigned char *TAC, unsigned char *LenOfMac2,
                            unsigned char *Mac2, unsigned short *ExeStatus);
int FM_InitializeForUnload(int ReaderID, unsigned char ePursePos, unsigned char KeyID, int Value,
                           unsigned char LenOfPosCode, const unsigned char *PosCode,
                           unsigned char *LenOfResult, unsigned char *Result,
                           unsigned short *ExeStatus);
int FM_CreditForUnload(int ReaderID, const unsigned char *BCDDate, const unsigned char *BCDTime,
                       const unsigned char *Mac, unsigned char *LenOfMAC3, unsigned char *MAC3,
                       unsigned short *ExeStatus);
int FM_InitializeForCashWithdraw(int ReaderID, unsigned char ePursePos, unsigned char KeyID,
                                 int Value, unsigned char LenOfPosCode,
                                 const unsigned char *PosCode, unsigned char *LenOfResult,
                                 unsigned char *Result, unsigned short *ExeStatus);
int FM_DebitForCashWithdraw(int ReaderID, int OrderNo, const unsigned char *BCDDate,
                            const unsigned char *BCDTime, const unsigned char *Mac,
                            unsigned char *LenOfTAC, unsigned char *TAC, unsigned char *LenOfMAC2,
                            unsigned char *MAC2, unsigned short *ExeStatus);
// The limit field is 3 bytes: a NewLimitValue outside 0 to 0xFFFFFF is
// refused with -1.
int FM_UpdateOverdrawLimit(int ReaderID, int NewLimitValue, const unsigned char *BCDDate,
                           const unsigned char *BCDTime, const unsigned char *Mac,
                           unsigned char *LenOfTAC, unsigned char *TAC, unsigned short *ExeStatus);
int FM_GetTransactionProve(int ReaderID, unsigned char ProveTypeID,
                           unsigned short TranactionOrderNo, unsigned char *LenOfMAC,
                           unsigned char *MAC, unsigned char *LenOfTAC, unsigned char *TAC,
                           unsigned short *ExeStatus);
int FM_GetBalance(int ReaderID, unsigned char ePursePos, int *Value, unsigned short *ExeStatus);

#endif
