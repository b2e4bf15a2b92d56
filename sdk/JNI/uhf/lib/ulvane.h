// Public API of libulvane: the UHF reader library.
//
// Every member forwards to one internal operation of the library and returns
// its int result; all link state lives in the library, so any number of
// Ulvane objects drive the one UHF link of the process. Calls must not overlap.
//
// Results: a value on success (above 0 but where said below); 0 or a
// negative code on failure. The tag commands give minus the UHF module's
// error code, -1 for a link failure or error code 0, -2 when the module
// answered another command or with a packet that does not fit or names no
// tag, 0 when the reader answered another reader command, and
// ULVANE_OTHER_TAG when another tag than the named one answered.
//
// What a call gives on success:
// - RK_G2_Inventory and RK_G2_Read: the parameter length of the module's
//   answer. Inventory: 5 + the EPC's length (RSSI, PC, EPC, CRC-16): 17 for
//   a 12-byte EPC. Read: 3 + the EPC's length + the data's length (UL, PC,
//   EPC, data): 31 for 16 bytes of a tag with a 12-byte EPC.
// - RK_GetPower, RK_GetInventoryThreshold: the value, 0 to 65535; 0 is a
//   value here, and these fail with -1 or another negative code.
// - RK_GetReaderID, RK_GetReaderVersion: the address or the version (0 when
//   the reader answered with a non-zero status). RK_GetReaderSerial,
//   RK_GetReaderNo: the length of the reader's answer, copied into the
//   buffer only when the reader's status was 0.
// - RK_USBHIDFree: 1, and 0 when no UHF reader was open.
// - DES, DES3: 1; DES3_CBC: 0, as in libholvex.
// - Every other call, the tag commands from RK_G2_Write on included: 1
//   (RK_G2_SetReadProtected, RK_G2_SetUnlockReadProtected and
//   RK_G2_TestReadProtected never succeed).
#ifndef ULVANE_H
#define ULVANE_H

#define ULVANE_EXPORT __attribute__((visibility("default")))

// The answer to a tag command named another tag than the one named: one
// that the selection by EPC reached too (which tags it reaches: the quick
// start, docs/library-quickstart.md, "Which tags a selection reaches").
// Nothing it answered is handed out; whether a change reached it: the quick
// start's "Commands that change a tag". Outside the module's error codes
// (-1 to -255).
enum { ULVANE_OTHER_TAG = -256 };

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
    // Closes the reader that RK_USBHIDInitial opened: calls after it give -1
    // until the reader is opened again.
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
    // (2 to 22; the Read also takes 0, which names a tag without an EPC). An
    // EPC is whole words: an odd EPCLen names no tag, -1, nothing sent.
    // The selection also reaches other tags than the named one (the quick
    // start's "Which tags a selection reaches"), and whichever of them
    // answers first takes the command. Each command therefore succeeds only
    // when the module's answer names the very tag named, its EPC equal to EPC
    // in length and bytes. When another tag answered, the result is
    // ULVANE_OTHER_TAG: a failure. An answer that names no tag at all is a
    // failure too (-2), also a kill answer without the tag's EPC: which tag
    // died is then unknown, so the kill is not confirmed; an inventory tells
    // whether the tag still answers. What the commands that change a tag
    // do before and after sending, their second try and an answer that told
    // nothing: the quick start's "Commands that change a tag".
    // EPC is only read: EPCLen bytes. No call writes into it.
    // Commands that change a tag refuse EPCLen 0 with -1 and send nothing.
    // StartPos, ReadLen and Nums are bytes, and tags are addressed in 16-bit
    // words: an odd one is refused with -1 and nothing is sent.

    // Reports the EPC of at most one tag, whichever the module reports first:
    // *TagsNum = 1, *DataLen = its length, EPC = [EPC length][EPC] (room for
    // 63 bytes). GetEPC, AddrTID and LenTID are not used. To find several
    // tags, call it again: the module takes the tags in turn.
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
    // Writes the new EPC (EPCLen 2 to 62 bytes and even, only read) into the
    // first tag an inventory finds, selected by the EPC it had (the named
    // EPC). A tag given an EPC longer than 22 bytes can afterwards be named
    // by no call here, not even to rename it back: only the inventory sees it.
    int RK_G2_WriteEPC(int ReaderID, int EPCLen, unsigned char *EPC, unsigned int Password);
    int RK_G2_KillTag(int ReaderID, int EPCLen, unsigned char *EPC, unsigned int Password);
    // Protect is the area, 0 kill password, 1 access password, 2 EPC, 3 TID,
    // 4 user memory; ProtectMode is the Gen 2 lock action, 0 to 3. Any other
    // value of either gives -1, nothing sent.
    int RK_G2_SetProtected(int ReaderID, int EPCLen, unsigned char *EPC, unsigned char Protect,
                           unsigned char ProtectMode, unsigned int Password);
    // Clears Nums bytes (2 to 84, even) from StartPos; otherwise -1, nothing sent.
    int RK_G2_Earse(int ReaderID, int EPCLen, unsigned char *EPC, unsigned char MemType,
                    unsigned char StartPos, unsigned char Nums, unsigned int Password);
    int RK_G2_SetReadProtectedWithEPC(int ReaderID, int EPCLen, unsigned char *EPC,
                                      unsigned int Password);
    // These three are not offered: always -1, nothing sent.
    int RK_G2_SetReadProtected(int ReaderID, unsigned int Password);
    int RK_G2_SetUnlockReadProtected(int ReaderID, unsigned int Password);
    int RK_G2_TestReadProtected(int ReaderID, int *ReadProtected);
    int RK_G2_SetEASAlert(int ReaderID, int EPCLen, unsigned char *EPC, unsigned int Password,
                          unsigned char EAS);
    int RK_G2_TestEASAlert(int ReaderID, unsigned char *EAS);   // one byte
    int RK_G2_LockUser(int ReaderID, int EPCLen, unsigned char *EPC, unsigned int Password,
                       unsigned char UserAddr);
};

#endif
