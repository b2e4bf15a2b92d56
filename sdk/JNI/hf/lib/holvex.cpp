// Holvex members: each forwards to one internal operation.
#include "holvex.h"

static int GetVersion_()
{
    return 7;
}

Holvex::Holvex() {}

int Holvex::RK_GetDLLVersion()
{
    return GetVersion_();
}

// ---- link and library level ----
#include "PCComm.h"
#include "untFunction.h"
#include "untReader.h"

// USB identity of the HF reader.
static const int HF_VID = 0x0471;
static const int HF_PID = 0x114A;

int Holvex::RK_ComInitial(int PortIndex, int Bound)
{
    return OpenPort_(PortIndex, Bound);
}

int Holvex::RK_ComFree()
{
    return ClosePort_();
}

int Holvex::RK_SCANReader(CallbackFunction FindReader)
{
    FaceID = FACE_HID;
    return HID_ScanReader_(HF_VID, HF_PID, FindReader);
}

int Holvex::RK_USBHIDInitial()
{
    return HID_OpenUSBPort_(HF_VID, HF_PID);
}

int Holvex::RK_USBHIDInitialEx2(int ReaderID)
{
    return HID_OpenPortEx_(HF_VID, HF_PID, ReaderID);
}

int Holvex::RK_USBHIDFree()
{
    return HID_ClosePort_();
}

// ---- reader control ----

int Holvex::RK_ComNewBound(int ReaderID, int NewBound)
{
    return ChangeBound_(ReaderID, NewBound);
}

int Holvex::RK_SetReaderID(int OldID, int NewID)
{
    return RK_SetReaderID_(OldID, NewID);
}

int Holvex::RK_GetReaderID(int ReaderID)
{
    return RK_GetReaderID_(ReaderID);
}

int Holvex::RK_GetReaderVersion(int ReaderID)
{
    return Get_ReaderVersion_(ReaderID);
}

int Holvex::RK_GetReaderSerial(int ReaderID, unsigned char *ReaderSerial)
{
    return GetReaderSerial_(ReaderID, ReaderSerial);
}

int Holvex::RK_GetReaderNo(int ReaderID, unsigned char *ReadeNo)
{
    return GetReaderNo_(ReaderID, ReadeNo);
}

int Holvex::RK_Buzzer(int ReaderID, int Time_ON, int Time_OFF, int Cycle)
{
    return Buzzer2_(ReaderID, Time_ON, Time_OFF, Cycle);
}

int Holvex::RK_Led(int ReaderID, int LEDIndex, int Time_ON, int Time_OFF, int Cycle, int LedIndexOn)
{
    return LED2_(ReaderID, LEDIndex, Time_ON, Time_OFF, Cycle, LedIndexOn);
}

int Holvex::RK_LEDDisplay(int ReaderID, int Alignment, const char *LEDText)
{
    return LEDDisplay_(ReaderID, Alignment, LEDText);
}

int Holvex::RK_AntennaStatus(int ReaderID, bool Status)
{
    return AntennaStatus_(ReaderID, Status);
}

int Holvex::RK_SearchCardMode(int ReaderID, int Mode)
{
    return SearchCardMode_(ReaderID, Mode);
}

int Holvex::RK_SearchCardModeEx(int ReaderID, int Mode, int Param)
{
    return SearchCardMode_2(ReaderID, Mode, Param);
}

int Holvex::RK_LFCard_ReadID(int ReaderID, unsigned char *CardID)
{
    return LFCard_ReadID_(ReaderID, CardID);
}

int Holvex::RK_WriteReaderMemory(int ReaderID, int AddrBegin, int DataLen,
                                 const unsigned char *DataToWrite)
{
    return WriteFlash(ReaderID, AddrBegin, DataLen, DataToWrite);
}

int Holvex::RK_ReadReaderMemory(int ReaderID, int AddrBegin, int DataLen, unsigned char *DataRead)
{
    return ReadFlash(ReaderID, AddrBegin, DataLen, DataRead);
}

int Holvex::RK_SetParam(int ReaderID, int Index, int ParamLen, const unsigned char *Param)
{
    return SetParam_(ReaderID, Index, ParamLen, Param);
}

