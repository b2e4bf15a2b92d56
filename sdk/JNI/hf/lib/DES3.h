// DES and two-key triple DES on single 8-byte blocks, computed in the
// library with no reader involved.
//
// Direction: 0 encrypts, any other value decrypts. Every operation reads its
// whole input before writing its output, so input and output may be the
// same buffer. Not reentrant: the round subkey lives in the library-wide
// KSD buffer.
#ifndef DES3_H
#define DES3_H

enum {
    DES_BLOCK_SIZE = 8,
    DES_KEY_SIZE = 8,
    DES3_KEY_SIZE = 16,   // K1 then K2
    DES_BITS = 64,
    DES_SUBKEY_BITS = 48,
    DES_ROUNDS = 16,
};

// Subkey of the round being computed, one bit per entry.
extern unsigned char KSD[DES_SUBKEY_BITS];

void unpack8(const unsigned char *packed, unsigned char *bits);
void pack8(unsigned char *packed, const unsigned char *bits);
void DES_setkeySingle(unsigned char sw, const unsigned char *pkey, int line);

void DES_(unsigned char sw, const unsigned char *pkey, const unsigned char *in, unsigned char *out);
void DES3_DeOrEncrypt(unsigned char cModel, const unsigned char *cpKey,
                      const unsigned char *cpInData, unsigned char *cpOutData);
// Triple DES in CBC mode over exactly one block; returns 0.
int DES3_CBC_DeOrEncrypt(unsigned char cModel, const unsigned char *cpInData,
                         unsigned char *cpOutData, const unsigned char *cpKey,
                         const unsigned char *cpIV);

#endif
