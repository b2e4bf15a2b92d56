// Holvex members: each forwards to one internal operation.
#include "holvex.h"

static int GetVersion_()
{
    // The version is a compile-time constant, so every build reports this same number unless this
    // line changes.
    return 7;
}

// The empty constructor opens no port and sets no field, so no link exists until RK_ComInitial,
// RK_USBHIDInitial, RK_USBHIDInitialEx2 or RK_SCANReader has run.
Holvex::Holvex() {}

// This needs neither an open port nor a ReaderID. The result comes from the static helper above
// and does not depend on any connected reader.
int Holvex::RK_GetDLLVersion()
{
    return GetVersion_();
}

// ---- link and library level ----
#include "PCComm.h"
#include "untFunction.h"
#include "untReader.h"

int Holvex::RK_ComInitial(int PortIndex, int Bound)
{
    // PortIndex and Bound reach OpenPort_ unchanged and unchecked. An unusable port or rate shows
    // up only in the returned code.
    return OpenPort_(PortIndex, Bound);
}

int Holvex::RK_ComFree()
{
    // This is the counterpart of RK_ComInitial. No open or closed flag is kept here, so a second
    // call goes straight through to ClosePort_ again.
    return ClosePort_();
}

int Holvex::RK_SCANReader(CallbackFunction FindReader)
{
    // FaceID is written before the scan runs and is not restored if the scan fails. It stays
    // FACE_HID either way, and this is the one member in the file that writes FaceID.
    FaceID = FACE_HID;
    // The vendor and product IDs are the fixed READER_VID and HF_READER_PID. FindReader is handed
    // on as given, so when and how often it is invoked is decided by HID_ScanReader_.
    return HID_ScanReader_(READER_VID, HF_READER_PID, FindReader);
}

int Holvex::RK_USBHIDInitial()
{
    // This opens with the same fixed VID and PID pair as the scan. Unlike RK_SCANReader, it leaves
    // FaceID untouched.
    return HID_OpenUSBPort_(READER_VID, HF_READER_PID);
}

int Holvex::RK_USBHIDInitialEx2(int ReaderID)
{
    // This is the same VID and PID pair as RK_USBHIDInitial, plus the caller's ReaderID, which is
    // passed through as the third argument without a range check.
    return HID_OpenPortEx_(READER_VID, HF_READER_PID, ReaderID);
}

int Holvex::RK_USBHIDFree()
{
    // One close serves both HID open forms. It takes no ReaderID, so it cannot target one device
    // when several were opened.
    return HID_ClosePort_();
}

// ---- reader control ----

int Holvex::RK_ComNewBound(int ReaderID, int NewBound)
{
    // NewBound is sent for the reader addressed by ReaderID. This wrapper does not reopen the host
    // port, so the rate given to RK_ComInitial is left as it was.
    return ChangeBound_(ReaderID, NewBound);
}

int Holvex::RK_SetReaderID(int OldID, int NewID)
{
    // The order is old ID first, then new ID. Both are plain ints, so swapping them compiles and
    // addresses the wrong reader.
    return RK_SetReaderID_(OldID, NewID);
}

int Holvex::RK_GetReaderID(int ReaderID)
{
    // There is no out parameter here, so whatever the callee reports about the ID arrives only
    // through the returned int.
    return RK_GetReaderID_(ReaderID);
}

int Holvex::RK_GetReaderVersion(int ReaderID)
{
    // Like RK_GetReaderID, the version is available only as the returned int; no buffer is
    // involved.
    return Get_ReaderVersion_(ReaderID);
}

int Holvex::RK_GetReaderSerial(int ReaderID, unsigned char *ReaderSerial)
{
    // ReaderSerial is written by the callee. Nothing is allocated or measured here, so the caller
    // must supply a buffer large enough for the serial.
    return GetReaderSerial_(ReaderID, ReaderSerial);
}

int Holvex::RK_GetReaderNo(int ReaderID, unsigned char *ReadeNo)
{
    // This has the same buffer contract as RK_GetReaderSerial: ReadeNo is caller-owned, no length
    // is passed, and the size is set by GetReaderNo_.
    return GetReaderNo_(ReaderID, ReadeNo);
}

int Holvex::RK_Buzzer(int ReaderID, int Time_ON, int Time_OFF, int Cycle)
{
    // Time_ON, Time_OFF and Cycle pass unscaled to Buzzer2_. Their units and valid ranges are
    // whatever that operation defines, because none are checked here.
    return Buzzer2_(ReaderID, Time_ON, Time_OFF, Cycle);
}

int Holvex::RK_Led(int ReaderID, int LEDIndex, int Time_ON, int Time_OFF, int Cycle, int LedIndexOn)
{
    // The argument order is ReaderID, LEDIndex, Time_ON, Time_OFF, Cycle, LedIndexOn. LEDIndex and
    // LedIndexOn are both ints, so transposing them still compiles.
    return LED2_(ReaderID, LEDIndex, Time_ON, Time_OFF, Cycle, LedIndexOn);
}

int Holvex::RK_LEDDisplay(int ReaderID, int Alignment, const char *LEDText)
{
    // LEDText is a const char pointer passed as is. Its length is neither computed nor checked
    // here, so how the text ends is up to LEDDisplay_.
    return LEDDisplay_(ReaderID, Alignment, LEDText);
}

int Holvex::RK_AntennaStatus(int ReaderID, bool Status)
{
    // Status is a bool and goes through with no conversion beyond what the callee's signature
    // applies.
    return AntennaStatus_(ReaderID, Status);
}

int Holvex::RK_SearchCardMode(int ReaderID, int Mode)
{
    // This is the two-argument form. RK_SearchCardModeEx below adds Param and calls a different
    // operation, SearchCardMode_2.
    return SearchCardMode_(ReaderID, Mode);
}

int Holvex::RK_SearchCardModeEx(int ReaderID, int Mode, int Param)
{
    // Param is the one extra value over RK_SearchCardMode. It is forwarded unchecked, so its
    // meaning comes entirely from SearchCardMode_2.
    return SearchCardMode_2(ReaderID, Mode, Param);
}

int Holvex::RK_LFCard_ReadID(int ReaderID, unsigned char *CardID)
{
    // CardID is an output buffer with no length argument, so the caller sizes it for whatever
    // LFCard_ReadID_ writes.
    return LFCard_ReadID_(ReaderID, CardID);
}

int Holvex::RK_WriteReaderMemory(int ReaderID, int AddrBegin, int DataLen,
                                 const unsigned char *DataToWrite)
{
    // This goes to WriteFlash. RK_WriteFlash further down goes to RdDovr_WriteFlash instead, so
    // the two similarly named members are separate paths.
    return WriteFlash(ReaderID, AddrBegin, DataLen, DataToWrite);
}

int Holvex::RK_ReadReaderMemory(int ReaderID, int AddrBegin, int DataLen, unsigned char *DataRead)
{
    // DataLen and DataRead travel together to ReadFlash. This wrapper does not check that DataRead
    // holds DataLen bytes.
    return ReadFlash(ReaderID, AddrBegin, DataLen, DataRead);
}

int Holvex::RK_SetParam(int ReaderID, int Index, int ParamLen, const unsigned char *Param)
{
    // Index, ParamLen and Param pass through in order. ParamLen is not compared with the real size
    // of Param here.
    return SetParam_(ReaderID, Index, ParamLen, Param);
}

int Holvex::RK_GetParam(int ReaderID, int Index, int ParamLen, const unsigned char *Param,
                        int &OutLen, unsigned char *OutResult)
{
    // OutLen is an int reference rather than a pointer, so callers pass the variable itself. It is
    // the only reference parameter among the Holvex members in this file.
    return GetParam_(ReaderID, Index, ParamLen, Param, OutLen, OutResult);
}

int Holvex::RK_Set433ModuleParam(int ReaderID, const unsigned char *Param)
{
    // No length accompanies Param, so the number of bytes read from it is fixed by
    // Set433ModuleParam_.
    return Set433ModuleParam_(ReaderID, Param);
}

int Holvex::RK_Get433ModuleParam(int ReaderID, unsigned char *Param)
{
    // This is the read counterpart of RK_Set433ModuleParam. The caller-owned Param buffer receives
    // the values, and no length is passed either way.
    return Get433ModuleParam_(ReaderID, Param);
}

int Holvex::RK_HFSelectAntenna(int ReaderID, unsigned char AntennaID)
{
    // AntennaID is an unsigned char, so an int above 255 wraps when the caller converts it, for
    // example 256 becomes 0.
    return SelectAntenna_(ReaderID, AntennaID);
}

int RK_SendCMD(int ReaderID, int Mode, int TimeOut, int ParamLen, const unsigned char *Param,
               int &OutLen, unsigned char *OutResult)
{
    // This lacks the Holvex:: qualifier, so it is a free function called without an instance. It
    // has the shape of RK_GetParam plus Mode and TimeOut, and OutLen is again a reference.
    return SendCMD_(ReaderID, Mode, TimeOut, ParamLen, Param, OutLen, OutResult);
}

// ---- ISO 15693 ----
#include "untISO15693.h"

int Holvex::RK_ISO15693_Inventory(int ReaderID, unsigned char *PData, unsigned char *PLen)
{
    // PLen points to an unsigned char, so the length reported back can range only from 0 to 255.
    return ISO15693_Inventory(ReaderID, PData, PLen);
}

int Holvex::RK_ISO15693_Stay_Quiet(int ReaderID, const unsigned char *PUID)
{
    // Unlike the calls that follow, this takes no Model byte. Only ReaderID and the UID are
    // forwarded.
    return ISO15693_Stay_Quiet(ReaderID, PUID);
}

int Holvex::RK_ISO15693_Select(int ReaderID, unsigned char Model, const unsigned char *PUID)
{
    // Model and PUID pass unchanged. The same Model and PUID pair reappears in most of the ISO
    // 15693 members below.
    return ISO15693_Select(ReaderID, Model, PUID);
}

