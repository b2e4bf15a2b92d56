// The UHF module packet carried by reader command 0xF7, the module
// transaction, and the EPC Gen 2 tag commands built on it.
#ifndef ULVANE_UNT6CHID_H
#define ULVANE_UNT6CHID_H

#include <cstdint>

#include "ulvane.h"

enum {
    UHF_CMD_MODULE = 0xF7,        // reader command that carries a module packet

    MODULE_HEADER = 0xBB,
    MODULE_TYPE_COMMAND = 0x00,
    MODULE_END = 0x7E,
    MODULE_ERROR = 0xFF,          // module command of an error packet
    MODULE_OVERHEAD = 7,          // header, type, command, 2 length bytes, checksum, end
    MODULE_REQUEST_BUF = 100,     // a request packet is assembled in this much
    MODULE_PARAM_MAX = MODULE_REQUEST_BUF - MODULE_OVERHEAD,   // 93
    MODULE_ANSWER_BUF = 1024,     // the answer and its parameters are received into this much

    G2_CMD_FIRMWARE = 0x07,
    G2_CMD_SELECT = 0x0C,
    G2_CMD_SELECT_MODE = 0x12,
    G2_CMD_INVENTORY = 0x22,
    G2_CMD_START_INVENTORY = 0x27,
    G2_CMD_STOP_INVENTORY = 0x28,
    G2_CMD_READ = 0x39,
    G2_CMD_WRITE = 0x49,
    G2_CMD_KILL = 0x65,
    G2_CMD_LOCK = 0x82,
    G2_CMD_SET_POWER = 0xB6,
    G2_CMD_GET_POWER = 0xB7,
    G2_CMD_BLOCK_PERMALOCK = 0xD3,
    G2_CMD_READ_PROTECT = 0xE1,
    G2_CMD_SET_EAS = 0xE3,
    G2_CMD_TEST_EAS = 0xE4,

    G2_SELECT_EPC_MAX = 22,       // the select parameters are assembled in 30 bytes, an EPC whole words
    G2_WRITE_MAX = 84,            // 42 words fit a request packet
    G2_EPC_MAX = 62,              // the PC's length field counts at most 31 words
    G2_EAS_MAX = 1,               // the EAS state is one byte
};

// Bank numbers of Gen 2 memory.
enum { G2_BANK_RESERVED = 0, G2_BANK_EPC = 1, G2_BANK_TID = 2, G2_BANK_USER = 3 };

// Lock payload: bits 19 to 0 are the Gen 2 Lock command's mask and action
// fields; the low three bytes of Value go on the wire, high byte first.
union LockStruct {
    uint32_t Value;
    struct {
        uint32_t ActionUser : 2;
        uint32_t ActionTID : 2;
        uint32_t ActionEPC : 2;
        uint32_t ActionAccess : 2;
        uint32_t ActionKill : 2;
        uint32_t MaskUser : 2;
        uint32_t MaskTID : 2;
        uint32_t MaskEPC : 2;
        uint32_t MaskAccess : 2;
        uint32_t MaskKill : 2;
        uint32_t Reserved1 : 4;
        uint32_t Reserved2 : 8;
    } Bits;
};

// ---- module packet ----
int CombineCMD(unsigned char CMD, unsigned char DataLen, const unsigned char *Data,
               unsigned char *DataPackage);
// Parses the DataLen received bytes at Data. Returns PL, or -1 when the header
// is not 0xBB or the packet the length field describes did not all arrive.
int DivideCMD(int DataLen, const unsigned char *Data, unsigned char &CMD,
              unsigned char &Sta, unsigned char *DataPackage);
// One packet each way through reader command 0xF7: 1 answered (data, *len),
// 0 another reader command answered, -1 no valid reply, a non-zero status
// byte as -1 (0x01 to 0x7F) or its signed value (0x80 to 0xFF).
int FROMHID_Read(int ReaderID, int paramlen, const unsigned char *param, int *len,
                 unsigned char *data, int DelayTime100ms);

// ---- EPC Gen 2 commands ----
int G2_HID_Inventory(int ReaderID, bool GetEPC, int AddrTID, int LenTID, int *TagsNum,
                     int *DataLen, unsigned char *Data);
int G2_HID_Select(int ReaderID, int EPCLen, const unsigned char *EPC);
int G2_HID_DoSelect(int ReaderID);
// The EPC-addressed commands below select the tag by EPC, then succeed only
// when the answer names that very tag (EPCLen bytes, no more); an answer from
// any other tag the selection reached gives ULVANE_OTHER_TAG. An odd EPCLen
// names no tag: -1, nothing sent. EPC is only read. What the ones that
// change a tag do beyond that: docs/library-quickstart.md, "Commands that
// change a tag".
int G2_HID_Read(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned char MemType,
                unsigned char StartPos, unsigned char ReadLen, unsigned int Password,
                int *G2DataLen, unsigned char *G2Data);
int G2_HID_Write(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned char MemType,
                 unsigned char StartPos, unsigned int Password, int G2DataLen,
                 const unsigned char *G2Data);
int G2_HID_WriteEPC(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned int Password);
int G2_HID_KillTag(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned int Password);
int G2_HID_SetProtected(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned char Protect,
                        unsigned char ProtectMode, unsigned int Password);
int G2_HID_Earse(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned char MemType,
                 unsigned char StartPos, unsigned char Nums, unsigned int Password);
int G2_HID_SetReadProtectedWithEPC(int ReaderID, int EPCLen, const unsigned char *EPC,
                                   unsigned int Password);
int G2_HID_SetReadProtected(int ReaderID, unsigned int Password);
int G2_HID_SetUnlockReadProtected(int ReaderID, unsigned int Password);
int G2_HID_TestReadProtected(int ReaderID, int *ReadProtected);
int G2_HID_SetEASAlert(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned int Password,
                       unsigned char EAS);
int G2_HID_TestEASAlert(int ReaderID, unsigned char *EAS);
int G2_HID_LockUser(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned int Password,
                    unsigned char UserAddr);
int G2_HID_StartInventory(int ReaderID, int Count);
int G2_HID_StopInventory(int ReaderID, int Count);
int G2_HID_SetPower(int ReaderID, int PowerValue);
int G2_HID_GetPower(int ReaderID);
int G2_HID_GetFirmware(int ReaderID, int *LenFirmware, char *Firmware);

// The lock payload that G2_HID_SetProtected sends for Protect and
// ProtectMode (a lock action, 0 to 3).
uint32_t G2_LockPayload(unsigned char Protect, unsigned char ProtectMode);

// Tag reads, writes and EPC writes get a second try (the API class and the
// Java natives alike): runs op until it gives a result above 0, at most
// `tries` times. A try that another tag answered ends the retry: that tag
// may have taken the command.
enum { G2_TAG_TRIES = 2 };
template <class Op>
int G2_WithRetry(Op op, int tries = G2_TAG_TRIES)
{
    int result = -1;
    for (; tries > 0; tries--) {
        result = op();
        if (result > 0 || result == ULVANE_OTHER_TAG)
            break;
    }
    return result;
}

// G2_HID_Write and G2_HID_WriteEPC with their second try. What a try whose
// answer was lost leads to: docs/library-quickstart.md, "Commands that
// change a tag".
int G2_WriteWithRetry(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned char MemType,
                      unsigned char StartPos, unsigned int Password, int G2DataLen,
                      const unsigned char *G2Data);
int G2_WriteEPCWithRetry(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned int Password);

#endif
