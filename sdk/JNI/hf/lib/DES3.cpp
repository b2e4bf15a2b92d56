// DES as the standard publishes it, worked one bit per byte. Bit tables are
// 1-based, as printed in the standard; bit 1 is the top bit of byte 0.
#include "DES3.h"

#include <string.h>

// Holds the round subkey that feistel reads, 48 bits stored one per byte. DES_setkeySingle
// overwrites it, so each round's key must be set just before that round's f is computed.
unsigned char KSD[DES_SUBKEY_BITS];

namespace {

// The initial permutation, applied once to the input block before the rounds.
const unsigned char IP[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7,
};

// The final permutation, applied to R16 followed by L16; it undoes IP.
const unsigned char FP[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25,
};

// Expands R's 32 bits to 48. The edge bits of each 4-bit group are repeated, so each 6-bit S-box
// input overlaps its neighbours.
const unsigned char E[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,
    8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25,
    24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1,
};

const unsigned char P[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

// Picks 56 of the 64 key bits: the C half lands in cd[0..27] and the D half in cd[28..55].
const unsigned char PC1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

// Picks the 48 subkey bits from the rotated 56.
const unsigned char PC2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
    23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

// Left rotations for C and D in each round. They sum to 28, so after all 16 rounds each half is
// back where it started.
const unsigned char SHIFTS[DES_ROUNDS] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Eight boxes, each stored as 4 rows of 16 laid out row by row; feistel indexes them as row * 16 +
// col.
const unsigned char S[8][64] = {
    {14, 4,  13, 1,  2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0,  7,
     0,  15, 7,  4,  14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3,  8,
     4,  1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5,  0,
     15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7,  2,  13, 12, 0,  5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0,  1,  10, 6,  9,  11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8,  12, 6,  9,  3,  2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3,  4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2,  8,  5,  11, 12, 4,  15,
     13, 8,  11, 5,  6,  15, 0,  3,  4,  7,  2,  12, 1,  10, 14, 9,
     10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14, 5,  2,  8,  4,
     3,  15, 0,  6,  10, 1,  13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0,  14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9,  8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3,  0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7,  12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,
     13, 0,  11, 7,  4,  9,  1,  10, 14, 3,  5,  12, 2,  15, 8,  6,
     1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6,  8,  0,  5,  9,  2,
     6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8,  10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// out[i] = in[table[i] - 1] for i < n
void permute(unsigned char *out, const unsigned char *in, const unsigned char *table, int n)
{
    for (int i = 0; i < n; i++)
        out[i] = in[table[i] - 1];
}

void rotateLeft28(unsigned char *half, int count)
{
    // Rotates one place per pass; count is 1 or 2 as SHIFTS gives it.
    for (int k = 0; k < count; k++) {
        unsigned char first = half[0];
        memmove(half, half + 1, 27);
        half[27] = first;
    }
}

// The cipher function f(R, K) with K already in KSD.
void feistel(const unsigned char *r, unsigned char *out)
{
    unsigned char x[48];
    permute(x, r, E, 48);
    for (int i = 0; i < 48; i++)
        x[i] ^= KSD[i];
    unsigned char s[32];
    for (int g = 0; g < 8; g++) {
        const unsigned char *b = x + 6 * g;
        // The outer bits pick the row and the middle four pick the column: bits 1,0,1,1,0,1 give
        // row 3, column 6, entry S[g][54].
        int row = b[0] * 2 + b[5];
        int col = b[1] * 8 + b[2] * 4 + b[3] * 2 + b[4];
        unsigned char v = S[g][row * 16 + col];
        // The 4-bit value is written top bit first, the same order as the rest of the block.
        for (int j = 0; j < 4; j++)
            s[4 * g + j] = (v >> (3 - j)) & 1;
    }
    permute(out, s, P, 32);
}

}  // namespace

void unpack8(const unsigned char *packed, unsigned char *bits)
{
    // Bit i comes from byte i / 8, counting from the top bit: i = 9 is bit 6 of byte 1.
    for (int i = 0; i < DES_BITS; i++)
        bits[i] = (packed[i / 8] >> (7 - i % 8)) & 1;
}

void pack8(unsigned char *packed, const unsigned char *bits)
{
    for (int i = 0; i < 8; i++) {
        unsigned char v = 0;
        // Only the low bit of each input byte counts.
        for (int j = 0; j < 8; j++)
            v = (unsigned char)((v << 1) | (bits[8 * i + j] & 1));
        packed[i] = v;
    }
}

void DES_setkeySingle(unsigned char sw, const unsigned char *pkey, int line)
{
    unsigned char key[DES_BITS];
    unsigned char cd[56];
    unpack8(pkey, key);
    permute(cd, key, PC1, 56);   // drops the parity bits
    // The schedule is rebuilt from the key on every call, and the loop stops as soon as the wanted
    // subkey is reached.
    for (int i = 0; i < DES_ROUNDS; i++) {
        rotateLeft28(cd, SHIFTS[i]);
        rotateLeft28(cd + 28, SHIFTS[i]);
        int round = sw == 0 ? i : DES_ROUNDS - 1 - i;
        if (round == line) {
            permute(KSD, cd, PC2, DES_SUBKEY_BITS);
            return;
        }
    }
}

void DES_(unsigned char sw, const unsigned char *pkey, const unsigned char *in, unsigned char *out)
{
    unsigned char bits[DES_BITS];
    unsigned char lr[DES_BITS];
    unpack8(in, bits);
    permute(lr, bits, IP, DES_BITS);
    unsigned char *l = lr, *r = lr + 32;
    for (int round = 0; round < DES_ROUNDS; round++) {
        // Sets KSD for this round before feistel reads it. With sw nonzero the subkeys arrive in
        // reverse order, which turns this same loop into decryption.
        DES_setkeySingle(sw, pkey, round);
        unsigned char f[32];
        feistel(r, f);
        // The new L is the old R, and the new R is the old L xor f(old R).
        for (int i = 0; i < 32; i++) {
            unsigned char newR = l[i] ^ f[i];
            l[i] = r[i];
            r[i] = newR;
        }
    }
    unsigned char preout[DES_BITS];
    // The halves go in as R16 then L16, which undoes the last round's swap.
    memcpy(preout, r, 32);
    memcpy(preout + 32, l, 32);
    permute(bits, preout, FP, DES_BITS);
    pack8(out, bits);
}

void DES3_DeOrEncrypt(unsigned char cModel, const unsigned char *cpKey,
                      const unsigned char *cpInData, unsigned char *cpOutData)
{
    // Two-key triple DES: k1 is used for the first and third passes, and k2 for the middle one.
    const unsigned char *k1 = cpKey, *k2 = cpKey + DES_KEY_SIZE;
    unsigned char a[DES_BLOCK_SIZE], b[DES_BLOCK_SIZE];
    // cModel 0 encrypts with k1, decrypts with k2, then encrypts with k1; any other value runs the
    // inverse, decrypt, encrypt, decrypt. When k1 equals k2, two passes cancel and the result is
    // single DES under k1.
    unsigned char outer = cModel == 0 ? 0 : 1;
    unsigned char inner = cModel == 0 ? 1 : 0;
    DES_(outer, k1, cpInData, a);
    DES_(inner, k2, a, b);
    DES_(outer, k1, b, cpOutData);
}

int DES3_CBC_DeOrEncrypt(unsigned char cModel, const unsigned char *cpInData,
                         unsigned char *cpOutData, const unsigned char *cpKey,
                         const unsigned char *cpIV)
{
    unsigned char block[DES_BLOCK_SIZE];
    // Works on one block only. To chain blocks, the caller passes the previous ciphertext block as
    // cpIV.
    if (cModel == 0) {
        for (int i = 0; i < DES_BLOCK_SIZE; i++)
            block[i] = cpInData[i] ^ cpIV[i];
        DES3_DeOrEncrypt(0, cpKey, block, cpOutData);
    } else {
        // The IV may share the output buffer: keep a copy before writing.
        unsigned char iv[DES_BLOCK_SIZE];
        memcpy(iv, cpIV, DES_BLOCK_SIZE);
        // Decrypts into a scratch block first, then xors it with the saved IV.
        DES3_DeOrEncrypt(1, cpKey, cpInData, block);
        for (int i = 0; i < DES_BLOCK_SIZE; i++)
            cpOutData[i] = block[i] ^ iv[i];
    }
    // Always returns 0; there is no failure path.
    return 0;
}
