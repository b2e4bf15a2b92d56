// Ulvane members: each forwards to one internal operation of libulvane.
#include "ulvane.h"

#include "DES3.h"
#include "PCComm.h"
#include "unt6CHID.h"
#include "untFunction.h"
#include "untReader.h"

// Holds no state: every member below forwards to a free function and touches no field of the
// object, so one instance serves as well as many.
Ulvane::Ulvane() {}

int Ulvane::DES(unsigned char cModel, unsigned char *pkey, unsigned char *in, unsigned char *out)
{
    // Nothing from DES_ is passed on; the member returns 1 after every call.
    DES_(cModel, pkey, in, out);
    return 1;
}

int Ulvane::DES3(unsigned char cModel, unsigned char *pKey, unsigned char *pInData,
                 unsigned char *pOutData)
{
    // As with DES, the member's result is a fixed 1, not the cipher call's.
    DES3_DeOrEncrypt(cModel, pKey, pInData, pOutData);
    return 1;
}

int Ulvane::DES3_CBC(unsigned char cModel, unsigned char *pKey, unsigned char *pInData,
                     unsigned char *pOutData, unsigned char *pIV)
{
    // The argument order changes here: the member takes key, input, output, IV, while
    // DES3_CBC_DeOrEncrypt takes input, output, key, IV. Unlike DES and DES3, its result reaches
    // the caller.
    return DES3_CBC_DeOrEncrypt(cModel, pInData, pOutData, pKey, pIV);
}

// Open and scan both pass READER_VID with UHF_READER_PID, so they look for the same device kind.
int Ulvane::RK_USBHIDInitial() { return HID_OpenPort_(READER_VID, UHF_READER_PID); }
int Ulvane::RK_USBHIDFree() { return HID_ClosePort_(); }
int Ulvane::RK_SCANReader(CallbackFunction FindReader) { return HID_ScanReader_(READER_VID, UHF_READER_PID, FindReader); }

// These reader-control members use the HID_ functions; the Java natives in julvane.cpp call
// RK_SetReaderID_, RK_GetReaderID_, Get_ReaderVersion_, GetReaderSerial_ and GetReaderNo_ instead,
// so a change to one set does not reach the other path.
int Ulvane::RK_SetReaderID(int OldID, int NewID) { return HID_SetReaderID_(OldID, NewID); }
int Ulvane::RK_GetReaderID(int ReaderID) { return HID_GetReaderID_(ReaderID); }
int Ulvane::RK_GetReaderVersion(int ReaderID) { return HID_Get_ReaderVersion_(ReaderID); }
int Ulvane::RK_GetReaderSerial(int ReaderID, char *ReaderSerial) { return HID_GetReaderSerial_(ReaderID, ReaderSerial); }
int Ulvane::RK_GetReaderNo(int ReaderID, char *ReadeNo) { return HID_GetReaderNo_(ReaderID, ReadeNo); }

int Ulvane::RK_Buzzer(int ReaderID, unsigned char Time_ON, unsigned char Time_OFF, unsigned char Cycle)
{
    // Buzzer and LED likewise go through HID_Buzzer_ and HID_LED_, while the Java natives call
    // Buzzer_ and LED_.
    return HID_Buzzer_(ReaderID, Time_ON, Time_OFF, Cycle);
}

int Ulvane::RK_Led(int ReaderID, unsigned char LEDIndex, unsigned char Time_ON, unsigned char Time_OFF,
                   unsigned char Cycle, unsigned char LedIndexOn)
{
    return HID_LED_(ReaderID, LEDIndex, Time_ON, Time_OFF, Cycle, LedIndexOn);
}

// The power is read from the module; the reader's own copy may lag behind.
int Ulvane::RK_GetPower(int ReaderID) { return G2_HID_GetPower(ReaderID); }
int Ulvane::RK_SetPower(int ReaderID, int Power) { return HID_SetPower(ReaderID, Power); }
// The inventory threshold is handed to the HID_GetMinRSSI and HID_SetMinRSSI pair unchanged in
// value.
int Ulvane::RK_GetInventoryThreshold(int ReaderID) { return HID_GetMinRSSI(ReaderID); }
int Ulvane::RK_SetInventoryThreshold(int ReaderID, int Threshold) { return HID_SetMinRSSI(ReaderID, Threshold); }

