// Java natives of class julvane (default package): each calls libulvane's
// internal operation directly, with Java arrays handed over through
// jniarray.h. The Java runtime binds them by their exported names; there is
// no load hook and no registration.
#include <jni.h>

// Generated from the Java class at build time: every definition below must
// match its declaration there.
#include "julvane.h"

#include "DES3.h"
#include "PCComm.h"
#include "jdes.h"
#include "jniarray.h"
#include "unt6CHID.h"
#include "untFunction.h"
#include "untReader.h"

using jniarray::Bytes;
using jniarray::Ints;

// extern "C" keeps each name unmangled so the Java runtime can bind it; in those names _1 stands
// for an underscore in the Java method name, so Java_julvane_RK_1SCANReader binds RK_SCANReader.
// Every native here returns jint.
#define NATIVE extern "C" JNIEXPORT jint JNICALL

namespace {

using jdes::kNoArray;

// Java bytes are signed; the cast keeps the bits, so -1 arrives as 255 and -128 as 128.
unsigned char u8(jbyte b) { return static_cast<unsigned char>(b); }
// Same for passwords: jint -1 becomes 0xFFFFFFFF, so a Java int carries the full 32-bit password.
unsigned int u32(jint v) { return static_cast<unsigned int>(v); }

}  // namespace

// ---- DES and triple DES ----

NATIVE Java_julvane_DES(JNIEnv *env, jobject, jbyte cModel, jbyteArray pkey, jbyteArray in,
                        jbyteArray out)
{
    // The three cipher natives pass their Java arrays to jdes untouched.
    return jdes::Des(env, cModel, pkey, in, out);
}

NATIVE Java_julvane_DES3(JNIEnv *env, jobject, jbyte cModel, jbyteArray pKey, jbyteArray pInData,
                         jbyteArray pOutData)
{
    return jdes::Des3(env, cModel, pKey, pInData, pOutData);
}

NATIVE Java_julvane_DES3_1CBC(JNIEnv *env, jobject, jbyte cModel, jbyteArray pKey,
                              jbyteArray pInData, jbyteArray pOutData, jbyteArray pIV)
{
    return jdes::Des3Cbc(env, cModel, pKey, pInData, pOutData, pIV);
}

// ---- link ----

NATIVE Java_julvane_RK_1SCANReader(JNIEnv *env, jobject, jobject FindReader)
{
    // FindScanTarget fills target from the Java callback object; when it can't, -1 comes back and
    // no scan starts.
    jniarray::ScanTarget target;
    if (!jniarray::FindScanTarget(env, FindReader, target))
        return -1;
    // VisitScanTarget gets &target for each reader the scan reports; target is a local, so it is
    // valid only until this native returns.
    return HID_ScanReaderEach(READER_VID, UHF_READER_PID, jniarray::VisitScanTarget, &target);
}

NATIVE Java_julvane_RK_1USBHIDInitial(JNIEnv *, jobject)
{
    // Same device ids as Ulvane::RK_USBHIDInitial, so both open the same reader kind.
    return HID_OpenPort_(READER_VID, UHF_READER_PID);
}

// Closes any open UHF reader, then opens the one that answers with ReaderID:
// ReaderID, or -1 / -2 as the open by address gives.
NATIVE Java_julvane_RK_1USBHIDInitialEx2(JNIEnv *, jobject, jint ReaderID)
{
    // Ulvane has no member for this open by ReaderID; only Java reaches it.
    return HID_OpenPortEx_(READER_VID, UHF_READER_PID, ReaderID);
}

NATIVE Java_julvane_RK_1USBHIDFree(JNIEnv *, jobject)
{
    return HID_ClosePort_();
}

// ---- reader control (the first set of copies) ----

NATIVE Java_julvane_RK_1SetReaderID(JNIEnv *, jobject, jint OldID, jint NewID)
{
    // This set calls the functions without the HID_ prefix, while Ulvane's members call
    // HID_SetReaderID_ and its siblings, so the two paths can differ.
    return RK_SetReaderID_(OldID, NewID);
}

NATIVE Java_julvane_RK_1GetReaderID(JNIEnv *, jobject, jint ReaderID)
{
    return RK_GetReaderID_(ReaderID);
}

NATIVE Java_julvane_RK_1GetReaderVersion(JNIEnv *, jobject, jint ReaderID)
{
    return Get_ReaderVersion_(ReaderID);
}

NATIVE Java_julvane_RK_1GetReaderSerial(JNIEnv *env, jobject, jint ReaderID, jbyteArray ReaderSerial)
{
    // No length is passed for the serial array, so nothing here checks it has room for what
    // GetReaderSerial_ writes; when no array can be had, kNoArray is returned and the reader is
    // not asked.
    Bytes s(env, ReaderSerial);
    if (!s)
        return kNoArray;
    return GetReaderSerial_(ReaderID, s.as<char>());
}