int Holvex::RK_GetParam(int ReaderID, int Index, int ParamLen, const unsigned char *Param,
                        int &OutLen, unsigned char *OutResult)
{
    return GetParam_(ReaderID, Index, ParamLen, Param, OutLen, OutResult);
}

int Holvex::RK_Set433ModuleParam(int ReaderID, const unsigned char *Param)
{
    return Set433ModuleParam_(ReaderID, Param);
}

int Holvex::RK_Get433ModuleParam(int ReaderID, unsigned char *Param)
{
    return Get433ModuleParam_(ReaderID, Param);
}

int Holvex::RK_HFSelectAntenna(int ReaderID, unsigned char AntennaID)
{
    return SelectAntenna_(ReaderID, AntennaID);
}

int RK_SendCMD(int ReaderID, int Mode, int TimeOut, int ParamLen, const unsigned char *Param,
               int &OutLen, unsigned char *OutResult)
{
    return SendCMD_(ReaderID, Mode, TimeOut, ParamLen, Param, OutLen, OutResult);
}

// ---- ISO 15693 ----
#include "untISO15693.h"

int Holvex::RK_ISO15693_Inventory(int ReaderID, unsigned char *PData, unsigned char *PLen)
{
    return ISO15693_Inventory(ReaderID, PData, PLen);
}

int Holvex::RK_ISO15693_Stay_Quiet(int ReaderID, const unsigned char *PUID)
{
    return ISO15693_Stay_Quiet(ReaderID, PUID);
}

int Holvex::RK_ISO15693_Select(int ReaderID, unsigned char Model, const unsigned char *PUID)
{
    return ISO15693_Select(ReaderID, Model, PUID);
}

int Holvex::RK_ISO15693_Reset_To_Ready(int ReaderID, unsigned char Model, const unsigned char *PUID)
{
    return ISO15693_Reset_To_Ready(ReaderID, Model, PUID);
}

int Holvex::RK_ISO15693_Read(int ReaderID, unsigned char Model, const unsigned char *PUID,
                             unsigned char StartBlockID, unsigned char BlockNums,
                             unsigned char *PData, unsigned char *PLen)
{
    return ISO15693_Read(ReaderID, Model, PUID, StartBlockID, BlockNums, PData, PLen);
}

int Holvex::RK_ISO15693_Write(int ReaderID, unsigned char Model, const unsigned char *PUID,
                              unsigned char BlockID, unsigned char DataLen, const unsigned char *PData)
{
    return ISO15693_Write(ReaderID, Model, PUID, BlockID, DataLen, PData);
}

int Holvex::RK_ISO15693_Lock_Block(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                   unsigned char BlockID)
{
    return ISO15693_Lock_Block(ReaderID, Model, PUID, BlockID);
}

int Holvex::RK_ISO15693_Write_AFI(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                  unsigned char AFI)
{
    return ISO15693_Write_AFI(ReaderID, Model, PUID, AFI);
}

int Holvex::RK_ISO15693_Lock_AFI(int ReaderID, unsigned char Model, const unsigned char *PUID)
{
    return ISO15693_Lock_AFI(ReaderID, Model, PUID);
}

int Holvex::RK_ISO15693_Write_DSFID(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                    unsigned char DSFID)
{
    return ISO15693_Write_DSFID(ReaderID, Model, PUID, DSFID);
}

int Holvex::RK_ISO15693_Lock_DSFID(int ReaderID, unsigned char Model, const unsigned char *PUID)
{
    return ISO15693_Lock_DSFID(ReaderID, Model, PUID);
}

int Holvex::RK_ISO15693_Get_System_Information(int ReaderID, unsigned char Model,
                                               const unsigned char *PUID, unsigned char *PData,
                                               unsigned char *PLen)
{
    return ISO15693_Get_System_Information(ReaderID, Model, PUID, PData, PLen);
}

int Holvex::RK_ISO15693_Get_Block_Security(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                           unsigned char StartBlockID, unsigned char BlockNums,
                                           unsigned char *PData, unsigned char *PLen)
{
    return ISO15693_Get_Block_Security(ReaderID, Model, PUID, StartBlockID, BlockNums, PData, PLen);
}