int Holvex::RK_ISO15693_Reset_To_Ready(int ReaderID, unsigned char Model, const unsigned char *PUID)
{
    // This has the same argument shape as RK_ISO15693_Select, with Model first and then PUID, and
    // goes to ISO15693_Reset_To_Ready.
    return ISO15693_Reset_To_Ready(ReaderID, Model, PUID);
}

int Holvex::RK_ISO15693_Read(int ReaderID, unsigned char Model, const unsigned char *PUID,
                             unsigned char StartBlockID, unsigned char BlockNums,
                             unsigned char *PData, unsigned char *PLen)
{
    // StartBlockID and BlockNums are both unsigned char, so each ranges from 0 to 255. PData must
    // hold whatever the callee writes, and PLen reports the count up to 255.
    return ISO15693_Read(ReaderID, Model, PUID, StartBlockID, BlockNums, PData, PLen);
}

int Holvex::RK_ISO15693_Write(int ReaderID, unsigned char Model, const unsigned char *PUID,
                              unsigned char BlockID, unsigned char DataLen, const unsigned char *PData)
{
    // DataLen is an unsigned char, so at most 255 bytes of PData can be described in one call.
    return ISO15693_Write(ReaderID, Model, PUID, BlockID, DataLen, PData);
}

int Holvex::RK_ISO15693_Lock_Block(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                   unsigned char BlockID)
{
    // This takes a single BlockID with no data argument; only the block number reaches the callee.
    return ISO15693_Lock_Block(ReaderID, Model, PUID, BlockID);
}

int Holvex::RK_ISO15693_Write_AFI(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                  unsigned char AFI)
{
    // AFI is a single unsigned char value. RK_ISO15693_Lock_AFI below takes no value at all.
    return ISO15693_Write_AFI(ReaderID, Model, PUID, AFI);
}

int Holvex::RK_ISO15693_Lock_AFI(int ReaderID, unsigned char Model, const unsigned char *PUID)
{
    // There is no value argument; only Model and PUID select the target.
    return ISO15693_Lock_AFI(ReaderID, Model, PUID);
}

int Holvex::RK_ISO15693_Write_DSFID(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                    unsigned char DSFID)
{
    // DSFID is a single byte, mirroring RK_ISO15693_Write_AFI.
    return ISO15693_Write_DSFID(ReaderID, Model, PUID, DSFID);
}

int Holvex::RK_ISO15693_Lock_DSFID(int ReaderID, unsigned char Model, const unsigned char *PUID)
{
    // This mirrors RK_ISO15693_Lock_AFI, with Model and PUID only.
    return ISO15693_Lock_DSFID(ReaderID, Model, PUID);
}

int Holvex::RK_ISO15693_Get_System_Information(int ReaderID, unsigned char Model,
                                               const unsigned char *PUID, unsigned char *PData,
                                               unsigned char *PLen)
{
    // The system information lands in caller-owned PData, and PLen receives a length capped at 255
    // by its type.
    return ISO15693_Get_System_Information(ReaderID, Model, PUID, PData, PLen);
}

int Holvex::RK_ISO15693_Get_Block_Security(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                           unsigned char StartBlockID, unsigned char BlockNums,
                                           unsigned char *PData, unsigned char *PLen)
{
    // This has the same range arguments as RK_ISO15693_Read, but the result goes to
    // ISO15693_Get_Block_Security.
    return ISO15693_Get_Block_Security(ReaderID, Model, PUID, StartBlockID, BlockNums, PData, PLen);
}

int Holvex::RK_ISO15693_Multi_Inventory(int ReaderID, unsigned char AFIEnable, unsigned char AFI,
                                        unsigned char *PData, unsigned char *PLen)
{
    // There is no Model or PUID here. AFIEnable and AFI are separate bytes, and the results share
    // the unsigned char length limit of the single inventory.
    return ISO15693_Multi_Inventory(ReaderID, AFIEnable, AFI, PData, PLen);
}

int Holvex::RK_ISO15693_MultiWrite(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                   unsigned char BlockID, unsigned char BlockNums, unsigned char DataLen,
                                   const unsigned char *PData)
{
    // BlockNums and DataLen are forwarded independently. This wrapper does not require DataLen to
    // match any multiple of BlockNums.
    return ISO15693_MultiWrite(ReaderID, Model, PUID, BlockID, BlockNums, DataLen, PData);
}

// ---- DES and triple DES ----
#include "DES3.h"

int Holvex::DES(unsigned char cModel, const unsigned char *pkey, const unsigned char *in,
                unsigned char *out)
{
    // Any return value of DES_ is discarded, and this member returns 1 whatever happened; the
    // result exists only in out.
    DES_(cModel, pkey, in, out);
    return 1;
}

int Holvex::DES3(unsigned char cModel, const unsigned char *pKey, const unsigned char *pInData,
                 unsigned char *pOutData)
{
    // Like DES, this returns 1 regardless of DES3_DeOrEncrypt, with pOutData carrying the result.
    DES3_DeOrEncrypt(cModel, pKey, pInData, pOutData);
    return 1;
}

int Holvex::DES3_CBC(unsigned char cModel, const unsigned char *pKey, const unsigned char *pInData,
                     unsigned char *pOutData, const unsigned char *pIV)
{
    // The arguments are reordered on the way down: data in and out come before the key, and pIV is
    // last. Unlike DES and DES3, the callee's return value is passed back.
    return DES3_CBC_DeOrEncrypt(cModel, pInData, pOutData, pKey, pIV);
}

// ---- ISO 14443 A and Mifare Classic ----
#include "untISO14443.h"

int Holvex::RK_RequestCard(int ReaderID, unsigned char RequestMode, unsigned short *CardType)
{
    // CardType is an unsigned short output written by RequestCard_.
    return RequestCard_(ReaderID, RequestMode, CardType);
}

int Holvex::RK_AntiCollide(int ReaderID, unsigned char *LenSNO, unsigned char *SNO)
{
    // Both LenSNO and SNO are outputs. LenSNO is an unsigned char here.
    return AntiCollide_(ReaderID, LenSNO, SNO);
}

int Holvex::RK_CardSelect(int ReaderID, signed char LenSNO, const unsigned char *SNO)
{
    // LenSNO is a signed char value while RK_AntiCollide writes an unsigned char. Feeding one into
    // the other converts, and a length of 200 would arrive as -56.
    return CardSelect_(ReaderID, LenSNO, SNO);
}

int Holvex::RK_DownLoadKey(int ReaderID, int KeyIndex, const unsigned char *Key)
{
    // KeyIndex is an int here but an unsigned char in RK_KeyDown_Authorization. An index of 256
    // stored here would reach that call as 0.
    return DownLoadKey_(ReaderID, KeyIndex, Key);
}

int Holvex::RK_KeyDown_Authorization(int ReaderID, signed char KeyMode, int BlockAddr,
                                     unsigned char KeyIndex)
{
    // KeyMode is a signed char and BlockAddr an int; all four values pass straight to
    // KeyDown_Authorization_.
    return KeyDown_Authorization_(ReaderID, KeyMode, BlockAddr, KeyIndex);
}

int Holvex::RK_KeyAuthorization(int ReaderID, signed char KeyMode, int BlockAddr,
                                const unsigned char *Key)
{
    // The key bytes go directly to KeyAuthorization_ rather than naming a slot filled by
    // RK_DownLoadKey.
    return KeyAuthorization_(ReaderID, KeyMode, BlockAddr, Key);
}

int Holvex::RK_ReadaBlock(int ReaderID, int BlockAddr, int LenData, unsigned char *pData)
{
    // LenData is an input by value. No out-length comes back, so the caller states how much pData
    // should receive.
    return ReadaBlock_(ReaderID, BlockAddr, LenData, pData);
}

int Holvex::RK_WriteaBlock(int ReaderID, int BlockAddr, int LenData, const unsigned char *pData)
{
    // This mirrors RK_ReadaBlock, with LenData describing how many bytes of pData are offered to
    // WriteaBlock_.
    return WriteaBlock_(ReaderID, BlockAddr, LenData, pData);
}

int Holvex::RK_Purse_Initial(int ReaderID, int BlockAddr, int IniMoney)
{
    // IniMoney is a signed int passed by value, so negative amounts are not rejected here.
    return Purse_Initial_(ReaderID, BlockAddr, IniMoney);
}

int Holvex::RK_Purse_Read(int ReaderID, int BlockAddr, int *Money)
{
    // Money is written through an int pointer. Nothing is read from it beforehand.
    return Purse_Read_(ReaderID, BlockAddr, Money);
}

int Holvex::RK_Purse_Decrease(int ReaderID, int BlockAddr, int Decrement)
{
    // Decrement is a signed int passed unchecked to Purse_Decrease_.
    return Purse_Decrease_(ReaderID, BlockAddr, Decrement);
}

int Holvex::RK_Purse_Charge(int ReaderID, int BlockAddr, int Charge)
{
    // Charge is a signed int passed unchecked, mirroring RK_Purse_Decrease.
    return Purse_Charge_(ReaderID, BlockAddr, Charge);
}

int Holvex::RK_CardHalt(int ReaderID)
{
    // This needs only ReaderID; no card identifier is supplied.
    return CardHalt_(ReaderID);
}

int Holvex::RK_Restore(int ReaderID, int BlockAddr)
{
    // Restore_ and Transfer_ below each take just a block address besides ReaderID.
    return Restore_(ReaderID, BlockAddr);
}

int Holvex::RK_Transfer(int ReaderID, int BlockAddr)
{
    // This has the same two arguments as RK_Restore but goes to Transfer_.
    return Transfer_(ReaderID, BlockAddr);
}

int Holvex::RK_AntiCollideAndSelect(int ReaderID, unsigned char ReturnMode, unsigned char *CardMem,
                                    unsigned char *SNLen, unsigned char *SN)
{
    // CardMem, SNLen and SN are all outputs, and ReturnMode is the only input besides ReaderID.
    return AntiCollideAndSelect(ReaderID, ReturnMode, CardMem, SNLen, SN);
}

