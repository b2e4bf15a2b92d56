// ISO 15693 vicinity tag commands (reader commands 0x70 to 0x7E).
//
// The reader runs the air protocol; each operation here is one command
// transaction. PUID is the tag's 8-byte UID, least significant byte first.
// Model is the ISO 15693 request flags byte, passed through untouched.
// Outputs are written only on success: PData gets the whole reply data
// (room for ISO15693_REPLY_MAX bytes), *PLen its length.
// Results: 1 success; -1 not sent, no reply, bad reply or a request that
// does not fit; -3 the reader answered with a non-zero status.
#ifndef UNTISO15693_H
#define UNTISO15693_H

enum {
    ISO15693_UID_LEN = 8,
    ISO15693_REPLY_MAX = 200 - 7,   // reply data a 200-byte frame can carry
    ISO15693_WRITE_DATA_MAX = 90,   // the write's 100-byte request room, less its header
};

int ISO15693_Inventory(int ReaderID, unsigned char *PData, unsigned char *PLen);
int ISO15693_Stay_Quiet(int ReaderID, const unsigned char *PUID);
int ISO15693_Select(int ReaderID, unsigned char Model, const unsigned char *PUID);
int ISO15693_Reset_To_Ready(int ReaderID, unsigned char Model, const unsigned char *PUID);
int ISO15693_Read(int ReaderID, unsigned char Model, const unsigned char *PUID,
                  unsigned char StartBlockID, unsigned char BlockNums,
                  unsigned char *PData, unsigned char *PLen);
int ISO15693_Write(int ReaderID, unsigned char Model, const unsigned char *PUID,
                   unsigned char BlockID, unsigned char DataLen, const unsigned char *PData);
int ISO15693_Lock_Block(int ReaderID, unsigned char Model, const unsigned char *PUID,
                        unsigned char BlockID);
int ISO15693_Write_AFI(int ReaderID, unsigned char Model, const unsigned char *PUID,
                       unsigned char AFI);
int ISO15693_Lock_AFI(int ReaderID, unsigned char Model, const unsigned char *PUID);
int ISO15693_Write_DSFID(int ReaderID, unsigned char Model, const unsigned char *PUID,
                         unsigned char DSFID);
int ISO15693_Lock_DSFID(int ReaderID, unsigned char Model, const unsigned char *PUID);
int ISO15693_Get_System_Information(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                    unsigned char *PData, unsigned char *PLen);
int ISO15693_Get_Block_Security(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                unsigned char StartBlockID, unsigned char BlockNums,
                                unsigned char *PData, unsigned char *PLen);
int ISO15693_Multi_Inventory(int ReaderID, unsigned char AFIEnable, unsigned char AFI,
                             unsigned char *PData, unsigned char *PLen);
int ISO15693_MultiWrite(int ReaderID, unsigned char Model, const unsigned char *PUID,
                        unsigned char BlockID, unsigned char BlockNums, unsigned char DataLen,
                        const unsigned char *PData);

#endif
