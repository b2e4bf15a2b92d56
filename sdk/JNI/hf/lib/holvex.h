// Public API of libholvex: the HF reader library.
//
// Every member forwards to one internal operation of the library and returns
// its int result; all link state lives in the library, so any number of
// Holvex objects drive the one HF link of the process. Calls must not overlap.
#ifndef HOLVEX_H
#define HOLVEX_H

#define HOLVEX_EXPORT __attribute__((visibility("default")))

typedef void (*CallbackFunction)(int ReaderID);

class HOLVEX_EXPORT Holvex {
public:
    Holvex();

    // The service's record of the card search mode last sent to the reader.
    // Declared here so the service shares one declaration; the library neither
    // defines nor uses it.
    static unsigned char CurrentSearchMode;

    // ---- link and library level ----
    int RK_GetDLLVersion();
    int RK_ComInitial(int PortIndex, int Bound);
    int RK_ComFree();
    // Closes the reader that RK_USBHIDInitial or RK_USBHIDInitialEx2 opened:
    // calls after it give -1 until a reader is opened again.
    int RK_SCANReader(CallbackFunction FindReader);
    int RK_USBHIDInitial();
    int RK_USBHIDInitialEx2(int ReaderID);
    int RK_USBHIDFree();

    // ---- reader control ----
    // GetReaderID / GetReaderVersion: the value; 0 on a non-zero reader
    // status; -1 no reply, a bad reply or one too short for the value.
    // SetReaderID's NewID and the memory commands' AddrBegin and DataLen
    // travel as 16 bits: outside 0..65535 they give -1 with nothing sent;
    // so does a SetParam/GetParam Index, a search Mode or Param and a
    // SendCMD Mode outside 0..255, a ComNewBound rate outside 4800, 9600,
    // 14400, 19200, 28800, 38400, 57600 and 115200, a memory write that
    // does not end within the reader's 64 KiB, and a memory write or
    // SetParam of 0 bytes.
    int RK_ComNewBound(int ReaderID, int NewBound);
    int RK_SetReaderID(int OldID, int NewID);
    int RK_GetReaderID(int ReaderID);
    int RK_GetReaderVersion(int ReaderID);
    int RK_GetReaderSerial(int ReaderID, unsigned char *ReaderSerial);
    int RK_GetReaderNo(int ReaderID, unsigned char *ReadeNo);
    int RK_Buzzer(int ReaderID, int Time_ON, int Time_OFF, int Cycle);
    int RK_Led(int ReaderID, int LEDIndex, int Time_ON, int Time_OFF, int Cycle, int LedIndexOn);
    int RK_LEDDisplay(int ReaderID, int Alignment, const char *LEDText);
    int RK_AntennaStatus(int ReaderID, bool Status);
    int RK_SearchCardMode(int ReaderID, int Mode);
    int RK_SearchCardModeEx(int ReaderID, int Mode, int Param);
    int RK_LFCard_ReadID(int ReaderID, unsigned char *CardID);
    int RK_WriteReaderMemory(int ReaderID, int AddrBegin, int DataLen, const unsigned char *DataToWrite);
    int RK_ReadReaderMemory(int ReaderID, int AddrBegin, int DataLen, unsigned char *DataRead);
    int RK_SetParam(int ReaderID, int Index, int ParamLen, const unsigned char *Param);
    int RK_GetParam(int ReaderID, int Index, int ParamLen, const unsigned char *Param,
                    int &OutLen, unsigned char *OutResult);
    int RK_Set433ModuleParam(int ReaderID, const unsigned char *Param);
    int RK_Get433ModuleParam(int ReaderID, unsigned char *Param);
    int RK_HFSelectAntenna(int ReaderID, unsigned char AntennaID);

    // ---- DES and triple DES ----
    // cModel 0 encrypts, any other value decrypts. DES and DES3 return 1,
    // DES3_CBC returns 0. Input and output may be the same buffer.
    int DES(unsigned char cModel, const unsigned char *pkey, const unsigned char *in,
            unsigned char *out);
    int DES3(unsigned char cModel, const unsigned char *pKey, const unsigned char *pInData,
             unsigned char *pOutData);
    int DES3_CBC(unsigned char cModel, const unsigned char *pKey, const unsigned char *pInData,
                 unsigned char *pOutData, const unsigned char *pIV);