int Holvex::RK_ISO15693_Multi_Inventory(int ReaderID, unsigned char AFIEnable, unsigned char AFI,
                                        unsigned char *PData, unsigned char *PLen)
{
    return ISO15693_Multi_Inventory(ReaderID, AFIEnable, AFI, PData, PLen);
}

int Holvex::RK_ISO15693_MultiWrite(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                   unsigned char BlockID, unsigned char BlockNums, unsigned char DataLen,
                                   const unsigned char *PData)
{
    return ISO15693_MultiWrite(ReaderID, Model, PUID, BlockID, BlockNums, DataLen, PData);
}

// ---- DES and triple DES ----
#include "DES3.h"

int Holvex::DES(unsigned char cModel, const unsigned char *pkey, const unsigned char *in,
                unsigned char *out)
{
    DES_(cModel, pkey, in, out);
    return 1;
}

int Holvex::DES3(unsigned char cModel, const unsigned char *pKey, const unsigned char *pInData,
                 unsigned char *pOutData)
{
    DES3_DeOrEncrypt(cModel, pKey, pInData, pOutData);
    return 1;
}

int Holvex::DES3_CBC(unsigned char cModel, const unsigned char *pKey, const unsigned char *pInData,
                     unsigned char *pOutData, const unsigned char *pIV)
{
    return DES3_CBC_DeOrEncrypt(cModel, pInData, pOutData, pKey, pIV);
}

// ---- ISO 14443 A and Mifare Classic ----
#include "untISO14443.h"

int Holvex::RK_RequestCard(int ReaderID, unsigned char RequestMode, unsigned short *CardType)
{
    return RequestCard_(ReaderID, RequestMode, CardType);
}

int Holvex::RK_AntiCollide(int ReaderID, unsigned char *LenSNO, unsigned char *SNO)
{
    return AntiCollide_(ReaderID, LenSNO, SNO);
}

int Holvex::RK_CardSelect(int ReaderID, signed char LenSNO, const unsigned char *SNO)
{
    return CardSelect_(ReaderID, LenSNO, SNO);
}

int Holvex::RK_DownLoadKey(int ReaderID, int KeyIndex, const unsigned char *Key)
{
    return DownLoadKey_(ReaderID, KeyIndex, Key);
}

int Holvex::RK_KeyDown_Authorization(int ReaderID, signed char KeyMode, int BlockAddr,
                                     unsigned char KeyIndex)
{
    return KeyDown_Authorization_(ReaderID, KeyMode, BlockAddr, KeyIndex);
}

int Holvex::RK_KeyAuthorization(int ReaderID, signed char KeyMode, int BlockAddr,
                                const unsigned char *Key)
{
    return KeyAuthorization_(ReaderID, KeyMode, BlockAddr, Key);
}

int Holvex::RK_ReadaBlock(int ReaderID, int BlockAddr, int LenData, unsigned char *pData)
{
    return ReadaBlock_(ReaderID, BlockAddr, LenData, pData);
}

int Holvex::RK_WriteaBlock(int ReaderID, int BlockAddr, int LenData, const unsigned char *pData)
{
    return WriteaBlock_(ReaderID, BlockAddr, LenData, pData);
}

int Holvex::RK_Purse_Initial(int ReaderID, int BlockAddr, int IniMoney)
{
    return Purse_Initial_(ReaderID, BlockAddr, IniMoney);
}

int Holvex::RK_Purse_Read(int ReaderID, int BlockAddr, int *Money)
{
    return Purse_Read_(ReaderID, BlockAddr, Money);
}

int Holvex::RK_Purse_Decrease(int ReaderID, int BlockAddr, int Decrement)
{
    return Purse_Decrease_(ReaderID, BlockAddr, Decrement);
}

int Holvex::RK_Purse_Charge(int ReaderID, int BlockAddr, int Charge)
{
    return Purse_Charge_(ReaderID, BlockAddr, Charge);
}

int Holvex::RK_CardHalt(int ReaderID)
{
    return CardHalt_(ReaderID);
}

int Holvex::RK_Restore(int ReaderID, int BlockAddr)
{
    return Restore_(ReaderID, BlockAddr);
}

