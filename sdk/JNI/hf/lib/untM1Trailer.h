// Mifare Classic sector trailers: which blocks they are and whether a
// trailer image keeps its sector usable. The library and the service both
// ask these before a block write leaves them. Pure functions.
#ifndef UNTM1TRAILER_H
#define UNTM1TRAILER_H

enum {
    M1_BLOCK_SIZE = 16,
    M1_SMALL_SECTOR_BLOCKS = 4,     // sectors 0-31
    M1_LARGE_SECTOR_BLOCKS = 16,    // sectors 32-39 of a 4K card
    M1_LARGE_SECTORS_FROM = 128,    // first block of sector 32
    M1_ACCESS_OFFSET = 6,           // access bytes 6, 7 and 8 of a trailer
    M1_ACCESS_BYTES = 3,
};

// True for the last block of a sector.
inline bool M1IsTrailer(long long block)
{
    if (block < 0)
        return false;
    if (block < M1_LARGE_SECTORS_FROM)
        return block % M1_SMALL_SECTOR_BLOCKS == M1_SMALL_SECTOR_BLOCKS - 1;
    return block % M1_LARGE_SECTOR_BLOCKS == M1_LARGE_SECTOR_BLOCKS - 1;
}

// True when every access bit in the three bytes is stored beside its
// inverse. The card treats any other set as broken and locks the whole
// sector for good, so such a set is never a caller's real choice.
//   byte 6: ~C2 | ~C1     byte 7: C1 | ~C3     byte 8: C3 | C2
// (high nibble | low nibble; bit n of each nibble is block n's bit).
inline bool M1AccessBytesValid(const unsigned char *access)
{
    const unsigned b6 = access[0], b7 = access[1], b8 = access[2];
    const unsigned c1 = b7 >> 4, c2 = b8 & 0x0F, c3 = b8 >> 4;
    return (~b6 & 0x0F) == c1 && ((~b6 >> 4) & 0x0F) == c2 && (~b7 & 0x0F) == c3;
}

// True when writing `len` bytes of `data` to `block` is safe for the sector:
// any block but a trailer, or a trailer whose data carries well-formed
// access bytes. Restrictive sets pass: they are the caller's choice.
inline bool M1BlockWriteOk(long long block, const unsigned char *data, long long len)
{
    if (!M1IsTrailer(block))
        return true;
    return data && len >= M1_ACCESS_OFFSET + M1_ACCESS_BYTES &&
           M1AccessBytesValid(data + M1_ACCESS_OFFSET);
}

// The same for `count` blocks from `first` carried in `len` bytes of `data`,
// 16 bytes to a block.
inline bool M1BlocksWriteOk(long long first, long long count, const unsigned char *data, long long len)
{
    for (long long i = 0; i < count; i++) {
        if (!M1IsTrailer(first + i))
            continue;
        const long long at = i * M1_BLOCK_SIZE;
        if (!data || at >= len || !M1BlockWriteOk(first + i, data + at, len - at))
            return false;
    }
    return true;
}

#endif
