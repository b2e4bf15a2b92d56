// DES and two-key triple DES of the Holvex class, against published
// known-answer vectors and against OpenSSL's DES on random keys and blocks.
#include "holvex.h"

#include <gtest/gtest.h>

// The low-level DES calls are deprecated in OpenSSL 3 but need no legacy
// provider, which keeps the reference simple.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/des.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

namespace {

using Block = std::array<unsigned char, 8>;
using Key16 = std::array<unsigned char, 16>;

// Expects 16 hex digits; a shorter or non-hex string makes substr or std::stoul throw, which fails
// the test instead of reading garbage.
Block blockFromHex(const std::string &hex)
{
    Block b{};
    for (size_t i = 0; i < 8; i++)
        b[i] = (unsigned char)std::stoul(hex.substr(2 * i, 2), nullptr, 16);
    return b;
}

// Uppercase, high nibble first, two digits per byte, so results compare directly with the
// known-answer strings: 0x85, 0xE8 gives "85E8".
std::string hexOf(const unsigned char *p, size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::string hexOf(const Block &b) { return hexOf(b.data(), b.size()); }

// OpenSSL references. Keys are scheduled unchecked: parity is ignored there too.
Block refDes(const Block &key, const Block &in, bool encrypt)
{
    DES_cblock k, i, o;
    memcpy(k, key.data(), 8);
    memcpy(i, in.data(), 8);
    DES_key_schedule ks;
    // The unchecked schedule rejects no key for parity or weakness, so every random key the tests
    // draw can be used.
    DES_set_key_unchecked(&k, &ks);
    DES_ecb_encrypt(&i, &o, &ks, encrypt ? DES_ENCRYPT : DES_DECRYPT);
    Block out;
    memcpy(out.data(), o, 8);
    return out;
}

Block refDes3(const Key16 &key, const Block &in, bool encrypt)
{
    DES_cblock k1, k2, i, o;
    memcpy(k1, key.data(), 8);
    memcpy(k2, key.data() + 8, 8);
    memcpy(i, in.data(), 8);
    DES_key_schedule ks1, ks2;
    DES_set_key_unchecked(&k1, &ks1);
    DES_set_key_unchecked(&k2, &ks2);
    // Schedules ks1, ks2, ks1 make two-key EDE: the first half of the 16-byte key encrypts, the
    // second decrypts, the first encrypts again (reversed for decryption).
    DES_ecb3_encrypt(&i, &o, &ks1, &ks2, &ks1, encrypt ? DES_ENCRYPT : DES_DECRYPT);
    Block out;
    memcpy(out.data(), o, 8);
    return out;
}

Block refDes3Cbc(const Key16 &key, const Block &in, const Block &iv, bool encrypt)
{
    DES_cblock k1, k2, ivec;
    memcpy(k1, key.data(), 8);
    memcpy(k2, key.data() + 8, 8);
    memcpy(ivec, iv.data(), 8);
    DES_key_schedule ks1, ks2;
    DES_set_key_unchecked(&k1, &ks1);
    DES_set_key_unchecked(&k2, &ks2);
    Block out;
    // Length 8 means a single block, so encryption is EDE of the block XOR the IV, and decryption
    // is the EDE inverse XOR the IV.
    DES_ede2_cbc_encrypt(in.data(), out.data(), 8, &ks1, &ks2, &ivec,
                         encrypt ? DES_ENCRYPT : DES_DECRYPT);
    return out;
}

// A fixed seed makes every run draw the same keys and blocks, so a key printed by a failing
// assertion reproduces.
class Random {
public:
    Block block()
    {
        Block b;
        for (auto &x : b) x = (unsigned char)byte_(gen_);
        return b;
    }
    Key16 key16()
    {
        Key16 k;
        for (auto &x : k) x = (unsigned char)byte_(gen_);
        return k;
    }

private:
    std::mt19937 gen_{20240611};
    // Draws ints in 0..255; each is narrowed to one byte.
    std::uniform_int_distribution<int> byte_{0, 255};
};

const int kRandomRounds = 200;

struct Kat {
    // Sixteen uppercase hex digits each, matching hexOf's output.
    const char *key, *plain, *cipher;
};

// FIPS 81 and NIST single-DES known answers.
const Kat kDesVectors[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},   // "Now is t"
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
};

TEST(Des, KnownAnswersBothDirections)
{
    Holvex h;
    for (const auto &v : kDesVectors) {
        Block key = blockFromHex(v.key), plain = blockFromHex(v.plain), out{};
        // Direction 0 encrypts and 1 decrypts; both return 1 on these vectors.
        EXPECT_EQ(h.DES(0, key.data(), plain.data(), out.data()), 1);
        EXPECT_EQ(hexOf(out), v.cipher) << "key " << v.key;
        Block cipher = blockFromHex(v.cipher), back{};
        EXPECT_EQ(h.DES(1, key.data(), cipher.data(), back.data()), 1);
        EXPECT_EQ(hexOf(back), v.plain) << "key " << v.key;
    }
}

TEST(Des, MatchesOpenSslOnRandomKeysAndBlocks)
{
    Holvex h;
    Random rnd;
    for (int i = 0; i < kRandomRounds; i++) {
        Block key = rnd.block(), in = rnd.block(), enc{}, dec{};
        // The same random block is both encrypted and decrypted, rather than decrypting the
        // ciphertext, so each direction is checked against OpenSSL on its own.
        h.DES(0, key.data(), in.data(), enc.data());
        ASSERT_EQ(hexOf(enc), hexOf(refDes(key, in, true))) << "key " << hexOf(key);
        h.DES(1, key.data(), in.data(), dec.data());
        ASSERT_EQ(hexOf(dec), hexOf(refDes(key, in, false))) << "key " << hexOf(key);
    }
}

TEST(Des, KeyParityBitsAreIgnored)
{
    Holvex h;
    Random rnd;
    for (int i = 0; i < 20; i++) {
        Block key = rnd.block(), flipped = key, in = rnd.block(), a{}, b{};
        // Bit 0 of each key byte is the parity bit, which the DES key schedule drops, so flipping
        // all eight must not change the output.
        for (auto &x : flipped) x ^= 0x01;
        h.DES(0, key.data(), in.data(), a.data());
        h.DES(0, flipped.data(), in.data(), b.data());
        EXPECT_EQ(a, b);

        Key16 k16 = rnd.key16(), f16 = k16;
        for (auto &x : f16) x ^= 0x01;
        h.DES3(0, k16.data(), in.data(), a.data());
        h.DES3(0, f16.data(), in.data(), b.data());
        EXPECT_EQ(a, b);
    }
}

TEST(Des, AnyNonZeroDirectionDecrypts)
{
    Holvex h;
    Random rnd;
    Block key = rnd.block(), plain = rnd.block(), cipher{};
    Key16 key16 = rnd.key16();
    Block cipher3{}, iv = rnd.block(), cipherCbc{};
    h.DES(0, key.data(), plain.data(), cipher.data());
    h.DES3(0, key16.data(), plain.data(), cipher3.data());
    h.DES3_CBC(0, key16.data(), plain.data(), cipherCbc.data(), iv.data());
    // Decryption is chosen by any nonzero direction: low, high and all-ones values each must give
    // back the plaintext.
    for (unsigned char dir : {0x01, 0x02, 0x80, 0xFF}) {
        Block back{};
        EXPECT_EQ(h.DES(dir, key.data(), cipher.data(), back.data()), 1);
        EXPECT_EQ(back, plain) << "direction " << int(dir);
        back = {};
        EXPECT_EQ(h.DES3(dir, key16.data(), cipher3.data(), back.data()), 1);
        EXPECT_EQ(back, plain) << "direction " << int(dir);
        back = {};
        // DES3_CBC returns 0 where DES and DES3 return 1, here and in the CBC tests below.
        EXPECT_EQ(h.DES3_CBC(dir, key16.data(), cipherCbc.data(), back.data(), iv.data()), 0);
        EXPECT_EQ(back, plain) << "direction " << int(dir);
    }
}

TEST(Des3, EqualHalvesIsSingleDes)
{
    Holvex h;
    Random rnd;
    for (int i = 0; i < 20; i++) {
        Block k = rnd.block(), in = rnd.block(), single{}, triple{};
        Key16 kk;
        // With both halves equal, EDE collapses: encrypt, decrypt, encrypt with one key is a
        // single encryption, and likewise for decryption.
        memcpy(kk.data(), k.data(), 8);
        memcpy(kk.data() + 8, k.data(), 8);
        for (unsigned char dir : {0, 1}) {
            h.DES(dir, k.data(), in.data(), single.data());
            h.DES3(dir, kk.data(), in.data(), triple.data());
            EXPECT_EQ(single, triple) << "direction " << int(dir);
        }
    }
}

TEST(Des3, MatchesOpenSslTwoKeyEde)
{
    Holvex h;
    Random rnd;
    for (int i = 0; i < kRandomRounds; i++) {
        Key16 key = rnd.key16();
        Block in = rnd.block(), enc{}, dec{};
        EXPECT_EQ(h.DES3(0, key.data(), in.data(), enc.data()), 1);
        ASSERT_EQ(hexOf(enc), hexOf(refDes3(key, in, true))) << "key " << hexOf(key.data(), 16);
        h.DES3(1, key.data(), in.data(), dec.data());
        ASSERT_EQ(hexOf(dec), hexOf(refDes3(key, in, false))) << "key " << hexOf(key.data(), 16);
    }
}

TEST(Des3Cbc, MatchesOpenSslOnOneBlockAndReturnsZero)
{
    Holvex h;
    Random rnd;
    for (int i = 0; i < kRandomRounds; i++) {
        Key16 key = rnd.key16();
        Block in = rnd.block(), iv = rnd.block(), enc{}, dec{};
        EXPECT_EQ(h.DES3_CBC(0, key.data(), in.data(), enc.data(), iv.data()), 0);
        ASSERT_EQ(hexOf(enc), hexOf(refDes3Cbc(key, in, iv, true)));
        EXPECT_EQ(h.DES3_CBC(1, key.data(), enc.data(), dec.data(), iv.data()), 0);
        ASSERT_EQ(dec, in);
        Block refDec = refDes3Cbc(key, in, iv, false);
        // Decrypting the random input, not a ciphertext, checks the decrypt path alone: the result
        // must equal OpenSSL's EDE inverse of the block, XORed with the IV.
        h.DES3_CBC(1, key.data(), in.data(), dec.data(), iv.data());
        ASSERT_EQ(hexOf(dec), hexOf(refDec));
    }
}

TEST(Des3Cbc, TouchesNothingBeyondTheBlock)
{
    Holvex h;
    Key16 key{};
    Block iv{};
    unsigned char in[16], out[16];
    // The buffers are twice the block size, and the second half of out is preset to 0xEE, so any
    // write past the first 8 bytes changes a marker.
    memset(in, 0x5A, sizeof in);
    memset(out, 0xEE, sizeof out);
    h.DES3_CBC(0, key.data(), in, out, iv.data());
    for (int i = 8; i < 16; i++)
        EXPECT_EQ(out[i], 0xEE) << "byte " << i;
}

TEST(Des, InPlaceEqualsSeparateBuffers)
{
    Holvex h;
    Random rnd;
    for (unsigned char dir : {0, 1}) {
        Block key = rnd.block(), in = rnd.block(), separate{}, same = in;
        h.DES(dir, key.data(), in.data(), separate.data());
        // Input and output share one pointer, so each function must give the same result as with
        // separate buffers even though its output overwrites its input.
        h.DES(dir, key.data(), same.data(), same.data());
        EXPECT_EQ(same, separate);

        Key16 k16 = rnd.key16();
        same = in;
        h.DES3(dir, k16.data(), in.data(), separate.data());
        h.DES3(dir, k16.data(), same.data(), same.data());
        EXPECT_EQ(same, separate);

        Block iv = rnd.block();
        same = in;
        h.DES3_CBC(dir, k16.data(), in.data(), separate.data(), iv.data());
        h.DES3_CBC(dir, k16.data(), same.data(), same.data(), iv.data());
        EXPECT_EQ(same, separate);
    }
}

}  // namespace

#pragma GCC diagnostic pop