int Holvex::RK_TypeA_Reset(int ReaderID, unsigned char Mode, unsigned char MultiMode, int *rtLen,
                           unsigned char *pData)
{
    // rtLen is an int pointer, so the reset data length is not limited to a byte as SNLen is
    // above.
    return TypeACPU_Reset(ReaderID, Mode, MultiMode, rtLen, pData);
}

int Holvex::RK_TypeA_COS(int ReaderID, int LenCOS, const unsigned char *Com_COS, int *rtLen,
                         unsigned char *pData)
{
    // RK_TypeB_COS further down calls this same TypeACPU_COS, so a change here affects both card
    // families.
    return TypeACPU_COS(ReaderID, LenCOS, Com_COS, rtLen, pData);
}

int Holvex::RK_UltraLightRead(int ReaderID, int BlockID, unsigned char *pData)
{
    // No length is passed, so the amount written into pData is fixed by UltraLightRead.
    return UltraLightRead(ReaderID, BlockID, pData);
}

int Holvex::RK_UltraLightWrite(int ReaderID, int BlockID, const unsigned char *pData)
{
    // This mirrors RK_UltraLightRead, with pData read by the callee and no length argument.
    return UltraLightWrite(ReaderID, BlockID, pData);
}

int Holvex::RK_AntiCollide_Level(int ReaderID, int Leveln, signed char *LenSNO, unsigned char *SNO)
{
    // LenSNO is a signed char pointer, whereas RK_AntiCollide uses unsigned char. Leveln is
    // forwarded unchecked.
    return AntiCollide_Level_(ReaderID, Leveln, LenSNO, SNO);
}

int Holvex::RK_SelectCard_Level(int ReaderID, int Leveln, unsigned char *SAK)
{
    // Leveln must line up with the level used in RK_AntiCollide_Level; nothing here tracks it.
    return SelectCard_Level_(ReaderID, Leveln, SAK);
}

int Holvex::RK_RequestAntiandSelect(int ReaderID, int SearchMode, int RetMode, unsigned short *ATQA,
                                    unsigned char *SAK, unsigned char *LenSNO, unsigned char *SNO)
{
    // This fills four outputs in one call: ATQA as an unsigned short, SAK, LenSNO as an unsigned
    // char, and SNO.
    return RequestAntiandSelect_(ReaderID, SearchMode, RetMode, ATQA, SAK, LenSNO, SNO);
}

int Holvex::RK_WriteM1MultiBlock(int ReaderID, int StartBlock, int BlockNums, int LenData,
                                 const unsigned char *pData)
{
    // LenData is by value here, while the read counterpart below takes it as a pointer it fills
    // in.
    return WriteM1MultiBlock_(ReaderID, StartBlock, BlockNums, LenData, pData);
}

int Holvex::RK_ReadM1MultiBlock(int ReaderID, int StartBlock, int BlockNums, int *LenData,
                                unsigned char *pData)
{
    // LenData is an int pointer written by ReadM1MultiBlock_ with the byte count delivered into
    // pData.
    return ReadM1MultiBlock_(ReaderID, StartBlock, BlockNums, LenData, pData);
}

// ---- SAM slots ----
#include "untSAM.h"

int Holvex::RK_SAM_ResetBaud(int ReaderID, int SAMIndex, int BaudIndex)
{
    // The name says ResetBaud but it calls SAM_Bound. BaudIndex is an index passed unchanged, not
    // a rate.
    return SAM_Bound(ReaderID, SAMIndex, BaudIndex);
}

int Holvex::RK_SAM_PPSBaud(int ReaderID, int SAMIndex, int BaudIndex)
{
    // This takes the same three arguments as RK_SAM_ResetBaud and goes to SAM_PPSBound.
    return SAM_PPSBound(ReaderID, SAMIndex, BaudIndex);
}

int Holvex::RK_SAM_PPSBaudEx(int ReaderID, int SamIndex, int BaudIndex, int Protocol)
{
    // Protocol is the only addition over RK_SAM_PPSBaud, and the target becomes SAM_PPSBaud2.
    return SAM_PPSBaud2(ReaderID, SamIndex, BaudIndex, Protocol);
}

int Holvex::RK_SAM_Reset(int ReaderID, int SAMIndex, int *rtLen, unsigned char *pData)
{
    // rtLen and pData receive the reset reply. The caller owns pData and must size it, since
    // nothing is allocated here.
    return SAM_Reset(ReaderID, SAMIndex, rtLen, pData);
}

int Holvex::RK_SAM_ResetEx(int ReaderID, int SamIndex, unsigned char SAMVoltage, int *rtLen,
                           unsigned char *pData)
{
    // SAMVoltage, an unsigned char, is the only addition over RK_SAM_Reset.
    return SAM_Reset2(ReaderID, SamIndex, SAMVoltage, rtLen, pData);
}

int Holvex::RK_SAM_COS(int ReaderID, int SAMIndex, int LenCOS, const unsigned char *Com_COS,
                       int *rtLen, unsigned char *pData)
{
    // This follows the same exchange pattern as RK_TypeA_COS, with SAMIndex choosing the slot
    // before LenCOS and Com_COS.
    return SAM_COS(ReaderID, SAMIndex, LenCOS, Com_COS, rtLen, pData);
}

// ---- ISO 14443 B tags ----
#include "untISO14443B.h"

int Holvex::RK_TypeB_Request(int ReaderID, unsigned char Mode, const unsigned char *Attrib,
                             int *rtLen, unsigned char *pData)
{
    // Mode and Attrib go in, and rtLen and pData receive the reply.
    return TypeB_Request(ReaderID, Mode, Attrib, rtLen, pData);
}

int Holvex::RK_TypeB_ResetEx(int ReaderID, unsigned char Mode, const unsigned char *Attrib,
                             int *rtLen, unsigned char *pData)
{
    // This calls TypeB_Request with exactly the same arguments as RK_TypeB_Request, so the two
    // members behave identically.
    return TypeB_Request(ReaderID, Mode, Attrib, rtLen, pData);
}

int Holvex::RK_TypeB_Reset(int ReaderID, unsigned char Mode, int *rtLen, unsigned char *pData)
{
    // Unlike the request forms, this takes no Attrib and calls TypeB_Reset_.
    return TypeB_Reset_(ReaderID, Mode, rtLen, pData);
}

// Type B CPU cards take their APDUs through the Type A exchange unchanged.
int Holvex::RK_TypeB_COS(int ReaderID, int LenCOS, const unsigned char *Com_COS, int *rtLen,
                         unsigned char *pData)
{
    return TypeACPU_COS(ReaderID, LenCOS, Com_COS, rtLen, pData);
}

int Holvex::RK_TypeB_Halt(int ReaderID, const unsigned char *PUPI)
{
    // The name says Halt, but the call is TypeB_Sleep_ with the PUPI bytes the caller supplies.
    return TypeB_Sleep_(ReaderID, PUPI);
}

int Holvex::RK_AT88RF020_Check(int ReaderID, const unsigned char *Key)
{
    // Key bytes are read by AT88RF020_Check_. No length is passed, so the key size is fixed there.
    return AT88RF020_Check_(ReaderID, Key);
}

int Holvex::RK_AT88RF020_Read(int ReaderID, int BlockID, unsigned char *pData)
{
    // BlockID is an int with no range check; pData is caller-owned.
    return AT88RF020_Read_(ReaderID, BlockID, pData);
}

int Holvex::RK_AT88RF020_Write(int ReaderID, int BlockID, const unsigned char *pData)
{
    // This mirrors the read, with pData read by the callee.
    return AT88RF020_Write_(ReaderID, BlockID, pData);
}

int Holvex::RK_AT88RF020_Lock(int ReaderID, const unsigned char *LockByte)
{
    // LockByte is a pointer here, while the SR176 lock below takes its byte by value.
    return AT88RF020_Lock_(ReaderID, LockByte);
}

int Holvex::RK_AT88RF020_Count(int ReaderID, const unsigned char *Signature)
{
    // Signature is an input pointer whose size is set by AT88RF020_Count_.
    return AT88RF020_Count_(ReaderID, Signature);
}

int Holvex::RK_AT88RF020_DeSel(int ReaderID)
{
    // This needs only ReaderID.
    return AT88RF020_DeSel_(ReaderID);
}

int Holvex::RK_AT88RF020_ReadMulti(int ReaderID, int BlockID, int BlockNums, int *LenData,
                                   unsigned char *pData)
{
    // LenData is an out pointer, whereas the write form below takes it by value.
    return AT88RF020_ReadMulti_(ReaderID, BlockID, BlockNums, LenData, pData);
}

int Holvex::RK_AT88RF020_WriteMulti(int ReaderID, int BlockID, int BlockNums, int LenData,
                                    const unsigned char *pData)
{
    // BlockNums and LenData are forwarded independently, with no consistency check here.
    return AT88RF020_WriteMulti_(ReaderID, BlockID, BlockNums, LenData, pData);
}

int Holvex::RK_ST_Active(int ReaderID, unsigned char *ChipID)
{
    // ChipID is an output buffer. RK_ST_DeActive below takes only ReaderID.
    return ST_Active_(ReaderID, ChipID);
}

int Holvex::RK_ST_DeActive(int ReaderID)
{
    // This is the counterpart of RK_ST_Active and carries no chip identifier.
    return ST_DeActive_(ReaderID);
}

int Holvex::RK_SR176_GetUID(int ReaderID, unsigned char *UID)
{
    // UID is an output buffer whose length is set by SR176_GetUID_.
    return SR176_GetUID_(ReaderID, UID);
}

int Holvex::RK_SR176_Read(int ReaderID, int BlockID, unsigned char *pData)
{
    // This is the single-block read with no length argument.
    return SR176_Read_(ReaderID, BlockID, pData);
}