NATIVE Java_julvane_RK_1GetReaderNo(JNIEnv *env, jobject, jint ReaderID, jbyteArray ReadeNo)
{
    Bytes n(env, ReadeNo);
    if (!n)
        return kNoArray;
    return GetReaderNo_(ReaderID, n.as<char>());
}

NATIVE Java_julvane_RK_1Buzzer(JNIEnv *, jobject, jint ReaderID, jbyte Time_ON, jbyte Time_OFF,
                               jbyte Cycle)
{
    // Through u8, times and cycle counts above 127 set from Java reach the reader as 128 to 255
    // instead of negative values.
    return Buzzer_(ReaderID, u8(Time_ON), u8(Time_OFF), u8(Cycle));
}

NATIVE Java_julvane_RK_1Led(JNIEnv *, jobject, jint ReaderID, jbyte LEDIndex, jbyte Time_ON,
                            jbyte Time_OFF, jbyte Cycle, jbyte LedIndexOn)
{
    return LED_(ReaderID, u8(LEDIndex), u8(Time_ON), u8(Time_OFF), u8(Cycle), u8(LedIndexOn));
}

// ---- RF power and inventory threshold ----

NATIVE Java_julvane_RK_1GetPower(JNIEnv *, jobject, jint ReaderID)
{
    // Power is read through the G2 module path and written through HID_SetPower, the same split as
    // in Ulvane.
    return G2_HID_GetPower(ReaderID);
}

NATIVE Java_julvane_RK_1SetPower(JNIEnv *, jobject, jint ReaderID, jint Power)
{
    return HID_SetPower(ReaderID, Power);
}

NATIVE Java_julvane_RK_1GetInventoryThreshold(JNIEnv *, jobject, jint ReaderID)
{
    return HID_GetMinRSSI(ReaderID);
}

NATIVE Java_julvane_RK_1SetInventoryThreshold(JNIEnv *, jobject, jint ReaderID, jint Threshold)
{
    return HID_SetMinRSSI(ReaderID, Threshold);
}

// ---- EPC Gen 2 tags ----

NATIVE Java_julvane_RK_1G2_1Inventory(JNIEnv *env, jobject, jint ReaderID, jboolean GetEPC,
                                      jint AddrTID, jint LenTID, jintArray TagsNum,
                                      jintArray DataLen, jbyteArray EPC)
{
    // All three arrays must be had; if any is missing, kNoArray returns before the reader is
    // asked.
    Ints num(env, TagsNum), len(env, DataLen);
    Bytes epc(env, EPC);
    if (!num || !len || !epc)
        return kNoArray;
    // jboolean is an unsigned byte: any non-zero value, not just JNI_TRUE, asks for EPCs.
    return G2_HID_Inventory(ReaderID, GetEPC != JNI_FALSE, AddrTID, LenTID, num.as<int>(),
                            len.as<int>(), epc.as<unsigned char>());
}

NATIVE Java_julvane_RK_1G2_1Read(JNIEnv *env, jobject, jint ReaderID, jint EPCLen, jbyteArray EPC,
                                 jbyte MemType, jbyte StartPos, jbyte ReadLen, jint Password,
                                 jintArray G2DataLen, jbyteArray G2Data)
{
    // The EPC array is taken with EPCLen; G2Data is taken without a length.
    Bytes epc(env, EPC, EPCLen), data(env, G2Data);
    Ints len(env, G2DataLen);
    if (!epc || !len || !data)
        return kNoArray;
    // The same retry as Ulvane::RK_G2_Read; the lambda captures the array wrappers by reference,
    // so every attempt writes into the same held Java arrays.
    return G2_WithRetry([&] {
        return G2_HID_Read(ReaderID, EPCLen, epc.as<unsigned char>(), u8(MemType), u8(StartPos),
                           u8(ReadLen), u32(Password), len.as<int>(), data.as<unsigned char>());
    });
}

NATIVE Java_julvane_RK_1G2_1Write(JNIEnv *env, jobject, jint ReaderID, jint EPCLen, jbyteArray EPC,
                                  jbyte MemType, jbyte StartPos, jint Password, jint G2DataLen,
                                  jbyteArray G2Data)
{
    // Both arrays here are taken with the lengths that are also passed to the write, EPCLen and
    // G2DataLen.
    Bytes epc(env, EPC, EPCLen), data(env, G2Data, G2DataLen);
    if (!epc || !data)
        return kNoArray;
    return G2_WriteWithRetry(ReaderID, EPCLen, epc.as<unsigned char>(), u8(MemType), u8(StartPos),
                             u32(Password), G2DataLen, data.as<unsigned char>());
}