    // ---- ISO 14443 A and Mifare Classic ----
    // Block numbers (Mifare, Ultralight pages), key store indexes, cascade
    // levels and the request-and-select modes are 0..255, a multi-block run
    // must end at block 255 at the latest, and a write carries at least one
    // block and one byte: anything else gives -1 with nothing sent.
    int RK_RequestCard(int ReaderID, unsigned char RequestMode, unsigned short *CardType);
    int RK_AntiCollide(int ReaderID, unsigned char *LenSNO, unsigned char *SNO);
    int RK_CardSelect(int ReaderID, signed char LenSNO, const unsigned char *SNO);
    int RK_DownLoadKey(int ReaderID, int KeyIndex, const unsigned char *Key);
    int RK_KeyDown_Authorization(int ReaderID, signed char KeyMode, int BlockAddr,
                                 unsigned char KeyIndex);
    int RK_KeyAuthorization(int ReaderID, signed char KeyMode, int BlockAddr,
                            const unsigned char *Key);
    int RK_ReadaBlock(int ReaderID, int BlockAddr, int LenData, unsigned char *pData);
    int RK_WriteaBlock(int ReaderID, int BlockAddr, int LenData, const unsigned char *pData);
    int RK_Purse_Initial(int ReaderID, int BlockAddr, int IniMoney);
    int RK_Purse_Read(int ReaderID, int BlockAddr, int *Money);
    int RK_Purse_Decrease(int ReaderID, int BlockAddr, int Decrement);
    int RK_Purse_Charge(int ReaderID, int BlockAddr, int Charge);
    int RK_CardHalt(int ReaderID);
    int RK_Restore(int ReaderID, int BlockAddr);
    int RK_Transfer(int ReaderID, int BlockAddr);
    // Returns the UID length on success.
    int RK_AntiCollideAndSelect(int ReaderID, unsigned char ReturnMode, unsigned char *CardMem,
                                unsigned char *SNLen, unsigned char *SN);
    // pData receives up to 193 bytes (a whole reply's data).
    int RK_TypeA_Reset(int ReaderID, unsigned char Mode, unsigned char MultiMode, int *rtLen,
                       unsigned char *pData);
    int RK_TypeA_COS(int ReaderID, int LenCOS, const unsigned char *Com_COS, int *rtLen,
                     unsigned char *pData);
    int RK_UltraLightRead(int ReaderID, int BlockID, unsigned char *pData);
    int RK_UltraLightWrite(int ReaderID, int BlockID, const unsigned char *pData);
    int RK_AntiCollide_Level(int ReaderID, int Leveln, signed char *LenSNO, unsigned char *SNO);
    int RK_SelectCard_Level(int ReaderID, int Leveln, unsigned char *SAK);
    int RK_RequestAntiandSelect(int ReaderID, int SearchMode, int RetMode, unsigned short *ATQA,
                                unsigned char *SAK, unsigned char *LenSNO, unsigned char *SNO);
    // Both return the card's result byte (0 to 255) on success.
    int RK_WriteM1MultiBlock(int ReaderID, int StartBlock, int BlockNums, int LenData,
                             const unsigned char *pData);
    int RK_ReadM1MultiBlock(int ReaderID, int StartBlock, int BlockNums, int *LenData,
                            unsigned char *pData);

    // ---- ISO 14443 B tags ----
    // None of these sets the card search mode: switch the reader to 'B'
    // first. Buffers that take a whole reply's data (pData of the Type B
    // request, reset and APDU, SRI UID, SRIX4K signature, multi-block read
    // data) must hold 193 bytes. Fixed blocks: SR176 2 bytes, SRI 4 bytes,
    // AT88RF020 8 bytes. Multi-block operations return the tag's result
    // byte (0 to 255) on success; their writes carry at most 98 data bytes.
    // Block numbers are 0..255, multi-block runs end at 255 at the latest
    // and multi-block writes carry at least one block and one byte;
    // anything else gives -1 with nothing sent.
    int RK_TypeB_Request(int ReaderID, unsigned char Mode, const unsigned char *Attrib,
                         int *rtLen, unsigned char *pData);
    int RK_TypeB_Reset(int ReaderID, unsigned char Mode, int *rtLen, unsigned char *pData);
    int RK_TypeB_ResetEx(int ReaderID, unsigned char Mode, const unsigned char *Attrib,
                         int *rtLen, unsigned char *pData);
    int RK_TypeB_COS(int ReaderID, int LenCOS, const unsigned char *Com_COS, int *rtLen,
                     unsigned char *pData);
    int RK_TypeB_Halt(int ReaderID, const unsigned char *PUPI);
    int RK_AT88RF020_Check(int ReaderID, const unsigned char *Key);
    int RK_AT88RF020_Read(int ReaderID, int BlockID, unsigned char *pData);
    int RK_AT88RF020_Write(int ReaderID, int BlockID, const unsigned char *pData);
    int RK_AT88RF020_Lock(int ReaderID, const unsigned char *LockByte);
    int RK_AT88RF020_Count(int ReaderID, const unsigned char *Signature);
    int RK_AT88RF020_DeSel(int ReaderID);
    int RK_AT88RF020_ReadMulti(int ReaderID, int BlockID, int BlockNums, int *LenData,
                               unsigned char *pData);
    int RK_AT88RF020_WriteMulti(int ReaderID, int BlockID, int BlockNums, int LenData,
                                const unsigned char *pData);
    int RK_ST_Active(int ReaderID, unsigned char *ChipID);
    int RK_ST_DeActive(int ReaderID);
    int RK_SR176_GetUID(int ReaderID, unsigned char *UID);
    int RK_SR176_Read(int ReaderID, int BlockID, unsigned char *pData);
    int RK_SR176_Write(int ReaderID, int BlockID, const unsigned char *pData);
    int RK_SR176_Lock(int ReaderID, unsigned char LockByte);
    int RK_SR176_LockStatus(int ReaderID, unsigned char *LockByte);
    int RK_SR176_ReadMulti(int ReaderID, int BlockID, int BlockNums, int *LenData,
                           unsigned char *pData);
    int RK_SR176_WriteMulti(int ReaderID, int BlockID, int BlockNums, int LenData,
                            const unsigned char *pData);
    int RK_SR512_Read(int ReaderID, int BlockID, unsigned char *pData);
    int RK_SR512_Write(int ReaderID, int BlockID, const unsigned char *pData);
    int RK_SRIX4K_Check(int ReaderID, const unsigned char *Key, unsigned char *Signature);
    int RK_SR512_GetUID(int ReaderID, unsigned char *UID);
    int RK_SR512_Lock(int ReaderID, unsigned short LockByte);
    int RK_SR512_LockStatus(int ReaderID, unsigned short *LockByte);
    int RK_SR512_ReadMulti(int ReaderID, int BlockID, int BlockNums, int *LenData,
                           unsigned char *pData);
    int RK_SR512_WriteMulti(int ReaderID, int BlockID, int BlockNums, int LenData,
                            const unsigned char *pData);