int Holvex::RK_SR176_Write(int ReaderID, int BlockID, const unsigned char *pData)
{
    // This is the single-block write with no length argument.
    return SR176_Write_(ReaderID, BlockID, pData);
}

int Holvex::RK_SR176_Lock(int ReaderID, unsigned char LockByte)
{
    // The lock value is one unsigned char by value, whereas SR512 uses an unsigned short.
    return SR176_Lock_(ReaderID, LockByte);
}

int Holvex::RK_SR176_LockStatus(int ReaderID, unsigned char *LockByte)
{
    // LockByte is an unsigned char out pointer, matching the width used by RK_SR176_Lock.
    return SR176_LockStatus_(ReaderID, LockByte);
}

int Holvex::RK_SR176_ReadMulti(int ReaderID, int BlockID, int BlockNums, int *LenData,
                               unsigned char *pData)
{
    // LenData is filled in by SR176_ReadMulti_.
    return SR176_ReadMulti_(ReaderID, BlockID, BlockNums, LenData, pData);
}

int Holvex::RK_SR176_WriteMulti(int ReaderID, int BlockID, int BlockNums, int LenData,
                                const unsigned char *pData)
{
    // LenData goes by value alongside BlockNums.
    return SR176_WriteMulti_(ReaderID, BlockID, BlockNums, LenData, pData);
}

int Holvex::RK_SR512_Read(int ReaderID, int BlockID, unsigned char *pData)
{
    // This has the same shape as RK_SR176_Read but goes to SR512_Read_.
    return SR512_Read_(ReaderID, BlockID, pData);
}

int Holvex::RK_SR512_Write(int ReaderID, int BlockID, const unsigned char *pData)
{
    // This mirrors RK_SR176_Write for the SR512 path.
    return SR512_Write_(ReaderID, BlockID, pData);
}

int Holvex::RK_SRIX4K_Check(int ReaderID, const unsigned char *Key, unsigned char *Signature)
{
    // Key goes in and Signature comes out, both as pointers with no length arguments.
    return SRIX4K_Check_(ReaderID, Key, Signature);
}

int Holvex::RK_SR512_GetUID(int ReaderID, unsigned char *UID)
{
    // This mirrors RK_SR176_GetUID for the SR512 path.
    return SR512_GetUID_(ReaderID, UID);
}

int Holvex::RK_SR512_Lock(int ReaderID, unsigned short LockByte)
{
    // LockByte is an unsigned short, so the 16-bit value passes whole; the SR176 form is limited
    // to 8 bits.
    return SR512_Lock_(ReaderID, LockByte);
}

int Holvex::RK_SR512_LockStatus(int ReaderID, unsigned short *LockByte)
{
    // This reads back into an unsigned short, matching RK_SR512_Lock.
    return SR512_LockStatus_(ReaderID, LockByte);
}

int Holvex::RK_SR512_ReadMulti(int ReaderID, int BlockID, int BlockNums, int *LenData,
                               unsigned char *pData)
{
    // LenData is an out pointer, as in RK_SR176_ReadMulti.
    return SR512_ReadMulti_(ReaderID, BlockID, BlockNums, LenData, pData);
}

int Holvex::RK_SR512_WriteMulti(int ReaderID, int BlockID, int BlockNums, int LenData,
                                const unsigned char *pData)
{
    // LenData goes by value, as in RK_SR176_WriteMulti.
    return SR512_WriteMulti_(ReaderID, BlockID, BlockNums, LenData, pData);
}

// ---- MIFARE Plus ----
#include "untMifarePlus.h"

int Holvex::RK_MFP_L0_WritePerso(int ReaderID, int Address, const unsigned char *pData)
{
    // Address is an int and pData has no length argument, so the byte count written comes from
    // MPlus_L0_Write_.
    return MPlus_L0_Write_(ReaderID, Address, pData);
}

int Holvex::RK_MFP_L0_CommitPerso(int ReaderID)
{
    // This takes no level argument. It always calls MPlus_L0_To_L13_, whatever level the caller
    // has in mind.
    return MPlus_L0_To_L13_(ReaderID);
}

int Holvex::RK_MFP_SwitchToLevel(int ReaderID, int DesLevel, const unsigned char *SwitchKey)
{
    // DesLevel and SwitchKey go to MPlus_L0_To_L23_. The commit above uses a different operation
    // and takes no key.
    return MPlus_L0_To_L23_(ReaderID, DesLevel, SwitchKey);
}

int Holvex::RK_MFP_L3_Authorization(int ReaderID, int KeyMode, int BlockID, const unsigned char *Key)
{
    // KeyMode, BlockID and Key pass in that order, and Key has no length argument.
    return MPlus_L3_Authorization_(ReaderID, KeyMode, BlockID, Key);
}

int Holvex::RK_MFP_L3_Read(int ReaderID, int StartBlock, int BlockNums, int *DataLen,
                           unsigned char *pData)
{
    // DataLen is written by the callee with the number of bytes placed in pData.
    return MPlus_L3_Read_(ReaderID, StartBlock, BlockNums, DataLen, pData);
}

int Holvex::RK_MFP_L3_Write(int ReaderID, int StartBlock, int BlockNums, const unsigned char *pData)
{
    // No data length is passed, only BlockNums, so the number of bytes read from pData follows
    // from the callee's block size.
    return MPlus_L3_Write_(ReaderID, StartBlock, BlockNums, pData);
}

int Holvex::RK_MFP_L3_Purse_Initial(int ReaderID, int BlockID, int InitialValue)
{
    // InitialValue is a signed int passed unchecked.
    return MPlus_L3_Purse_Initial_(ReaderID, BlockID, InitialValue);
}

int Holvex::RK_MFP_L3_Purse_Read(int ReaderID, int BlockID, int *Value)
{
    // Value is written through an int pointer.
    return MPlus_L3_Purse_Read_(ReaderID, BlockID, Value);
}

int Holvex::RK_MFP_L3_Purse_Charge(int ReaderID, int BlockID, int Value)
{
    // This takes the same argument shape as the decrease below. Both pass Value by value.
    return MPlus_L3_Purse_Charge_(ReaderID, BlockID, Value);
}

int Holvex::RK_MFP_L3_Purse_Decrease(int ReaderID, int BlockID, int Value)
{
    // Value is signed and not checked for sign here.
    return MPlus_L3_Purse_Decrease_(ReaderID, BlockID, Value);
}

int Holvex::RK_MFP_L3_Purse_Backup(int ReaderID, int BlockID, int DesBlockID)
{
    // BlockID is the source and DesBlockID the destination, and both are ints forwarded in that
    // order.
    return MPlus_L3_Purse_Backup_(ReaderID, BlockID, DesBlockID);
}

int Holvex::RK_MFP_Authorization_First(int ReaderID, int AESKeyAddr, const unsigned char *AESKey)
{
    // AESKeyAddr and AESKey pass through. RK_MFP_Authorization_Follow below has the identical
    // signature.
    return MPlus_Authorization_First_(ReaderID, AESKeyAddr, AESKey);
}

int Holvex::RK_MFP_Authorization_Follow(int ReaderID, int AESKeyAddr, const unsigned char *AESKey)
{
    // This has the same arguments as RK_MFP_Authorization_First but calls
    // MPlus_Authorization_Follow_.
    return MPlus_Authorization_Follow_(ReaderID, AESKeyAddr, AESKey);
}

int Holvex::RK_MFP_CommonRead(int ReaderID, int BlockID, int BlockNums, int *DataLen,
                              unsigned char *pData)
{
    // This has the same read shape as RK_MFP_L3_Read, with DataLen as an out pointer.
    return MPlus_CommonRead_(ReaderID, BlockID, BlockNums, DataLen, pData);
}

int Holvex::RK_MFP_CommonWrite(int ReaderID, int BlockID, int BlockNums, const unsigned char *pData)
{
    // As with RK_MFP_L3_Write, only BlockNums describes how much of pData is used.
    return MPlus_CommonWrite_(ReaderID, BlockID, BlockNums, pData);
}

// ---- Topaz ----
#include "untTopAZ.h"

int Holvex::RK_TOPAZ_ReadUID(int ReaderID, unsigned char *HR0, unsigned char *HR1, int *DataLenRet,
                             unsigned char *pDataRet)
{
    // HR0 and HR1 are single-byte outputs, and DataLenRet and pDataRet receive the remaining
    // reply.
    return TOPAZ_ReadUID(ReaderID, HR0, HR1, DataLenRet, pDataRet);
}

int Holvex::RK_TOPAZ_ReadAll(int ReaderID, const unsigned char *UID, int *DataLenRet,
                             unsigned char *pDataRet)
{
    // UID is an input here. The same UID bytes are passed to every Topaz call below.
    return TOPAZ_ReadAll(ReaderID, UID, DataLenRet, pDataRet);
}

int Holvex::RK_TOPAZ_ReadByte(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                              unsigned char ByteAddr, unsigned char *pDataRet)
{
    // BlockID and ByteAddr are unsigned char. One byte comes back through pDataRet.
    return TOPAZ_ReadByte(ReaderID, UID, BlockID, ByteAddr, pDataRet);
}

int Holvex::RK_TOPAZ_WriteByteAfterErase(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                                         unsigned char ByteAddr, unsigned char DataWrite,
                                         unsigned char *pDataRet)
{
    // Even this write has a pDataRet output, which the callee fills with its reply.
    return TOPAZ_WriteByteAfterErase(ReaderID, UID, BlockID, ByteAddr, DataWrite, pDataRet);
}

int Holvex::RK_TOPAZ_WriteByteWithoutErase(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                                           unsigned char ByteAddr, unsigned char DataWrite,
                                           unsigned char *pDataRet)
{
    // This has the same arguments as the erase-first form above but calls
    // TOPAZ_WriteByteWithoutErase.
    return TOPAZ_WriteByteWithoutErase(ReaderID, UID, BlockID, ByteAddr, DataWrite, pDataRet);
}