int Ulvane::RK_G2_Inventory(int ReaderID, bool GetEPC, int AddrTID, int LenTID, int *TagsNum,
                            int *DataLen, unsigned char *EPC)
{
    // A single attempt: unlike read, write and EPC write, inventory has no retry around it.
    return G2_HID_Inventory(ReaderID, GetEPC, AddrTID, LenTID, TagsNum, DataLen, EPC);
}

int Ulvane::RK_G2_Read(int ReaderID, int EPCLen, unsigned char *EPC, unsigned char MemType,
                       unsigned char StartPos, unsigned char ReadLen, unsigned int Password,
                       int *G2DataLen, unsigned char *G2Data)
{
    // Each attempt the retry wrapper makes runs this same call into the same G2DataLen and G2Data;
    // the lambda captures the parameters by reference, so it must not be kept past this call.
    return G2_WithRetry([&] {
        return G2_HID_Read(ReaderID, EPCLen, EPC, MemType, StartPos, ReadLen, Password,
                           G2DataLen, G2Data);
    });
}

int Ulvane::RK_G2_Write(int ReaderID, int EPCLen, unsigned char *EPC, unsigned char MemType,
                        unsigned char StartPos, unsigned int Password, int G2DataLen,
                        unsigned char *G2Data)
{
    // Write and EPC write use named retry helpers rather than the lambda form; the Java natives
    // call the same helpers, so both paths retry alike.
    return G2_WriteWithRetry(ReaderID, EPCLen, EPC, MemType, StartPos, Password, G2DataLen, G2Data);
}

int Ulvane::RK_G2_WriteEPC(int ReaderID, int EPCLen, unsigned char *EPC, unsigned int Password)
{
    return G2_WriteEPCWithRetry(ReaderID, EPCLen, EPC, Password);
}

int Ulvane::RK_G2_KillTag(int ReaderID, int EPCLen, unsigned char *EPC, unsigned int Password)
{
    // From here on each member is one direct G2_HID_ call with no retry.
    return G2_HID_KillTag(ReaderID, EPCLen, EPC, Password);
}

int Ulvane::RK_G2_SetProtected(int ReaderID, int EPCLen, unsigned char *EPC, unsigned char Protect,
                               unsigned char ProtectMode, unsigned int Password)
{
    return G2_HID_SetProtected(ReaderID, EPCLen, EPC, Protect, ProtectMode, Password);
}

int Ulvane::RK_G2_Earse(int ReaderID, int EPCLen, unsigned char *EPC, unsigned char MemType,
                        unsigned char StartPos, unsigned char Nums, unsigned int Password)
{
    return G2_HID_Earse(ReaderID, EPCLen, EPC, MemType, StartPos, Nums, Password);
}

int Ulvane::RK_G2_SetReadProtectedWithEPC(int ReaderID, int EPCLen, unsigned char *EPC,
                                          unsigned int Password)
{
    return G2_HID_SetReadProtectedWithEPC(ReaderID, EPCLen, EPC, Password);
}

int Ulvane::RK_G2_SetReadProtected(int ReaderID, unsigned int Password)
{
    // Takes no EPC, so no tag is named in the call, unlike the WithEPC form above.
    return G2_HID_SetReadProtected(ReaderID, Password);
}

int Ulvane::RK_G2_SetUnlockReadProtected(int ReaderID, unsigned int Password)
{
    return G2_HID_SetUnlockReadProtected(ReaderID, Password);
}

int Ulvane::RK_G2_TestReadProtected(int ReaderID, int *ReadProtected)
{
    return G2_HID_TestReadProtected(ReaderID, ReadProtected);
}

int Ulvane::RK_G2_SetEASAlert(int ReaderID, int EPCLen, unsigned char *EPC, unsigned int Password,
                              unsigned char EAS)
{
    return G2_HID_SetEASAlert(ReaderID, EPCLen, EPC, Password, EAS);
}

int Ulvane::RK_G2_TestEASAlert(int ReaderID, unsigned char *EAS) { return G2_HID_TestEASAlert(ReaderID, EAS); }

int Ulvane::RK_G2_LockUser(int ReaderID, int EPCLen, unsigned char *EPC, unsigned int Password,
                           unsigned char UserAddr)
{
    return G2_HID_LockUser(ReaderID, EPCLen, EPC, Password, UserAddr);
}
