// The NDEF message TLV laid onto and read from MIFARE Classic 1K cards and
// Type 2 tags.
#include "untNDEFRW.h"

#include <string.h>

#include "untISO14443.h"
#include "untNDEF.h"
#include "untNTag.h"

namespace {

enum {
    ATQA_CLASSIC_1K = 0x0400,
    ATQA_TYPE2 = 0x4400,
};

enum : unsigned char { REQUEST_IDLE = 0x26, KEY_B = 0x61, TLV_NDEF = 0x03 };

enum {
    RESULT_OK = 1,
    NFC_NO_CARD = -1,
    NFC_NOT_SELECTED = -2,
    NFC_AUTH_FAILED = -3,
    NFC_BLOCK_FAILED = -4,
    NFC_OTHER_TAG = -5,
    NFC_NOT_NDEF = -6,
};

enum {
    BLOCK = MIFARE_BLOCK_SIZE,
    BLOCKS_PER_SECTOR = 4,
    FIRST_DATA_BLOCK = 4,
    MAD_BLOCK_1 = 1,
    MAD_BLOCK_2 = 2,
    MAD_TRAILER = 3,
    CLASSIC_LEAD = 2,         // two NULL TLVs before the message in block 4
    CC_PAGE = 3,              // the capability container of a Type 2 tag
    FIRST_DATA_PAGE = 4,
    PAGES_PER_READ = 4,
    PAGE_NUMBERS = 256,       // page numbers go out as one byte
    // Read until the TLV, its terminator included, is in: on a 1K card the
    // message starts 2 bytes into the data, on a Type 2 tag at once.
    CLASSIC_TLV_TAIL = 4,
    TYPE2_TLV_TAIL = 3,
};

// Sector 0: the application directory giving sectors 1 to 15 to NDEF.
const unsigned char kMad1[BLOCK] = {0x14, 0x01, 0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1,
                                    0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1};
const unsigned char kMad2[BLOCK] = {0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1,
                                    0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1, 0x03, 0xE1};
// Key A of the directory, access bits 78 77 88, GPB C1, key B transport.
const unsigned char kMadTrailer[BLOCK] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x78, 0x77,
                                          0x88, 0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Public NDEF key A, access bits 7F 07 88, GPB 40, key B transport.
const unsigned char kNdefTrailer[BLOCK] = {0xD3, 0xF7, 0xD3, 0xF7, 0xD3, 0xF7, 0x7F, 0x07,
                                           0x88, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Capability container: magic byte, version, data area size / 8, access.
enum : unsigned char { CC_MAGIC = 0xE1 };
enum { CC_MAGIC_AT = 0, CC_SIZE_AT = 2, CC_SIZE_UNIT = 8 };

// GET_VERSION answer: product type at byte 2, storage size at byte 6.
enum { VERSION_PRODUCT_AT = 2, VERSION_STORAGE_AT = 6 };
struct Type2Product {
    unsigned char product, storage;
    int dataArea;   // bytes from page 4 up to the first lock/configuration page
};
const Type2Product kType2Products[] = {
    {0x04, 0x0F, 144},   // NTAG213
    {0x04, 0x11, 496},   // NTAG215
    {0x04, 0x13, 872},   // NTAG216
    {0x03, 0x0B, 48},    // Ultralight EV1, 48 bytes
    {0x03, 0x0E, 128},   // Ultralight EV1, 128 bytes
};

enum TagKind { TAG_CLASSIC_1K, TAG_TYPE2 };

// Request, select and tell the tag kind: 0 and *kind, or the result code.
int openTag(int ReaderID, unsigned char returnMode, TagKind *kind)
{
    unsigned short cardType = 0;
    if (RequestCard_(ReaderID, REQUEST_IDLE, &cardType) < 0)
        return NFC_NO_CARD;
    unsigned char mem = 0, snLen = 0, sn[ISO14443_REPLY_DATA_MAX];
    if (AntiCollideAndSelect(ReaderID, returnMode, &mem, &snLen, sn) < 0)
        return NFC_NOT_SELECTED;
    if (cardType == ATQA_CLASSIC_1K)
        *kind = TAG_CLASSIC_1K;
    else if (cardType == ATQA_TYPE2)
        *kind = TAG_TYPE2;
    else
        return NFC_OTHER_TAG;
    return 0;
}

bool isTrailer(int block)
{
    return block % BLOCKS_PER_SECTOR == BLOCKS_PER_SECTOR - 1;
}

// Fills `out` with the next message bytes (at most `room`), zero after them.
int takeMessage(const unsigned char *msg, int len, int *done, unsigned char *out, int room)
{
    int n = len - *done;
    if (n > room)
        n = room;
    memset(out, 0, room);
    memcpy(out, msg + *done, n);
    *done += n;
    return n;
}

int writeClassic(int ReaderID, unsigned char KeyMode, const unsigned char *Key,
                 const unsigned char *Buffer, int BufferLen)
{
    if (BufferLen <= 0)
        return NFC_BLOCK_FAILED;
    // The message must fit blocks 4 to 62; past them lies no data block.
    if (BufferLen > NFC_CLASSIC_DATA_MAX)
        return NFC_MESSAGE_REFUSED;
    int block = MAD_BLOCK_1, done = 0;
    bool authDue = true;
    do {
        unsigned char data[BLOCK];
        if (block == MAD_BLOCK_1)
            memcpy(data, kMad1, BLOCK);
        else if (block == MAD_BLOCK_2)
            memcpy(data, kMad2, BLOCK);
        else if (block == MAD_TRAILER)
            memcpy(data, kMadTrailer, BLOCK);
        else if (isTrailer(block))
            memcpy(data, kNdefTrailer, BLOCK);
        else if (block == FIRST_DATA_BLOCK) {
            data[0] = data[1] = 0x00;
            takeMessage(Buffer, BufferLen, &done, data + CLASSIC_LEAD, BLOCK - CLASSIC_LEAD);
        } else
            takeMessage(Buffer, BufferLen, &done, data, BLOCK);

        if (authDue) {
            if (KeyAuthorization_(ReaderID, (signed char)KeyMode, block, Key) < 0)
                return NFC_AUTH_FAILED;
            authDue = false;
        }
        if (WriteaBlock_(ReaderID, block, BLOCK, data) < 0)
            return NFC_BLOCK_FAILED;
        ++block;
        if (block % BLOCKS_PER_SECTOR == 0)
            authDue = true;
    } while (done < BufferLen);

    // Close the last sector touched with the NDEF trailer.
    if (block % BLOCKS_PER_SECTOR != 0) {
        int trailer = block + (BLOCKS_PER_SECTOR - 1) - block % BLOCKS_PER_SECTOR;
        if (WriteaBlock_(ReaderID, trailer, BLOCK, kNdefTrailer) < 0)
            return NFC_BLOCK_FAILED;
    }
    return RESULT_OK;
}

// The data area of the selected Type 2 tag in bytes: the size its
// capability container declares or, on a tag not formatted for NDEF, the
// size its GET_VERSION answer names. Past it lie the lock and configuration
// pages, which a write must never reach. 0 when neither tells.
int type2DataArea(int ReaderID, int *area)
{
    *area = 0;
    unsigned char cc[NTAG_ANSWER_MAX];
    int got = 0;
    if (NTAG_Read(ReaderID, CC_PAGE, &got, cc) < 0 || got < NTAG_PAGE_SIZE)
        return NFC_BLOCK_FAILED;
    if (cc[CC_MAGIC_AT] == CC_MAGIC && cc[CC_SIZE_AT] != 0) {
        *area = cc[CC_SIZE_AT] * CC_SIZE_UNIT;
        return 0;
    }
    unsigned char version[NTAG_ANSWER_MAX];
    if (NTAG_GetVersion(ReaderID, version) < 0)
        return 0;
    for (const Type2Product &p : kType2Products) {
        if (version[VERSION_PRODUCT_AT] == p.product && version[VERSION_STORAGE_AT] == p.storage)
            *area = p.dataArea;
    }
    return 0;
}

int writeType2(int ReaderID, const unsigned char *Buffer, int BufferLen)
{
    if (BufferLen <= 0)
        return NFC_BLOCK_FAILED;
    int area = 0;
    int rc = type2DataArea(ReaderID, &area);
    if (rc < 0)
        return rc;
    // Page numbers are one byte as well: a longer message would wrap onto page 0.
    const int pages = (BufferLen + NTAG_PAGE_SIZE - 1) / NTAG_PAGE_SIZE;
    if (BufferLen > area || !SpanFits(FIRST_DATA_PAGE, pages, PAGE_NUMBERS))
        return NFC_MESSAGE_REFUSED;
    int done = 0;
    for (int page = FIRST_DATA_PAGE; done < BufferLen; ++page) {
        unsigned char data[NTAG_PAGE_SIZE];
        takeMessage(Buffer, BufferLen, &done, data, NTAG_PAGE_SIZE);
        if (NTag_Write(ReaderID, page, data) < 0)
            return NFC_BLOCK_FAILED;
    }
    return RESULT_OK;
}

int readClassic(int ReaderID, unsigned char KeyMode, const unsigned char *Key,
                unsigned char *Buffer)
{
    int block = FIRST_DATA_BLOCK, n = 0;
    bool authDue = true;
    for (;;) {
        if (authDue) {
            if (KeyAuthorization_(ReaderID, (signed char)KeyMode, block, Key) < 0)
                return NFC_AUTH_FAILED;
            authDue = false;
        }
        if (ReadaBlock_(ReaderID, block, BLOCK, Buffer + n) < 0)
            return NFC_BLOCK_FAILED;
        n += BLOCK;
        if (Buffer[CLASSIC_LEAD] != TLV_NDEF)
            return NFC_NOT_NDEF;
        // A length byte of at most 255 stops this by block 26 (272 bytes).
        if (n > Buffer[CLASSIC_LEAD + 1] + CLASSIC_TLV_TAIL)
            return n;
        ++block;
        if (isTrailer(block)) {
            ++block;
            authDue = true;
        }
    }
}

int readType2(int ReaderID, unsigned char *Buffer)
{
    int n = 0;
    for (int page = FIRST_DATA_PAGE;; page += PAGES_PER_READ) {
        int got = 0;
        if (NTAG_Read(ReaderID, page, &got, Buffer + n) < 0)
            return NFC_BLOCK_FAILED;
        n += got;
        if (Buffer[0] != TLV_NDEF)
            return NFC_NOT_NDEF;
        if (n >= Buffer[1] + TYPE2_TLV_TAIL)
            return n;
    }
}

}  // namespace

int NFC_Write(int ReaderID, unsigned char KeyMode, const unsigned char *Key,
              const unsigned char *Buffer, int BufferLen)
{
    TagKind kind = TAG_CLASSIC_1K;
    int rc = openTag(ReaderID, 0, &kind);
    if (rc < 0)
        return rc;
    if (kind == TAG_CLASSIC_1K)
        return writeClassic(ReaderID, KeyMode, Key, Buffer, BufferLen);
    return writeType2(ReaderID, Buffer, BufferLen);
}

int NFC_Read(int ReaderID, unsigned char KeyMode, const unsigned char *Key,
             unsigned char *Buffer)
{
    TagKind kind = TAG_CLASSIC_1K;
    int rc = openTag(ReaderID, 1, &kind);
    if (rc < 0)
        return rc;
    if (kind == TAG_CLASSIC_1K)
        return readClassic(ReaderID, KeyMode, Key, Buffer);
    return readType2(ReaderID, Buffer);
}

int NDEF_Save(TLV *holder, int ReaderID)
{
    if (!holder)
        return -1;
    unsigned char buffer[NDEF_TAG_BUFFER];
    int len = holder->CreateAllBuffer(buffer);
    if (len < 0)
        return NFC_MESSAGE_REFUSED;   // before the tag is even asked for
    return NFC_Write(ReaderID, KEY_B, holder->Key, buffer, len);
}

int NDEF_Read(TLV *holder, int ReaderID)
{
    if (!holder)
        return -1;
    unsigned char buffer[NDEF_TAG_BUFFER];
    int n = NFC_Read(ReaderID, KEY_B, holder->Key, buffer);
    if (n < 0) {
        holder->ClearAllRecord();
        return -1;
    }
    return holder->DecodeAllBuffer(buffer, n);
}