int Holvex::RK_TOPAZ_ReadSegment(int ReaderID, const unsigned char *UID, unsigned char Segment,
                                 int *DataLenRet, unsigned char *pDataRet)
{
    // Segment is an unsigned char, and the length comes back through DataLenRet.
    return TOPAZ_ReadSegment(ReaderID, UID, Segment, DataLenRet, pDataRet);
}

int Holvex::RK_TOPAZ_ReadBlock(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                               unsigned char *pDataRet)
{
    // The block read has no length output, so pDataRet's size is fixed by TOPAZ_ReadBlock.
    return TOPAZ_ReadBlock(ReaderID, UID, BlockID, pDataRet);
}

int Holvex::RK_TOPAZ_WriteBlockAfterErase(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                                          const unsigned char *DataWrite, unsigned char *pDataRet)
{
    // DataWrite is a buffer here, unlike the single-byte DataWrite of the byte writes.
    return TOPAZ_WriteBlockAfterErase(ReaderID, UID, BlockID, DataWrite, pDataRet);
}

int Holvex::RK_TOPAZ_WriteBlockWithoutErase(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                                            const unsigned char *DataWrite, unsigned char *pDataRet)
{
    // This mirrors RK_TOPAZ_WriteBlockAfterErase with the without-erase operation.
    return TOPAZ_WriteBlockWithoutErase(ReaderID, UID, BlockID, DataWrite, pDataRet);
}

// ---- FeliCa ----
#include "untFelica.h"

int Holvex::RK_Felica_Polling(int ReaderID, unsigned short SystemCode, unsigned char RequestCode,
                              unsigned char Slot, unsigned char *IDM, unsigned char *PMm,
                              unsigned char *RequestData)
{
    // SystemCode is an unsigned short, while RequestCode and Slot are bytes. IDM, PMm and
    // RequestData are all outputs.
    return Felica_Polling(ReaderID, SystemCode, RequestCode, Slot, IDM, PMm, RequestData);
}

int Holvex::RK_Felica_RequestService(int ReaderID, const unsigned char *IDM,
                                     unsigned char NumbersOfCode, const unsigned char *NodeList,
                                     unsigned char *NodeKeyList)
{
    // NumbersOfCode is an unsigned char that is not checked against NodeList here. NodeKeyList
    // receives the reply.
    return Felica_RequestService(ReaderID, IDM, NumbersOfCode, NodeList, NodeKeyList);
}

int Holvex::RK_Felica_RequestResponse(int ReaderID, const unsigned char *IDM, unsigned char *Mode)
{
    // Mode is an output pointer despite its name.
    return Felica_RequestResponse(ReaderID, IDM, Mode);
}

int Holvex::RK_Felica_ReadWithoutEncryption(int ReaderID, const unsigned char *IDM,
                                            unsigned char NumberofService,
                                            const unsigned char *ServiceCodeList,
                                            unsigned char NumberofBlock,
                                            unsigned char LengthofBlockList,
                                            const unsigned char *BlockList, unsigned char *Status1,
                                            unsigned char *Status2, unsigned char *pBlockData)
{
    // Status1 and Status2 come after BlockList and before pBlockData, which is last because it is
    // the output.
    return Felica_ReadWithoutEncryption(ReaderID, IDM, NumberofService, ServiceCodeList,
                                        NumberofBlock, LengthofBlockList, BlockList, Status1,
                                        Status2, pBlockData);
}

int Holvex::RK_Felica_WriteWithoutEncryption(int ReaderID, const unsigned char *IDM,
                                             unsigned char NumberofService,
                                             const unsigned char *ServiceCodeList,
                                             unsigned char NumberofBlock,
                                             unsigned char LengthofBlockList,
                                             const unsigned char *BlockList,
                                             const unsigned char *pBlockData,
                                             unsigned char *Status1, unsigned char *Status2)
{
    // In the write the order differs: pBlockData, now an input, comes before Status1 and Status2.
    // Callers copying a read call must move it.
    return Felica_WriteWithoutEncryption(ReaderID, IDM, NumberofService, ServiceCodeList,
                                         NumberofBlock, LengthofBlockList, BlockList, pBlockData,
                                         Status1, Status2);
}

// ---- China resident ID card ----
#include "untChinaIDV2.h"

int Holvex::RK_ChinaIDV2_RequestCardNo(int ReaderID, unsigned char *LengthOfCardNo,
                                       unsigned char *CardNo)
{
    // LengthOfCardNo is an unsigned char out pointer, so the card number length reported is at
    // most 255.
    return ChinaIDV2_RequestCardNo(ReaderID, LengthOfCardNo, CardNo);
}

// ---- NTAG ----
#include "untNTag.h"

int Holvex::RK_NTag_GetVersion(int ReaderID, unsigned char *pData)
{
    // pData receives the version bytes, and no length comes back.
    return NTAG_GetVersion(ReaderID, pData);
}

int Holvex::RK_NTag_Read(int ReaderID, int StartPage, int *DataLen, unsigned char *pData)
{
    // Only StartPage is given. DataLen reports how many bytes were placed in pData.
    return NTAG_Read(ReaderID, StartPage, DataLen, pData);
}

int Holvex::RK_NTag_FastRead(int ReaderID, int StartPage, int EndPage, int *DataLen,
                             unsigned char *pData)
{
    // StartPage and EndPage bound the range. DataLen again reports the byte count.
    return NTag_FastRead(ReaderID, StartPage, EndPage, DataLen, pData);
}

int Holvex::RK_NTag_Write(int ReaderID, int PageIndex, const unsigned char *pData)
{
    // PageIndex is an int with no range check, and pData has no length argument.
    return NTag_Write(ReaderID, PageIndex, pData);
}

int Holvex::RK_NTag_CompatibleWrite(int ReaderID, int PageIndex, const unsigned char *pData)
{
    // This has the same arguments as RK_NTag_Write but calls NTag_CompatibleWrite.
    return NTag_CompatibleWrite(ReaderID, PageIndex, pData);
}

int Holvex::RK_NTag_ReadCounter(int ReaderID, int *Counter)
{
    // Counter is written through an int pointer.
    return NTag_ReadCounter(ReaderID, Counter);
}

int Holvex::RK_NTag_Password_Auth(int ReaderID, const unsigned char *PWD, unsigned char *AuthResult)
{
    // PWD goes in, and AuthResult receives the reply; neither carries a length.
    return NTag_Password_Auth(ReaderID, PWD, AuthResult);
}

int Holvex::RK_NTag_ReadSignature(int ReaderID, unsigned char *Signature)
{
    // Signature is a caller-owned output buffer sized for what NTag_ReadSignature writes.
    return NTag_ReadSignature(ReaderID, Signature);
}

// ---- SLE4442 ----
#include "untSLE4442.h"

int Holvex::RK_SLE_Reset(int ReaderID, unsigned char *pResetInfo)
{
    // pResetInfo receives the reset reply. No length is returned.
    return SLE_Reset(ReaderID, pResetInfo);
}

int Holvex::RK_SLE_ReadMainMemory(int ReaderID, unsigned char StartAddr, unsigned char MemLen,
                                  unsigned char *MemData)
{
    // StartAddr and MemLen are unsigned char, so both range from 0 to 255.
    return SLE_ReadMainMemory(ReaderID, StartAddr, MemLen, MemData);
}

int Holvex::RK_SLE_WriteMainMemory(int ReaderID, unsigned char StartAddr, unsigned char MemLen,
                                   const unsigned char *MemData)
{
    // This has the same byte-wide address and length as the read. MemData is read by the callee.
    return SLE_WriteMainMemory(ReaderID, StartAddr, MemLen, MemData);
}

int Holvex::RK_SLE_ReadPROM(int ReaderID, unsigned char *MemData)
{
    // There is no address or length; MemData must hold all that SLE_ReadPROM writes.
    return SLE_ReadPROM(ReaderID, MemData);
}

int Holvex::RK_SLE_WriteProtectedDataMemory(int ReaderID, unsigned char StartAddr, unsigned char MemLen,
                                            const unsigned char *MemData)
{
    // This has the same argument shape as RK_SLE_WriteMainMemory.
    return SLE_WriteProtectedDataMemory(ReaderID, StartAddr, MemLen, MemData);
}

int Holvex::RK_SLE_ReadSecurityLogic(int ReaderID, unsigned char *ErrorCounter, unsigned char *PSC)
{
    // There are two outputs, ErrorCounter and PSC, both filled by the callee.
    return SLE_ReadSecurityLogic(ReaderID, ErrorCounter, PSC);
}

int Holvex::RK_SLE_WritePSC(int ReaderID, const unsigned char *PSC)
{
    // PSC has no length argument.
    return SLE_WritePSC(ReaderID, PSC);
}

int Holvex::RK_SLE_VerifyPSC(int ReaderID, const unsigned char *PSC, unsigned char *ErrorCounter)
{
    // ErrorCounter is written back after the verify. This is the only SLE call that takes PSC as
    // input and returns a counter.
    return SLE_VerifyPSC(ReaderID, PSC, ErrorCounter);
}

// ---- FM COS ----
#include "untFMCOS.h"

int Holvex::RK_FM_GetChallenge(int ReaderID, unsigned char BytesNumber, unsigned char *Challenge,
                               unsigned short *ExeStatus)
{
    // Every FM member returns two results: the int from the callee and the unsigned short written
    // to ExeStatus. Neither is folded into the other here.
    return FM_GetChallenge(ReaderID, BytesNumber, Challenge, ExeStatus);
}

int Holvex::RK_FM_ExternalAuthenticate(int ReaderID, unsigned char KeyIndex,
                                       unsigned char LenOfAuthData, const unsigned char *AuthData,
                                       unsigned short *ExeStatus)
{
    // LenOfAuthData is one byte, so at most 255 bytes of AuthData can be described.
    return FM_ExternalAuthenticate(ReaderID, KeyIndex, LenOfAuthData, AuthData, ExeStatus);
}

