// Public API of libulvane: the UHF reader library.
//
// Every member forwards to one internal operation of the library and returns
// its int result; all link state lives in the library, so any number of
// Ulvane objects drive the one UHF link of the process. Calls must not overlap.
//
// Results: 1 (or a value) on success; 0 or a negative code on failure. The
// tag commands give minus the UHF module's error code, -1 for a link failure
// or error code 0, -2 when the module answered another command or with a
// packet that does not fit, 0 when the reader answered another reader command.
#ifndef ULVANE_H
#define ULVANE_H

#define ULVANE_EXPORT __attribute__((visibility("default")))

// The same type as libholvex's; C++ allows the repeated typedef.
typedef void (*CallbackFunction)(int ReaderID);

class ULVANE_EXPORT Ulvane {
public:
    Ulvane();

    // ---- DES and triple DES (no reader involved) ----
    int DES(unsigned char cModel, unsigned char *pkey, unsigned char *in, unsigned char *out);
    int DES3(unsigned char cModel, unsigned char *pKey, unsigned char *pInData, unsigned char *pOutData);
    int DES3_CBC(unsigned char cModel, unsigned char *pKey, unsigned char *pInData,
                 unsigned char *pOutData, unsigned char *pIV);

    // ---- link: the UHF reader 0471:124A over USB HID ----
    int RK_USBHIDInitial();
    int RK_USBHIDFree();
    int RK_SCANReader(CallbackFunction FindReader);

    // ---- reader control ----
    int RK_SetReaderID(int OldID, int NewID);
    int RK_GetReaderID(int ReaderID);
    int RK_GetReaderVersion(int ReaderID);
    int RK_GetReaderSerial(int ReaderID, char *ReaderSerial);   // room for 193 bytes
    int RK_GetReaderNo(int ReaderID, char *ReadeNo);            // room for 193 bytes
    int RK_Buzzer(int ReaderID, unsigned char Time_ON, unsigned char Time_OFF, unsigned char Cycle);
    int RK_Led(int ReaderID, unsigned char LEDIndex, unsigned char Time_ON, unsigned char Time_OFF,
               unsigned char Cycle, unsigned char LedIndexOn);

    // ---- RF power and inventory threshold ----
    int RK_GetPower(int ReaderID);
    int RK_SetPower(int ReaderID, int Power);
    int RK_GetInventoryThreshold(int ReaderID);
    int RK_SetInventoryThreshold(int ReaderID, int Threshold);

    // ---- EPC Gen 2 tags ----
    // The commands that address one tag select it by the EPCLen bytes of EPC
    // (1 to 23; the Read also takes 0, which reaches whichever tag answers).
    // Read, Write, Earse, KillTag and SetProtected write the answering tag's
    // EPC back into EPC on success, whole even when EPCLen bytes were only a
    // prefix of it: EPC must have room for 62 bytes.
    // Commands that change a tag refuse EPCLen 0 with -1 and send nothing.
    // StartPos, ReadLen and Nums are bytes, and tags are addressed in 16-bit
    // words: an odd one is refused with -1 and nothing is sent.

    // EPC receives [EPC length][EPC]: room for 63 bytes.
    int RK_G2_Inventory(int ReaderID, bool GetEPC, int AddrTID, int LenTID, int *TagsNum,
                        int *DataLen, unsigned char *EPC);
    // G2Data receives at most ReadLen bytes.
    int RK_G2_Read(int ReaderID, int EPCLen, unsigned char *EPC, unsigned char MemType,
                   unsigned char StartPos, unsigned char ReadLen, unsigned int Password,
                   int *G2DataLen, unsigned char *G2Data);
    // G2Data is whole words: G2DataLen 2 to 84 and even, otherwise -1, nothing sent.
    int RK_G2_Write(int ReaderID, int EPCLen, unsigned char *EPC, unsigned char MemType,
                    unsigned char StartPos, unsigned int Password, int G2DataLen,
                    unsigned char *G2Data);
    // Writes the new EPC (EPCLen 2 to 62 bytes and even, only read) into the first tag
    // an inventory finds, selected by the EPC it had. The second try goes to
    // that same tag, never to one a new inventory finds; when the first try's
    // answer was lost after the tag took the new EPC, the tag no longer
    // answers to its old one and the result is a failure.
    int RK_G2_WriteEPC(int ReaderID, int EPCLen, unsigned char *EPC, unsigned int Password);
    int RK_G2_KillTag(int ReaderID, int EPCLen, unsigned char *EPC, unsigned int Password);
    // Protect is the area, 0 kill password, 1 access password, 2 EPC, 3 TID,
    // 4 user memory; ProtectMode is the Gen 2 lock action, 0 to 3. Any other
    // value of either gives -1, nothing sent. EPC receives the first UL - 4
    // bytes of the answering EPC (room for 62 bytes, as above).
    int RK_G2_SetProtected(int ReaderID, int EPCLen, unsigned char *EPC, unsigned char Protect,
                           unsigned char ProtectMode, unsigned int Password);
    // Clears Nums bytes (2 to 84, even) from StartPos; otherwise -1, nothing sent.
    int RK_G2_Earse(int ReaderID, int EPCLen, unsigned char *EPC, unsigned char MemType,
                    unsigned char StartPos, unsigned char Nums, unsigned int Password);
    // EPC is only read.
    int RK_G2_SetReadProtectedWithEPC(int ReaderID, int EPCLen, unsigned char *EPC,
                                      unsigned int Password);
    int RK_G2_SetReadProtected(int ReaderID, unsigned int Password);
    int RK_G2_SetUnlockReadProtected(int ReaderID, unsigned int Password);
    int RK_G2_TestReadProtected(int ReaderID, int *ReadProtected);
    // EPC is only read, here and in RK_G2_LockUser.
    int RK_G2_SetEASAlert(int ReaderID, int EPCLen, unsigned char *EPC, unsigned int Password,
                          unsigned char EAS);
    int RK_G2_TestEASAlert(int ReaderID, unsigned char *EAS);   // one byte
    int RK_G2_LockUser(int ReaderID, int EPCLen, unsigned char *EPC, unsigned int Password,
                       unsigned char UserAddr);
};

#endif