    // ---- SAM slots ----
    // Slot 2 and 3 are themselves; any other index is slot 1. pData receives
    // up to 193 bytes (a whole reply's data). A BaudIndex or Protocol
    // outside 0..255 gives -1 with nothing sent.
    int RK_SAM_ResetBaud(int ReaderID, int SAMIndex, int BaudIndex);
    int RK_SAM_PPSBaud(int ReaderID, int SAMIndex, int BaudIndex);
    int RK_SAM_PPSBaudEx(int ReaderID, int SamIndex, int BaudIndex, int Protocol);
    int RK_SAM_Reset(int ReaderID, int SAMIndex, int *rtLen, unsigned char *pData);
    int RK_SAM_ResetEx(int ReaderID, int SamIndex, unsigned char SAMVoltage, int *rtLen,
                       unsigned char *pData);
    int RK_SAM_COS(int ReaderID, int SAMIndex, int LenCOS, const unsigned char *Com_COS,
                   int *rtLen, unsigned char *pData);

    // ---- ISO 15693 ----
    // PUID: 8 bytes, least significant first, as the inventory reports it.
    // Outputs: PData gets the whole reply data and must hold 193 bytes (the
    // most a reply frame carries); *PLen gets its length. 1 success, -1 no
    // reply / bad reply / request too long / a write of 0 bytes (nothing
    // sent), -3 non-zero reader status.
    int RK_ISO15693_Inventory(int ReaderID, unsigned char *PData, unsigned char *PLen);
    int RK_ISO15693_Stay_Quiet(int ReaderID, const unsigned char *PUID);
    int RK_ISO15693_Select(int ReaderID, unsigned char Model, const unsigned char *PUID);
    int RK_ISO15693_Reset_To_Ready(int ReaderID, unsigned char Model, const unsigned char *PUID);
    int RK_ISO15693_Read(int ReaderID, unsigned char Model, const unsigned char *PUID,
                         unsigned char StartBlockID, unsigned char BlockNums,
                         unsigned char *PData, unsigned char *PLen);
    int RK_ISO15693_Write(int ReaderID, unsigned char Model, const unsigned char *PUID,
                          unsigned char BlockID, unsigned char DataLen, const unsigned char *PData);
    int RK_ISO15693_Lock_Block(int ReaderID, unsigned char Model, const unsigned char *PUID,
                               unsigned char BlockID);
    int RK_ISO15693_Write_AFI(int ReaderID, unsigned char Model, const unsigned char *PUID,
                              unsigned char AFI);
    int RK_ISO15693_Lock_AFI(int ReaderID, unsigned char Model, const unsigned char *PUID);
    int RK_ISO15693_Write_DSFID(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                unsigned char DSFID);
    int RK_ISO15693_Lock_DSFID(int ReaderID, unsigned char Model, const unsigned char *PUID);
    int RK_ISO15693_Get_System_Information(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                           unsigned char *PData, unsigned char *PLen);
    int RK_ISO15693_Get_Block_Security(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                       unsigned char StartBlockID, unsigned char BlockNums,
                                       unsigned char *PData, unsigned char *PLen);
    int RK_ISO15693_Multi_Inventory(int ReaderID, unsigned char AFIEnable, unsigned char AFI,
                                    unsigned char *PData, unsigned char *PLen);
    int RK_ISO15693_MultiWrite(int ReaderID, unsigned char Model, const unsigned char *PUID,
                               unsigned char BlockID, unsigned char BlockNums, unsigned char DataLen,
                               const unsigned char *PData);

