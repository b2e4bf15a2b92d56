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
    int RK_SCANReader(CallbackFunction FindReader);
    int RK_USBHIDInitial();
    int RK_USBHIDInitialEx2(int ReaderID);
    int RK_USBHIDFree();

    // ---- reader control ----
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

    // ---- SAM slots ----
    // Slot 2 and 3 are themselves; any other index is slot 1. pData receives
    // up to 193 bytes (a whole reply's data).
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
    // reply / bad reply / request too long, -3 non-zero reader status.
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

    // ---- Topaz ----

    // ---- FeliCa ----

    // ---- China resident ID card ----

    // ---- NTAG ----

    // ---- SLE4442 ----

    // ---- FM COS ----

    // ---- NDEF message ----

    // ---- Dovr display reader ----

    // ---- vetra card ----
};

// Free functions beside the class.
HOLVEX_EXPORT int RK_SendCMD(int ReaderID, int Mode, int TimeOut, int ParamLen,
                             const unsigned char *Param, int &OutLen, unsigned char *OutResult);

#endif
