// Every public operation of the HF library, each answered by fuzzed reply
// frames through the real USB link. The input's first byte picks the
// operation; the rest is the string of replies its requests get, one each:
//   [kind][length][bytes...]
// kind bit 7: the bytes are the whole frame as sent (any length, any check);
// otherwise a sound frame is built around them with status 0 (bit 0 clear)
// or the status byte that follows kind. Requests past the last reply get
// silence. Every output buffer is exactly as large as the operation's
// contract allows, so a reply length that meets a buffer it can be copied
// into without a bound shows as an overrun.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "emulator.h"
#include "fakeusb.h"
#include "fuzz_link.h"
#include "holvex.h"

namespace {

// Also the address byte that SoundFrame puts in every reply it builds.
const int kId = 0;               // the address every reader answers
// The room for outputs bounded only by one reply's data; outputs with a tighter contract get a
// smaller Room, such as Room(16) for RK_ReadaBlock.
const size_t kReply = 193;       // the most data one reply frame carries

// Room of exactly n bytes for one call's output; lives to the end of the call.

// Request data: keys, UIDs, blocks. Read only within the lengths passed.
const unsigned char In[256] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// These are globals, so they keep whatever earlier runs wrote into them. The harness never reads
// them back; only their addresses, or L's value, reach the operations.
int L;             // scratch lengths and values the operations write
int V;
unsigned int U;
unsigned short S;
short Sh;
unsigned char B1, B2, B3, B4, B5, B6;

using Op = void (*)(Holvex &);

// Indexed by the input's first byte modulo kOpCount, so adding or removing an entry changes which
// operation every saved corpus input runs. Each Room is a temporary that lives to the end of the
// full call expression, so its heap block is freed as soon as the operation returns. The
// RK_SendCMD and RK_FM_Select entries call free functions and ignore the Holvex.
const Op kOps[] = {
    // reader control
    [](Holvex &h) { h.RK_ComNewBound(kId, 9600); },
    [](Holvex &h) { h.RK_SetReaderID(kId, 5); },
    [](Holvex &h) { h.RK_GetReaderID(kId); },
    [](Holvex &h) { h.RK_GetReaderVersion(kId); },
    [](Holvex &h) { h.RK_GetReaderSerial(kId, Room(kReply)); },
    [](Holvex &h) { h.RK_GetReaderNo(kId, Room(kReply)); },
    [](Holvex &h) { h.RK_Buzzer(kId, 1, 1, 1); },
    [](Holvex &h) { h.RK_Led(kId, 1, 1, 1, 1, 1); },
    [](Holvex &h) { h.RK_LEDDisplay(kId, 0, "12345678"); },
    [](Holvex &h) { h.RK_AntennaStatus(kId, true); },
    [](Holvex &h) { h.RK_SearchCardMode(kId, 'A'); },
    [](Holvex &h) { h.RK_SearchCardModeEx(kId, 'A', 1); },
    [](Holvex &h) { h.RK_LFCard_ReadID(kId, Room(kReply)); },
    [](Holvex &h) { h.RK_WriteReaderMemory(kId, 0, 16, In); },
    [](Holvex &h) { h.RK_ReadReaderMemory(kId, 0, 16, Room(16)); },
    [](Holvex &h) { h.RK_SetParam(kId, 1, 4, In); },
    [](Holvex &h) { h.RK_GetParam(kId, 1, 4, In, L, Room(kReply)); },
    [](Holvex &h) { h.RK_Set433ModuleParam(kId, In); },
    [](Holvex &h) { h.RK_Get433ModuleParam(kId, Room(8)); },
    [](Holvex &h) { h.RK_HFSelectAntenna(kId, 1); },
    [](Holvex &) { RK_SendCMD(kId, 1, 0, 4, In, L, Room(kReply)); },
    // ISO 14443 A, Mifare Classic, Ultralight
    [](Holvex &h) { h.RK_RequestCard(kId, 0x52, &S); },
    [](Holvex &h) { h.RK_AntiCollide(kId, &B1, Room(kReply)); },
    [](Holvex &h) { h.RK_CardSelect(kId, 4, In); },
    [](Holvex &h) { h.RK_DownLoadKey(kId, 1, In); },
    [](Holvex &h) { h.RK_KeyDown_Authorization(kId, 0x60, 4, 1); },
    [](Holvex &h) { h.RK_KeyAuthorization(kId, 0x60, 4, In); },
    [](Holvex &h) { h.RK_ReadaBlock(kId, 4, 16, Room(16)); },
    [](Holvex &h) { h.RK_WriteaBlock(kId, 4, 16, In); },
    [](Holvex &h) { h.RK_Purse_Initial(kId, 4, 100); },
    [](Holvex &h) { h.RK_Purse_Read(kId, 4, &V); },
    [](Holvex &h) { h.RK_Purse_Decrease(kId, 4, 1); },
    [](Holvex &h) { h.RK_Purse_Charge(kId, 4, 1); },
    [](Holvex &h) { h.RK_CardHalt(kId); },
    [](Holvex &h) { h.RK_Restore(kId, 4); },
    [](Holvex &h) { h.RK_Transfer(kId, 4); },
    [](Holvex &h) { h.RK_AntiCollideAndSelect(kId, 0, &B1, &B2, Room(kReply)); },
    [](Holvex &h) { h.RK_TypeA_Reset(kId, 0, 0, &L, Room(kReply)); },
    [](Holvex &h) { h.RK_TypeA_COS(kId, 5, In, &L, Room(kReply)); },
    [](Holvex &h) { h.RK_UltraLightRead(kId, 4, Room(16)); },
    [](Holvex &h) { h.RK_UltraLightWrite(kId, 4, In); },
    [](Holvex &h) { h.RK_AntiCollide_Level(kId, 1, reinterpret_cast<signed char *>(&B1), Room(kReply)); },
    [](Holvex &h) { h.RK_SelectCard_Level(kId, 1, &B1); },
    [](Holvex &h) { h.RK_RequestAntiandSelect(kId, 0x52, 0, &S, &B1, &B2, Room(kReply)); },
    [](Holvex &h) { h.RK_WriteM1MultiBlock(kId, 4, 2, 32, In); },
    [](Holvex &h) { h.RK_ReadM1MultiBlock(kId, 4, 2, &L, Room(kReply)); },
    // ISO 14443 B and ST / AT88RF020 tags
    [](Holvex &h) { h.RK_TypeB_Request(kId, 0, In, &L, Room(kReply)); },
    [](Holvex &h) { h.RK_TypeB_Reset(kId, 0, &L, Room(kReply)); },
    [](Holvex &h) { h.RK_TypeB_ResetEx(kId, 0, In, &L, Room(kReply)); },
    [](Holvex &h) { h.RK_TypeB_COS(kId, 5, In, &L, Room(kReply)); },
    [](Holvex &h) { h.RK_TypeB_Halt(kId, In); },
    [](Holvex &h) { h.RK_AT88RF020_Check(kId, In); },
    [](Holvex &h) { h.RK_AT88RF020_Read(kId, 1, Room(8)); },
    [](Holvex &h) { h.RK_AT88RF020_Write(kId, 1, In); },
    [](Holvex &h) { h.RK_AT88RF020_Lock(kId, In); },
    [](Holvex &h) { h.RK_AT88RF020_Count(kId, In); },
    [](Holvex &h) { h.RK_AT88RF020_DeSel(kId); },
    [](Holvex &h) { h.RK_AT88RF020_ReadMulti(kId, 1, 2, &L, Room(kReply)); },
    [](Holvex &h) { h.RK_AT88RF020_WriteMulti(kId, 1, 2, 16, In); },
    [](Holvex &h) { h.RK_ST_Active(kId, &B1); },
    [](Holvex &h) { h.RK_ST_DeActive(kId); },
    [](Holvex &h) { h.RK_SR176_GetUID(kId, Room(8)); },
    [](Holvex &h) { h.RK_SR176_Read(kId, 1, Room(2)); },
    [](Holvex &h) { h.RK_SR176_Write(kId, 1, In); },
    [](Holvex &h) { h.RK_SR176_Lock(kId, 1); },
    [](Holvex &h) { h.RK_SR176_LockStatus(kId, &B1); },
    [](Holvex &h) { h.RK_SR176_ReadMulti(kId, 1, 2, &L, Room(kReply)); },
    [](Holvex &h) { h.RK_SR176_WriteMulti(kId, 1, 2, 4, In); },
    [](Holvex &h) { h.RK_SR512_Read(kId, 1, Room(4)); },
    [](Holvex &h) { h.RK_SR512_Write(kId, 1, In); },
    [](Holvex &h) { h.RK_SRIX4K_Check(kId, In, Room(kReply)); },
    [](Holvex &h) { h.RK_SR512_GetUID(kId, Room(kReply)); },
    [](Holvex &h) { h.RK_SR512_Lock(kId, 1); },
    [](Holvex &h) { h.RK_SR512_LockStatus(kId, &S); },
    [](Holvex &h) { h.RK_SR512_ReadMulti(kId, 1, 2, &L, Room(kReply)); },
    [](Holvex &h) { h.RK_SR512_WriteMulti(kId, 1, 2, 8, In); },
    // SAM slots
    [](Holvex &h) { h.RK_SAM_ResetBaud(kId, 1, 1); },
    [](Holvex &h) { h.RK_SAM_PPSBaud(kId, 1, 1); },
    [](Holvex &h) { h.RK_SAM_PPSBaudEx(kId, 1, 1, 0); },
    [](Holvex &h) { h.RK_SAM_Reset(kId, 1, &L, Room(kReply)); },
    [](Holvex &h) { h.RK_SAM_ResetEx(kId, 1, 1, &L, Room(kReply)); },
    [](Holvex &h) { h.RK_SAM_COS(kId, 1, 5, In, &L, Room(kReply)); },
    // ISO 15693
    [](Holvex &h) { h.RK_ISO15693_Inventory(kId, Room(kReply), &B1); },
    [](Holvex &h) { h.RK_ISO15693_Stay_Quiet(kId, In); },
    [](Holvex &h) { h.RK_ISO15693_Select(kId, 1, In); },
    [](Holvex &h) { h.RK_ISO15693_Reset_To_Ready(kId, 1, In); },
    [](Holvex &h) { h.RK_ISO15693_Read(kId, 1, In, 0, 2, Room(kReply), &B1); },
    [](Holvex &h) { h.RK_ISO15693_Write(kId, 1, In, 0, 4, In); },
    [](Holvex &h) { h.RK_ISO15693_Lock_Block(kId, 1, In, 0); },
    [](Holvex &h) { h.RK_ISO15693_Write_AFI(kId, 1, In, 1); },
    [](Holvex &h) { h.RK_ISO15693_Lock_AFI(kId, 1, In); },
    [](Holvex &h) { h.RK_ISO15693_Write_DSFID(kId, 1, In, 1); },
    [](Holvex &h) { h.RK_ISO15693_Lock_DSFID(kId, 1, In); },
    [](Holvex &h) { h.RK_ISO15693_Get_System_Information(kId, 1, In, Room(kReply), &B1); },
    [](Holvex &h) { h.RK_ISO15693_Get_Block_Security(kId, 1, In, 0, 2, Room(kReply), &B1); },
    [](Holvex &h) { h.RK_ISO15693_Multi_Inventory(kId, 0, 0, Room(kReply), &B1); },
    [](Holvex &h) { h.RK_ISO15693_MultiWrite(kId, 1, In, 0, 2, 8, In); },
    // MIFARE Plus
    [](Holvex &h) { h.RK_MFP_L0_WritePerso(kId, 0x9000, In); },
    [](Holvex &h) { h.RK_MFP_L0_CommitPerso(kId); },
    [](Holvex &h) { h.RK_MFP_SwitchToLevel(kId, 3, In); },
    [](Holvex &h) { h.RK_MFP_L3_Authorization(kId, 0, 4, In); },
    [](Holvex &h) { h.RK_MFP_L3_Read(kId, 4, 2, &L, Room(kReply)); },
    [](Holvex &h) { h.RK_MFP_L3_Write(kId, 4, 1, In); },
    [](Holvex &h) { h.RK_MFP_L3_Purse_Initial(kId, 4, 100); },
    [](Holvex &h) { h.RK_MFP_L3_Purse_Read(kId, 4, &V); },
    [](Holvex &h) { h.RK_MFP_L3_Purse_Charge(kId, 4, 1); },
    [](Holvex &h) { h.RK_MFP_L3_Purse_Decrease(kId, 4, 1); },
    [](Holvex &h) { h.RK_MFP_L3_Purse_Backup(kId, 4, 5); },
    [](Holvex &h) { h.RK_MFP_Authorization_First(kId, 0x4000, In); },
    [](Holvex &h) { h.RK_MFP_Authorization_Follow(kId, 0x4000, In); },
    [](Holvex &h) { h.RK_MFP_CommonRead(kId, 4, 2, &L, Room(kReply)); },
    [](Holvex &h) { h.RK_MFP_CommonWrite(kId, 4, 1, In); },
    // Topaz
    [](Holvex &h) { h.RK_TOPAZ_ReadUID(kId, &B1, &B2, &L, Room(98)); },
    [](Holvex &h) { h.RK_TOPAZ_ReadAll(kId, In, &L, Room(190)); },
    [](Holvex &h) { h.RK_TOPAZ_ReadByte(kId, In, 1, 1, &B1); },
    [](Holvex &h) { h.RK_TOPAZ_WriteByteAfterErase(kId, In, 1, 1, 5, &B1); },
    [](Holvex &h) { h.RK_TOPAZ_WriteByteWithoutErase(kId, In, 1, 1, 5, &B1); },
    [](Holvex &h) { h.RK_TOPAZ_ReadSegment(kId, In, 0, &L, Room(191)); },
    [](Holvex &h) { h.RK_TOPAZ_ReadBlock(kId, In, 1, Room(8)); },
    [](Holvex &h) { h.RK_TOPAZ_WriteBlockAfterErase(kId, In, 1, In, Room(8)); },
    [](Holvex &h) { h.RK_TOPAZ_WriteBlockWithoutErase(kId, In, 1, In, Room(8)); },
    // FeliCa
    [](Holvex &h) { h.RK_Felica_Polling(kId, 0xFFFF, 1, 0, Room(8), Room(8), Room(2)); },
    [](Holvex &h) { h.RK_Felica_RequestService(kId, In, 2, In, Room(4)); },
    [](Holvex &h) { h.RK_Felica_RequestResponse(kId, In, &B1); },
    [](Holvex &h) {
        // Every input argument here is In. Its first eight bytes are set and the other 248 are
        // zero, so reads of it stay in bounds up to 256 bytes.
        h.RK_Felica_ReadWithoutEncryption(kId, In, 1, In, 2, 4, In, &B1, &B2, Room(32));
    },
    [](Holvex &h) {
        // As in every entry, the arguments are constants or globals, so two runs of the same
        // operation differ only in the replies queued for them.
        h.RK_Felica_WriteWithoutEncryption(kId, In, 1, In, 1, 2, In, In, &B1, &B2);
    },
    // China resident ID
    [](Holvex &h) { h.RK_ChinaIDV2_RequestCardNo(kId, &B1, Room(8)); },
    // NTAG
    [](Holvex &h) { h.RK_NTag_GetVersion(kId, Room(8)); },
    [](Holvex &h) { h.RK_NTag_Read(kId, 4, &L, Room(16)); },
    [](Holvex &h) { h.RK_NTag_FastRead(kId, 4, 7, &L, Room(16)); },
    [](Holvex &h) { h.RK_NTag_Write(kId, 4, In); },
    [](Holvex &h) { h.RK_NTag_CompatibleWrite(kId, 4, In); },
    [](Holvex &h) { h.RK_NTag_ReadCounter(kId, &V); },
    [](Holvex &h) { h.RK_NTag_Password_Auth(kId, In, Room(2)); },
    [](Holvex &h) { h.RK_NTag_ReadSignature(kId, Room(32)); },
    // SLE4442
    [](Holvex &h) { h.RK_SLE_Reset(kId, Room(192)); },
    [](Holvex &h) { h.RK_SLE_ReadMainMemory(kId, 32, 16, Room(16)); },
    [](Holvex &h) { h.RK_SLE_WriteMainMemory(kId, 32, 16, In); },
    [](Holvex &h) { h.RK_SLE_ReadPROM(kId, Room(192)); },
    [](Holvex &h) { h.RK_SLE_WriteProtectedDataMemory(kId, 0, 8, In); },
    [](Holvex &h) { h.RK_SLE_ReadSecurityLogic(kId, &B1, Room(3)); },
    [](Holvex &h) { h.RK_SLE_WritePSC(kId, In); },
    [](Holvex &h) { h.RK_SLE_VerifyPSC(kId, In, &B1); },
    // FM COS
    [](Holvex &h) { h.RK_FM_GetChallenge(kId, 8, Room(8), &S); },
    [](Holvex &h) { h.RK_FM_ExternalAuthenticate(kId, 0, 8, In, &S); },
    [](Holvex &h) { h.RK_FM_InternalAuthenticate(kId, 0, 0, 8, In, &B1, Room(191), &S); },
    [](Holvex &h) { h.RK_FM_ReadBinary(kId, 1, 0, 16, &B1, Room(191), &S); },
    [](Holvex &h) { h.RK_FM_ReadRecord(kId, 1, 1, 4, 16, &B1, Room(191), &S); },
    [](Holvex &h) { h.RK_FM_UpdateBinary(kId, 1, 0, 8, In, &S); },
    [](Holvex &h) { h.RK_FM_UpdaterRecord(kId, 1, 1, 4, 8, In, &S); },
    [](Holvex &h) { h.RK_FM_AppendRecord(kId, 1, 8, In, &S); },
    [](Holvex &h) { h.RK_FM_VerifyPin(kId, 0, 3, In, &S); },
    [](Holvex &h) { h.RK_FM_EraseDF(kId, &S); },
    [](Holvex &h) { h.RK_FM_WriteKey(kId, 0x39, 0, 16, In, &S); },
    [](Holvex &h) { h.RK_FM_CreateFile(kId, 0x3F00, 7, In, &S); },
    [](Holvex &h) { h.RK_FM_ReadBinaryWithProtected(kId, 1, 1, 0, 4, In, &Sh, Room(191), &S); },
    [](Holvex &h) { h.RK_FM_CardBlock(kId, 4, In, &S); },
    [](Holvex &h) { h.RK_FM_ApplicationUnblock(kId, 4, In, &S); },
    [](Holvex &h) { h.RK_FM_ApplicationBlock(kId, 0, 4, In, &S); },
    [](Holvex &h) { h.RK_FM_PinUnblock(kId, 0, 3, In, 4, In, &S); },
    [](Holvex &h) { h.RK_FM_ReloadPin(kId, 0, 3, In, 4, In, &S); },
    [](Holvex &h) { h.RK_FM_ChangePin(kId, 0, 3, In, 3, In, &S); },
    [](Holvex &h) { h.RK_FM_InitializeForLoad(kId, 1, 1, 100, 6, In, &B1, Room(191), &S); },
    [](Holvex &h) { h.RK_FM_CreditForLoad(kId, In, In, In, &B1, Room(191), &S); },
    [](Holvex &h) { h.RK_FM_InitializeForPurchase(kId, 1, 1, 100, 6, In, &B1, Room(191), &S); },
    [](Holvex &h) {
        // Two separate Rooms of 191 bytes, one for each output buffer, so an overrun of either one
        // lands past its own heap block.
        h.RK_FM_DebitForCappPurchase(kId, 1, In, In, In, &B1, Room(191), &B2, Room(191), &S);
    },
    [](Holvex &h) { h.RK_FM_InitializeForUnload(kId, 1, 1, 100, 6, In, &B1, Room(191), &S); },
    [](Holvex &h) { h.RK_FM_CreditForUnload(kId, In, In, In, &B1, Room(191), &S); },
    [](Holvex &h) {
        h.RK_FM_InitializeForCashWithdraw(kId, 1, 1, 100, 6, In, &B1, Room(191), &S);
    },
    [](Holvex &h) {
        // Built like the purchase debit above: two outputs, each with its own 191-byte Room and
        // its own scratch byte, B1 or B2.
        h.RK_FM_DebitForCashWithdraw(kId, 1, In, In, In, &B1, Room(191), &B2, Room(191), &S);
    },
    [](Holvex &h) { h.RK_FM_UpdateOverdrawLimit(kId, 100, In, In, In, &B1, Room(191), &S); },
    [](Holvex &h) { h.RK_FM_GetTransactionProve(kId, 6, 1, &B1, Room(191), &B2, Room(191), &S); },
    [](Holvex &h) { h.RK_FM_GetBalance(kId, 1, &V, &S); },
    [](Holvex &) { RK_FM_Select(kId, 0, 2, In, 0, &B1, Room(191), &S); },
    // NDEF on tags: the capability container, GET_VERSION and the MAD
    [](Holvex &h) { h.RK_NDEF_Read(kId); },
    [](Holvex &h) {
        // A string literal, so text holds five bytes counting the terminator; only the four
        // letters are passed.
        static const unsigned char text[] = "fuzz";
        // hv is static and outlives each run, so records added in earlier runs would still be in
        // its holder. Clearing first leaves only this run's record to save.
        h.RK_NDEF_ClearRecords();
        // The 4 matches the four letters of text.
        h.RK_NDEF_AddRecord(0, 4, text);
        h.RK_NDEF_Save(kId);
    },
    // Dovr display reader
    [](Holvex &h) { h.RK_WriteFlash(kId, 0, 16, In); },
    [](Holvex &h) { h.RK_ReadFlash(kId, 0, 16, &L, Room(16)); },
    [](Holvex &h) { h.RK_Config_WriteFlashEx(kId, 0, 16, In); },
    [](Holvex &h) { h.RK_Config_ReadFlashEx(kId, 0, 16, &L, Room(16)); },
    [](Holvex &h) { h.RK_Config_Clock_Set(kId, In); },
    [](Holvex &h) { h.RK_Config_Clock_Get(kId, Room(8)); },
    [](Holvex &h) { h.RK_Config_TimeDisplay_Set(kId, 1, 1, 1); },
    [](Holvex &h) { h.RK_Config_TimeDisplay_Get(kId, &B1, &B2, &B3); },
    [](Holvex &h) { h.RK_Config_DateDisplay_Set(kId, 1, 1, 1); },
    [](Holvex &h) { h.RK_Config_DateDisplay_Get(kId, &B1, &B2, &B3); },
    [](Holvex &h) { h.RK_Config_Font_Set(kId, 1); },
    [](Holvex &h) { h.RK_Config_Font_Get(kId, &B1); },
    [](Holvex &h) { h.RK_Config_FormPowerOn_Set(kId, 1, 1, 8, 8, 0, 0); },
    [](Holvex &h) { h.RK_Config_FormPowerOn_Get(kId, &B1, &B2, &B3, &B4, &B5, &B6); },
    [](Holvex &h) { h.RK_Config_FormRun_Set(kId, 1, 1, 8, 8, 0, 0); },
    [](Holvex &h) { h.RK_Config_FormRun_Get(kId, &B1, &B2, &B3, &B4, &B5, &B6); },
    [](Holvex &h) { h.RK_Config_TextPowerOn_Set(kId, 8, In); },
    [](Holvex &h) { h.RK_Config_TextPowerOn_Get(kId, &B1, Room(64)); },
    [](Holvex &h) { h.RK_Config_TextRun_Set(kId, 8, In); },
    [](Holvex &h) { h.RK_Config_TextRun_Get(kId, &B1, Room(64)); },
    [](Holvex &h) { h.RK_Config_ImagePowerOn_Set(kId, 16, 8, In); },
    [](Holvex &h) { h.RK_Config_ImageRun_Set(kId, 16, 8, In); },
    [](Holvex &h) { h.RK_ShowText(kId, 0, 0, 0, 8, In); },
    [](Holvex &h) { h.RK_ShowImageFromFlash(kId, 0, 0, 0, 16, 8, 0); },
    [](Holvex &h) { h.RK_ShowImage(kId, 0, 0, 0, 16, 8, In); },
    [](Holvex &h) { h.RK_ShowEnText(kId, 0, 0, 0, 8, In); },
    [](Holvex &h) { h.RK_ControlLCDBackLight(kId, 1, 1); },
    [](Holvex &h) { h.RK_ClearLCDByLine(kId, 1); },
    // vetra card
    [](Holvex &h) { h.RK_Vetra_SamReset(kId, 1, &B1, Room(192)); },
    [](Holvex &h) { h.RK_Vetra_SamInitial(kId, 1, 1, In, In, 0); },
    [](Holvex &h) { h.RK_Vetra_SamGetInfo(kId, 1, Room(6), &U); },
    [](Holvex &h) { h.RK_Vetra_Request(kId, Room(8)); },
    [](Holvex &h) { h.RK_Vetra_ChangeKey(kId, In, 0, In, 0, Room(8)); },
    [](Holvex &h) { h.RK_Vetra_ReadPublicFile(kId, &L, Room(50)); },
    [](Holvex &h) { h.RK_Vetra_WritePublicFile(kId, 1, In); },
    [](Holvex &h) { h.RK_Vetra_ReadHolderFile(kId, 1, &L, Room(100)); },
    [](Holvex &h) { h.RK_Vetra_WriteHolderFile(kId, 1, In); },
    [](Holvex &h) { h.RK_Vetra_ReadUserFile(kId, 1, 0, 16, &L, Room(192)); },
    [](Holvex &h) { h.RK_Vetra_WriteUserFile(kId, 1, 0, 16, In); },
    [](Holvex &h) { h.RK_Vetra_Balance(kId, &U); },
    [](Holvex &h) { h.RK_Vetra_Debit(kId, 1, 100, In, Room(40)); },
    [](Holvex &h) { h.RK_Vetra_Consume(kId, 1, 100, In, Room(40)); },
    [](Holvex &h) { h.RK_Vetra_Record(kId, &L, Room(192)); },
};
// The op byte only reaches 0 to 255, so with more than 256 entries the later ones could never run.
// With fewer, the modulo maps several byte values to each entry.
const size_t kOpCount = sizeof kOps / sizeof kOps[0];

// Turns the input after the operation byte into one Garbage fault per reply.
void QueueReplies(emu::Reader &r, const uint8_t *p, const uint8_t *end)
{
    // Each reply needs at least a kind byte and one more byte, either the status or the length; a
    // lone trailing byte is ignored.
    while (p + 2 <= end) {
        uint8_t kind = *p++;
        uint8_t status = 0;
        // A status byte is read only for built frames whose kind has bit 0 set. Example: 01 07 03
        // AA BB CC gives status 0x07 and the ten-byte frame 00 0A 00 00 00 07 AA BB CC plus the
        // XOR. In 81 03 AA BB CC, bit 7 is set, so no status is read and AA BB CC is sent as
        // given.
        if (!(kind & 0x80) && (kind & 0x01) && p < end)
            status = *p++;
        // Input that ends after the kind or status byte has no length, so no reply is queued for
        // it.
        if (p >= end)
            break;
        // The length is a single byte, so a built reply can carry up to 255 data bytes, more than
        // kReply's 193, and its length field then claims more than any contracted output holds.
        size_t n = *p++;
        // A length past the end is clipped to what remains. Example: 80 05 AA BB queues the raw
        // frame AA BB.
        if (n > size_t(end - p))
            n = size_t(end - p);
        // Raw frames keep whatever length field and check byte the input gives them, so a
        // malformed frame reaches the library's parser unchanged.
        emu::Bytes frame = (kind & 0x80) ? emu::Bytes(p, p + n) : SoundFrame(status, p, n);
        r.inject({emu::Fault::Garbage, 0, frame});
        p += n;
    }
    r.inject({emu::Fault::Silence, 0, {}, 1 << 20});
}

emu::Reader *OpenReader(Holvex &h)
{
    // Runs once per process, from the static initialiser below, so the emulator is reset only
    // before the first run. Later runs rely on FreshLink and faults.clear instead.
    emu::Emulator &e = emu::Emulator::instance();
    e.reset();
    // Without an open link no operation could reach the emulator, so the process stops instead of
    // fuzzing calls that never parse a reply.
    if (h.RK_USBHIDInitial() != 1)
        abort();
    // The holder NDEF_Save writes and NDEF_Read fills.
    h.RK_NDEF_Initial();
    // The HF reader whose link and fault list each run resets.
    return e.hf();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Declared before reader, so hv is built first and is ready when OpenReader uses it; both last
    // for the whole process.
    static Holvex hv;
    static emu::Reader *reader = OpenReader(hv);
    // An empty input has no op byte, so nothing runs.
    if (size < 1)
        return 0;
    // The link is emptied and old faults are dropped before queueing, so leftovers from a previous
    // run cannot answer this run's requests.
    FreshLink(*reader);
    reader->faults.clear();
    // With a one-byte input the loop in QueueReplies queues nothing, so only the trailing Silence
    // fault is added.
    QueueReplies(*reader, data + 1, data + size);
    // Example: an op byte equal to kOpCount picks entry 0, RK_ComNewBound, just as byte 0 does.
    kOps[data[0] % kOpCount](hv);
    // Unused faults and the link are cleared again here, so the run frees every frame it queued,
    // including replies the operation never asked for.
    reader->faults.clear();
    FreshLink(*reader);
    return 0;
}