    // ---- MIFARE Plus ----
    // Request and select the card first. Blocks and keys are 16 bytes;
    // Address, BlockID of the common operations and AESKeyAddr are 16-bit
    // card addresses, the L3 block numbers 8-bit. The reads' pData must
    // hold 193 bytes (a whole reply's data); the writes take at most 6
    // blocks. 1 success, -1 not sent / no reply / bad reply / too long,
    // -3 non-zero reader status. An address, block or count outside its
    // width (runs included), a write of 0 blocks, a DesLevel outside 0..255
    // or a negative Charge/Decrease value, gives -1 with nothing sent.
    int RK_MFP_L0_WritePerso(int ReaderID, int Address, const unsigned char *pData);
    int RK_MFP_L0_CommitPerso(int ReaderID);
    int RK_MFP_SwitchToLevel(int ReaderID, int DesLevel, const unsigned char *SwitchKey);
    int RK_MFP_L3_Authorization(int ReaderID, int KeyMode, int BlockID, const unsigned char *Key);
    int RK_MFP_L3_Read(int ReaderID, int StartBlock, int BlockNums, int *DataLen, unsigned char *pData);
    int RK_MFP_L3_Write(int ReaderID, int StartBlock, int BlockNums, const unsigned char *pData);
    int RK_MFP_L3_Purse_Initial(int ReaderID, int BlockID, int InitialValue);
    int RK_MFP_L3_Purse_Read(int ReaderID, int BlockID, int *Value);
    int RK_MFP_L3_Purse_Charge(int ReaderID, int BlockID, int Value);
    int RK_MFP_L3_Purse_Decrease(int ReaderID, int BlockID, int Value);
    int RK_MFP_L3_Purse_Backup(int ReaderID, int BlockID, int DesBlockID);
    int RK_MFP_Authorization_First(int ReaderID, int AESKeyAddr, const unsigned char *AESKey);
    int RK_MFP_Authorization_Follow(int ReaderID, int AESKeyAddr, const unsigned char *AESKey);
    int RK_MFP_CommonRead(int ReaderID, int BlockID, int BlockNums, int *DataLen, unsigned char *pData);
    int RK_MFP_CommonWrite(int ReaderID, int BlockID, int BlockNums, const unsigned char *pData);

    // ---- Topaz ----
    // The caller finds the tag first. UID: its first 4 UID bytes. Byte
    // operations address BlockID x 8 + ByteAddr (BlockID 0..15, ByteAddr
    // 0..7) and give the one byte the tag reports there; block operations
    // (BlockID 0..63) move 8 bytes; Segment is 0..3. An address outside
    // these gives -1 with nothing sent. pDataRet of
    // ReadUID holds 98 bytes, of ReadAll 190, of ReadSegment 191. Results:
    // 1; -1 no reply / bad reply / an answer of the wrong length (a byte
    // answer is exactly 2 bytes, a block answer at least 9); -2 the tag answered for
    // another address; -3 non-zero reader status or no 0x00 echo.
    int RK_TOPAZ_ReadUID(int ReaderID, unsigned char *HR0, unsigned char *HR1, int *DataLenRet,
                         unsigned char *pDataRet);
    int RK_TOPAZ_ReadAll(int ReaderID, const unsigned char *UID, int *DataLenRet,
                         unsigned char *pDataRet);
    int RK_TOPAZ_ReadByte(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                          unsigned char ByteAddr, unsigned char *pDataRet);
    int RK_TOPAZ_WriteByteAfterErase(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                                     unsigned char ByteAddr, unsigned char DataWrite,
                                     unsigned char *pDataRet);
    int RK_TOPAZ_WriteByteWithoutErase(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                                       unsigned char ByteAddr, unsigned char DataWrite,
                                       unsigned char *pDataRet);
    int RK_TOPAZ_ReadSegment(int ReaderID, const unsigned char *UID, unsigned char Segment,
                             int *DataLenRet, unsigned char *pDataRet);
    int RK_TOPAZ_ReadBlock(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                           unsigned char *pDataRet);
    int RK_TOPAZ_WriteBlockAfterErase(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                                      const unsigned char *DataWrite, unsigned char *pDataRet);
    int RK_TOPAZ_WriteBlockWithoutErase(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                                        const unsigned char *DataWrite, unsigned char *pDataRet);

    // ---- FeliCa ----
    // IDM and PMm 8 bytes, blocks 16 bytes; codes and block list elements
    // in FeliCa order, sent unchanged; SystemCode travels low byte first.
    // NodeKeyList and the read's pBlockData get at most 2 x NumbersOfCode
    // and 16 x NumberofBlock bytes. 1 the card answered (read/write: see
    // Status1 and Status2), 0 the reader's reply lacks its 0x00 echo, -1 not
    // sent / no reply / bad or short answer / too long / a write of 0
    // blocks, -2 another response code, -3 non-zero reader status.
    int RK_Felica_Polling(int ReaderID, unsigned short SystemCode, unsigned char RequestCode,
                          unsigned char Slot, unsigned char *IDM, unsigned char *PMm,
                          unsigned char *RequestData);
    int RK_Felica_RequestService(int ReaderID, const unsigned char *IDM, unsigned char NumbersOfCode,
                                 const unsigned char *NodeList, unsigned char *NodeKeyList);
    int RK_Felica_RequestResponse(int ReaderID, const unsigned char *IDM, unsigned char *Mode);
    int RK_Felica_ReadWithoutEncryption(int ReaderID, const unsigned char *IDM,
                                        unsigned char NumberofService,
                                        const unsigned char *ServiceCodeList,
                                        unsigned char NumberofBlock, unsigned char LengthofBlockList,
                                        const unsigned char *BlockList, unsigned char *Status1,
                                        unsigned char *Status2, unsigned char *pBlockData);
    int RK_Felica_WriteWithoutEncryption(int ReaderID, const unsigned char *IDM,
                                         unsigned char NumberofService,
                                         const unsigned char *ServiceCodeList,
                                         unsigned char NumberofBlock, unsigned char LengthofBlockList,
                                         const unsigned char *BlockList,
                                         const unsigned char *pBlockData, unsigned char *Status1,
                                         unsigned char *Status2);