int Holvex::RK_FM_InternalAuthenticate(int ReaderID, unsigned char EncodeMode,
                                       unsigned char DesKeyNumber, unsigned char LenOfAuthData,
                                       const unsigned char *AuthData,
                                       unsigned char *LenOfAuthResult, unsigned char *AuthResult,
                                       unsigned short *ExeStatus)
{
    // EncodeMode, DesKeyNumber and LenOfAuthData are bytes. LenOfAuthResult and AuthResult come
    // back alongside ExeStatus.
    return FM_InternalAuthenticate(ReaderID, EncodeMode, DesKeyNumber, LenOfAuthData, AuthData,
                                   LenOfAuthResult, AuthResult, ExeStatus);
}

int Holvex::RK_FM_ReadBinary(int ReaderID, unsigned char FileID, short Offset,
                             unsigned char LenForRead, unsigned char *LenOfFileData,
                             unsigned char *FileData, unsigned short *ExeStatus)
{
    // Offset is a signed short, so offsets above 32767 cannot be expressed. LenForRead and
    // LenOfFileData are bytes.
    return FM_ReadBinary(ReaderID, FileID, Offset, LenForRead, LenOfFileData, FileData, ExeStatus);
}

int Holvex::RK_FM_ReadRecord(int ReaderID, unsigned char FileID, unsigned char RecordIndex,
                             unsigned char RecordMode, unsigned char LenForRead,
                             unsigned char *LenOfFileData, unsigned char *FileData,
                             unsigned short *ExeStatus)
{
    // RecordIndex and RecordMode pass in that order. LenForRead caps the request at 255 by its
    // type.
    return FM_ReadRecord(ReaderID, FileID, RecordIndex, RecordMode, LenForRead, LenOfFileData,
                         FileData, ExeStatus);
}

int Holvex::RK_FM_UpdateBinary(int ReaderID, unsigned char FileID, short Offset,
                               unsigned char LenOfFileData, const unsigned char *FileData,
                               unsigned short *ExeStatus)
{
    // This has the same signed short Offset as RK_FM_ReadBinary. LenOfFileData is an input here.
    return FM_UpdateBinary(ReaderID, FileID, Offset, LenOfFileData, FileData, ExeStatus);
}

int Holvex::RK_FM_UpdaterRecord(int ReaderID, unsigned char FileID, unsigned char RecordIndex,
                                unsigned char RecordMode, unsigned char LenOfFileData,
                                const unsigned char *FileData, unsigned short *ExeStatus)
{
    // The record form of the update, with the same byte-wide length as RK_FM_UpdateBinary.
    return FM_UpdaterRecord(ReaderID, FileID, RecordIndex, RecordMode, LenOfFileData, FileData,
                            ExeStatus);
}

int Holvex::RK_FM_AppendRecord(int ReaderID, unsigned char FileID, unsigned char LenOfFileData,
                               const unsigned char *FileData, unsigned short *ExeStatus)
{
    // There is no RecordIndex, only FileID and the data to append.
    return FM_AppendRecord(ReaderID, FileID, LenOfFileData, FileData, ExeStatus);
}

int Holvex::RK_FM_VerifyPin(int ReaderID, unsigned char KeyIndex, unsigned char LenOfKey,
                            const unsigned char *Key, unsigned short *ExeStatus)
{
    // LenOfKey is one byte, and Key is read for that many bytes by the callee.
    return FM_VerifyPin(ReaderID, KeyIndex, LenOfKey, Key, ExeStatus);
}

int Holvex::RK_FM_EraseDF(int ReaderID, unsigned short *ExeStatus)
{
    // Only ExeStatus is returned besides the int.
    return FM_EraseDF(ReaderID, ExeStatus);
}

int Holvex::RK_FM_WriteKey(int ReaderID, unsigned char KeyType, unsigned char KeyID,
                           unsigned char LenOfKey, const unsigned char *Key,
                           unsigned short *ExeStatus)
{
    // KeyType, KeyID and LenOfKey are all bytes and are forwarded unchecked.
    return FM_WriteKey(ReaderID, KeyType, KeyID, LenOfKey, Key, ExeStatus);
}

int Holvex::RK_FM_CreateFile(int ReaderID, unsigned short FileID, unsigned char LenOfFileInfo,
                             const unsigned char *FileInfo, unsigned short *ExeStatus)
{
    // FileID is an unsigned short here, whereas most FM file calls take a single byte.
    return FM_CreateFile(ReaderID, FileID, LenOfFileInfo, FileInfo, ExeStatus);
}

int Holvex::RK_FM_ReadBinaryWithProtected(int ReaderID, unsigned char WithFileID,
                                          unsigned char FileID, short Offset,
                                          unsigned char LenOfKeyMAC, const unsigned char *KeyMAC,
                                          short *LenOfFileData, unsigned char *FileData,
                                          unsigned short *ExeStatus)
{
    // LenOfFileData is a short pointer here rather than the unsigned char used by
    // RK_FM_ReadBinary.
    return FM_ReadBinaryWithProtected(ReaderID, WithFileID, FileID, Offset, LenOfKeyMAC, KeyMAC,
                                      LenOfFileData, FileData, ExeStatus);
}

int Holvex::RK_FM_CardBlock(int ReaderID, unsigned char LenOfMac, const unsigned char *Mac,
                            unsigned short *ExeStatus)
{
    // Mac has a byte-wide length. The three block and unblock members below share this pattern.
    return FM_CardBlock(ReaderID, LenOfMac, Mac, ExeStatus);
}

int Holvex::RK_FM_ApplicationUnblock(int ReaderID, unsigned char LenOfMac, const unsigned char *Mac,
                                     unsigned short *ExeStatus)
{
    // This has the same arguments as RK_FM_CardBlock.
    return FM_ApplicationUnblock(ReaderID, LenOfMac, Mac, ExeStatus);
}

int Holvex::RK_FM_ApplicationBlock(int ReaderID, unsigned char BlockMode, unsigned char LenOfMac,
                                   const unsigned char *Mac, unsigned short *ExeStatus)
{
    // BlockMode is the only addition over RK_FM_ApplicationUnblock.
    return FM_ApplicationBlock(ReaderID, BlockMode, LenOfMac, Mac, ExeStatus);
}

int Holvex::RK_FM_PinUnblock(int ReaderID, unsigned char KeyID, unsigned char LenOfKey,
                             const unsigned char *Key, unsigned char LenOfMac,
                             const unsigned char *Mac, unsigned short *ExeStatus)
{
    // This takes both a key and a MAC, each with its own byte-wide length.
    return FM_PinUnblock(ReaderID, KeyID, LenOfKey, Key, LenOfMac, Mac, ExeStatus);
}

int Holvex::RK_FM_ReloadPin(int ReaderID, unsigned char KeyID, unsigned char LenOfKey,
                            const unsigned char *Key, unsigned char LenOfMac,
                            const unsigned char *Mac, unsigned short *ExeStatus)
{
    // This has the same argument layout as RK_FM_PinUnblock.
    return FM_ReloadPin(ReaderID, KeyID, LenOfKey, Key, LenOfMac, Mac, ExeStatus);
}

int Holvex::RK_FM_ChangePin(int ReaderID, unsigned char KeyID, unsigned char LenOfOldKey,
                            const unsigned char *OldKey, unsigned char LenOfNewKey,
                            const unsigned char *NewKey, unsigned short *ExeStatus)
{
    // The old key comes before the new key, each preceded by its length.
    return FM_ChangePin(ReaderID, KeyID, LenOfOldKey, OldKey, LenOfNewKey, NewKey, ExeStatus);
}

int Holvex::RK_FM_InitializeForLoad(int ReaderID, unsigned char ePursePos, unsigned char KeyID,
                                    int Value, unsigned char LenOfPosCode,
                                    const unsigned char *PosCode, unsigned char *LenOfResult,
                                    unsigned char *Result, unsigned short *ExeStatus)
{
    // Value is a signed int. PosCode goes in with its length, and Result comes back with
    // LenOfResult.
    return FM_InitializeForLoad(ReaderID, ePursePos, KeyID, Value, LenOfPosCode, PosCode,
                                LenOfResult, Result, ExeStatus);
}

int Holvex::RK_FM_CreditForLoad(int ReaderID, const unsigned char *BCDDate,
                                const unsigned char *BCDTime, const unsigned char *Mac,
                                unsigned char *LenOfTAC, unsigned char *TAC,
                                unsigned short *ExeStatus)
{
    // BCDDate, BCDTime and Mac have no length arguments, so their sizes are fixed by
    // FM_CreditForLoad.
    return FM_CreditForLoad(ReaderID, BCDDate, BCDTime, Mac, LenOfTAC, TAC, ExeStatus);
}

int Holvex::RK_FM_InitializeForPurchase(int ReaderID, unsigned char ePursePos, unsigned char KeyID,
                                        int Value, unsigned char LenOfPosCode,
                                        const unsigned char *PosCode, unsigned char *LenOfResult,
                                        unsigned char *Result, unsigned short *ExeStatus)
{
    // This has the same argument layout as RK_FM_InitializeForLoad.
    return FM_InitializeForPurchase(ReaderID, ePursePos, KeyID, Value, LenOfPosCode, PosCode,
                                    LenOfResult, Result, ExeStatus);
}

int Holvex::RK_FM_DebitForCappPurchase(int ReaderID, int OrderNo, const unsigned char *BCDDate,
                                       const unsigned char *BCDTime, const unsigned char *Mac,
                                       unsigned char *LenOfTAC, unsigned char *TAC,
                                       unsigned char *LenOfMac2, unsigned char *Mac2,
                                       unsigned short *ExeStatus)
{
    // OrderNo is an int. TAC and Mac2 both come back, each with its own length output.
    return FM_DebitForCappPurchase(ReaderID, OrderNo, BCDDate, BCDTime, Mac, LenOfTAC, TAC,
                                   LenOfMac2, Mac2, ExeStatus);
}

