// Java natives of class jholvex (default package): each calls the library's
// internal operation directly, as its Holvex member does, with Java arrays
// handed over through jniarray.h. The Java runtime binds them by their
// exported names; there is no load hook and no registration.
#include <jni.h>

// Generated from the Java class at build time: every definition below must
// match its declaration there.
#include "jholvex.h"

#include "DES3.h"
#include "PCComm.h"
#include "holvex.h"
#include "jdes.h"
#include "jniarray.h"
#include "untChinaIDV2.h"
#include "untDovr.h"
#include "untFelica.h"
#include "untFunction.h"
#include "untISO14443.h"
#include "untISO14443B.h"
#include "untISO15693.h"
#include "untKIVOcpu.h"
#include "untMifarePlus.h"
#include "untNDEF.h"
#include "untNDEFRW.h"
#include "untNTag.h"
#include "untReader.h"
#include "untSAM.h"
#include "untSLE4442.h"
#include "untTopAZ.h"

using jniarray::Bytes;
using jniarray::ExactBytes;
using jniarray::Ints;
using jniarray::Shorts;

// Every native below is declared through this macro. extern "C" keeps the exported symbol
// unmangled so the Java runtime can match it by name, and JNIEXPORT and JNICALL give the
// visibility and calling convention JNI expects. The result type is fixed at jint. In each name,
// "_1" stands for an underscore in the Java method name, so Java_jholvex_RK_1ComInitial binds
// jholvex.RK_ComInitial. Renaming either side breaks the binding, and that only shows up when the
// method is first called.
#define NATIVE extern "C" JNIEXPORT jint JNICALL

namespace {

using jdes::kNoArray;

// Java bytes are signed, and this reads them as 0..255: a Java byte of -56 reaches the operation
// as 200, and -1 as 255. Byte-sized counts go through it before they are used in a length check. A
// count above 127 is therefore checked as the large count it stands for, not as a negative one.
unsigned char u8(jbyte b) { return static_cast<unsigned char>(b); }
// Reinterprets the same way for 32-bit values: a jint of -1 becomes 4294967295 and -2 becomes
// 4294967294. Flash addresses and amounts use it because their operations take them unsigned.
unsigned int u32(jint v) { return static_cast<unsigned int>(v); }

// What an operation reads from an input array, for jniarray's check. Wide
// enough that no count a caller gives can overflow it.
long long times(long long count, long long size) { return count * size; }
// Texts longer than their field are cut by the operation, which then reads
// only the field's length.
long long atMost(long long len, long long field) { return len < field ? len : field; }
// Display images: one bit per pixel, eight rows of a column to a byte.
long long imageBytes(jbyte width, jbyte height) { return times(u8(width), u8(height)) / 8; }
// FeliCa service and node codes are 16-bit.
const long long FELICA_CODE_LEN = 2;

// The binding's own NDEF message holder, apart from the library's: records
// added through Java are not seen by Holvex callers, nor theirs by Java.
TLV *g_holder = nullptr;

}  // namespace

// ---- link and library level, DES ----

NATIVE Java_jholvex_RK_1GetDLLVersion(JNIEnv *, jobject)
{
    // Builds a temporary Holvex only to ask for its version. Nothing is kept between calls, and no
    // port or reader has to be open first.
    return Holvex().RK_GetDLLVersion();
}

// The key must reach DES_KEY_SIZE bytes and the input DES_BLOCK_SIZE bytes. The output is only
// null-checked, so it must already hold a block. A null or short array gives kNoArray (-1).
// Otherwise the result is 1 once the cipher has run, so no status from the cipher itself reaches
// Java.
NATIVE Java_jholvex_DES(JNIEnv *env, jobject, jbyte cModel, jbyteArray pkey, jbyteArray in,
                        jbyteArray out)
{
    // cModel is reinterpreted as an unsigned byte inside jdes::Des, so a Java byte of -1 selects
    // mode 255.
    return jdes::Des(env, cModel, pkey, in, out);
}

// Works like DES, except the key must reach DES3_KEY_SIZE bytes. It still handles exactly one
// DES_BLOCK_SIZE block per call, and a successful run returns 1.
NATIVE Java_jholvex_DES3(JNIEnv *env, jobject, jbyte cModel, jbyteArray pKey, jbyteArray pInData,
                         jbyteArray pOutData)
{
    return jdes::Des3(env, cModel, pKey, pInData, pOutData);
}

// Adds an IV that must reach DES_BLOCK_SIZE bytes. jdes::Des3Cbc hands the arrays to
// DES3_CBC_DeOrEncrypt in the order input, output, key, IV, which differs from the Java parameter
// order. Keep that mapping if either signature changes.
NATIVE Java_jholvex_DES3_1CBC(JNIEnv *env, jobject, jbyte cModel, jbyteArray pKey,
                              jbyteArray pInData, jbyteArray pOutData, jbyteArray pIV)
{
    // Returns kNoArray if any of the four arrays is null or short, and 1 otherwise.
    return jdes::Des3Cbc(env, cModel, pKey, pInData, pOutData, pIV);
}

NATIVE Java_jholvex_RK_1ComInitial(JNIEnv *, jobject, jint PortIndex, jint Bound)
{
    // PortIndex and Bound go to OpenPort_ unchanged, and its result is returned as is. No array is
    // involved, so this native never returns kNoArray itself.
    return OpenPort_(PortIndex, Bound);
}

NATIVE Java_jholvex_RK_1ComFree(JNIEnv *, jobject)
{
    // Closes the port opened by RK_ComInitial. It takes no reader ID, so it acts on whatever port
    // the library holds.
    return ClosePort_();
}

// Unlike Holvex::RK_SCANReader, leaves the interface selector as it was.
NATIVE Java_jholvex_RK_1SCANReader(JNIEnv *env, jobject, jobject FindReader)
{
    // target collects what FindScanTarget resolves from the Java FindReader object. It lives on
    // this stack frame for the whole scan and is handed to each visit by address, so it must not
    // outlive this call.
    jniarray::ScanTarget target;
    // If FindReader cannot be resolved, no scan starts and the native returns -1. That is the same
    // value kNoArray has elsewhere, so the caller cannot tell the two cases apart by the result.
    if (!jniarray::FindScanTarget(env, FindReader, target))
        return -1;
    // Visits every reader matching READER_VID and HF_READER_PID, calling VisitScanTarget with
    // &target for each one. The scan's own result goes back to Java unchanged.
    return HID_ScanReaderEach(READER_VID, HF_READER_PID, jniarray::VisitScanTarget, &target);
}

NATIVE Java_jholvex_RK_1USBHIDInitial(JNIEnv *, jobject)
{
    // Opens the reader found by the fixed vendor and product IDs. There is no reader number here,
    // unlike RK_USBHIDInitialEx2.
    return HID_OpenUSBPort_(READER_VID, HF_READER_PID);
}

NATIVE Java_jholvex_RK_1USBHIDInitialEx2(JNIEnv *, jobject, jint ReaderID)
{
    // ReaderID chooses among several readers that share the same vendor and product IDs. The value
    // is passed as given, with no range check here.
    return HID_OpenPortEx_(READER_VID, HF_READER_PID, ReaderID);
}

NATIVE Java_jholvex_RK_1USBHIDFree(JNIEnv *, jobject)
{
    // Closes the HID port. Use it after either HID open call.
    return HID_ClosePort_();
}

// ---- reader control ----

NATIVE Java_jholvex_RK_1ComNewBound(JNIEnv *, jobject, jint ReaderID, jint NewBound)
{
    // ReaderID and NewBound go to ChangeBound_ unchanged and in that order.
    return ChangeBound_(ReaderID, NewBound);
}

NATIVE Java_jholvex_RK_1SetReaderID(JNIEnv *, jobject, jint OldID, jint NewID)
{
    // OldID comes first and NewID second; both go through as plain ints.
    return RK_SetReaderID_(OldID, NewID);
}

NATIVE Java_jholvex_RK_1GetReaderID(JNIEnv *, jobject, jint ReaderID)
{
    // The result comes back only as the return value; no array is involved.
    return RK_GetReaderID_(ReaderID);
}

NATIVE Java_jholvex_RK_1GetReaderVersion(JNIEnv *, jobject, jint ReaderID)
{
    // The version is likewise carried in the return value alone.
    return Get_ReaderVersion_(ReaderID);
}