NATIVE Java_julvane_RK_1G2_1WriteEPC(JNIEnv *env, jobject, jint ReaderID, jint EPCLen,
                                     jbyteArray EPC, jint Password)
{
    Bytes epc(env, EPC, EPCLen);
    if (!epc)
        return kNoArray;
    // One retry helper shared with Ulvane::RK_G2_WriteEPC.
    return G2_WriteEPCWithRetry(ReaderID, EPCLen, epc.as<unsigned char>(), u32(Password));
}

NATIVE Java_julvane_RK_1G2_1KillTag(JNIEnv *env, jobject, jint ReaderID, jint EPCLen,
                                    jbyteArray EPC, jint Password)
{
    Bytes epc(env, EPC, EPCLen);
    if (!epc)
        return kNoArray;
    // The kill and the calls after it are single attempts with no retry, as in Ulvane.
    return G2_HID_KillTag(ReaderID, EPCLen, epc.as<unsigned char>(), u32(Password));
}

NATIVE Java_julvane_RK_1G2_1SetProtected(JNIEnv *env, jobject, jint ReaderID, jint EPCLen,
                                         jbyteArray EPC, jbyte Protect, jbyte ProtectMode,
                                         jint Password)
{
    Bytes epc(env, EPC, EPCLen);
    if (!epc)
        return kNoArray;
    return G2_HID_SetProtected(ReaderID, EPCLen, epc.as<unsigned char>(), u8(Protect),
                               u8(ProtectMode), u32(Password));
}

NATIVE Java_julvane_RK_1G2_1Earse(JNIEnv *env, jobject, jint ReaderID, jint EPCLen, jbyteArray EPC,
                                  jbyte MemType, jbyte StartPos, jbyte Nums, jint Password)
{
    Bytes epc(env, EPC, EPCLen);
    if (!epc)
        return kNoArray;
    return G2_HID_Earse(ReaderID, EPCLen, epc.as<unsigned char>(), u8(MemType), u8(StartPos),
                        u8(Nums), u32(Password));
}

NATIVE Java_julvane_RK_1G2_1SetReadProtectedWithEPC(JNIEnv *env, jobject, jint ReaderID,
                                                    jint EPCLen, jbyteArray EPC, jint Password)
{
    Bytes epc(env, EPC, EPCLen);
    if (!epc)
        return kNoArray;
    return G2_HID_SetReadProtectedWithEPC(ReaderID, EPCLen, epc.as<unsigned char>(), u32(Password));
}

NATIVE Java_julvane_RK_1G2_1SetReadProtected(JNIEnv *, jobject, jint ReaderID, jint Password)
{
    // No Java array is involved, so there is no array check before the call; the password still
    // goes through u32.
    return G2_HID_SetReadProtected(ReaderID, u32(Password));
}

NATIVE Java_julvane_RK_1G2_1SetUnlockReadProtected(JNIEnv *, jobject, jint ReaderID, jint Password)
{
    return G2_HID_SetUnlockReadProtected(ReaderID, u32(Password));
}

NATIVE Java_julvane_RK_1G2_1TestReadProtected(JNIEnv *env, jobject, jint ReaderID,
                                              jintArray ReadProtected)
{
    Ints p(env, ReadProtected);
    if (!p)
        return kNoArray;
    // The Java int array ReadProtected is passed as the int output of the test.
    return G2_HID_TestReadProtected(ReaderID, p.as<int>());
}

NATIVE Java_julvane_RK_1G2_1SetEASAlert(JNIEnv *env, jobject, jint ReaderID, jint EPCLen,
                                        jbyteArray EPC, jint Password, jbyte EAS)
{
    Bytes epc(env, EPC, EPCLen);
    if (!epc)
        return kNoArray;
    return G2_HID_SetEASAlert(ReaderID, EPCLen, epc.as<unsigned char>(), u32(Password), u8(EAS));
}

NATIVE Java_julvane_RK_1G2_1TestEASAlert(JNIEnv *env, jobject, jint ReaderID, jbyteArray EAS)
{
    Bytes e(env, EAS);
    if (!e)
        return kNoArray;
    // The Java byte array EAS is passed as the byte output of the test.
    return G2_HID_TestEASAlert(ReaderID, e.as<unsigned char>());
}

NATIVE Java_julvane_RK_1G2_1LockUser(JNIEnv *env, jobject, jint ReaderID, jint EPCLen,
                                     jbyteArray EPC, jint Password, jbyte UserAddr)
{
    Bytes epc(env, EPC, EPCLen);
    if (!epc)
        return kNoArray;
    // UserAddr crosses through u8 like the other byte parameters.
    return G2_HID_LockUser(ReaderID, EPCLen, epc.as<unsigned char>(), u32(Password), u8(UserAddr));
}