    // ---- China resident ID card ----
    // Switches the reader to search mode 'B' and leaves it there. CardNo
    // takes 8 bytes. 1 read; 0 no sub-function echo; -1 no, bad or short
    // reply or status word other than 90 00; -3 reader refused; -4 Type B
    // request failed; -5 search mode switch failed.
    int RK_ChinaIDV2_RequestCardNo(int ReaderID, unsigned char *LengthOfCardNo,
                                   unsigned char *CardNo);

    // ---- NTAG ----
    // The caller requests and selects the tag first. Results: 1 success,
    // -1 no reply / bad reply (and a PACK other than 00 00), -3 non-zero
    // reader status or a reply without the echo byte.
    // Answers must have their exact size (else -1): GetVersion 8 bytes, Read
    // 16 (4 pages), ReadSignature 32, FastRead 4 per page of the range after
    // EndPage is clamped to StartPage + 50 (over 48 pages can't fit a reply).
    // Page numbers (FastRead's after the clamp) are 0..255; others give -1
    // with nothing sent.
    int RK_NTag_GetVersion(int ReaderID, unsigned char *pData);
    int RK_NTag_Read(int ReaderID, int StartPage, int *DataLen, unsigned char *pData);
    int RK_NTag_FastRead(int ReaderID, int StartPage, int EndPage, int *DataLen,
                         unsigned char *pData);
    int RK_NTag_Write(int ReaderID, int PageIndex, const unsigned char *pData);
    int RK_NTag_CompatibleWrite(int ReaderID, int PageIndex, const unsigned char *pData);
    int RK_NTag_ReadCounter(int ReaderID, int *Counter);
    // AuthResult (2 bytes) gets the PACK also when it isn't 00 00 (result -1).
    int RK_NTag_Password_Auth(int ReaderID, const unsigned char *PWD, unsigned char *AuthResult);
    int RK_NTag_ReadSignature(int ReaderID, unsigned char *Signature);

    // ---- SLE4442 ----
    // Contact card in the reader's slot. Reset, ReadPROM and
    // ReadSecurityLogic return 1000 on success; ReadMainMemory the number of
    // bytes read (at most MemLen); the verified writes and VerifyPSC 1.
    // Failures: -1 no reply / bad reply / too long for a frame (a write moves
    // at most 192 bytes) / StartAddr + MemLen past the 256-byte memory, a
    // write of 0 bytes or a protected write past byte 31 (nothing sent);
    // -2 the read-back differs; -3 non-zero reader status or a wrong echo.
    // A protected write is confirmed by main memory and the protection
    // bits. A locked card shows its PSC as 00 00 00, so WritePSC with
    // 00 00 00 gives -2 with nothing written on a card that showed 00 00 00
    // before. pResetInfo and the PROM buffer hold 192 bytes; PSC is 3
    // bytes. VerifyPSC never writes ErrorCounter.
    int RK_SLE_Reset(int ReaderID, unsigned char *pResetInfo);
    int RK_SLE_ReadMainMemory(int ReaderID, unsigned char StartAddr, unsigned char MemLen,
                              unsigned char *MemData);
    int RK_SLE_WriteMainMemory(int ReaderID, unsigned char StartAddr, unsigned char MemLen,
                               const unsigned char *MemData);
    int RK_SLE_ReadPROM(int ReaderID, unsigned char *MemData);
    int RK_SLE_WriteProtectedDataMemory(int ReaderID, unsigned char StartAddr, unsigned char MemLen,
                                        const unsigned char *MemData);
    int RK_SLE_ReadSecurityLogic(int ReaderID, unsigned char *ErrorCounter, unsigned char *PSC);
    int RK_SLE_WritePSC(int ReaderID, const unsigned char *PSC);
    int RK_SLE_VerifyPSC(int ReaderID, const unsigned char *PSC, unsigned char *ErrorCounter);