int Holvex::RK_FM_InitializeForUnload(int ReaderID, unsigned char ePursePos, unsigned char KeyID,
                                      int Value, unsigned char LenOfPosCode,
                                      const unsigned char *PosCode, unsigned char *LenOfResult,
                                      unsigned char *Result, unsigned short *ExeStatus)
{
    // This has the same layout as the other Initialize calls.
    return FM_InitializeForUnload(ReaderID, ePursePos, KeyID, Value, LenOfPosCode, PosCode,
                                  LenOfResult, Result, ExeStatus);
}

int Holvex::RK_FM_CreditForUnload(int ReaderID, const unsigned char *BCDDate,
                                  const unsigned char *BCDTime, const unsigned char *Mac,
                                  unsigned char *LenOfMAC3, unsigned char *MAC3,
                                  unsigned short *ExeStatus)
{
    // The output here is MAC3 with its length rather than a TAC.
    return FM_CreditForUnload(ReaderID, BCDDate, BCDTime, Mac, LenOfMAC3, MAC3, ExeStatus);
}

int Holvex::RK_FM_InitializeForCashWithdraw(int ReaderID, unsigned char ePursePos,
                                            unsigned char KeyID, int Value,
                                            unsigned char LenOfPosCode,
                                            const unsigned char *PosCode,
                                            unsigned char *LenOfResult, unsigned char *Result,
                                            unsigned short *ExeStatus)
{
    // This has the same layout as the other Initialize calls.
    return FM_InitializeForCashWithdraw(ReaderID, ePursePos, KeyID, Value, LenOfPosCode, PosCode,
                                        LenOfResult, Result, ExeStatus);
}

int Holvex::RK_FM_DebitForCashWithdraw(int ReaderID, int OrderNo, const unsigned char *BCDDate,
                                       const unsigned char *BCDTime, const unsigned char *Mac,
                                       unsigned char *LenOfTAC, unsigned char *TAC,
                                       unsigned char *LenOfMAC2, unsigned char *MAC2,
                                       unsigned short *ExeStatus)
{
    // This mirrors RK_FM_DebitForCappPurchase for the cash withdraw operation.
    return FM_DebitForCashWithdraw(ReaderID, OrderNo, BCDDate, BCDTime, Mac, LenOfTAC, TAC,
                                   LenOfMAC2, MAC2, ExeStatus);
}

int Holvex::RK_FM_UpdateOverdrawLimit(int ReaderID, int NewLimitValue, const unsigned char *BCDDate,
                                      const unsigned char *BCDTime, const unsigned char *Mac,
                                      unsigned char *LenOfTAC, unsigned char *TAC,
                                      unsigned short *ExeStatus)
{
    // NewLimitValue is a signed int passed unchecked.
    return FM_UpdateOverdrawLimit(ReaderID, NewLimitValue, BCDDate, BCDTime, Mac, LenOfTAC, TAC,
                                  ExeStatus);
}

int Holvex::RK_FM_GetTransactionProve(int ReaderID, unsigned char ProveTypeID,
                                      unsigned short TranactionOrderNo, unsigned char *LenOfMAC,
                                      unsigned char *MAC, unsigned char *LenOfTAC,
                                      unsigned char *TAC, unsigned short *ExeStatus)
{
    // TranactionOrderNo is an unsigned short. Both MAC and TAC come back with their lengths.
    return FM_GetTransactionProve(ReaderID, ProveTypeID, TranactionOrderNo, LenOfMAC, MAC, LenOfTAC,
                                  TAC, ExeStatus);
}

int Holvex::RK_FM_GetBalance(int ReaderID, unsigned char ePursePos, int *Value,
                             unsigned short *ExeStatus)
{
    // Value is written through an int pointer.
    return FM_GetBalance(ReaderID, ePursePos, Value, ExeStatus);
}

int RK_FM_Select(int ReaderID, unsigned char FileMode, unsigned char LenOfFileIDName,
                 const unsigned char *FileIDName, unsigned char NextFile, unsigned char *LenOfFCI,
                 unsigned char *FCI, unsigned short *ExeStatus)
{
    // Like RK_SendCMD, this is declared without Holvex::, so it is a free function reachable
    // without an instance.
    return FM_Select(ReaderID, FileMode, LenOfFileIDName, FileIDName, NextFile, LenOfFCI, FCI,
                     ExeStatus);
}

// ---- NDEF message ----
#include "untNDEF.h"
#include "untNDEFRW.h"

// Every member works on the library-wide holder `tlv`.
int Holvex::RK_NDEF_Initial()
{
    // Sets up tlv for later use; the NDEF members below pass that same object to their operations.
    return NDEF_Initial(tlv);
}

int Holvex::RK_NDEF_Free()
{
    // This releases through the same tlv. Nothing here marks it as freed, so later NDEF calls
    // still hand it on.
    return NDEF_Free(tlv);
}

int Holvex::RK_NDEF_SetKey(const unsigned char *Key)
{
    // The key is stored via tlv, not sent to a reader, since no ReaderID is involved.
    return NDEF_SetKey(tlv, Key);
}

int Holvex::RK_NDEF_AddRecord(unsigned char uri, int sLen, const unsigned char *s)
{
    // sLen and s are forwarded together, and sLen is not checked against the buffer.
    return NDEF_AddRecord(tlv, uri, sLen, s);
}

int Holvex::RK_NDEF_GetRecord(int Index, unsigned char *uri, int *Len, unsigned char *s)
{
    // Index selects the record. uri, Len and s are outputs written by NDEF_GetRecord.
    return NDEF_GetRecord(tlv, Index, uri, Len, s);
}

int Holvex::RK_NDEF_ClearRecords()
{
    // This clears through tlv without touching any reader.
    return NDEF_ClearRecords(tlv);
}

int Holvex::RK_NDEF_Save(int ReaderID)
{
    // This is one of only two NDEF members that take a ReaderID. It hands over the records built
    // up in tlv by the calls above.
    return NDEF_Save(tlv, ReaderID);
}

int Holvex::RK_NDEF_Read(int ReaderID)
{
    // This reads into tlv, where RK_NDEF_GetRecord then finds the records.
    return NDEF_Read(tlv, ReaderID);
}

// ---- Dovr display reader ----
#include "untDovr.h"

int Holvex::RK_WriteFlash(int ReaderID, unsigned int BeginAddr, int len, const unsigned char *Data)
{
    // This goes to RdDovr_WriteFlash, not the WriteFlash used by RK_WriteReaderMemory. BeginAddr
    // is unsigned, so negative addresses are not possible.
    return RdDovr_WriteFlash(ReaderID, BeginAddr, len, Data);
}

int Holvex::RK_ReadFlash(int ReaderID, unsigned int BeginAddr, int BytesCount, int *len,
                         unsigned char *Data)
{
    // BytesCount is the request, and len is written with what arrived in Data.
    return RdDovr_ReadFlash(ReaderID, BeginAddr, BytesCount, len, Data);
}

int Holvex::RK_Config_WriteFlashEx(int ReaderID, unsigned int BeginAddr, int len,
                                   const unsigned char *Data)
{
    // This has the same argument shape as RK_WriteFlash, routed to the Config variant.
    return RdDovr_Config_WriteFlashEx(ReaderID, BeginAddr, len, Data);
}

int Holvex::RK_Config_ReadFlashEx(int ReaderID, unsigned int BeginAddr, int BytesCount, int *len,
                                  unsigned char *Data)
{
    // This has the same shape as RK_ReadFlash, routed to the Config variant.
    return RdDovr_Config_ReadFlashEx(ReaderID, BeginAddr, BytesCount, len, Data);
}

int Holvex::RK_Config_Clock_Set(int ReaderID, const unsigned char *Data)
{
    // Data has no length, so the clock format size comes from the callee.
    return RdDovr_Config_Clock_Set(ReaderID, Data);
}

int Holvex::RK_Config_Clock_Get(int ReaderID, unsigned char *Data)
{
    // This mirrors RK_Config_Clock_Set with Data as output.
    return RdDovr_Config_Clock_Get(ReaderID, Data);
}

int Holvex::RK_Config_TimeDisplay_Set(int ReaderID, unsigned char Enable, unsigned char Line,
                                      unsigned char Column)
{
    // Enable, Line and Column are bytes passed in order. The date setter below has the same
    // layout.
    return RdDovr_Config_TimeDisplay_Set(ReaderID, Enable, Line, Column);
}

int Holvex::RK_Config_TimeDisplay_Get(int ReaderID, unsigned char *Enable, unsigned char *Line,
                                      unsigned char *Column)
{
    // There are three single-byte outputs, in the same order as the setter.
    return RdDovr_Config_TimeDisplay_Get(ReaderID, Enable, Line, Column);
}

int Holvex::RK_Config_DateDisplay_Set(int ReaderID, unsigned char Enable, unsigned char Line,
                                      unsigned char Column)
{
    // This has the same layout as RK_Config_TimeDisplay_Set.
    return RdDovr_Config_DateDisplay_Set(ReaderID, Enable, Line, Column);
}

int Holvex::RK_Config_DateDisplay_Get(int ReaderID, unsigned char *Enable, unsigned char *Line,
                                      unsigned char *Column)
{
    // This has the same layout as RK_Config_TimeDisplay_Get.
    return RdDovr_Config_DateDisplay_Get(ReaderID, Enable, Line, Column);
}

int Holvex::RK_Config_Font_Set(int ReaderID, unsigned char Font)
{
    // Font is one byte forwarded unchecked.
    return RdDovr_Config_Font_Set(ReaderID, Font);
}

int Holvex::RK_Config_Font_Get(int ReaderID, unsigned char *Font)
{
    // Font is a single-byte output.
    return RdDovr_Config_Font_Get(ReaderID, Font);
}