NATIVE Java_jholvex_RK_1GetReaderSerial(JNIEnv *env, jobject, jint ReaderID, jbyteArray ReaderSerial)
{
    // ReaderSerial is only null-checked, with no length demanded. The caller must size it for
    // everything GetReaderSerial_ writes.
    Bytes s(env, ReaderSerial);
    if (!s)
        return kNoArray;
    return GetReaderSerial_(ReaderID, s.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1GetReaderNo(JNIEnv *env, jobject, jint ReaderID, jbyteArray ReadeNo)
{
    // ReadeNo is null-checked only, as the serial array is, so its size is the caller's
    // responsibility.
    Bytes n(env, ReadeNo);
    if (!n)
        return kNoArray;
    return GetReaderNo_(ReaderID, n.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Buzzer(JNIEnv *, jobject, jint ReaderID, jint Time_ON, jint Time_OFF,
                               jint Cycle)
{
    // The on time, off time and cycle count go to Buzzer2_ unchanged; none is range-checked here.
    return Buzzer2_(ReaderID, Time_ON, Time_OFF, Cycle);
}

NATIVE Java_jholvex_RK_1Led(JNIEnv *, jobject, jint ReaderID, jint LEDIndex, jint Time_ON,
                            jint Time_OFF, jint Cycle, jint LedIndexOn)
{
    // LEDIndex comes first and LedIndexOn last, after the timing values. All six go through as
    // plain ints.
    return LED2_(ReaderID, LEDIndex, Time_ON, Time_OFF, Cycle, LedIndexOn);
}

// The text needs no terminating zero: the work area beyond the array is zero.
NATIVE Java_jholvex_RK_1LEDDisplay(JNIEnv *env, jobject, jint ReaderID, jint Alignment,
                                   jbyteArray LEDText)
{
    // The text array is only null-checked, so any length is accepted, an empty array included.
    Bytes t(env, LEDText);
    if (!t)
        return kNoArray;
    // Passed with as<char> because the display operation takes a character string rather than raw
    // bytes.
    return LEDDisplay_(ReaderID, Alignment, t.as<char>());
}

NATIVE Java_jholvex_RK_1AntennaStatus(JNIEnv *, jobject, jint ReaderID, jboolean Status)
{
    // Any nonzero jboolean counts as on, not only JNI_TRUE.
    return AntennaStatus_(ReaderID, Status != JNI_FALSE);
}

NATIVE Java_jholvex_RK_1SearchCardMode(JNIEnv *, jobject, jint ReaderID, jint Mode)
{
    // Mode goes to SearchCardMode_ unchanged.
    return SearchCardMode_(ReaderID, Mode);
}

NATIVE Java_jholvex_RK_1SearchCardModeEx(JNIEnv *, jobject, jint ReaderID, jint Mode, jint Param)
{
    // Takes the same Mode plus Param, which goes to the separate SearchCardMode_2.
    return SearchCardMode_2(ReaderID, Mode, Param);
}

NATIVE Java_jholvex_RK_1LFCard_1ReadID(JNIEnv *env, jobject, jint ReaderID, jbyteArray CardID)
{
    // CardID is null-checked only; the caller must size it for the ID the operation writes.
    Bytes id(env, CardID);
    if (!id)
        return kNoArray;
    return LFCard_ReadID_(ReaderID, id.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1WriteReaderMemory(JNIEnv *env, jobject, jint ReaderID, jint AddrBegin,
                                          jint DataLen, jbyteArray DataToWrite)
{
    // DataLen serves as both the minimum array length and the count written. A DataLen of 16 needs
    // at least 16 bytes; a longer array passes, but only DataLen is passed on.
    Bytes d(env, DataToWrite, DataLen);
    if (!d)
        return kNoArray;
    return WriteFlash(ReaderID, AddrBegin, DataLen, d.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ReadReaderMemory(JNIEnv *env, jobject, jint ReaderID, jint AddrBegin,
                                         jint DataLen, jbyteArray DataRead)
{
    // Unlike the write, DataLen is not compared with DataRead's length. The array must already
    // hold DataLen bytes.
    Bytes d(env, DataRead);
    if (!d)
        return kNoArray;
    return ReadFlash(ReaderID, AddrBegin, DataLen, d.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1HFSelectAntenna(JNIEnv *, jobject, jint ReaderID, jbyte AntennaID)
{
    // AntennaID goes through u8, so Java byte values from -128 to -1 arrive as 128 to 255.
    return SelectAntenna_(ReaderID, u8(AntennaID));
}

// ---- ISO 14443 A and Mifare Classic ----

// The card type goes through a local that starts at 0 and reaches element 0
// whatever the result.
NATIVE Java_jholvex_RK_1RequestCard(JNIEnv *env, jobject, jint ReaderID, jbyte RequestMode,
                                    jshortArray CardType)
{
    // Only element 0 is ever stored, so a one-element short array is enough.
    Shorts t(env, CardType);
    if (!t)
        return kNoArray;
    unsigned short type = 0;
    // The operation writes into the local, not into the Java array directly, so the array is
    // touched only by the store below.
    int r = RequestCard_(ReaderID, u8(RequestMode), &type);
    // Stored through as<unsigned short>, so a type above 32767 shows in Java as a negative short:
    // 0x8004, which is 32772, reads back as -32764.
    t.as<unsigned short>()[0] = type;
    // r comes back after the store. Check r to know whether element 0 holds a found type or just
    // the initial 0.
    return r;
}

NATIVE Java_jholvex_RK_1AntiCollide(JNIEnv *env, jobject, jint ReaderID, jbyteArray LenSNO,
                                    jbyteArray SNO)
{
    // LenSNO and SNO are both outputs and only null-checked. The operation reports the serial
    // number's length in one and its bytes in the other.
    Bytes len(env, LenSNO), sno(env, SNO);
    if (!len || !sno)
        return kNoArray;
    return AntiCollide_(ReaderID, len.as<unsigned char>(), sno.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1CardSelect(JNIEnv *env, jobject, jint ReaderID, jbyte LenSNO, jbyteArray SNO)
{
    // The signed byte LenSNO sets the minimum length of SNO. For a 4-byte serial number, SNO needs
    // at least 4 elements.
    Bytes sno(env, SNO, LenSNO);
    if (!sno)
        return kNoArray;
    // The same length goes on as signed char, keeping the Java byte's sign, while the serial
    // number goes as unsigned bytes.
    return CardSelect_(ReaderID, static_cast<signed char>(LenSNO), sno.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1DownLoadKey(JNIEnv *env, jobject, jint ReaderID, jint KeyIndex, jbyteArray Key)
{
    // The key is checked through ExactBytes against MIFARE_KEY_SIZE. That is the form used here
    // for card keys and passwords, rather than the minimum-length Bytes.
    ExactBytes k(env, Key, MIFARE_KEY_SIZE);
    if (!k)
        return kNoArray;
    // KeyIndex goes through unchanged as an int.
    return DownLoadKey_(ReaderID, KeyIndex, k.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1KeyDown_1Authorization(JNIEnv *, jobject, jint ReaderID, jbyte KeyMode,
                                               jint BlockAddr, jbyte KeyIndex)
{
    // KeyMode keeps its sign as signed char while KeyIndex is made unsigned with u8, so the two
    // byte parameters are treated differently. No array is involved.
    return KeyDown_Authorization_(ReaderID, static_cast<signed char>(KeyMode), BlockAddr,
                                  u8(KeyIndex));
}

NATIVE Java_jholvex_RK_1KeyAuthorization(JNIEnv *env, jobject, jint ReaderID, jbyte KeyMode,
                                         jint BlockAddr, jbyteArray Key)
{
    // The key is checked the same way as in RK_DownLoadKey, but it is handed over with this call
    // instead of by index.
    ExactBytes k(env, Key, MIFARE_KEY_SIZE);
    if (!k)
        return kNoArray;
    // KeyMode again keeps its sign, matching RK_KeyDown_Authorization.
    return KeyAuthorization_(ReaderID, static_cast<signed char>(KeyMode), BlockAddr,
                             k.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ReadaBlock(JNIEnv *env, jobject, jint ReaderID, jint BlockAddr, jint LenData,
                                   jbyteArray pData)
{
    // pData is null-checked only, and LenData is not compared with its length.
    Bytes d(env, pData);
    if (!d)
        return kNoArray;
    // LenData goes on unchanged as the count to read.
    return ReadaBlock_(ReaderID, BlockAddr, LenData, d.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1WriteaBlock(JNIEnv *env, jobject, jint ReaderID, jint BlockAddr,
                                    jint LenData, jbyteArray pData)
{
    // LenData is both the required minimum length of pData and the count written.
    Bytes d(env, pData, LenData);
    if (!d)
        return kNoArray;
    return WriteaBlock_(ReaderID, BlockAddr, LenData, d.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Purse_1Initial(JNIEnv *, jobject, jint ReaderID, jint BlockAddr, jint IniMoney)
{
    // IniMoney goes through as a signed int unchanged; the sign is not checked here.
    return Purse_Initial_(ReaderID, BlockAddr, IniMoney);
}

NATIVE Java_jholvex_RK_1Purse_1Read(JNIEnv *env, jobject, jint ReaderID, jint BlockAddr, jintArray Money)
{
    // Money is only null-checked. It needs at least the one int that Purse_Read_ writes through
    // its pointer.
    Ints m(env, Money);
    if (!m)
        return kNoArray;
    return Purse_Read_(ReaderID, BlockAddr, m.as<int>());
}

NATIVE Java_jholvex_RK_1Purse_1Decrease(JNIEnv *, jobject, jint ReaderID, jint BlockAddr,
                                        jint Decrement)
{
    // Decrement and Charge in the next native go through as signed ints with no range check here.
    return Purse_Decrease_(ReaderID, BlockAddr, Decrement);
}

NATIVE Java_jholvex_RK_1Purse_1Charge(JNIEnv *, jobject, jint ReaderID, jint BlockAddr, jint Charge)
{
    return Purse_Charge_(ReaderID, BlockAddr, Charge);
}

NATIVE Java_jholvex_RK_1CardHalt(JNIEnv *, jobject, jint ReaderID)
{
    // Halts the selected card; no array is involved, so the operation's result is all that comes
    // back.
    return CardHalt_(ReaderID);
}

NATIVE Java_jholvex_RK_1Restore(JNIEnv *, jobject, jint ReaderID, jint BlockAddr)
{
    // Restore and Transfer both take just a block address and pass it on unchanged.
    return Restore_(ReaderID, BlockAddr);
}

NATIVE Java_jholvex_RK_1Transfer(JNIEnv *, jobject, jint ReaderID, jint BlockAddr)
{
    return Transfer_(ReaderID, BlockAddr);
}

NATIVE Java_jholvex_RK_1AntiCollideAndSelect(JNIEnv *env, jobject, jint ReaderID, jbyte ReturnMode,
                                             jbyteArray CardMem, jbyteArray SNLen, jbyteArray SN)
{
    // All three outputs are only null-checked. ReturnMode goes through u8, so negative Java bytes
    // arrive as 128..255.
    Bytes mem(env, CardMem), len(env, SNLen), sn(env, SN);
    if (!mem || !len || !sn)
        return kNoArray;
    return AntiCollideAndSelect(ReaderID, u8(ReturnMode), mem.as<unsigned char>(),
                                len.as<unsigned char>(), sn.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1TypeA_1Reset(JNIEnv *env, jobject, jint ReaderID, jbyte Mode, jbyte MultiMode,
                                     jintArray rtLen, jbyteArray pData)
{
    // rtLen receives the length of the reset answer and pData the answer itself. Neither is sized
    // here, so pData must hold the longest answer.
    Ints len(env, rtLen);
    Bytes d(env, pData);
    if (!len || !d)
        return kNoArray;
    // Mode and MultiMode both go through u8 before the call.
    return TypeACPU_Reset(ReaderID, u8(Mode), u8(MultiMode), len.as<int>(), d.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1TypeA_1COS(JNIEnv *env, jobject, jint ReaderID, jint LenCOS,
                                   jbyteArray Com_COS, jintArray rtLen, jbyteArray pData)
{
    // LenCOS is both the minimum length of the command array and the command length sent. A 5-byte
    // command needs Com_COS of at least 5 bytes.
    Bytes cos(env, Com_COS, LenCOS);
    Ints len(env, rtLen);
    Bytes d(env, pData);
    if (!cos || !len || !d)
        return kNoArray;
    // The reply's length goes to element 0 of rtLen and its bytes to pData, which must be large
    // enough for any reply.
    return TypeACPU_COS(ReaderID, LenCOS, cos.as<unsigned char>(), len.as<int>(),
                        d.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1UltraLightRead(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                       jbyteArray pData)
{
    // The output is null-checked only; the caller sizes it for what UltraLightRead returns.
    Bytes d(env, pData);
    if (!d)
        return kNoArray;
    return UltraLightRead(ReaderID, BlockID, d.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1UltraLightWrite(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                        jbyteArray pData)
{
    // Writes a single page, so pData must reach ULTRALIGHT_PAGE_SIZE. A longer array also passes
    // the check.
    Bytes d(env, pData, ULTRALIGHT_PAGE_SIZE);
    if (!d)
        return kNoArray;
    return UltraLightWrite(ReaderID, BlockID, d.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1AntiCollide_1Level(JNIEnv *env, jobject, jint ReaderID, jint Leveln,
                                           jbyteArray LenSNO, jbyteArray SNO)
{
    Bytes len(env, LenSNO), sno(env, SNO);
    if (!len || !sno)
        return kNoArray;
    // LenSNO is reinterpreted as signed char here, whereas RK_AntiCollide passes the same kind of
    // array as unsigned char.
    return AntiCollide_Level_(ReaderID, Leveln, len.as<signed char>(), sno.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SelectCard_1Level(JNIEnv *env, jobject, jint ReaderID, jint Leveln,
                                          jbyteArray SAK)
{
    // SAK is an output and only null-checked.
    Bytes sak(env, SAK);
    if (!sak)
        return kNoArray;
    return SelectCard_Level_(ReaderID, Leveln, sak.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1RequestAntiandSelect(JNIEnv *env, jobject, jint ReaderID, jint SearchMode,
                                             jint RetMode, jshortArray ATQA, jbyteArray SAK,
                                             jbyteArray LenSNO, jbyteArray SNO)
{
    // ATQA is written through an unsigned short pointer, so values above 32767 read as negative
    // Java shorts, as in RK_RequestCard.
    Shorts atqa(env, ATQA);
    Bytes sak(env, SAK), len(env, LenSNO), sno(env, SNO);
    if (!atqa || !sak || !len || !sno)
        return kNoArray;
    // SearchMode and RetMode go through as ints, not bytes.
    return RequestAntiandSelect_(ReaderID, SearchMode, RetMode, atqa.as<unsigned short>(),
                                 sak.as<unsigned char>(), len.as<unsigned char>(),
                                 sno.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1WriteM1MultiBlock(JNIEnv *env, jobject, jint ReaderID, jint StartBlock,
                                          jint BlockNums, jint LenData, jbyteArray pData)
{
    // LenData sets the minimum length. BlockNums takes no part in the check, so only LenData bytes
    // are required, whatever block count is given.
    Bytes d(env, pData, LenData);
    if (!d)
        return kNoArray;
    return WriteM1MultiBlock_(ReaderID, StartBlock, BlockNums, LenData, d.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ReadM1MultiBlock(JNIEnv *env, jobject, jint ReaderID, jint StartBlock,
                                         jint BlockNums, jintArray LenData, jbyteArray pData)
{
    // LenData here is an int array that the operation fills, not a count as in the write.
    Ints len(env, LenData);
    Bytes d(env, pData);
    if (!len || !d)
        return kNoArray;
    return ReadM1MultiBlock_(ReaderID, StartBlock, BlockNums, len.as<int>(), d.as<unsigned char>());
}

// ---- SAM slots ----

NATIVE Java_jholvex_RK_1SAM_1ResetBaud(JNIEnv *, jobject, jint ReaderID, jint SAMIndex, jint BaudIndex)
{
    // BaudIndex goes to SAM_Bound. RK_SAM_ResetBaud and RK_SAM_PPSBaud differ only in which
    // operation they call.
    return SAM_Bound(ReaderID, SAMIndex, BaudIndex);
}

NATIVE Java_jholvex_RK_1SAM_1PPSBaud(JNIEnv *, jobject, jint ReaderID, jint SAMIndex, jint BaudIndex)
{
    // Passes SAMIndex and BaudIndex in the same order as RK_SAM_ResetBaud.
    return SAM_PPSBound(ReaderID, SAMIndex, BaudIndex);
}

NATIVE Java_jholvex_RK_1SAM_1PPSBaudEx(JNIEnv *, jobject, jint ReaderID, jint SamIndex,
                                       jint BaudIndex, jint Protocol)
{
    // Adds Protocol as a fourth int and calls SAM_PPSBaud2.
    return SAM_PPSBaud2(ReaderID, SamIndex, BaudIndex, Protocol);
}

NATIVE Java_jholvex_RK_1SAM_1Reset(JNIEnv *env, jobject, jint ReaderID, jint SAMIndex,
                                   jintArray rtLen, jbyteArray pData)
{
    // The reset answer's length goes to rtLen and its bytes to pData; both are null-checked only.
    Ints len(env, rtLen);
    Bytes d(env, pData);
    if (!len || !d)
        return kNoArray;
    return SAM_Reset(ReaderID, SAMIndex, len.as<int>(), d.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SAM_1ResetEx(JNIEnv *env, jobject, jint ReaderID, jint SamIndex,
                                     jbyte SAMVoltage, jintArray rtLen, jbyteArray pData)
{
    Ints len(env, rtLen);
    Bytes d(env, pData);
    if (!len || !d)
        return kNoArray;
    // SAMVoltage goes through u8 before SAM_Reset2; the other values are as in RK_SAM_Reset.
    return SAM_Reset2(ReaderID, SamIndex, u8(SAMVoltage), len.as<int>(), d.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SAM_1COS(JNIEnv *env, jobject, jint ReaderID, jint SAMIndex, jint LenCOS,
                                 jbyteArray Com_COS, jintArray rtLen, jbyteArray pData)
{
    // Checked as in RK_TypeA_COS: the command must reach LenCOS bytes, and SAMIndex picks the
    // slot.
    Bytes cos(env, Com_COS, LenCOS);
    Ints len(env, rtLen);
    Bytes d(env, pData);
    if (!cos || !len || !d)
        return kNoArray;
    return SAM_COS(ReaderID, SAMIndex, LenCOS, cos.as<unsigned char>(), len.as<int>(),
                   d.as<unsigned char>());
}

// ---- ISO 15693 ----

NATIVE Java_jholvex_RK_1ISO15693_1Inventory(JNIEnv *env, jobject, jint ReaderID, jbyteArray PData,
                                            jbyteArray PLen)
{
    // Both arrays are outputs and only null-checked; the inventory result's size is up to the
    // operation.
    Bytes d(env, PData), len(env, PLen);
    if (!d || !len)
        return kNoArray;
    return ISO15693_Inventory(ReaderID, d.as<unsigned char>(), len.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ISO15693_1Stay_1Quiet(JNIEnv *env, jobject, jint ReaderID, jbyteArray PUID)
{
    // The UID must reach ISO15693_UID_LEN bytes. Every ISO 15693 native below that addresses one
    // card checks its UID the same way.
    Bytes uid(env, PUID, ISO15693_UID_LEN);
    if (!uid)
        return kNoArray;
    return ISO15693_Stay_Quiet(ReaderID, uid.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ISO15693_1Select(JNIEnv *env, jobject, jint ReaderID, jbyte Model,
                                         jbyteArray PUID)
{
    Bytes uid(env, PUID, ISO15693_UID_LEN);
    if (!uid)
        return kNoArray;
    // Model goes through u8, as in every ISO 15693 native that takes one.
    return ISO15693_Select(ReaderID, u8(Model), uid.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ISO15693_1Reset_1To_1Ready(JNIEnv *env, jobject, jint ReaderID, jbyte Model,
                                                   jbyteArray PUID)
{
    Bytes uid(env, PUID, ISO15693_UID_LEN);
    if (!uid)
        return kNoArray;
    return ISO15693_Reset_To_Ready(ReaderID, u8(Model), uid.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ISO15693_1Read(JNIEnv *env, jobject, jint ReaderID, jbyte Model,
                                       jbyteArray PUID, jbyte StartBlockID, jbyte BlockNums,
                                       jbyteArray PData, jbyteArray PLen)
{
    // PData is not sized from BlockNums; it must already hold every block requested.
    Bytes uid(env, PUID, ISO15693_UID_LEN), d(env, PData), len(env, PLen);
    if (!uid || !d || !len)
        return kNoArray;
    // StartBlockID and BlockNums go through u8, so a Java byte of -1 asks for 255 blocks.
    return ISO15693_Read(ReaderID, u8(Model), uid.as<unsigned char>(), u8(StartBlockID),
                         u8(BlockNums), d.as<unsigned char>(), len.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ISO15693_1Write(JNIEnv *env, jobject, jint ReaderID, jbyte Model,
                                        jbyteArray PUID, jbyte BlockID, jbyte DataLen,
                                        jbyteArray PData)
{
    // u8(DataLen) is both the check and the length sent. A Java byte of -128 requires 128 bytes of
    // data.
    Bytes uid(env, PUID, ISO15693_UID_LEN), d(env, PData, u8(DataLen));
    if (!uid || !d)
        return kNoArray;
    return ISO15693_Write(ReaderID, u8(Model), uid.as<unsigned char>(), u8(BlockID), u8(DataLen),
                          d.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ISO15693_1Lock_1Block(JNIEnv *env, jobject, jint ReaderID, jbyte Model,
                                              jbyteArray PUID, jbyte BlockID)
{
    Bytes uid(env, PUID, ISO15693_UID_LEN);
    if (!uid)
        return kNoArray;
    // Locks the block given by the u8 of BlockID; no data array is involved.
    return ISO15693_Lock_Block(ReaderID, u8(Model), uid.as<unsigned char>(), u8(BlockID));
}

NATIVE Java_jholvex_RK_1ISO15693_1Write_1AFI(JNIEnv *env, jobject, jint ReaderID, jbyte Model,
                                             jbyteArray PUID, jbyte AFI)
{
    Bytes uid(env, PUID, ISO15693_UID_LEN);
    if (!uid)
        return kNoArray;
    // AFI goes through u8 before the call; the UID is checked as elsewhere.
    return ISO15693_Write_AFI(ReaderID, u8(Model), uid.as<unsigned char>(), u8(AFI));
}

NATIVE Java_jholvex_RK_1ISO15693_1Lock_1AFI(JNIEnv *env, jobject, jint ReaderID, jbyte Model,
                                            jbyteArray PUID)
{
    Bytes uid(env, PUID, ISO15693_UID_LEN);
    if (!uid)
        return kNoArray;
    return ISO15693_Lock_AFI(ReaderID, u8(Model), uid.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ISO15693_1Write_1DSFID(JNIEnv *env, jobject, jint ReaderID, jbyte Model,
                                               jbyteArray PUID, jbyte DSFID)
{
    Bytes uid(env, PUID, ISO15693_UID_LEN);
    if (!uid)
        return kNoArray;
    // DSFID is likewise reinterpreted with u8.
    return ISO15693_Write_DSFID(ReaderID, u8(Model), uid.as<unsigned char>(), u8(DSFID));
}

NATIVE Java_jholvex_RK_1ISO15693_1Lock_1DSFID(JNIEnv *env, jobject, jint ReaderID, jbyte Model,
                                              jbyteArray PUID)
{
    Bytes uid(env, PUID, ISO15693_UID_LEN);
    if (!uid)
        return kNoArray;
    return ISO15693_Lock_DSFID(ReaderID, u8(Model), uid.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ISO15693_1Get_1System_1Information(JNIEnv *env, jobject, jint ReaderID,
                                                           jbyte Model, jbyteArray PUID,
                                                           jbyteArray PData, jbyteArray PLen)
{
    // System information comes back in PData, with its length in PLen; both are null-checked only.
    Bytes uid(env, PUID, ISO15693_UID_LEN), d(env, PData), len(env, PLen);
    if (!uid || !d || !len)
        return kNoArray;
    return ISO15693_Get_System_Information(ReaderID, u8(Model), uid.as<unsigned char>(),
                                           d.as<unsigned char>(), len.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ISO15693_1Get_1Block_1Security(JNIEnv *env, jobject, jint ReaderID,
                                                       jbyte Model, jbyteArray PUID,
                                                       jbyte StartBlockID, jbyte BlockNums,
                                                       jbyteArray PData, jbyteArray PLen)
{
    Bytes uid(env, PUID, ISO15693_UID_LEN), d(env, PData), len(env, PLen);
    if (!uid || !d || !len)
        return kNoArray;
    // StartBlockID and BlockNums go through u8. PData must hold the security status of every block
    // requested.
    return ISO15693_Get_Block_Security(ReaderID, u8(Model), uid.as<unsigned char>(),
                                       u8(StartBlockID), u8(BlockNums), d.as<unsigned char>(),
                                       len.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ISO15693_1Multi_1Inventory(JNIEnv *env, jobject, jint ReaderID,
                                                   jbyte AFIEnable, jbyte AFI, jbyteArray PData,
                                                   jbyteArray PLen)
{
    Bytes d(env, PData), len(env, PLen);
    if (!d || !len)
        return kNoArray;
    // AFIEnable and AFI go through u8. No UID is needed because this addresses every card in the
    // field.
    return ISO15693_Multi_Inventory(ReaderID, u8(AFIEnable), u8(AFI), d.as<unsigned char>(),
                                    len.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ISO15693_1MultiWrite(JNIEnv *env, jobject, jint ReaderID, jbyte Model,
                                             jbyteArray PUID, jbyte BlockID, jbyte BlockNums,
                                             jbyte DataLen, jbyteArray PData)
{
    // Only u8(DataLen) enters the check. BlockNums is passed on but does not size the data array.
    Bytes uid(env, PUID, ISO15693_UID_LEN), d(env, PData, u8(DataLen));
    if (!uid || !d)
        return kNoArray;
    return ISO15693_MultiWrite(ReaderID, u8(Model), uid.as<unsigned char>(), u8(BlockID),
                               u8(BlockNums), u8(DataLen), d.as<unsigned char>());
}

// ---- ISO 14443 B tags ----

NATIVE Java_jholvex_RK_1TypeB_1Request(JNIEnv *env, jobject, jint ReaderID, jbyte Mode,
                                       jbyteArray Attrib, jintArray rtLen, jbyteArray pData)
{
    // Attrib must reach TYPEB_ATTRIB_SIZE bytes; rtLen and pData receive the answer.
    Bytes Attrib_(env, Attrib, TYPEB_ATTRIB_SIZE);
    Ints rtLen_(env, rtLen);
    Bytes pData_(env, pData);
    if (!Attrib_ || !rtLen_ || !pData_)
        return kNoArray;
    return TypeB_Request(ReaderID, u8(Mode), Attrib_.as<unsigned char>(), rtLen_.as<int>(),
                         pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1TypeB_1ResetEx(JNIEnv *env, jobject, jint ReaderID, jbyte Mode,
                                       jbyteArray Attrib, jintArray rtLen, jbyteArray pData)
{
    // Checks the same arrays as RK_TypeB_Request.
    Bytes Attrib_(env, Attrib, TYPEB_ATTRIB_SIZE);
    Ints rtLen_(env, rtLen);
    Bytes pData_(env, pData);
    if (!Attrib_ || !rtLen_ || !pData_)
        return kNoArray;
    // Calls the same TypeB_Request as RK_TypeB_Request with the same arguments, so the two Java
    // methods behave alike.
    return TypeB_Request(ReaderID, u8(Mode), Attrib_.as<unsigned char>(), rtLen_.as<int>(),
                         pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1TypeB_1Reset(JNIEnv *env, jobject, jint ReaderID, jbyte Mode,
                                     jintArray rtLen, jbyteArray pData)
{
    Ints rtLen_(env, rtLen);
    Bytes pData_(env, pData);
    if (!rtLen_ || !pData_)
        return kNoArray;
    // Calls TypeB_Reset_, which takes no Attrib array.
    return TypeB_Reset_(ReaderID, u8(Mode), rtLen_.as<int>(), pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1TypeB_1COS(JNIEnv *env, jobject, jint ReaderID, jint LenCOS,
                                   jbyteArray Com_COS, jintArray rtLen, jbyteArray pData)
{
    // The command must reach LenCOS bytes, as for Type A.
    Bytes Com_COS_(env, Com_COS, LenCOS);
    Ints rtLen_(env, rtLen);
    Bytes pData_(env, pData);
    if (!Com_COS_ || !rtLen_ || !pData_)
        return kNoArray;
    // Uses TypeACPU_COS, the same operation RK_TypeA_COS uses; nothing here differs for Type B.
    return TypeACPU_COS(ReaderID, LenCOS, Com_COS_.as<unsigned char>(), rtLen_.as<int>(),
                        pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1TypeB_1Halt(JNIEnv *env, jobject, jint ReaderID, jbyteArray PUPI)
{
    // PUPI must reach TYPEB_PUPI_SIZE bytes.
    Bytes PUPI_(env, PUPI, TYPEB_PUPI_SIZE);
    if (!PUPI_)
        return kNoArray;
    // The halt is carried out by TypeB_Sleep_.
    return TypeB_Sleep_(ReaderID, PUPI_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1AT88RF020_1Check(JNIEnv *env, jobject, jint ReaderID, jbyteArray Key)
{
    // The AT88RF020 key is checked with ExactBytes against AT88RF020_KEY_SIZE.
    ExactBytes Key_(env, Key, AT88RF020_KEY_SIZE);
    if (!Key_)
        return kNoArray;
    return AT88RF020_Check_(ReaderID, Key_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1AT88RF020_1Read(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                        jbyteArray pData)
{
    // The read output is only null-checked.
    Bytes pData_(env, pData);
    if (!pData_)
        return kNoArray;
    return AT88RF020_Read_(ReaderID, BlockID, pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1AT88RF020_1Write(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                         jbyteArray pData)
{
    // Writes one block, so pData must reach AT88RF020_BLOCK_SIZE.
    Bytes pData_(env, pData, AT88RF020_BLOCK_SIZE);
    if (!pData_)
        return kNoArray;
    return AT88RF020_Write_(ReaderID, BlockID, pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1AT88RF020_1Lock(JNIEnv *env, jobject, jint ReaderID, jbyteArray LockByte)
{
    // The lock bytes are an input and must reach AT88RF020_LOCK_SIZE.
    Bytes LockByte_(env, LockByte, AT88RF020_LOCK_SIZE);
    if (!LockByte_)
        return kNoArray;
    return AT88RF020_Lock_(ReaderID, LockByte_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1AT88RF020_1Count(JNIEnv *env, jobject, jint ReaderID, jbyteArray Signature)
{
    // Here the signature is an input, required to reach AT88RF020_SIGNATURE_SIZE. In
    // RK_NTag_ReadSignature the signature array is only null-checked instead.
    Bytes Signature_(env, Signature, AT88RF020_SIGNATURE_SIZE);
    if (!Signature_)
        return kNoArray;
    return AT88RF020_Count_(ReaderID, Signature_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1AT88RF020_1DeSel(JNIEnv *, jobject, jint ReaderID)
{
    return AT88RF020_DeSel_(ReaderID);
}

NATIVE Java_jholvex_RK_1AT88RF020_1ReadMulti(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                             jint BlockNums, jintArray LenData, jbyteArray pData)
{
    Ints LenData_(env, LenData);
    Bytes pData_(env, pData);
    if (!LenData_ || !pData_)
        return kNoArray;
    // LenData receives the length read, and pData must hold BlockNums blocks.
    return AT88RF020_ReadMulti_(ReaderID, BlockID, BlockNums, LenData_.as<int>(),
                                pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1AT88RF020_1WriteMulti(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                              jint BlockNums, jint LenData, jbyteArray pData)
{
    // LenData is the minimum length and the count written; BlockNums is not checked against it.
    Bytes pData_(env, pData, LenData);
    if (!pData_)
        return kNoArray;
    return AT88RF020_WriteMulti_(ReaderID, BlockID, BlockNums, LenData, pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ST_1Active(JNIEnv *env, jobject, jint ReaderID, jbyteArray ChipID)
{
    // ChipID is only null-checked.
    Bytes ChipID_(env, ChipID);
    if (!ChipID_)
        return kNoArray;
    return ST_Active_(ReaderID, ChipID_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ST_1DeActive(JNIEnv *, jobject, jint ReaderID)
{
    return ST_DeActive_(ReaderID);
}

NATIVE Java_jholvex_RK_1SR176_1GetUID(JNIEnv *env, jobject, jint ReaderID, jbyteArray UID)
{
    // The UID output is only null-checked.
    Bytes UID_(env, UID);
    if (!UID_)
        return kNoArray;
    return SR176_GetUID_(ReaderID, UID_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SR176_1Read(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                    jbyteArray pData)
{
    Bytes pData_(env, pData);
    if (!pData_)
        return kNoArray;
    return SR176_Read_(ReaderID, BlockID, pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SR176_1Write(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                     jbyteArray pData)
{
    // Writes one block, so pData must reach SR176_BLOCK_SIZE.
    Bytes pData_(env, pData, SR176_BLOCK_SIZE);
    if (!pData_)
        return kNoArray;
    return SR176_Write_(ReaderID, BlockID, pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SR176_1Lock(JNIEnv *, jobject, jint ReaderID, jbyte LockByte)
{
    // The lock value goes through u8 as a single byte, with no array.
    return SR176_Lock_(ReaderID, u8(LockByte));
}

NATIVE Java_jholvex_RK_1SR176_1LockStatus(JNIEnv *env, jobject, jint ReaderID, jbyteArray LockByte)
{
    // Unlike RK_SR176_Lock, the lock state comes back through a byte array that is only
    // null-checked.
    Bytes LockByte_(env, LockByte);
    if (!LockByte_)
        return kNoArray;
    return SR176_LockStatus_(ReaderID, LockByte_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SR176_1ReadMulti(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                         jint BlockNums, jintArray LenData, jbyteArray pData)
{
    Ints LenData_(env, LenData);
    Bytes pData_(env, pData);
    if (!LenData_ || !pData_)
        return kNoArray;
    return SR176_ReadMulti_(ReaderID, BlockID, BlockNums, LenData_.as<int>(),
                            pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SR176_1WriteMulti(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                          jint BlockNums, jint LenData, jbyteArray pData)
{
    // As in the other multi-block writes, only LenData bytes are required.
    Bytes pData_(env, pData, LenData);
    if (!pData_)
        return kNoArray;
    return SR176_WriteMulti_(ReaderID, BlockID, BlockNums, LenData, pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SR512_1Read(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                    jbyteArray pData)
{
    Bytes pData_(env, pData);
    if (!pData_)
        return kNoArray;
    return SR512_Read_(ReaderID, BlockID, pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SR512_1Write(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                     jbyteArray pData)
{
    // Writes one block, so pData must reach SR512_BLOCK_SIZE.
    Bytes pData_(env, pData, SR512_BLOCK_SIZE);
    if (!pData_)
        return kNoArray;
    return SR512_Write_(ReaderID, BlockID, pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SRIX4K_1Check(JNIEnv *env, jobject, jint ReaderID, jbyteArray Key,
                                      jbyteArray Signature)
{
    // The key is checked with ExactBytes against SRIX4K_KEY_SIZE, while Signature is only
    // null-checked.
    ExactBytes Key_(env, Key, SRIX4K_KEY_SIZE);
    Bytes Signature_(env, Signature);
    if (!Key_ || !Signature_)
        return kNoArray;
    return SRIX4K_Check_(ReaderID, Key_.as<unsigned char>(), Signature_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SR512_1GetUID(JNIEnv *env, jobject, jint ReaderID, jbyteArray UID)
{
    Bytes UID_(env, UID);
    if (!UID_)
        return kNoArray;
    return SR512_GetUID_(ReaderID, UID_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SR512_1Lock(JNIEnv *, jobject, jint ReaderID, jshort LockByte)
{
    // The lock value is a 16-bit short here, reinterpreted as unsigned: Java -1 arrives as 65535.
    return SR512_Lock_(ReaderID, static_cast<unsigned short>(LockByte));
}

NATIVE Java_jholvex_RK_1SR512_1LockStatus(JNIEnv *env, jobject, jint ReaderID, jshortArray LockByte)
{
    // The lock status is written through an unsigned short pointer into a short array, which is
    // only null-checked.
    Shorts LockByte_(env, LockByte);
    if (!LockByte_)
        return kNoArray;
    return SR512_LockStatus_(ReaderID, LockByte_.as<unsigned short>());
}

NATIVE Java_jholvex_RK_1SR512_1ReadMulti(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                         jint BlockNums, jintArray LenData, jbyteArray pData)
{
    Ints LenData_(env, LenData);
    Bytes pData_(env, pData);
    if (!LenData_ || !pData_)
        return kNoArray;
    return SR512_ReadMulti_(ReaderID, BlockID, BlockNums, LenData_.as<int>(),
                            pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SR512_1WriteMulti(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                          jint BlockNums, jint LenData, jbyteArray pData)
{
    Bytes pData_(env, pData, LenData);
    if (!pData_)
        return kNoArray;
    return SR512_WriteMulti_(ReaderID, BlockID, BlockNums, LenData, pData_.as<unsigned char>());
}

// ---- MIFARE Plus ----

NATIVE Java_jholvex_RK_1MFP_1L0_1WritePerso(JNIEnv *env, jobject, jint ReaderID, jint Address,
                                            jbyteArray pData)
{
    // A personalisation write covers one block, so pData must reach MPLUS_BLOCK_SIZE.
    Bytes pData_(env, pData, MPLUS_BLOCK_SIZE);
    if (!pData_)
        return kNoArray;
    return MPlus_L0_Write_(ReaderID, Address, pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1MFP_1L0_1CommitPerso(JNIEnv *, jobject, jint ReaderID)
{
    // Takes no data and calls MPlus_L0_To_L13_ with the reader ID only.
    return MPlus_L0_To_L13_(ReaderID);
}

NATIVE Java_jholvex_RK_1MFP_1SwitchToLevel(JNIEnv *env, jobject, jint ReaderID, jint DesLevel,
                                           jbyteArray SwitchKey)
{
    // SwitchKey is checked with ExactBytes against MPLUS_KEY_SIZE, and DesLevel goes through
    // unchanged.
    ExactBytes SwitchKey_(env, SwitchKey, MPLUS_KEY_SIZE);
    if (!SwitchKey_)
        return kNoArray;
    return MPlus_L0_To_L23_(ReaderID, DesLevel, SwitchKey_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1MFP_1L3_1Authorization(JNIEnv *env, jobject, jint ReaderID, jint KeyMode,
                                               jint BlockID, jbyteArray Key)
{
    // L3 keys are checked the same way.
    ExactBytes Key_(env, Key, MPLUS_KEY_SIZE);
    if (!Key_)
        return kNoArray;
    return MPlus_L3_Authorization_(ReaderID, KeyMode, BlockID, Key_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1MFP_1L3_1Read(JNIEnv *env, jobject, jint ReaderID, jint StartBlock,
                                      jint BlockNums, jintArray DataLen, jbyteArray pData)
{
    // DataLen receives the count read; pData is not sized from BlockNums.
    Ints DataLen_(env, DataLen);
    Bytes pData_(env, pData);
    if (!DataLen_ || !pData_)
        return kNoArray;
    return MPlus_L3_Read_(ReaderID, StartBlock, BlockNums, DataLen_.as<int>(),
                          pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1MFP_1L3_1Write(JNIEnv *env, jobject, jint ReaderID, jint StartBlock,
                                       jint BlockNums, jbyteArray pData)
{
    // times multiplies in long long, so BlockNums 3 needs 3 times MPLUS_BLOCK_SIZE bytes. Even
    // BlockNums 2147483647 cannot wrap. BlockNums is a jint here and is not passed through u8.
    Bytes pData_(env, pData, times(BlockNums, MPLUS_BLOCK_SIZE));
    if (!pData_)
        return kNoArray;
    return MPlus_L3_Write_(ReaderID, StartBlock, BlockNums, pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1MFP_1L3_1Purse_1Initial(JNIEnv *, jobject, jint ReaderID, jint BlockID,
                                                jint InitialValue)
{
    // InitialValue goes through as a signed int.
    return MPlus_L3_Purse_Initial_(ReaderID, BlockID, InitialValue);
}

NATIVE Java_jholvex_RK_1MFP_1L3_1Purse_1Read(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                             jintArray Value)
{
    // Value receives the balance through an int pointer.
    Ints Value_(env, Value);
    if (!Value_)
        return kNoArray;
    return MPlus_L3_Purse_Read_(ReaderID, BlockID, Value_.as<int>());
}

NATIVE Java_jholvex_RK_1MFP_1L3_1Purse_1Charge(JNIEnv *, jobject, jint ReaderID, jint BlockID,
                                               jint Value)
{
    return MPlus_L3_Purse_Charge_(ReaderID, BlockID, Value);
}

NATIVE Java_jholvex_RK_1MFP_1L3_1Purse_1Decrease(JNIEnv *, jobject, jint ReaderID, jint BlockID,
                                                 jint Value)
{
    return MPlus_L3_Purse_Decrease_(ReaderID, BlockID, Value);
}

NATIVE Java_jholvex_RK_1MFP_1L3_1Purse_1Backup(JNIEnv *, jobject, jint ReaderID, jint BlockID,
                                               jint DesBlockID)
{
    // Copies the value from BlockID to DesBlockID; both are plain ints.
    return MPlus_L3_Purse_Backup_(ReaderID, BlockID, DesBlockID);
}

NATIVE Java_jholvex_RK_1MFP_1Authorization_1First(JNIEnv *env, jobject, jint ReaderID,
                                                  jint AESKeyAddr, jbyteArray AESKey)
{
    // The First and Follow authorizations check their AES key the same way and differ only in the
    // operation called.
    ExactBytes AESKey_(env, AESKey, MPLUS_KEY_SIZE);
    if (!AESKey_)
        return kNoArray;
    return MPlus_Authorization_First_(ReaderID, AESKeyAddr, AESKey_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1MFP_1Authorization_1Follow(JNIEnv *env, jobject, jint ReaderID,
                                                   jint AESKeyAddr, jbyteArray AESKey)
{
    ExactBytes AESKey_(env, AESKey, MPLUS_KEY_SIZE);
    if (!AESKey_)
        return kNoArray;
    return MPlus_Authorization_Follow_(ReaderID, AESKeyAddr, AESKey_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1MFP_1CommonRead(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                        jint BlockNums, jintArray DataLen, jbyteArray pData)
{
    // Like the L3 read, the output is not sized from BlockNums.
    Ints DataLen_(env, DataLen);
    Bytes pData_(env, pData);
    if (!DataLen_ || !pData_)
        return kNoArray;
    return MPlus_CommonRead_(ReaderID, BlockID, BlockNums, DataLen_.as<int>(),
                             pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1MFP_1CommonWrite(JNIEnv *env, jobject, jint ReaderID, jint BlockID,
                                         jint BlockNums, jbyteArray pData)
{
    // Uses the same block-count arithmetic as RK_MFP_L3_Write.
    Bytes pData_(env, pData, times(BlockNums, MPLUS_BLOCK_SIZE));
    if (!pData_)
        return kNoArray;
    return MPlus_CommonWrite_(ReaderID, BlockID, BlockNums, pData_.as<unsigned char>());
}

// ---- Topaz ----

NATIVE Java_jholvex_RK_1TOPAZ_1ReadUID(JNIEnv *env, jobject, jint ReaderID, jbyteArray HR0,
                                       jbyteArray HR1, jintArray DataLenRet, jbyteArray pDataRet)
{
    Bytes HR0_(env, HR0);
    Bytes HR1_(env, HR1);
    Ints DataLenRet_(env, DataLenRet);
    Bytes pDataRet_(env, pDataRet);
    // HR0, HR1, the length and the data are all outputs, each only null-checked.
    if (!HR0_ || !HR1_ || !DataLenRet_ || !pDataRet_)
        return kNoArray;
    return TOPAZ_ReadUID(ReaderID, HR0_.as<unsigned char>(), HR1_.as<unsigned char>(),
                         DataLenRet_.as<int>(), pDataRet_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1TOPAZ_1ReadAll(JNIEnv *env, jobject, jint ReaderID, jbyteArray UID,
                                       jintArray DataLenRet, jbyteArray pDataRet)
{
    // The UID must reach TOPAZ_UID_LEN bytes; every Topaz native below that takes a UID checks it
    // the same way.
    Bytes UID_(env, UID, TOPAZ_UID_LEN);
    Ints DataLenRet_(env, DataLenRet);
    Bytes pDataRet_(env, pDataRet);
    if (!UID_ || !DataLenRet_ || !pDataRet_)
        return kNoArray;
    return TOPAZ_ReadAll(ReaderID, UID_.as<unsigned char>(), DataLenRet_.as<int>(),
                         pDataRet_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1TOPAZ_1ReadByte(JNIEnv *env, jobject, jint ReaderID, jbyteArray UID,
                                        jbyte BlockID, jbyte ByteAddr, jbyteArray pDataRet)
{
    Bytes UID_(env, UID, TOPAZ_UID_LEN);
    Bytes pDataRet_(env, pDataRet);
    if (!UID_ || !pDataRet_)
        return kNoArray;
    // BlockID and ByteAddr go through u8.
    return TOPAZ_ReadByte(ReaderID, UID_.as<unsigned char>(), u8(BlockID), u8(ByteAddr),
                          pDataRet_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1TOPAZ_1WriteByteAfterErase(JNIEnv *env, jobject, jint ReaderID,
                                                   jbyteArray UID, jbyte BlockID, jbyte ByteAddr,
                                                   jbyte DataWrite, jbyteArray pDataRet)
{
    Bytes UID_(env, UID, TOPAZ_UID_LEN);
    Bytes pDataRet_(env, pDataRet);
    if (!UID_ || !pDataRet_)
        return kNoArray;
    // The single byte to write goes through u8, and pDataRet receives the card's answer.
    return TOPAZ_WriteByteAfterErase(ReaderID, UID_.as<unsigned char>(), u8(BlockID), u8(ByteAddr),
                                     u8(DataWrite), pDataRet_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1TOPAZ_1WriteByteWithoutErase(JNIEnv *env, jobject, jint ReaderID,
                                                     jbyteArray UID, jbyte BlockID, jbyte ByteAddr,
                                                     jbyte DataWrite, jbyteArray pDataRet)
{
    Bytes UID_(env, UID, TOPAZ_UID_LEN);
    Bytes pDataRet_(env, pDataRet);
    if (!UID_ || !pDataRet_)
        return kNoArray;
    return TOPAZ_WriteByteWithoutErase(ReaderID, UID_.as<unsigned char>(), u8(BlockID),
                                       u8(ByteAddr), u8(DataWrite), pDataRet_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1TOPAZ_1ReadSegment(JNIEnv *env, jobject, jint ReaderID, jbyteArray UID,
                                           jbyte Segment, jintArray DataLenRet, jbyteArray pDataRet)
{
    Bytes UID_(env, UID, TOPAZ_UID_LEN);
    Ints DataLenRet_(env, DataLenRet);
    Bytes pDataRet_(env, pDataRet);
    if (!UID_ || !DataLenRet_ || !pDataRet_)
        return kNoArray;
    // Segment goes through u8, and the length read comes back in DataLenRet.
    return TOPAZ_ReadSegment(ReaderID, UID_.as<unsigned char>(), u8(Segment), DataLenRet_.as<int>(),
                             pDataRet_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1TOPAZ_1ReadBlock(JNIEnv *env, jobject, jint ReaderID, jbyteArray UID,
                                         jbyte BlockID, jbyteArray pDataRet)
{
    Bytes UID_(env, UID, TOPAZ_UID_LEN);
    Bytes pDataRet_(env, pDataRet);
    if (!UID_ || !pDataRet_)
        return kNoArray;
    return TOPAZ_ReadBlock(ReaderID, UID_.as<unsigned char>(), u8(BlockID),
                           pDataRet_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1TOPAZ_1WriteBlockAfterErase(JNIEnv *env, jobject, jint ReaderID,
                                                    jbyteArray UID, jbyte BlockID,
                                                    jbyteArray DataWrite, jbyteArray pDataRet)
{
    Bytes UID_(env, UID, TOPAZ_UID_LEN);
    // Block writes need DataWrite to reach TOPAZ_BLOCK_LEN bytes.
    Bytes DataWrite_(env, DataWrite, TOPAZ_BLOCK_LEN);
    Bytes pDataRet_(env, pDataRet);
    if (!UID_ || !DataWrite_ || !pDataRet_)
        return kNoArray;
    return TOPAZ_WriteBlockAfterErase(ReaderID, UID_.as<unsigned char>(), u8(BlockID),
                                      DataWrite_.as<unsigned char>(),
                                      pDataRet_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1TOPAZ_1WriteBlockWithoutErase(JNIEnv *env, jobject, jint ReaderID,
                                                      jbyteArray UID, jbyte BlockID,
                                                      jbyteArray DataWrite, jbyteArray pDataRet)
{
    Bytes UID_(env, UID, TOPAZ_UID_LEN);
    // Checked exactly as in the erasing block write; only the operation called differs.
    Bytes DataWrite_(env, DataWrite, TOPAZ_BLOCK_LEN);
    Bytes pDataRet_(env, pDataRet);
    if (!UID_ || !DataWrite_ || !pDataRet_)
        return kNoArray;
    return TOPAZ_WriteBlockWithoutErase(ReaderID, UID_.as<unsigned char>(), u8(BlockID),
                                        DataWrite_.as<unsigned char>(),
                                        pDataRet_.as<unsigned char>());
}

// ---- FeliCa ----

NATIVE Java_jholvex_RK_1Felica_1Polling(JNIEnv *env, jobject, jint ReaderID, jshort SystemCode,
                                        jbyte RequestCode, jbyte Slot, jbyteArray IDM,
                                        jbyteArray PMm, jbyteArray RequestData)
{
    Bytes IDM_(env, IDM);
    Bytes PMm_(env, PMm);
    Bytes RequestData_(env, RequestData);
    // IDM, PMm and RequestData are outputs, each only null-checked.
    if (!IDM_ || !PMm_ || !RequestData_)
        return kNoArray;
    // SystemCode is reinterpreted as unsigned short, so Java (short)0xFFFF, which is -1, arrives
    // as 65535.
    return Felica_Polling(ReaderID, static_cast<unsigned short>(SystemCode), u8(RequestCode),
                          u8(Slot), IDM_.as<unsigned char>(), PMm_.as<unsigned char>(),
                          RequestData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Felica_1RequestService(JNIEnv *env, jobject, jint ReaderID, jbyteArray IDM,
                                               jbyte NumbersOfCode, jbyteArray NodeList,
                                               jbyteArray NodeKeyList)
{
    // IDM must reach FELICA_IDM_LEN; every later FeliCa native checks it the same way.
    Bytes IDM_(env, IDM, FELICA_IDM_LEN);
    // The node list takes two bytes per code. NumbersOfCode 4 needs 8 bytes, 0 accepts an empty
    // array, and a Java byte of -1 means 255 codes and 510 bytes.
    Bytes NodeList_(env, NodeList, times(u8(NumbersOfCode), FELICA_CODE_LEN));
    // NodeKeyList is only null-checked and not sized from NumbersOfCode.
    Bytes NodeKeyList_(env, NodeKeyList);
    if (!IDM_ || !NodeList_ || !NodeKeyList_)
        return kNoArray;
    return Felica_RequestService(ReaderID, IDM_.as<unsigned char>(), u8(NumbersOfCode),
                                 NodeList_.as<unsigned char>(), NodeKeyList_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Felica_1RequestResponse(JNIEnv *env, jobject, jint ReaderID, jbyteArray IDM,
                                                jbyteArray Mode)
{
    Bytes IDM_(env, IDM, FELICA_IDM_LEN);
    Bytes Mode_(env, Mode);
    if (!IDM_ || !Mode_)
        return kNoArray;
    return Felica_RequestResponse(ReaderID, IDM_.as<unsigned char>(), Mode_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Felica_1ReadWithoutEncryption(JNIEnv *env, jobject, jint ReaderID,
                                                      jbyteArray IDM, jbyte NumberofService,
                                                      jbyteArray ServiceCodeList,
                                                      jbyte NumberofBlock, jbyte LengthofBlockList,
                                                      jbyteArray BlockList, jbyteArray Status1,
                                                      jbyteArray Status2, jbyteArray pBlockData)
{
    Bytes IDM_(env, IDM, FELICA_IDM_LEN);
    // The service code list is sized as in RequestService: NumberofService 3 needs 6 bytes.
    Bytes ServiceCodeList_(env, ServiceCodeList, times(u8(NumberofService), FELICA_CODE_LEN));
    // The block list is sized by LengthofBlockList alone, separately from NumberofBlock.
    Bytes BlockList_(env, BlockList, u8(LengthofBlockList));
    Bytes Status1_(env, Status1);
    Bytes Status2_(env, Status2);
    // pBlockData is only null-checked here; it must hold every block being read.
    Bytes pBlockData_(env, pBlockData);
    if (!IDM_ || !ServiceCodeList_ || !BlockList_ || !Status1_ || !Status2_ || !pBlockData_)
        return kNoArray;
    // The status arrays come before the data array here, matching the Java parameter order.
    return Felica_ReadWithoutEncryption(ReaderID, IDM_.as<unsigned char>(), u8(NumberofService),
                                        ServiceCodeList_.as<unsigned char>(), u8(NumberofBlock),
                                        u8(LengthofBlockList), BlockList_.as<unsigned char>(),
                                        Status1_.as<unsigned char>(), Status2_.as<unsigned char>(),
                                        pBlockData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Felica_1WriteWithoutEncryption(JNIEnv *env, jobject, jint ReaderID,
                                                       jbyteArray IDM, jbyte NumberofService,
                                                       jbyteArray ServiceCodeList,
                                                       jbyte NumberofBlock, jbyte LengthofBlockList,
                                                       jbyteArray BlockList, jbyteArray pBlockData,
                                                       jbyteArray Status1, jbyteArray Status2)
{
    Bytes IDM_(env, IDM, FELICA_IDM_LEN);
    Bytes ServiceCodeList_(env, ServiceCodeList, times(u8(NumberofService), FELICA_CODE_LEN));
    Bytes BlockList_(env, BlockList, u8(LengthofBlockList));
    // The data to write is sized per block: NumberofBlock 2 needs 2 times FELICA_BLOCK_SIZE bytes.
    Bytes pBlockData_(env, pBlockData, times(u8(NumberofBlock), FELICA_BLOCK_SIZE));
    Bytes Status1_(env, Status1);
    Bytes Status2_(env, Status2);
    if (!IDM_ || !ServiceCodeList_ || !BlockList_ || !pBlockData_ || !Status1_ || !Status2_)
        return kNoArray;
    // In the write, the data array comes before the two status arrays, unlike the read. Each
    // matches its own Java parameter order.
    return Felica_WriteWithoutEncryption(
        ReaderID, IDM_.as<unsigned char>(), u8(NumberofService),
        ServiceCodeList_.as<unsigned char>(), u8(NumberofBlock), u8(LengthofBlockList),
        BlockList_.as<unsigned char>(), pBlockData_.as<unsigned char>(),
        Status1_.as<unsigned char>(), Status2_.as<unsigned char>());
}

// ---- China resident ID card ----

NATIVE Java_jholvex_RK_1ChinaIDV2_1RequestCardNo(JNIEnv *env, jobject, jint ReaderID,
                                                 jbyteArray LengthOfCardNo, jbyteArray CardNo)
{
    Bytes LengthOfCardNo_(env, LengthOfCardNo);
    Bytes CardNo_(env, CardNo);
    // Both the length and the card number are outputs and only null-checked.
    if (!LengthOfCardNo_ || !CardNo_)
        return kNoArray;
    return ChinaIDV2_RequestCardNo(ReaderID, LengthOfCardNo_.as<unsigned char>(),
                                   CardNo_.as<unsigned char>());
}

// ---- NTAG ----

NATIVE Java_jholvex_RK_1NTag_1GetVersion(JNIEnv *env, jobject, jint ReaderID, jbyteArray pData)
{
    // The version output is only null-checked.
    Bytes pData_(env, pData);
    if (!pData_)
        return kNoArray;
    return NTAG_GetVersion(ReaderID, pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1NTag_1Read(JNIEnv *env, jobject, jint ReaderID, jint StartPage,
                                   jintArray DataLen, jbyteArray pData)
{
    Ints DataLen_(env, DataLen);
    Bytes pData_(env, pData);
    if (!DataLen_ || !pData_)
        return kNoArray;
    // DataLen receives the count read from StartPage onward.
    return NTAG_Read(ReaderID, StartPage, DataLen_.as<int>(), pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1NTag_1FastRead(JNIEnv *env, jobject, jint ReaderID, jint StartPage,
                                       jint EndPage, jintArray DataLen, jbyteArray pData)
{
    Ints DataLen_(env, DataLen);
    Bytes pData_(env, pData);
    if (!DataLen_ || !pData_)
        return kNoArray;
    // EndPage is not checked against pData's length; the caller sizes pData for the whole page
    // range.
    return NTag_FastRead(ReaderID, StartPage, EndPage, DataLen_.as<int>(),
                         pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1NTag_1Write(JNIEnv *env, jobject, jint ReaderID, jint PageIndex,
                                    jbyteArray pData)
{
    // Writes one page, so pData must reach NTAG_PAGE_SIZE.
    Bytes pData_(env, pData, NTAG_PAGE_SIZE);
    if (!pData_)
        return kNoArray;
    return NTag_Write(ReaderID, PageIndex, pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1NTag_1CompatibleWrite(JNIEnv *env, jobject, jint ReaderID, jint PageIndex,
                                              jbyteArray pData)
{
    // A compatibility write has its own minimum, NTAG_COMPAT_WRITE_SIZE, separate from the page
    // size.
    Bytes pData_(env, pData, NTAG_COMPAT_WRITE_SIZE);
    if (!pData_)
        return kNoArray;
    return NTag_CompatibleWrite(ReaderID, PageIndex, pData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1NTag_1ReadCounter(JNIEnv *env, jobject, jint ReaderID, jintArray Counter)
{
    // The counter comes back through an int pointer.
    Ints Counter_(env, Counter);
    if (!Counter_)
        return kNoArray;
    return NTag_ReadCounter(ReaderID, Counter_.as<int>());
}

NATIVE Java_jholvex_RK_1NTag_1Password_1Auth(JNIEnv *env, jobject, jint ReaderID, jbyteArray PWD,
                                             jbyteArray AuthResult)
{
    // The password is checked with ExactBytes against NTAG_PWD_SIZE, and AuthResult is only
    // null-checked.
    ExactBytes PWD_(env, PWD, NTAG_PWD_SIZE);
    Bytes AuthResult_(env, AuthResult);
    if (!PWD_ || !AuthResult_)
        return kNoArray;
    return NTag_Password_Auth(ReaderID, PWD_.as<unsigned char>(), AuthResult_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1NTag_1ReadSignature(JNIEnv *env, jobject, jint ReaderID,
                                            jbyteArray Signature)
{
    // The signature is an output here and only null-checked.
    Bytes Signature_(env, Signature);
    if (!Signature_)
        return kNoArray;
    return NTag_ReadSignature(ReaderID, Signature_.as<unsigned char>());
}

// ---- SLE4442 ----

NATIVE Java_jholvex_RK_1SLE_1Reset(JNIEnv *env, jobject, jint ReaderID, jbyteArray pResetInfo)
{
    // The reset information is only null-checked.
    Bytes pResetInfo_(env, pResetInfo);
    if (!pResetInfo_)
        return kNoArray;
    return SLE_Reset(ReaderID, pResetInfo_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SLE_1ReadMainMemory(JNIEnv *env, jobject, jint ReaderID, jbyte StartAddr,
                                            jbyte MemLen, jbyteArray MemData)
{
    // MemLen is not compared with MemData's length on read; the array must hold MemLen bytes.
    Bytes MemData_(env, MemData);
    if (!MemData_)
        return kNoArray;
    return SLE_ReadMainMemory(ReaderID, u8(StartAddr), u8(MemLen), MemData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SLE_1WriteMainMemory(JNIEnv *env, jobject, jint ReaderID, jbyte StartAddr,
                                             jbyte MemLen, jbyteArray MemData)
{
    // u8(MemLen) is both the check and the count: a Java byte of -1 means 255 bytes.
    Bytes MemData_(env, MemData, u8(MemLen));
    if (!MemData_)
        return kNoArray;
    return SLE_WriteMainMemory(ReaderID, u8(StartAddr), u8(MemLen), MemData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SLE_1ReadPROM(JNIEnv *env, jobject, jint ReaderID, jbyteArray MemData)
{
    Bytes MemData_(env, MemData);
    if (!MemData_)
        return kNoArray;
    return SLE_ReadPROM(ReaderID, MemData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SLE_1WriteProtectedDataMemory(JNIEnv *env, jobject, jint ReaderID,
                                                      jbyte StartAddr, jbyte MemLen,
                                                      jbyteArray MemData)
{
    // Sized the same way as the main memory write.
    Bytes MemData_(env, MemData, u8(MemLen));
    if (!MemData_)
        return kNoArray;
    return SLE_WriteProtectedDataMemory(ReaderID, u8(StartAddr), u8(MemLen),
                                        MemData_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SLE_1ReadSecurityLogic(JNIEnv *env, jobject, jint ReaderID,
                                               jbyteArray ErrorCounter, jbyteArray PSC)
{
    // The error counter and the PSC are both outputs, only null-checked.
    Bytes ErrorCounter_(env, ErrorCounter);
    Bytes PSC_(env, PSC);
    if (!ErrorCounter_ || !PSC_)
        return kNoArray;
    return SLE_ReadSecurityLogic(ReaderID, ErrorCounter_.as<unsigned char>(),
                                 PSC_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SLE_1WritePSC(JNIEnv *env, jobject, jint ReaderID, jbyteArray PSC)
{
    // The PSC is checked with ExactBytes against SLE_PSC_LEN.
    ExactBytes PSC_(env, PSC, SLE_PSC_LEN);
    if (!PSC_)
        return kNoArray;
    return SLE_WritePSC(ReaderID, PSC_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1SLE_1VerifyPSC(JNIEnv *env, jobject, jint ReaderID, jbyteArray PSC,
                                       jbyteArray ErrorCounter)
{
    // The PSC to verify is checked as in RK_SLE_WritePSC, and the error counter comes back in
    // ErrorCounter.
    ExactBytes PSC_(env, PSC, SLE_PSC_LEN);
    Bytes ErrorCounter_(env, ErrorCounter);
    if (!PSC_ || !ErrorCounter_)
        return kNoArray;
    return SLE_VerifyPSC(ReaderID, PSC_.as<unsigned char>(), ErrorCounter_.as<unsigned char>());
}

// ---- Dovr display reader ----

NATIVE Java_jholvex_RK_1WriteFlash(JNIEnv *env, jobject, jint ReaderID, jint BeginAddr, jint len,
                                   jbyteArray Data)
{
    // The jint len is both the minimum and the count. BeginAddr goes through u32, so a Java -1
    // addresses 4294967295.
    Bytes Data_(env, Data, len);
    if (!Data_)
        return kNoArray;
    return RdDovr_WriteFlash(ReaderID, u32(BeginAddr), len, Data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ReadFlash(JNIEnv *env, jobject, jint ReaderID, jint BeginAddr,
                                  jint BytesCount, jintArray len, jbyteArray Data)
{
    // len receives the count read; BytesCount is not compared with Data's length.
    Ints len_(env, len);
    Bytes Data_(env, Data);
    if (!len_ || !Data_)
        return kNoArray;
    return RdDovr_ReadFlash(ReaderID, u32(BeginAddr), BytesCount, len_.as<int>(),
                            Data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Config_1WriteFlashEx(JNIEnv *env, jobject, jint ReaderID, jint BeginAddr,
                                             jint len, jbyteArray Data)
{
    // Sized and addressed like RK_WriteFlash; only the operation called differs.
    Bytes Data_(env, Data, len);
    if (!Data_)
        return kNoArray;
    return RdDovr_Config_WriteFlashEx(ReaderID, u32(BeginAddr), len, Data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Config_1ReadFlashEx(JNIEnv *env, jobject, jint ReaderID, jint BeginAddr,
                                            jint BytesCount, jintArray len, jbyteArray Data)
{
    Ints len_(env, len);
    Bytes Data_(env, Data);
    if (!len_ || !Data_)
        return kNoArray;
    return RdDovr_Config_ReadFlashEx(ReaderID, u32(BeginAddr), BytesCount, len_.as<int>(),
                                     Data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Config_1Clock_1Set(JNIEnv *env, jobject, jint ReaderID, jbyteArray Data)
{
    // The clock data must reach DOVR_CLOCK_SIZE bytes.
    Bytes Data_(env, Data, DOVR_CLOCK_SIZE);
    if (!Data_)
        return kNoArray;
    return RdDovr_Config_Clock_Set(ReaderID, Data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Config_1Clock_1Get(JNIEnv *env, jobject, jint ReaderID, jbyteArray Data)
{
    // The clock is read back into an array that is only null-checked.
    Bytes Data_(env, Data);
    if (!Data_)
        return kNoArray;
    return RdDovr_Config_Clock_Get(ReaderID, Data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Config_1TimeDisplay_1Set(JNIEnv *, jobject, jint ReaderID, jbyte Enable,
                                                 jbyte Line, jbyte Column)
{
    // Enable, Line and Column each go through u8.
    return RdDovr_Config_TimeDisplay_Set(ReaderID, u8(Enable), u8(Line), u8(Column));
}

NATIVE Java_jholvex_RK_1Config_1TimeDisplay_1Get(JNIEnv *env, jobject, jint ReaderID,
                                                 jbyteArray Enable, jbyteArray Line,
                                                 jbyteArray Column)
{
    // Each of the three outputs is only null-checked.
    Bytes Enable_(env, Enable);
    Bytes Line_(env, Line);
    Bytes Column_(env, Column);
    if (!Enable_ || !Line_ || !Column_)
        return kNoArray;
    return RdDovr_Config_TimeDisplay_Get(ReaderID, Enable_.as<unsigned char>(),
                                         Line_.as<unsigned char>(), Column_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Config_1DateDisplay_1Set(JNIEnv *, jobject, jint ReaderID, jbyte Enable,
                                                 jbyte Line, jbyte Column)
{
    return RdDovr_Config_DateDisplay_Set(ReaderID, u8(Enable), u8(Line), u8(Column));
}

NATIVE Java_jholvex_RK_1Config_1DateDisplay_1Get(JNIEnv *env, jobject, jint ReaderID,
                                                 jbyteArray Enable, jbyteArray Line,
                                                 jbyteArray Column)
{
    Bytes Enable_(env, Enable);
    Bytes Line_(env, Line);
    Bytes Column_(env, Column);
    if (!Enable_ || !Line_ || !Column_)
        return kNoArray;
    return RdDovr_Config_DateDisplay_Get(ReaderID, Enable_.as<unsigned char>(),
                                         Line_.as<unsigned char>(), Column_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Config_1Font_1Set(JNIEnv *, jobject, jint ReaderID, jbyte Font)
{
    return RdDovr_Config_Font_Set(ReaderID, u8(Font));
}

NATIVE Java_jholvex_RK_1Config_1Font_1Get(JNIEnv *env, jobject, jint ReaderID, jbyteArray Font)
{
    Bytes Font_(env, Font);
    if (!Font_)
        return kNoArray;
    return RdDovr_Config_Font_Get(ReaderID, Font_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Config_1FormPowerOn_1Set(JNIEnv *, jobject, jint ReaderID, jbyte config,
                                                 jbyte timespan, jbyte width, jbyte height,
                                                 jbyte line, jbyte column)
{
    // All six settings go through u8 in the Java parameter order.
    return RdDovr_Config_FormPowerOn_Set(ReaderID, u8(config), u8(timespan), u8(width), u8(height),
                                         u8(line), u8(column));
}

NATIVE Java_jholvex_RK_1Config_1FormPowerOn_1Get(JNIEnv *env, jobject, jint ReaderID,
                                                 jbyteArray config, jbyteArray timespan,
                                                 jbyteArray width, jbyteArray height,
                                                 jbyteArray line, jbyteArray column)
{
    Bytes config_(env, config);
    Bytes timespan_(env, timespan);
    Bytes width_(env, width);
    Bytes height_(env, height);
    Bytes line_(env, line);
    Bytes column_(env, column);
    // The six outputs are checked for null together, so one null array fails the call before
    // anything is read.
    if (!config_ || !timespan_ || !width_ || !height_ || !line_ || !column_)
        return kNoArray;
    return RdDovr_Config_FormPowerOn_Get(ReaderID, config_.as<unsigned char>(),
                                         timespan_.as<unsigned char>(), width_.as<unsigned char>(),
                                         height_.as<unsigned char>(), line_.as<unsigned char>(),
                                         column_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Config_1FormRun_1Set(JNIEnv *, jobject, jint ReaderID, jbyte config,
                                             jbyte timespan, jbyte width, jbyte height, jbyte line,
                                             jbyte column)
{
    // The running form takes the same six bytes as the power-on form.
    return RdDovr_Config_FormRun_Set(ReaderID, u8(config), u8(timespan), u8(width), u8(height),
                                     u8(line), u8(column));
}

NATIVE Java_jholvex_RK_1Config_1FormRun_1Get(JNIEnv *env, jobject, jint ReaderID, jbyteArray config,
                                             jbyteArray timespan, jbyteArray width,
                                             jbyteArray height, jbyteArray line, jbyteArray column)
{
    Bytes config_(env, config);
    Bytes timespan_(env, timespan);
    Bytes width_(env, width);
    Bytes height_(env, height);
    Bytes line_(env, line);
    Bytes column_(env, column);
    if (!config_ || !timespan_ || !width_ || !height_ || !line_ || !column_)
        return kNoArray;
    return RdDovr_Config_FormRun_Get(ReaderID, config_.as<unsigned char>(),
                                     timespan_.as<unsigned char>(), width_.as<unsigned char>(),
                                     height_.as<unsigned char>(), line_.as<unsigned char>(),
                                     column_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Config_1TextPowerOn_1Set(JNIEnv *env, jobject, jint ReaderID, jbyte len,
                                                 jbyteArray Data)
{
    // atMost(u8(len), DOVR_TEXT_SIZE) means len 5 needs 5 bytes. A len above DOVR_TEXT_SIZE needs
    // only DOVR_TEXT_SIZE bytes. The operation still receives u8(len), not the smaller value.
    Bytes Data_(env, Data, atMost(u8(len), DOVR_TEXT_SIZE));
    if (!Data_)
        return kNoArray;
    return RdDovr_Config_TextPowerOn_Set(ReaderID, u8(len), Data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Config_1TextPowerOn_1Get(JNIEnv *env, jobject, jint ReaderID,
                                                 jbyteArray len, jbyteArray Data)
{
    // Both the length and the text come back in arrays that are only null-checked.
    Bytes len_(env, len);
    Bytes Data_(env, Data);
    if (!len_ || !Data_)
        return kNoArray;
    return RdDovr_Config_TextPowerOn_Get(ReaderID, len_.as<unsigned char>(),
                                         Data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Config_1TextRun_1Set(JNIEnv *env, jobject, jint ReaderID, jbyte len,
                                             jbyteArray Data)
{
    // Clamped the same way as the power-on text.
    Bytes Data_(env, Data, atMost(u8(len), DOVR_TEXT_SIZE));
    if (!Data_)
        return kNoArray;
    return RdDovr_Config_TextRun_Set(ReaderID, u8(len), Data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Config_1TextRun_1Get(JNIEnv *env, jobject, jint ReaderID, jbyteArray len,
                                             jbyteArray Data)
{
    Bytes len_(env, len);
    Bytes Data_(env, Data);
    if (!len_ || !Data_)
        return kNoArray;
    return RdDovr_Config_TextRun_Get(ReaderID, len_.as<unsigned char>(), Data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Config_1ImagePowerOn_1Set(JNIEnv *env, jobject, jint ReaderID, jbyte width,
                                                  jbyte height, jbyteArray Data)
{
    // imageBytes gives width times height divided by 8, rounded down. Width 128 and height 64 need
    // 1024 bytes, while 10 by 3 needs 30/8, which is 3. Both dimensions go through u8 first.
    Bytes Data_(env, Data, imageBytes(width, height));
    if (!Data_)
        return kNoArray;
    return RdDovr_Config_ImagePowerOn_Set(ReaderID, u8(width), u8(height),
                                          Data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Config_1ImageRun_1Set(JNIEnv *env, jobject, jint ReaderID, jbyte width,
                                              jbyte height, jbyteArray Data)
{
    // Sized the same way as the power-on image.
    Bytes Data_(env, Data, imageBytes(width, height));
    if (!Data_)
        return kNoArray;
    return RdDovr_Config_ImageRun_Set(ReaderID, u8(width), u8(height), Data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ShowText(JNIEnv *env, jobject, jint ReaderID, jbyte Config, jbyte line,
                                 jbyte column, jbyte len, jbyteArray Data)
{
    // The check is clamped to DOVR_SHOW_TEXT_MAX, not DOVR_TEXT_SIZE; u8(len) still goes on as
    // given.
    Bytes Data_(env, Data, atMost(u8(len), DOVR_SHOW_TEXT_MAX));
    if (!Data_)
        return kNoArray;
    return RdDovr_ShowText(ReaderID, u8(Config), u8(line), u8(column), u8(len),
                           Data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ShowImageFromFlash(JNIEnv *, jobject, jint ReaderID, jbyte config,
                                           jbyte line, jbyte column, jbyte width, jbyte height,
                                           jint FlashAddr)
{
    // FlashAddr goes through u32, and no image bytes cross from Java.
    return RdDovr_ShowImageFromFlash(ReaderID, u8(config), u8(line), u8(column), u8(width),
                                     u8(height), u32(FlashAddr));
}

NATIVE Java_jholvex_RK_1ShowImage(JNIEnv *env, jobject, jint ReaderID, jbyte config, jbyte line,
                                  jbyte column, jbyte width, jbyte height, jbyteArray Data)
{
    // Sized with the same width and height formula as the configured images.
    Bytes Data_(env, Data, imageBytes(width, height));
    if (!Data_)
        return kNoArray;
    return RdDovr_ShowImage(ReaderID, u8(config), u8(line), u8(column), u8(width), u8(height),
                            Data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ShowEnText(JNIEnv *env, jobject, jint ReaderID, jbyte Config, jbyte line,
                                   jbyte column, jbyte len, jbyteArray Data)
{
    // Clamped like RK_ShowText.
    Bytes Data_(env, Data, atMost(u8(len), DOVR_SHOW_TEXT_MAX));
    if (!Data_)
        return kNoArray;
    return RdDovr_ShowEnText(ReaderID, u8(Config), u8(line), u8(column), u8(len),
                             Data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1ControlLCDBackLight(JNIEnv *, jobject, jint ReaderID, jbyte Config,
                                            jbyte timespan)
{
    // Config and timespan go through u8.
    return RdDovr_ControlLCDBackLight(ReaderID, u8(Config), u8(timespan));
}

NATIVE Java_jholvex_RK_1ClearLCDByLine(JNIEnv *, jobject, jint ReaderID, jbyte lines)
{
    // lines goes through u8, so a Java byte of -1 means 255.
    return RdDovr_ClearLCDByLine(ReaderID, u8(lines));
}

// ---- vetra card ----

NATIVE Java_jholvex_RK_1Vetra_1SamReset(JNIEnv *env, jobject, jint ReaderID, jbyte SamIndex,
                                        jbyteArray DataLen, jbyteArray Data)
{
    // The length here is a byte array, not an int array; both outputs are only null-checked.
    Bytes DataLen_(env, DataLen);
    Bytes Data_(env, Data);
    if (!DataLen_ || !Data_)
        return kNoArray;
    return KIVOCPU_SamReset(ReaderID, u8(SamIndex), DataLen_.as<unsigned char>(),
                            Data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Vetra_1SamInitial(JNIEnv *env, jobject, jint ReaderID, jbyte SamIndex,
                                          jbyte SamPrivilege, jbyteArray Teminate, jbyteArray key,
                                          jbyte KeyFrom)
{
    // Teminate must reach KIVOCPU_TEMINATE_LEN, and the key is checked with ExactBytes against
    // KIVOCPU_KEY_LEN.
    Bytes Teminate_(env, Teminate, KIVOCPU_TEMINATE_LEN);
    ExactBytes key_(env, key, KIVOCPU_KEY_LEN);
    if (!Teminate_ || !key_)
        return kNoArray;
    return KIVOCPU_SamInitial(ReaderID, u8(SamIndex), u8(SamPrivilege),
                              Teminate_.as<unsigned char>(), key_.as<unsigned char>(), u8(KeyFrom));
}

NATIVE Java_jholvex_RK_1Vetra_1SamGetInfo(JNIEnv *env, jobject, jint ReaderID, jbyte SamIndex,
                                          jbyteArray Teminate, jintArray OrderNo)
{
    // Teminate is only null-checked here, unlike in RK_Vetra_SamInitial.
    Bytes Teminate_(env, Teminate);
    Ints OrderNo_(env, OrderNo);
    if (!Teminate_ || !OrderNo_)
        return kNoArray;
    // OrderNo is written as unsigned int, so values above 2147483647 read as negative Java ints.
    return KIVOCPU_SamGetInfo(ReaderID, u8(SamIndex), Teminate_.as<unsigned char>(),
                              OrderNo_.as<unsigned int>());
}

NATIVE Java_jholvex_RK_1Vetra_1Request(JNIEnv *env, jobject, jint ReaderID, jbyteArray CardNo)
{
    // CardNo is only null-checked; the caller sizes it for the number returned.
    Bytes CardNo_(env, CardNo);
    if (!CardNo_)
        return kNoArray;
    return KIVOCPU_Request(ReaderID, CardNo_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Vetra_1ChangeKey(JNIEnv *env, jobject, jint ReaderID, jbyteArray Oldkey,
                                         jbyte OldkeyFrom, jbyteArray Newkey, jbyte NewkeyFrom,
                                         jbyteArray CardNo)
{
    // Both keys are checked with ExactBytes against KIVOCPU_KEY_LEN; the key source bytes go
    // through u8.
    ExactBytes Oldkey_(env, Oldkey, KIVOCPU_KEY_LEN);
    ExactBytes Newkey_(env, Newkey, KIVOCPU_KEY_LEN);
    Bytes CardNo_(env, CardNo);
    if (!Oldkey_ || !Newkey_ || !CardNo_)
        return kNoArray;
    return KIVOCPU_ChangeKey(ReaderID, Oldkey_.as<unsigned char>(), u8(OldkeyFrom),
                             Newkey_.as<unsigned char>(), u8(NewkeyFrom),
                             CardNo_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Vetra_1ReadPublicFile(JNIEnv *env, jobject, jint ReaderID, jintArray len,
                                              jbyteArray data)
{
    Ints len_(env, len);
    Bytes data_(env, data);
    if (!len_ || !data_)
        return kNoArray;
    return KIVOCPU_ReadPublicFile(ReaderID, len_.as<int>(), data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Vetra_1WritePublicFile(JNIEnv *env, jobject, jint ReaderID, jbyte SamIndex,
                                               jbyteArray data)
{
    // The public file must reach KIVOCPU_PUBLIC_LEN bytes.
    Bytes data_(env, data, KIVOCPU_PUBLIC_LEN);
    if (!data_)
        return kNoArray;
    return KIVOCPU_WritePublicFile(ReaderID, u8(SamIndex), data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Vetra_1ReadHolderFile(JNIEnv *env, jobject, jint ReaderID, jbyte SamIndex,
                                              jintArray len, jbyteArray data)
{
    Ints len_(env, len);
    Bytes data_(env, data);
    if (!len_ || !data_)
        return kNoArray;
    return KIVOCPU_ReadHolderFile(ReaderID, u8(SamIndex), len_.as<int>(),
                                  data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Vetra_1WriteHolderFile(JNIEnv *env, jobject, jint ReaderID, jbyte SamIndex,
                                               jbyteArray data)
{
    // The holder file must reach KIVOCPU_HOLDER_LEN bytes.
    Bytes data_(env, data, KIVOCPU_HOLDER_LEN);
    if (!data_)
        return kNoArray;
    return KIVOCPU_WriteHolderFile(ReaderID, u8(SamIndex), data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Vetra_1ReadUserFile(JNIEnv *env, jobject, jint ReaderID, jbyte SamIndex,
                                            jint Addr, jint Count, jintArray len, jbyteArray data)
{
    // len receives the count read; Count is not compared with data's length.
    Ints len_(env, len);
    Bytes data_(env, data);
    if (!len_ || !data_)
        return kNoArray;
    return KIVOCPU_ReadUserFile(ReaderID, u8(SamIndex), Addr, Count, len_.as<int>(),
                                data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Vetra_1WriteUserFile(JNIEnv *env, jobject, jint ReaderID, jbyte SamIndex,
                                             jint Addr, jint Count, jbyteArray data)
{
    // Count is both the minimum and the count written; Addr takes no part in the check.
    Bytes data_(env, data, Count);
    if (!data_)
        return kNoArray;
    return KIVOCPU_WriteUserFile(ReaderID, u8(SamIndex), Addr, Count, data_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Vetra_1Balance(JNIEnv *env, jobject, jint ReaderID, jintArray Value)
{
    Ints Value_(env, Value);
    if (!Value_)
        return kNoArray;
    // The balance is written as unsigned int, with the same sign caveat as OrderNo.
    return KIVOCPU_Balance(ReaderID, Value_.as<unsigned int>());
}

NATIVE Java_jholvex_RK_1Vetra_1Debit(JNIEnv *env, jobject, jint ReaderID, jbyte SamIndex,
                                     jint Value, jbyteArray Date, jbyteArray Result)
{
    // Date must reach KIVOCPU_DATE_LEN. Value goes through u32, so a Java -1 becomes 4294967295.
    Bytes Date_(env, Date, KIVOCPU_DATE_LEN);
    Bytes Result_(env, Result);
    if (!Date_ || !Result_)
        return kNoArray;
    return KIVOCPU_Debit(ReaderID, u8(SamIndex), u32(Value), Date_.as<unsigned char>(),
                         Result_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Vetra_1Consume(JNIEnv *env, jobject, jint ReaderID, jbyte SamIndex,
                                       jint Value, jbyteArray Date, jbyteArray Result)
{
    // Checked and converted exactly as in RK_Vetra_Debit.
    Bytes Date_(env, Date, KIVOCPU_DATE_LEN);
    Bytes Result_(env, Result);
    if (!Date_ || !Result_)
        return kNoArray;
    return KIVOCPU_Consume(ReaderID, u8(SamIndex), u32(Value), Date_.as<unsigned char>(),
                           Result_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Vetra_1Record(JNIEnv *env, jobject, jint ReaderID, jintArray RecordLen,
                                      jbyteArray Record)
{
    Ints RecordLen_(env, RecordLen);
    Bytes Record_(env, Record);
    if (!RecordLen_ || !Record_)
        return kNoArray;
    return KIVOCPU_Record(ReaderID, RecordLen_.as<int>(), Record_.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1Vetra_1GetStatus(JNIEnv *, jobject, jint mode)
{
    // Takes only mode and no reader ID.
    return KIVOCPU_GetStatus(mode);
}

// ---- NDEF message, on the binding's own holder ----

NATIVE Java_jholvex_RK_1NDEF_1Initial(JNIEnv *, jobject)
{
    // g_holder is handed over without a null check here.
    return NDEF_Initial(g_holder);
}

NATIVE Java_jholvex_RK_1NDEF_1Free(JNIEnv *, jobject)
{
    // Like Initial, this is called whether or not a holder exists.
    return NDEF_Free(g_holder);
}

// Without a holder the array is left alone.
NATIVE Java_jholvex_RK_1NDEF_1SetKey(JNIEnv *env, jobject, jbyteArray Key)
{
    // The holder is checked before the array, so with no holder the result is -1 even for a null
    // Key.
    if (!g_holder)
        return -1;
    // The required length is sizeof(TLV::Key). Changing that field in the holder type changes what
    // Java must pass.
    ExactBytes k(env, Key, sizeof(TLV::Key));
    if (!k)
        return kNoArray;
    return NDEF_SetKey(g_holder, k.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1NDEF_1AddRecord(JNIEnv *env, jobject, jbyte uri, jint sLen, jbyteArray s)
{
    if (!g_holder)
        return -1;
    // sLen is both the minimum length of s and the length recorded.
    Bytes text(env, s, sLen);
    if (!text)
        return kNoArray;
    // uri goes through u8.
    return NDEF_AddRecord(g_holder, u8(uri), sLen, text.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1NDEF_1GetRecord(JNIEnv *env, jobject, jint Index, jbyteArray uri,
                                        jintArray Len, jbyteArray s)
{
    // Returns -1 with no holder, before any array is checked.
    if (!g_holder)
        return -1;
    Bytes u(env, uri);
    Ints len(env, Len);
    Bytes text(env, s);
    if (!u || !len || !text)
        return kNoArray;
    // Index goes through unchanged. The record's type, length and text come back through the three
    // arrays, each only null-checked.
    return NDEF_GetRecord(g_holder, Index, u.as<unsigned char>(), len.as<int>(),
                          text.as<unsigned char>());
}

NATIVE Java_jholvex_RK_1NDEF_1ClearRecords(JNIEnv *, jobject)
{
    // This, NDEF_Save and NDEF_Read get g_holder with no null check in this file.
    return NDEF_ClearRecords(g_holder);
}

NATIVE Java_jholvex_RK_1NDEF_1Save(JNIEnv *, jobject, jint ReaderID)
{
    // Save and Read act on the holder Java built, not on the library's own.
    return NDEF_Save(g_holder, ReaderID);
}

NATIVE Java_jholvex_RK_1NDEF_1Read(JNIEnv *, jobject, jint ReaderID)
{
    return NDEF_Read(g_holder, ReaderID);
}