    // ---- FM COS ----
    // One APDU each to the activated CPU card. 1 the card answered (its
    // status word, SW1 + 256 x SW2, in ExeStatus: 90 00 reads 0x0090), -1
    // not sent / no reply / broken response, -3 reader refused. Amounts go
    // least significant byte first; a negative initialize amount gives -1
    // with nothing sent, as does a binary Offset outside 0..32767 (0..255
    // with a short file identifier), a short file identifier above 31, a
    // record mode above 7, or a binary or record write or key write of 0
    // bytes. Response-data outputs must hold 191 bytes; their
    // lengths are 0 after a failure.
    int RK_FM_GetChallenge(int ReaderID, unsigned char BytesNumber, unsigned char *Challenge,
                           unsigned short *ExeStatus);
    int RK_FM_ExternalAuthenticate(int ReaderID, unsigned char KeyIndex,
                                   unsigned char LenOfAuthData, const unsigned char *AuthData,
                                   unsigned short *ExeStatus);
    int RK_FM_InternalAuthenticate(int ReaderID, unsigned char EncodeMode,
                                   unsigned char DesKeyNumber, unsigned char LenOfAuthData,
                                   const unsigned char *AuthData, unsigned char *LenOfAuthResult,
                                   unsigned char *AuthResult, unsigned short *ExeStatus);
    int RK_FM_ReadBinary(int ReaderID, unsigned char FileID, short Offset,
                         unsigned char LenForRead, unsigned char *LenOfFileData,
                         unsigned char *FileData, unsigned short *ExeStatus);
    int RK_FM_ReadRecord(int ReaderID, unsigned char FileID, unsigned char RecordIndex,
                         unsigned char RecordMode, unsigned char LenForRead,
                         unsigned char *LenOfFileData, unsigned char *FileData,
                         unsigned short *ExeStatus);
    int RK_FM_UpdateBinary(int ReaderID, unsigned char FileID, short Offset,
                           unsigned char LenOfFileData, const unsigned char *FileData,
                           unsigned short *ExeStatus);
    int RK_FM_UpdaterRecord(int ReaderID, unsigned char FileID, unsigned char RecordIndex,
                            unsigned char RecordMode, unsigned char LenOfFileData,
                            const unsigned char *FileData, unsigned short *ExeStatus);
    int RK_FM_AppendRecord(int ReaderID, unsigned char FileID, unsigned char LenOfFileData,
                           const unsigned char *FileData, unsigned short *ExeStatus);
    int RK_FM_VerifyPin(int ReaderID, unsigned char KeyIndex, unsigned char LenOfKey,
                        const unsigned char *Key, unsigned short *ExeStatus);
    int RK_FM_EraseDF(int ReaderID, unsigned short *ExeStatus);
    int RK_FM_WriteKey(int ReaderID, unsigned char KeyType, unsigned char KeyID,
                       unsigned char LenOfKey, const unsigned char *Key, unsigned short *ExeStatus);
    int RK_FM_CreateFile(int ReaderID, unsigned short FileID, unsigned char LenOfFileInfo,
                         const unsigned char *FileInfo, unsigned short *ExeStatus);
    int RK_FM_ReadBinaryWithProtected(int ReaderID, unsigned char WithFileID, unsigned char FileID,
                                      short Offset, unsigned char LenOfKeyMAC,
                                      const unsigned char *KeyMAC, short *LenOfFileData,
                                      unsigned char *FileData, unsigned short *ExeStatus);
    int RK_FM_CardBlock(int ReaderID, unsigned char LenOfMac, const unsigned char *Mac,
                        unsigned short *ExeStatus);
    int RK_FM_ApplicationUnblock(int ReaderID, unsigned char LenOfMac, const unsigned char *Mac,
                                 unsigned short *ExeStatus);
    int RK_FM_ApplicationBlock(int ReaderID, unsigned char BlockMode, unsigned char LenOfMac,
                               const unsigned char *Mac, unsigned short *ExeStatus);
    int RK_FM_PinUnblock(int ReaderID, unsigned char KeyID, unsigned char LenOfKey,
                         const unsigned char *Key, unsigned char LenOfMac,
                         const unsigned char *Mac, unsigned short *ExeStatus);
    int RK_FM_ReloadPin(int ReaderID, unsigned char KeyID, unsigned char LenOfKey,
                        const unsigned char *Key, unsigned char LenOfMac, const unsigned char *Mac,
                        unsigned short *ExeStatus);
    int RK_FM_ChangePin(int ReaderID, unsigned char KeyID, unsigned char LenOfOldKey,
                        const unsigned char *OldKey, unsigned char LenOfNewKey,
                        const unsigned char *NewKey, unsigned short *ExeStatus);
    int RK_FM_InitializeForLoad(int ReaderID, unsigned char ePursePos, unsigned char KeyID,
                                int Value, unsigned char LenOfPosCode,
                                const unsigned char *PosCode, unsigned char *LenOfResult,
                                unsigned char *Result, unsigned short *ExeStatus);
    // BCDDate 4 bytes, BCDTime 3, Mac 4.
    int RK_FM_CreditForLoad(int ReaderID, const unsigned char *BCDDate,
                            const unsigned char *BCDTime, const unsigned char *Mac,
                            unsigned char *LenOfTAC, unsigned char *TAC,
                            unsigned short *ExeStatus);
    int RK_FM_InitializeForPurchase(int ReaderID, unsigned char ePursePos, unsigned char KeyID,
                                    int Value, unsigned char LenOfPosCode,
                                    const unsigned char *PosCode, unsigned char *LenOfResult,
                                    unsigned char *Result, unsigned short *ExeStatus);
    int RK_FM_DebitForCappPurchase(int ReaderID, int OrderNo, const unsigned char *BCDDate,
                                   const unsigned char *BCDTime, const unsigned char *Mac,
                                   unsigned char *LenOfTAC, unsigned char *TAC,
                                   unsigned char *LenOfMac2, unsigned char *Mac2,
                                   unsigned short *ExeStatus);
    int RK_FM_InitializeForUnload(int ReaderID, unsigned char ePursePos, unsigned char KeyID,
                                  int Value, unsigned char LenOfPosCode,
                                  const unsigned char *PosCode, unsigned char *LenOfResult,
                                  unsigned char *Result, unsigned short *ExeStatus);
    int RK_FM_CreditForUnload(int ReaderID, const unsigned char *BCDDate,
                              const unsigned char *BCDTime, const unsigned char *Mac,
                              unsigned char *LenOfMAC3, unsigned char *MAC3,
                              unsigned short *ExeStatus);
    int RK_FM_InitializeForCashWithdraw(int ReaderID, unsigned char ePursePos,
                                        unsigned char KeyID, int Value,
                                        unsigned char LenOfPosCode, const unsigned char *PosCode,
                                        unsigned char *LenOfResult, unsigned char *Result,
                                        unsigned short *ExeStatus);
    int RK_FM_DebitForCashWithdraw(int ReaderID, int OrderNo, const unsigned char *BCDDate,
                                   const unsigned char *BCDTime, const unsigned char *Mac,
                                   unsigned char *LenOfTAC, unsigned char *TAC,
                                   unsigned char *LenOfMAC2, unsigned char *MAC2,
                                   unsigned short *ExeStatus);
    // NewLimitValue 0 to 0xFFFFFF (3 bytes on the card); others give -1.
    int RK_FM_UpdateOverdrawLimit(int ReaderID, int NewLimitValue, const unsigned char *BCDDate,
                                  const unsigned char *BCDTime, const unsigned char *Mac,
                                  unsigned char *LenOfTAC, unsigned char *TAC,
                                  unsigned short *ExeStatus);
    int RK_FM_GetTransactionProve(int ReaderID, unsigned char ProveTypeID,
                                  unsigned short TranactionOrderNo, unsigned char *LenOfMAC,
                                  unsigned char *MAC, unsigned char *LenOfTAC, unsigned char *TAC,
                                  unsigned short *ExeStatus);
    int RK_FM_GetBalance(int ReaderID, unsigned char ePursePos, int *Value,
                         unsigned short *ExeStatus);