int Holvex::RK_Config_FormPowerOn_Set(int ReaderID, unsigned char config, unsigned char timespan,
                                      unsigned char width, unsigned char height, unsigned char line,
                                      unsigned char column)
{
    // The six byte arguments run config, timespan, width, height, line, column. The Run form below
    // uses the same order.
    return RdDovr_Config_FormPowerOn_Set(ReaderID, config, timespan, width, height, line, column);
}

int Holvex::RK_Config_FormPowerOn_Get(int ReaderID, unsigned char *config, unsigned char *timespan,
                                      unsigned char *width, unsigned char *height,
                                      unsigned char *line, unsigned char *column)
{
    // The outputs are in the same order as the setter.
    return RdDovr_Config_FormPowerOn_Get(ReaderID, config, timespan, width, height, line, column);
}

int Holvex::RK_Config_FormRun_Set(int ReaderID, unsigned char config, unsigned char timespan,
                                  unsigned char width, unsigned char height, unsigned char line,
                                  unsigned char column)
{
    // This has the same layout as RK_Config_FormPowerOn_Set.
    return RdDovr_Config_FormRun_Set(ReaderID, config, timespan, width, height, line, column);
}

int Holvex::RK_Config_FormRun_Get(int ReaderID, unsigned char *config, unsigned char *timespan,
                                  unsigned char *width, unsigned char *height, unsigned char *line,
                                  unsigned char *column)
{
    // This has the same layout as RK_Config_FormPowerOn_Get.
    return RdDovr_Config_FormRun_Get(ReaderID, config, timespan, width, height, line, column);
}

int Holvex::RK_Config_TextPowerOn_Set(int ReaderID, unsigned char len, const unsigned char *Data)
{
    // len is one byte, so at most 255 bytes of Data can be described.
    return RdDovr_Config_TextPowerOn_Set(ReaderID, len, Data);
}

int Holvex::RK_Config_TextPowerOn_Get(int ReaderID, unsigned char *len, unsigned char *Data)
{
    // len and Data are both outputs here.
    return RdDovr_Config_TextPowerOn_Get(ReaderID, len, Data);
}

int Holvex::RK_Config_TextRun_Set(int ReaderID, unsigned char len, const unsigned char *Data)
{
    // This has the same layout as RK_Config_TextPowerOn_Set.
    return RdDovr_Config_TextRun_Set(ReaderID, len, Data);
}

int Holvex::RK_Config_TextRun_Get(int ReaderID, unsigned char *len, unsigned char *Data)
{
    // This has the same layout as RK_Config_TextPowerOn_Get.
    return RdDovr_Config_TextRun_Get(ReaderID, len, Data);
}

int Holvex::RK_Config_ImagePowerOn_Set(int ReaderID, unsigned char width, unsigned char height,
                                       const unsigned char *Data)
{
    // No byte count accompanies Data, only width and height.
    return RdDovr_Config_ImagePowerOn_Set(ReaderID, width, height, Data);
}

int Holvex::RK_Config_ImageRun_Set(int ReaderID, unsigned char width, unsigned char height,
                                   const unsigned char *Data)
{
    // This has the same layout as RK_Config_ImagePowerOn_Set.
    return RdDovr_Config_ImageRun_Set(ReaderID, width, height, Data);
}

int Holvex::RK_ShowText(int ReaderID, unsigned char Config, unsigned char line,
                        unsigned char column, unsigned char len, const unsigned char *Data)
{
    // len is one byte describing Data. Config, line and column come before it.
    return RdDovr_ShowText(ReaderID, Config, line, column, len, Data);
}

int Holvex::RK_ShowImageFromFlash(int ReaderID, unsigned char config, unsigned char line,
                                  unsigned char column, unsigned char width, unsigned char height,
                                  unsigned int FlashAddr)
{
    // The image comes from FlashAddr rather than a buffer, with the same position and size bytes
    // as RK_ShowImage.
    return RdDovr_ShowImageFromFlash(ReaderID, config, line, column, width, height, FlashAddr);
}

int Holvex::RK_ShowImage(int ReaderID, unsigned char config, unsigned char line,
                         unsigned char column, unsigned char width, unsigned char height,
                         const unsigned char *Data)
{
    // This has the same position and size bytes as RK_ShowImageFromFlash, with Data in place of an
    // address.
    return RdDovr_ShowImage(ReaderID, config, line, column, width, height, Data);
}

int Holvex::RK_ShowEnText(int ReaderID, unsigned char Config, unsigned char line,
                          unsigned char column, unsigned char len, const unsigned char *Data)
{
    // This has the same layout as RK_ShowText but calls RdDovr_ShowEnText.
    return RdDovr_ShowEnText(ReaderID, Config, line, column, len, Data);
}

int Holvex::RK_ControlLCDBackLight(int ReaderID, unsigned char Config, unsigned char timespan)
{
    // Config and timespan are single bytes.
    return RdDovr_ControlLCDBackLight(ReaderID, Config, timespan);
}

int Holvex::RK_ClearLCDByLine(int ReaderID, unsigned char lines)
{
    // lines is one byte forwarded unchecked.
    return RdDovr_ClearLCDByLine(ReaderID, lines);
}

// ---- vetra card ----
#include "untKIVOcpu.h"

int Holvex::RK_Vetra_SamReset(int ReaderID, unsigned char SamIndex, unsigned char *DataLen,
                              unsigned char *Data)
{
    // DataLen is an unsigned char pointer, so the reported reset length is at most 255.
    return KIVOCPU_SamReset(ReaderID, SamIndex, DataLen, Data);
}

int Holvex::RK_Vetra_SamInitial(int ReaderID, unsigned char SamIndex, unsigned char SamPrivilege,
                                const unsigned char *Teminate, const unsigned char *key,
                                unsigned char KeyFrom)
{
    // Teminate and key are pointers with no lengths. KeyFrom is a byte forwarded as is.
    return KIVOCPU_SamInitial(ReaderID, SamIndex, SamPrivilege, Teminate, key, KeyFrom);
}

int Holvex::RK_Vetra_SamGetInfo(int ReaderID, unsigned char SamIndex, unsigned char *Teminate,
                                unsigned int *OrderNo)
{
    // Teminate and OrderNo are outputs, and OrderNo is an unsigned int.
    return KIVOCPU_SamGetInfo(ReaderID, SamIndex, Teminate, OrderNo);
}

int Holvex::RK_Vetra_Request(int ReaderID, unsigned char *CardNo)
{
    // CardNo is an output buffer.
    return KIVOCPU_Request(ReaderID, CardNo);
}

int Holvex::RK_Vetra_ChangeKey(int ReaderID, const unsigned char *Oldkey, unsigned char OldkeyFrom,
                               const unsigned char *Newkey, unsigned char NewkeyFrom,
                               unsigned char *CardNo)
{
    // Each key is followed by its From byte. CardNo is written back.
    return KIVOCPU_ChangeKey(ReaderID, Oldkey, OldkeyFrom, Newkey, NewkeyFrom, CardNo);
}

int Holvex::RK_Vetra_ReadPublicFile(int ReaderID, int *len, unsigned char *data)
{
    // len is an int out pointer, unlike the byte-wide DataLen of RK_Vetra_SamReset.
    return KIVOCPU_ReadPublicFile(ReaderID, len, data);
}

int Holvex::RK_Vetra_WritePublicFile(int ReaderID, unsigned char SamIndex, const unsigned char *data)
{
    // SamIndex appears here though the read counterpart above takes none.
    return KIVOCPU_WritePublicFile(ReaderID, SamIndex, data);
}

int Holvex::RK_Vetra_ReadHolderFile(int ReaderID, unsigned char SamIndex, int *len,
                                    unsigned char *data)
{
    // SamIndex, len and data pass in that order.
    return KIVOCPU_ReadHolderFile(ReaderID, SamIndex, len, data);
}

int Holvex::RK_Vetra_WriteHolderFile(int ReaderID, unsigned char SamIndex, const unsigned char *data)
{
    // data has no length argument.
    return KIVOCPU_WriteHolderFile(ReaderID, SamIndex, data);
}

int Holvex::RK_Vetra_ReadUserFile(int ReaderID, unsigned char SamIndex, int Addr, int Count,
                                  int *len, unsigned char *data)
{
    // Addr and Count are ints passed unchecked, and len reports what arrived.
    return KIVOCPU_ReadUserFile(ReaderID, SamIndex, Addr, Count, len, data);
}

int Holvex::RK_Vetra_WriteUserFile(int ReaderID, unsigned char SamIndex, int Addr, int Count,
                                   const unsigned char *data)
{
    // Count describes data, and there is no output length.
    return KIVOCPU_WriteUserFile(ReaderID, SamIndex, Addr, Count, data);
}

int Holvex::RK_Vetra_Balance(int ReaderID, unsigned int *Value)
{
    // Value is an unsigned int pointer, unlike the signed purse values elsewhere in this file.
    return KIVOCPU_Balance(ReaderID, Value);
}

int Holvex::RK_Vetra_Debit(int ReaderID, unsigned char SamIndex, unsigned int Value,
                           const unsigned char *Date, unsigned char *Result)
{
    // Value is unsigned, so a negative int from the caller becomes a large positive number.
    return KIVOCPU_Debit(ReaderID, SamIndex, Value, Date, Result);
}

int Holvex::RK_Vetra_Consume(int ReaderID, unsigned char SamIndex, unsigned int Value,
                             const unsigned char *Date, unsigned char *Result)
{
    // This has the same layout as RK_Vetra_Debit.
    return KIVOCPU_Consume(ReaderID, SamIndex, Value, Date, Result);
}

int Holvex::RK_Vetra_Record(int ReaderID, int *RecordLen, unsigned char *Record)
{
    // RecordLen is an int out pointer written with the record size.
    return KIVOCPU_Record(ReaderID, RecordLen, Record);
}

// This takes a mode instead of a ReaderID, unlike the other Vetra members.
int Holvex::RK_Vetra_GetStatus(int mode)
{
    // The status is 16 bits wide; it widens without a sign.
    return (int)KIVOCPU_GetStatus(mode);
}
