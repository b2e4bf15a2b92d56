// Topaz (NFC Forum Type 1) tag commands through the reader's transparent
// command 0xC0, sub-function 0x00.
//
// The caller finds the tag first; no operation requests it or changes the
// card search mode. UID: the first 4 bytes of the tag's UID as RID gives
// them. Outputs are written only with result 1.
// Results: 1 success; -1 not sent, no reply, a bad reply or a tag answer too
// short (or too long) for its command, or an address outside the tag (byte
// commands: BlockID 0-15, ByteAddr 0-7; block commands: BlockID 0-63;
// Segment 0-3), refused with nothing sent; -2 the address at the start of the
// tag's answer is not the one sent; -3 non-zero reader status, or a reply
// that does not start with the sub-function echo 0x00.
#ifndef UNTTOPAZ_H
#define UNTTOPAZ_H

enum {
    TOPAZ_UID_LEN = 4,
    TOPAZ_BLOCK_LEN = 8,
    // Room the callers' buffers need: the RID answer after HR0 and HR1 (kept
    // to the 100-byte answer buffer), and the RALL / RSEG answers, which may
    // fill a whole reply frame (193 data bytes less the echo).
    TOPAZ_UID_ANSWER_MAX = 100 - 2,
    TOPAZ_ALL_ANSWER_MAX = 193 - 1 - 2,
    TOPAZ_SEGMENT_ANSWER_MAX = 193 - 1 - 1,
};

// One exchange: request [0x00][TimeOut][FC2][DataLen bytes of pData],
// reply window DelayTime x 100 ms. 1 with the tag's answer in pDataRet
// (room for 192 bytes) and its length in *DataLenRet; -1; -3.
int TOPAZ_Common_(int ReaderID, unsigned char FC2, unsigned char TimeOut, int DataLen,
                  const unsigned char *pData, int *DataLenRet, unsigned char *pDataRet,
                  int DelayTime);

// RID. HR0, HR1: the header ROM bytes; pDataRet (TOPAZ_UID_ANSWER_MAX bytes)
// the rest of the answer, the UID; *DataLenRet its length.
int TOPAZ_ReadUID(int ReaderID, unsigned char *HR0, unsigned char *HR1, int *DataLenRet,
                  unsigned char *pDataRet);
// RALL: the memory after HR0 and HR1 (TOPAZ_ALL_ANSWER_MAX bytes of room).
int TOPAZ_ReadAll(int ReaderID, const unsigned char *UID, int *DataLenRet, unsigned char *pDataRet);
// READ, WRITE-E, WRITE-NE of one byte at BlockID x 8 + (ByteAddr & 7);
// pDataRet gets the one byte the tag reports at that address.
int TOPAZ_ReadByte(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                   unsigned char ByteAddr, unsigned char *pDataRet);
int TOPAZ_WriteByteAfterErase(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                              unsigned char ByteAddr, unsigned char DataWrite,
                              unsigned char *pDataRet);
int TOPAZ_WriteByteWithoutErase(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                                unsigned char ByteAddr, unsigned char DataWrite,
                                unsigned char *pDataRet);
// RSEG of segment Segment & 3: the answer after its address byte
// (TOPAZ_SEGMENT_ANSWER_MAX bytes of room).
int TOPAZ_ReadSegment(int ReaderID, const unsigned char *UID, unsigned char Segment,
                      int *DataLenRet, unsigned char *pDataRet);
// READ8, WRITE-E8, WRITE-NE8 of block BlockID; DataWrite and pDataRet are
// 8 bytes, pDataRet the block as the tag reports it.
int TOPAZ_ReadBlock(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                    unsigned char *pDataRet);
int TOPAZ_WriteBlockAfterErase(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                               const unsigned char *DataWrite, unsigned char *pDataRet);
int TOPAZ_WriteBlockWithoutErase(int ReaderID, const unsigned char *UID, unsigned char BlockID,
                                 const unsigned char *DataWrite, unsigned char *pDataRet);

#endif