int Holvex::RK_Transfer(int ReaderID, int BlockAddr)
{
    return Transfer_(ReaderID, BlockAddr);
}

int Holvex::RK_AntiCollideAndSelect(int ReaderID, unsigned char ReturnMode, unsigned char *CardMem,
                                    unsigned char *SNLen, unsigned char *SN)
{
    return AntiCollideAndSelect(ReaderID, ReturnMode, CardMem, SNLen, SN);
}

int Holvex::RK_TypeA_Reset(int ReaderID, unsigned char Mode, unsigned char MultiMode, int *rtLen,
                           unsigned char *pData)
{
    return TypeACPU_Reset(ReaderID, Mode, MultiMode, rtLen, pData);
}

int Holvex::RK_TypeA_COS(int ReaderID, int LenCOS, const unsigned char *Com_COS, int *rtLen,
                         unsigned char *pData)
{
    return TypeACPU_COS(ReaderID, LenCOS, Com_COS, rtLen, pData);
}

int Holvex::RK_UltraLightRead(int ReaderID, int BlockID, unsigned char *pData)
{
    return UltraLightRead(ReaderID, BlockID, pData);
}

int Holvex::RK_UltraLightWrite(int ReaderID, int BlockID, const unsigned char *pData)
{
    return UltraLightWrite(ReaderID, BlockID, pData);
}

int Holvex::RK_AntiCollide_Level(int ReaderID, int Leveln, signed char *LenSNO, unsigned char *SNO)
{
    return AntiCollide_Level_(ReaderID, Leveln, LenSNO, SNO);
}

int Holvex::RK_SelectCard_Level(int ReaderID, int Leveln, unsigned char *SAK)
{
    return SelectCard_Level_(ReaderID, Leveln, SAK);
}

int Holvex::RK_RequestAntiandSelect(int ReaderID, int SearchMode, int RetMode, unsigned short *ATQA,
                                    unsigned char *SAK, unsigned char *LenSNO, unsigned char *SNO)
{
    return RequestAntiandSelect_(ReaderID, SearchMode, RetMode, ATQA, SAK, LenSNO, SNO);
}

int Holvex::RK_WriteM1MultiBlock(int ReaderID, int StartBlock, int BlockNums, int LenData,
                                 const unsigned char *pData)
{
    return WriteM1MultiBlock_(ReaderID, StartBlock, BlockNums, LenData, pData);
}

int Holvex::RK_ReadM1MultiBlock(int ReaderID, int StartBlock, int BlockNums, int *LenData,
                                unsigned char *pData)
{
    return ReadM1MultiBlock_(ReaderID, StartBlock, BlockNums, LenData, pData);
}

// ---- SAM slots ----
#include "untSAM.h"

int Holvex::RK_SAM_ResetBaud(int ReaderID, int SAMIndex, int BaudIndex)
{
    return SAM_Bound(ReaderID, SAMIndex, BaudIndex);
}

int Holvex::RK_SAM_PPSBaud(int ReaderID, int SAMIndex, int BaudIndex)
{
    return SAM_PPSBound(ReaderID, SAMIndex, BaudIndex);
}

int Holvex::RK_SAM_PPSBaudEx(int ReaderID, int SamIndex, int BaudIndex, int Protocol)
{
    return SAM_PPSBaud2(ReaderID, SamIndex, BaudIndex, Protocol);
}

int Holvex::RK_SAM_Reset(int ReaderID, int SAMIndex, int *rtLen, unsigned char *pData)
{
    return SAM_Reset(ReaderID, SAMIndex, rtLen, pData);
}

int Holvex::RK_SAM_ResetEx(int ReaderID, int SamIndex, unsigned char SAMVoltage, int *rtLen,
                           unsigned char *pData)
{
    return SAM_Reset2(ReaderID, SamIndex, SAMVoltage, rtLen, pData);
}

int Holvex::RK_SAM_COS(int ReaderID, int SAMIndex, int LenCOS, const unsigned char *Com_COS,
                       int *rtLen, unsigned char *pData)
{
    return SAM_COS(ReaderID, SAMIndex, LenCOS, Com_COS, rtLen, pData);
}

// ---- ISO 14443 B tags ----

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