    // ---- NDEF message ----
    // One library-wide message holder shared by every Holvex object. Every
    // member but Initial and Free returns -1 when no holder exists.
    int RK_NDEF_Initial();
    int RK_NDEF_Free();
    int RK_NDEF_SetKey(const unsigned char *Key);
    // uri 0 adds a Text record ("en"), else a URI record with that identifier
    // code. Returns the new count, or -1 (five held, text too long).
    int RK_NDEF_AddRecord(unsigned char uri, int sLen, const unsigned char *s);
    // s receives up to 254 bytes. 1, or 0 for an Index out of range.
    int RK_NDEF_GetRecord(int Index, unsigned char *uri, int *Len, unsigned char *s);
    int RK_NDEF_ClearRecords();
    // 1 written; -1 no card or no holder, -2 select, -3 authentication,
    // -4 a block/page write failed, -5 neither a Mifare Classic 1K card nor
    // a Type 2 tag; -6 refused with nothing written: the message is larger
    // than the tag's data area (a Type 2 tag's capability container, or its
    // GET_VERSION when unformatted) or that area is unknown, or a record
    // cannot be encoded whole. A message read from a tag saves back as read.
    int RK_NDEF_Save(int ReaderID);
    int RK_NDEF_Read(int ReaderID);

    // ---- Dovr display reader ----
    // Reader command 0xC3 on the display reader. 1 done, 0 the reader did
    // not echo the sub-function, -1 not sent / no reply / bad reply / a
    // request or reply that does not fit, -2 image over 128 x 64, -3 reader
    // status non-zero. Outputs are written only with 1. Heights are pixels.
    // Flash writes carry 1 to 189 bytes, a read at most BytesCount; a shown
    // text of 0 bytes gives -1 with nothing sent.
    int RK_WriteFlash(int ReaderID, unsigned int BeginAddr, int len, const unsigned char *Data);
    int RK_ReadFlash(int ReaderID, unsigned int BeginAddr, int BytesCount, int *len,
                     unsigned char *Data);
    int RK_Config_WriteFlashEx(int ReaderID, unsigned int BeginAddr, int len,
                               const unsigned char *Data);
    int RK_Config_ReadFlashEx(int ReaderID, unsigned int BeginAddr, int BytesCount, int *len,
                              unsigned char *Data);
    // The clock: 8 bytes in the reader's layout.
    int RK_Config_Clock_Set(int ReaderID, const unsigned char *Data);
    int RK_Config_Clock_Get(int ReaderID, unsigned char *Data);
    int RK_Config_TimeDisplay_Set(int ReaderID, unsigned char Enable, unsigned char Line,
                                  unsigned char Column);
    int RK_Config_TimeDisplay_Get(int ReaderID, unsigned char *Enable, unsigned char *Line,
                                  unsigned char *Column);
    int RK_Config_DateDisplay_Set(int ReaderID, unsigned char Enable, unsigned char Line,
                                  unsigned char Column);
    int RK_Config_DateDisplay_Get(int ReaderID, unsigned char *Enable, unsigned char *Line,
                                  unsigned char *Column);
    int RK_Config_Font_Set(int ReaderID, unsigned char Font);
    int RK_Config_Font_Get(int ReaderID, unsigned char *Font);
    int RK_Config_FormPowerOn_Set(int ReaderID, unsigned char config, unsigned char timespan,
                                  unsigned char width, unsigned char height, unsigned char line,
                                  unsigned char column);
    int RK_Config_FormPowerOn_Get(int ReaderID, unsigned char *config, unsigned char *timespan,
                                  unsigned char *width, unsigned char *height,
                                  unsigned char *line, unsigned char *column);
    int RK_Config_FormRun_Set(int ReaderID, unsigned char config, unsigned char timespan,
                              unsigned char width, unsigned char height, unsigned char line,
                              unsigned char column);
    int RK_Config_FormRun_Get(int ReaderID, unsigned char *config, unsigned char *timespan,
                              unsigned char *width, unsigned char *height, unsigned char *line,
                              unsigned char *column);
    // Texts: 64 bytes on the reader; Data of a read must hold 64.
    int RK_Config_TextPowerOn_Set(int ReaderID, unsigned char len, const unsigned char *Data);
    int RK_Config_TextPowerOn_Get(int ReaderID, unsigned char *len, unsigned char *Data);
    int RK_Config_TextRun_Set(int ReaderID, unsigned char len, const unsigned char *Data);
    int RK_Config_TextRun_Get(int ReaderID, unsigned char *len, unsigned char *Data);
    // Images: width x height / 8 bytes, at most 193 (shown: 188).
    int RK_Config_ImagePowerOn_Set(int ReaderID, unsigned char width, unsigned char height,
                                   const unsigned char *Data);
    int RK_Config_ImageRun_Set(int ReaderID, unsigned char width, unsigned char height,
                               const unsigned char *Data);
    int RK_ShowText(int ReaderID, unsigned char Config, unsigned char line, unsigned char column,
                    unsigned char len, const unsigned char *Data);
    int RK_ShowImageFromFlash(int ReaderID, unsigned char config, unsigned char line,
                              unsigned char column, unsigned char width, unsigned char height,
                              unsigned int FlashAddr);
    int RK_ShowImage(int ReaderID, unsigned char config, unsigned char line, unsigned char column,
                     unsigned char width, unsigned char height, const unsigned char *Data);
    int RK_ShowEnText(int ReaderID, unsigned char Config, unsigned char line,
                      unsigned char column, unsigned char len, const unsigned char *Data);
    int RK_ControlLCDBackLight(int ReaderID, unsigned char Config, unsigned char timespan);
    int RK_ClearLCDByLine(int ReaderID, unsigned char lines);

    // ---- vetra card ----
    // Reader command 0xC4. 1 success; -1 not sent, no reply, bad reply, or a
    // reply longer than the fixed image it fills (public file 50, holder
    // file 100); -2 non-zero reader status, no
    // echo of the sub-function, a user-file write count outside 1..1024, or a
    // user-file address or read count outside 0..65535 (nothing is sent).
    // Data of the SAM reset, the user-file read and the records needs room
    // for 192 bytes (the most a reply frame carries); CardNo gets 8 bytes.
    // The card status word of a failure: RK_Vetra_GetStatus(0); the reader
    // status byte: RK_Vetra_GetStatus(1).
    int RK_Vetra_SamReset(int ReaderID, unsigned char SamIndex, unsigned char *DataLen,
                          unsigned char *Data);
    int RK_Vetra_SamInitial(int ReaderID, unsigned char SamIndex, unsigned char SamPrivilege,
                            const unsigned char *Teminate, const unsigned char *key,
                            unsigned char KeyFrom);
    int RK_Vetra_SamGetInfo(int ReaderID, unsigned char SamIndex, unsigned char *Teminate,
                            unsigned int *OrderNo);
    int RK_Vetra_Request(int ReaderID, unsigned char *CardNo);
    int RK_Vetra_ChangeKey(int ReaderID, const unsigned char *Oldkey, unsigned char OldkeyFrom,
                           const unsigned char *Newkey, unsigned char NewkeyFrom,
                           unsigned char *CardNo);
    int RK_Vetra_ReadPublicFile(int ReaderID, int *len, unsigned char *data);
    int RK_Vetra_WritePublicFile(int ReaderID, unsigned char SamIndex, const unsigned char *data);
    int RK_Vetra_ReadHolderFile(int ReaderID, unsigned char SamIndex, int *len, unsigned char *data);
    int RK_Vetra_WriteHolderFile(int ReaderID, unsigned char SamIndex, const unsigned char *data);
    int RK_Vetra_ReadUserFile(int ReaderID, unsigned char SamIndex, int Addr, int Count, int *len,
                              unsigned char *data);
    int RK_Vetra_WriteUserFile(int ReaderID, unsigned char SamIndex, int Addr, int Count,
                               const unsigned char *data);
    int RK_Vetra_Balance(int ReaderID, unsigned int *Value);
    // Debit (credit) and Consume (debit) move value: besides the codes above
    // they return -4 when the card answered but not with the 40-byte purse
    // reply. The value may then have moved; Result is not written. Read the
    // balance before repeating: -1 means the transaction never reached the
    // card or no reply came.
    int RK_Vetra_Debit(int ReaderID, unsigned char SamIndex, unsigned int Value,
                       const unsigned char *Date, unsigned char *Result);
    int RK_Vetra_Consume(int ReaderID, unsigned char SamIndex, unsigned int Value,
                         const unsigned char *Date, unsigned char *Result);
    int RK_Vetra_Record(int ReaderID, int *RecordLen, unsigned char *Record);
    int RK_Vetra_GetStatus(int mode);
};

// Free functions beside the class.
HOLVEX_EXPORT int RK_SendCMD(int ReaderID, int Mode, int TimeOut, int ParamLen,
                             const unsigned char *Param, int &OutLen, unsigned char *OutResult);
// SELECT of an FM COS card: 00 A4 FileMode NextFile Lc FileIDName 00; the FCI
// (up to 191 bytes) and its length come back as the RK_FM_ members give them.
HOLVEX_EXPORT int RK_FM_Select(int ReaderID, unsigned char FileMode, unsigned char LenOfFileIDName,
                               const unsigned char *FileIDName, unsigned char NextFile,
                               unsigned char *LenOfFCI, unsigned char *FCI,
                               unsigned short *ExeStatus);

#endif
