// FM COS APDUs: each operation builds one command APDU, exchanges it with
// the activated CPU card and unpacks the response into data and status word.
#include "untFMCOS.h"

#include <string.h>

#include "untISO14443.h"

namespace {

// exchange passes any other result from TypeACPU_COS, such as -3 when the reader refuses, back to
// the caller unchanged.
enum { RESULT_OK = 1, RESULT_FAIL = -1 };

enum {
    SW_SIZE = 2,
    BCD_DATE_SIZE = 4,
    BCD_TIME_SIZE = 3,
    MAC_SIZE = 4,
    AMOUNT_SIZE = 4,
    LIMIT_SIZE = 3,             // the overdraw limit field of its APDU
    PROOF_FIELD_SIZE = 4,       // each of the two fields of rule T
    // The largest value three bytes hold, 16777215.
    LIMIT_MAX = 0xFFFFFF,
    // Lc bytes that cards of these commands expect whatever is passed.
    EXT_AUTH_LC = 0x08,
    // Sent as Lc 11 whatever LenOfPosCode is, while the bytes put after it still follow
    // LenOfPosCode.
    UNLOAD_LC = 0x0B,           // initialize for unload / cash withdraw
    // Widths of the addressing fields in P1 P2.
    OFFSET_BITS = 15,           // binary offset into the current file
    // With a short file identifier, P2 alone carries the offset, so it runs 0 to 255.
    SFI_OFFSET_BITS = 8,        // binary offset with a short file identifier
    // Short file identifiers run 0 to 31, in the low five bits of P1 or the high five of a record
    // P2.
    SFI_BITS = 5,
    // The record mode fills the low three bits of a record P2, so 0 to 7.
    RECORD_MODE_BITS = 3,
};

// A command APDU under construction. Anything that would take it past one
// frame marks it unfit, and an unfit APDU is never sent.
struct Apdu {
    // Bytes are written only while n is below FM_APDU_MAX, so the rest of the buffer is never
    // touched.
    unsigned char b[FM_APDU_BUF];
    // Bytes written so far; put never takes it past FM_APDU_MAX.
    int n = 0;
    // Cleared by an overflow or by refuse and never set back. Later puts still run, but the APDU
    // stays unsendable.
    bool fits = true;

    // Every APDU starts with the header CLA INS P1 P2; Lc, data and Le are appended by the caller
    // in wire order.
    Apdu(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2)
    {
        put(cla);
        put(ins);
        put(p1);
        put(p2);
    }
    // Once the APDU is full, each further byte is dropped and fits is cleared.
    void put(unsigned char v)
    {
        if (n >= FM_APDU_MAX) {
            fits = false;
            return;
        }
        b[n++] = v;
    }
    // All or nothing: a buffer that does not fit whole adds none of its bytes, and a negative
    // length is refused.
    void put(const unsigned char *p, int len)
    {
        if (len < 0 || len > FM_APDU_MAX - n) {
            fits = false;
            return;
        }
        // A zero length skips memcpy, so FM_EraseDF can pass a null data pointer.
        if (len > 0)
            memcpy(b + n, p, len);
        n += len;
    }
    // Lc counts the data that follows; an oversized count is caught when
    // that data does not fit.
    void lc(int len) { put((unsigned char)len); }
    // A caller's value that the APDU cannot carry as meant.
    void refuse() { fits = false; }
    // Example: 0x12345678 goes out as 78 56 34 12.
    void le32(unsigned int v)
    {
        for (int i = 0; i < AMOUNT_SIZE; i++)
            put((unsigned char)(v >> (8 * i)));
    }
};

// Filled by TypeACPU_COS: data followed by SW1 SW2. dataLen and sw are only read after exchange
// has checked that n is at least 2.
struct Response {
    unsigned char d[REPLY_BUF_SIZE];
    int n = 0;
    // Zero for a status-only answer. It is never negative once exchange has accepted the response.
    int dataLen() const { return n - SW_SIZE; }
    // SW1 + 256 x SW2.
    unsigned short sw() const { return (unsigned short)(d[n - 2] | (d[n - 1] << 8)); }
};

// One APDU exchange. A response without a whole status word is a broken
// one: success would hand the caller a stale ExeStatus.
int exchange(int ReaderID, const Apdu &a, Response &r)
{
    // A refused or oversized APDU fails here, before any traffic with the reader.
    if (!a.fits)
        return RESULT_FAIL;
    // r.n and r.d are filled by the reader call.
    int rc = TypeACPU_COS(ReaderID, a.n, a.b, &r.n, r.d);
    if (rc != RESULT_OK)
        return rc;
    // The upper bound keeps dataLen within FM_RESPONSE_DATA_MAX, the size the caller's output
    // buffers must have.
    if (r.n < SW_SIZE || r.n > FM_RESPONSE_MAX)
        return RESULT_FAIL;
    return RESULT_OK;
}

// Rule S: only the status word is taken.
int statusOnly(int ReaderID, const Apdu &a, unsigned short *ExeStatus)
{
    // ExeStatus is left untouched on any failure.
    Response r;
    int rc = exchange(ReaderID, a, r);
    if (rc == RESULT_OK)
        *ExeStatus = r.sw();
    return rc;
}

// Rule D: the response data and its length, then the status word.
template <class Len>
int withData(int ReaderID, const Apdu &a, Len *len, unsigned char *out, unsigned short *ExeStatus)
{
    // The length output is zeroed before rc is tested, so every failure leaves it at 0. Len is
    // unsigned char, or short for FM_ReadBinaryWithProtected.
    Response r;
    int rc = exchange(ReaderID, a, r);
    *len = 0;
    if (rc != RESULT_OK)
        return rc;
    // An answer of only SW1 SW2 leaves the output buffer untouched and the length at 0.
    if (r.dataLen() > 0) {
        memcpy(out, r.d, r.dataLen());
        *len = (Len)r.dataLen();
    }
    *ExeStatus = r.sw();
    return RESULT_OK;
}

// Rule T: two 4-byte fields from a response that carries data. Data too
// short for both fields is a broken response, not stale bytes.
int twoFields(int ReaderID, const Apdu &a, unsigned char *len1, unsigned char *out1,
              unsigned char *len2, unsigned char *out2, unsigned short *ExeStatus)
{
    // Both lengths are zeroed first, so each failure, including a short response, leaves them at
    // 0.
    Response r;
    int rc = exchange(ReaderID, a, r);
    *len1 = 0;
    *len2 = 0;
    if (rc != RESULT_OK)
        return rc;
    if (r.dataLen() > 0) {
        // Returning here leaves ExeStatus and both buffers untouched. Bytes beyond eight are
        // ignored: with 10 data bytes, 0 to 3 go to out1, 4 to 7 to out2, and the last two are
        // dropped.
        if (r.dataLen() < 2 * PROOF_FIELD_SIZE)
            return RESULT_FAIL;
        memcpy(out1, r.d, PROOF_FIELD_SIZE);
        // out2 gets the second field, right after the first.
        memcpy(out2, r.d + PROOF_FIELD_SIZE, PROOF_FIELD_SIZE);
        *len1 = PROOF_FIELD_SIZE;
        *len2 = PROOF_FIELD_SIZE;
    }
    *ExeStatus = r.sw();
    return RESULT_OK;
}

// P1 P2 of the binary file commands: an offset into the current file when
// the selector is 0, otherwise a short file identifier and an 8-bit offset.
// False when the offset or identifier does not fit its field.
bool binaryAddress(unsigned char selector, unsigned char FileID, short Offset, unsigned char &p1,
                   unsigned char &p2)
{
    // Offset is reinterpreted as 16 unsigned bits, so -1 becomes 0xFFFF. FitsWire then tests the
    // signed Offset itself.
    unsigned int off = (unsigned short)Offset;
    // Example: selector 0 with Offset 0x0123 gives P1 0x01 and P2 0x23. Selector 5 with FileID 5
    // gives P1 0x85, and P2 holds the offset.
    p1 = selector == 0 ? (unsigned char)((off >> 8) & 0x7F) : (unsigned char)(0x80 | (FileID & 0x1F));
    p2 = (unsigned char)off;
    if (selector == 0)
        return FitsWire(Offset, OFFSET_BITS);
    return FitsWire(Offset, SFI_OFFSET_BITS) && FitsWire(FileID, SFI_BITS);
}

// The APDU of a binary file command, refused when its address does not fit.
Apdu binaryApdu(unsigned char cla, unsigned char ins, unsigned char selector, unsigned char FileID,
                short Offset)
{
    unsigned char p1, p2;
    // P1 and P2 are computed even when they do not fit, so the header can still be built before it
    // is refused.
    bool fits = binaryAddress(selector, FileID, Offset, p1, p2);
    Apdu a(cla, ins, p1, p2);
    if (!fits)
        a.refuse();
    return a;
}

// Record commands have no offset, so only the identifier and the mode need checking.
bool recordFits(unsigned char FileID, unsigned char RecordMode)
{
    return FitsWire(FileID, SFI_BITS) && FitsWire(RecordMode, RECORD_MODE_BITS);
}

// Example: FileID 3, mode 4 gives (3 << 3) | 4 = 0x1C.
unsigned char recordP2(unsigned char FileID, unsigned char RecordMode)
{
    return (unsigned char)((FileID << 3) | RecordMode);
}

// The date, time and MAC that the load, unload and debit commands carry.
void putStamp(Apdu &a, const unsigned char *BCDDate, const unsigned char *BCDTime,
              const unsigned char *Mac)
{
    // Always 11 bytes (4 + 3 + 4), which each caller's Lc counts, so the three pointers must hold
    // those sizes.
    a.put(BCDDate, BCD_DATE_SIZE);
    a.put(BCDTime, BCD_TIME_SIZE);
    a.put(Mac, MAC_SIZE);
}

// INITIALIZE FOR LOAD / PURCHASE / UNLOAD / CASH WITHDRAW, with the Lc the
// command carries (load and purchase count the data, the others are fixed).
int initialize(int ReaderID, unsigned char p1, unsigned char ePursePos, int lc,
               unsigned char KeyID, int Value, unsigned char LenOfPosCode,
               const unsigned char *PosCode, unsigned char le, unsigned char *LenOfResult,
               unsigned char *Result, unsigned short *ExeStatus)
{
    // Callers pick the operation with P1: 0x00 load, 0x01 purchase, 0x05 unload, 0x02 cash
    // withdraw. Example: a load with a 6-byte PosCode sends Lc 1 + 4 + 6 = 11.
    Apdu a(0x80, 0x50, p1, ePursePos);
    // A negative amount would reach the card as a huge one.
    if (Value < 0)
        a.refuse();
    a.lc(lc);
    a.put(KeyID);
    // The amount goes out least significant byte first; 100 becomes 64 00 00 00.
    a.le32((unsigned int)Value);
    a.put(PosCode, LenOfPosCode);
    // The Le comes from the caller: 0x10 for load and unload, 0x0F for purchase and cash withdraw.
    a.put(le);
    return withData(ReaderID, a, LenOfResult, Result, ExeStatus);
}

int debit(int ReaderID, int OrderNo, const unsigned char *BCDDate, const unsigned char *BCDTime,
          const unsigned char *Mac, unsigned char *LenOfTAC, unsigned char *TAC,
          unsigned char *LenOfMac2, unsigned char *Mac2, unsigned short *ExeStatus)
{
    // Shared by both debit operations, so they send identical APDUs: Lc 15 (4 + 4 + 3 + 4), then
    // Le 8 for the two 4-byte fields.
    Apdu a(0x80, 0x54, 0x01, 0x00);
    a.lc(AMOUNT_SIZE + BCD_DATE_SIZE + BCD_TIME_SIZE + MAC_SIZE);
    // The order number is sent as four bytes, least significant first.
    a.le32((unsigned int)OrderNo);
    putStamp(a, BCDDate, BCDTime, Mac);
    a.put(0x08);
    return twoFields(ReaderID, a, LenOfTAC, TAC, LenOfMac2, Mac2, ExeStatus);
}

// Commands whose data is one caller buffer and whose answer is the status.
int dataCommand(int ReaderID, unsigned char cla, unsigned char ins, unsigned char p1,
                unsigned char p2, unsigned char len, const unsigned char *data,
                unsigned short *ExeStatus)
{
    // A zero len sends Lc 0 with no data bytes.
    Apdu a(cla, ins, p1, p2);
    a.lc(len);
    a.put(data, len);
    return statusOnly(ReaderID, a, ExeStatus);
}

}  // namespace

int FM_GetChallenge(int ReaderID, unsigned char BytesNumber, unsigned char *Challenge,
                    unsigned short *ExeStatus)
{
    // There is no Lc: the single byte after the header is Le, the number of challenge bytes asked
    // for.
    Apdu a(0x00, 0x84, 0x00, 0x00);
    a.put(BytesNumber);
    Response r;
    int rc = exchange(ReaderID, a, r);
    if (rc != RESULT_OK)
        return rc;
    // Another number of challenge bytes than asked for is a broken answer.
    if (r.dataLen() > 0) {
        // A mismatch returns -1 and leaves Challenge and ExeStatus untouched. An answer with only
        // a status word leaves Challenge untouched.
        if (r.dataLen() != BytesNumber)
            return RESULT_FAIL;
        memcpy(Challenge, r.d, BytesNumber);
    }
    *ExeStatus = r.sw();
    return RESULT_OK;
}

int FM_ExternalAuthenticate(int ReaderID, unsigned char KeyIndex, unsigned char LenOfAuthData,
                            const unsigned char *AuthData, unsigned short *ExeStatus)
{
    // The Lc is always 8, while the data carries LenOfAuthData bytes.
    Apdu a(0x00, 0x82, 0x00, KeyIndex);
    a.lc(EXT_AUTH_LC);
    a.put(AuthData, LenOfAuthData);
    return statusOnly(ReaderID, a, ExeStatus);
}

int FM_InternalAuthenticate(int ReaderID, unsigned char EncodeMode, unsigned char DesKeyNumber,
                            unsigned char LenOfAuthData, const unsigned char *AuthData,
                            unsigned char *LenOfAuthResult, unsigned char *AuthResult,
                            unsigned short *ExeStatus)
{
    Apdu a(0x00, 0x88, EncodeMode, DesKeyNumber);
    a.lc(LenOfAuthData);
    a.put(AuthData, LenOfAuthData);
    return withData(ReaderID, a, LenOfAuthResult, AuthResult, ExeStatus);
}

int FM_Select(int ReaderID, unsigned char FileMode, unsigned char LenOfFileIDName,
              const unsigned char *FileIDName, unsigned char NextFile, unsigned char *LenOfFCI,
              unsigned char *FCI, unsigned short *ExeStatus)
{
    // P1 FileMode and P2 NextFile, with a trailing Le of 0x00.
    Apdu a(0x00, 0xA4, FileMode, NextFile);
    a.lc(LenOfFileIDName);
    a.put(FileIDName, LenOfFileIDName);
    a.put(0x00);
    return withData(ReaderID, a, LenOfFCI, FCI, ExeStatus);
}

int FM_ReadBinary(int ReaderID, unsigned char FileID, short Offset, unsigned char LenForRead,
                  unsigned char *LenOfFileData, unsigned char *FileData, unsigned short *ExeStatus)
{
    // FileID also serves as the selector, so FileID 0 addresses the current file with a 15-bit
    // offset.
    Apdu a = binaryApdu(0x00, 0xB0, FileID, FileID, Offset);
    a.put(LenForRead);
    return withData(ReaderID, a, LenOfFileData, FileData, ExeStatus);
}

int FM_ReadRecord(int ReaderID, unsigned char FileID, unsigned char RecordIndex,
                  unsigned char RecordMode, unsigned char LenForRead, unsigned char *LenOfFileData,
                  unsigned char *FileData, unsigned short *ExeStatus)
{
    // P1 holds the record number; P2 packs the identifier with the mode.
    Apdu a(0x00, 0xB2, RecordIndex, recordP2(FileID, RecordMode));
    if (!recordFits(FileID, RecordMode))
        a.refuse();
    // Le: how many record bytes to ask for.
    a.put(LenForRead);
    return withData(ReaderID, a, LenOfFileData, FileData, ExeStatus);
}

int FM_UpdateBinary(int ReaderID, unsigned char FileID, short Offset, unsigned char LenOfFileData,
                    const unsigned char *FileData, unsigned short *ExeStatus)
{
    Apdu a = binaryApdu(0x00, 0xD6, FileID, FileID, Offset);
    // An empty update is refused, so nothing is sent.
    if (LenOfFileData == 0)
        a.refuse();
    a.lc(LenOfFileData);
    a.put(FileData, LenOfFileData);
    return statusOnly(ReaderID, a, ExeStatus);
}

int FM_UpdaterRecord(int ReaderID, unsigned char FileID, unsigned char RecordIndex,
                     unsigned char RecordMode, unsigned char LenOfFileData,
                     const unsigned char *FileData, unsigned short *ExeStatus)
{
    // Checked before anything is built. The early -1 writes no output.
    if (!recordFits(FileID, RecordMode) || LenOfFileData == 0)
        return RESULT_FAIL;
    return dataCommand(ReaderID, 0x00, 0xDC, RecordIndex, recordP2(FileID, RecordMode),
                       LenOfFileData, FileData, ExeStatus);
}

int FM_AppendRecord(int ReaderID, unsigned char FileID, unsigned char LenOfFileData,
                    const unsigned char *FileData, unsigned short *ExeStatus)
{
    // Mode 0 in the low bits of P2; P1 is 0.
    if (!recordFits(FileID, 0) || LenOfFileData == 0)
        return RESULT_FAIL;
    return dataCommand(ReaderID, 0x00, 0xE2, 0x00, recordP2(FileID, 0), LenOfFileData, FileData,
                       ExeStatus);
}

int FM_VerifyPin(int ReaderID, unsigned char KeyIndex, unsigned char LenOfKey,
                 const unsigned char *Key, unsigned short *ExeStatus)
{
    // The key index goes in P2, and Key is the only data.
    return dataCommand(ReaderID, 0x00, 0x20, 0x00, KeyIndex, LenOfKey, Key, ExeStatus);
}

int FM_EraseDF(int ReaderID, unsigned short *ExeStatus)
{
    // Lc 0 with no data, which is why the null pointer is harmless.
    return dataCommand(ReaderID, 0x80, 0x0E, 0x00, 0x00, 0, nullptr, ExeStatus);
}

int FM_WriteKey(int ReaderID, unsigned char KeyType, unsigned char KeyID, unsigned char LenOfKey,
                const unsigned char *Key, unsigned short *ExeStatus)
{
    // An empty key is refused before any APDU is built.
    if (LenOfKey == 0)
        return RESULT_FAIL;
    return dataCommand(ReaderID, 0x80, 0xD4, KeyType, KeyID, LenOfKey, Key, ExeStatus);
}

int FM_CreateFile(int ReaderID, unsigned short FileID, unsigned char LenOfFileInfo,
                  const unsigned char *FileInfo, unsigned short *ExeStatus)
{
    // Example: FileID 0x3F01 gives P1 0x3F and P2 0x01.
    return dataCommand(ReaderID, 0x80, 0xE0, (unsigned char)(FileID >> 8), (unsigned char)FileID,
                       LenOfFileInfo, FileInfo, ExeStatus);
}

int FM_ReadBinaryWithProtected(int ReaderID, unsigned char WithFileID, unsigned char FileID,
                               short Offset, unsigned char LenOfKeyMAC,
                               const unsigned char *KeyMAC, short *LenOfFileData,
                               unsigned char *FileData, unsigned short *ExeStatus)
{
    // CLA 0x04 instead of 0x00. WithFileID is the selector, and the length output is a short.
    Apdu a = binaryApdu(0x04, 0xB0, WithFileID, FileID, Offset);
    a.lc(LenOfKeyMAC);
    a.put(KeyMAC, LenOfKeyMAC);
    return withData(ReaderID, a, LenOfFileData, FileData, ExeStatus);
}

int FM_CardBlock(int ReaderID, unsigned char LenOfMac, const unsigned char *Mac,
                 unsigned short *ExeStatus)
{
    // CLA 0x84 here and in the next two commands; each sends only the MAC as data.
    return dataCommand(ReaderID, 0x84, 0x16, 0x00, 0x00, LenOfMac, Mac, ExeStatus);
}

int FM_ApplicationUnblock(int ReaderID, unsigned char LenOfMac, const unsigned char *Mac,
                          unsigned short *ExeStatus)
{
    return dataCommand(ReaderID, 0x84, 0x18, 0x00, 0x00, LenOfMac, Mac, ExeStatus);
}

int FM_ApplicationBlock(int ReaderID, unsigned char BlockMode, unsigned char LenOfMac,
                        const unsigned char *Mac, unsigned short *ExeStatus)
{
    return dataCommand(ReaderID, 0x84, 0x1E, 0x00, BlockMode, LenOfMac, Mac, ExeStatus);
}

int FM_PinUnblock(int ReaderID, unsigned char KeyID, unsigned char LenOfKey,
                  const unsigned char *Key, unsigned char LenOfMac, const unsigned char *Mac,
                  unsigned short *ExeStatus)
{
    Apdu a(0x84, 0x24, KeyID, 0x00);
    // The Lc counts both fields: an 8-byte key with a 4-byte MAC gives 12.
    a.lc(LenOfKey + LenOfMac);
    a.put(Key, LenOfKey);
    a.put(Mac, LenOfMac);
    return statusOnly(ReaderID, a, ExeStatus);
}

int FM_ReloadPin(int ReaderID, unsigned char KeyID, unsigned char LenOfKey,
                 const unsigned char *Key, unsigned char LenOfMac, const unsigned char *Mac,
                 unsigned short *ExeStatus)
{
    Apdu a(0x80, 0x5E, 0x00, KeyID);
    a.lc(LenOfKey + LenOfMac);
    a.put(Key, LenOfKey);
    a.put(Mac, LenOfMac);
    return statusOnly(ReaderID, a, ExeStatus);
}

int FM_ChangePin(int ReaderID, unsigned char KeyID, unsigned char LenOfOldKey,
                 const unsigned char *OldKey, unsigned char LenOfNewKey,
                 const unsigned char *NewKey, unsigned short *ExeStatus)
{
    // The same INS as FM_ReloadPin, with P1 1 instead of 0.
    Apdu a(0x80, 0x5E, 0x01, KeyID);
    // The extra 1 counts the 0xFF byte between the keys: 3-byte old and new keys give Lc 7.
    a.lc(LenOfOldKey + LenOfNewKey + 1);
    a.put(OldKey, LenOfOldKey);
    a.put(0xFF);
    a.put(NewKey, LenOfNewKey);
    return statusOnly(ReaderID, a, ExeStatus);
}

int FM_InitializeForLoad(int ReaderID, unsigned char ePursePos, unsigned char KeyID, int Value,
                         unsigned char LenOfPosCode, const unsigned char *PosCode,
                         unsigned char *LenOfResult, unsigned char *Result,
                         unsigned short *ExeStatus)
{
    return initialize(ReaderID, 0x00, ePursePos, 1 + AMOUNT_SIZE + LenOfPosCode, KeyID, Value,
                      LenOfPosCode, PosCode, 0x10, LenOfResult, Result, ExeStatus);
}

int FM_CreditForLoad(int ReaderID, const unsigned char *BCDDate, const unsigned char *BCDTime,
                     const unsigned char *Mac, unsigned char *LenOfTAC, unsigned char *TAC,
                     unsigned short *ExeStatus)
{
    // The TAC goes through withData, so its length is whatever the card returns, up to
    // FM_RESPONSE_DATA_MAX.
    Apdu a(0x80, 0x52, 0x00, 0x00);
    a.lc(BCD_DATE_SIZE + BCD_TIME_SIZE + MAC_SIZE);
    putStamp(a, BCDDate, BCDTime, Mac);
    a.put(0x10);
    return withData(ReaderID, a, LenOfTAC, TAC, ExeStatus);
}

int FM_InitializeForPurchase(int ReaderID, unsigned char ePursePos, unsigned char KeyID,
                             int Value, unsigned char LenOfPosCode, const unsigned char *PosCode,
                             unsigned char *LenOfResult, unsigned char *Result,
                             unsigned short *ExeStatus)
{
    return initialize(ReaderID, 0x01, ePursePos, 1 + AMOUNT_SIZE + LenOfPosCode, KeyID, Value,
                      LenOfPosCode, PosCode, 0x0F, LenOfResult, Result, ExeStatus);
}

int FM_DebitForCappPurchase(int ReaderID, int OrderNo, const unsigned char *BCDDate,
                            const unsigned char *BCDTime, const unsigned char *Mac,
                            unsigned char *LenOfTAC, unsigned char *TAC, unsigned char *LenOfMac2,
                            unsigned char *Mac2, unsigned short *ExeStatus)
{
    return debit(ReaderID, OrderNo, BCDDate, BCDTime, Mac, LenOfTAC, TAC, LenOfMac2, Mac2,
                 ExeStatus);
}

int FM_InitializeForUnload(int ReaderID, unsigned char ePursePos, unsigned char KeyID, int Value,
                           unsigned char LenOfPosCode, const unsigned char *PosCode,
                           unsigned char *LenOfResult, unsigned char *Result,
                           unsigned short *ExeStatus)
{
    // The fixed UNLOAD_LC is sent in place of the counted Lc that load uses.
    return initialize(ReaderID, 0x05, ePursePos, UNLOAD_LC, KeyID, Value,
                      LenOfPosCode, PosCode, 0x10, LenOfResult, Result, ExeStatus);
}

int FM_CreditForUnload(int ReaderID, const unsigned char *BCDDate, const unsigned char *BCDTime,
                       const unsigned char *Mac, unsigned char *LenOfMAC3, unsigned char *MAC3,
                       unsigned short *ExeStatus)
{
    // The same INS as debit, but P1 0x03 and Le 4, with a single output.
    Apdu a(0x80, 0x54, 0x03, 0x00);
    a.lc(BCD_DATE_SIZE + BCD_TIME_SIZE + MAC_SIZE);
    putStamp(a, BCDDate, BCDTime, Mac);
    a.put(0x04);
    return withData(ReaderID, a, LenOfMAC3, MAC3, ExeStatus);
}

int FM_InitializeForCashWithdraw(int ReaderID, unsigned char ePursePos, unsigned char KeyID,
                                 int Value, unsigned char LenOfPosCode,
                                 const unsigned char *PosCode, unsigned char *LenOfResult,
                                 unsigned char *Result, unsigned short *ExeStatus)
{
    return initialize(ReaderID, 0x02, ePursePos, UNLOAD_LC, KeyID, Value,
                      LenOfPosCode, PosCode, 0x0F, LenOfResult, Result, ExeStatus);
}

int FM_DebitForCashWithdraw(int ReaderID, int OrderNo, const unsigned char *BCDDate,
                            const unsigned char *BCDTime, const unsigned char *Mac,
                            unsigned char *LenOfTAC, unsigned char *TAC, unsigned char *LenOfMAC2,
                            unsigned char *MAC2, unsigned short *ExeStatus)
{
    return debit(ReaderID, OrderNo, BCDDate, BCDTime, Mac, LenOfTAC, TAC, LenOfMAC2, MAC2,
                 ExeStatus);
}

int FM_UpdateOverdrawLimit(int ReaderID, int NewLimitValue, const unsigned char *BCDDate,
                           const unsigned char *BCDTime, const unsigned char *Mac,
                           unsigned char *LenOfTAC, unsigned char *TAC, unsigned short *ExeStatus)
{
    *LenOfTAC = 0;
    // The limit has 3 bytes on the card; a larger one would be cut silently.
    if (NewLimitValue < 0 || NewLimitValue > LIMIT_MAX)
        return RESULT_FAIL;
    // Lc 14: a 3-byte limit plus the 11-byte stamp.
    Apdu a(0x80, 0x58, 0x00, 0x00);
    a.lc(LIMIT_SIZE + BCD_DATE_SIZE + BCD_TIME_SIZE + MAC_SIZE);
    // Example: 0x012345 goes out as 45 23 01.
    for (int i = 0; i < LIMIT_SIZE; i++)
        a.put((unsigned char)(NewLimitValue >> (8 * i)));
    putStamp(a, BCDDate, BCDTime, Mac);
    a.put(0x04);
    Response r;
    int rc = exchange(ReaderID, a, r);
    if (rc != RESULT_OK)
        return rc;
    if (r.dataLen() > 0) {
        // Fewer than four data bytes fails with LenOfTAC already 0. Bytes past the first four are
        // ignored.
        if (r.dataLen() < PROOF_FIELD_SIZE)
            return RESULT_FAIL;
        memcpy(TAC, r.d, PROOF_FIELD_SIZE);
        *LenOfTAC = PROOF_FIELD_SIZE;
    }
    *ExeStatus = r.sw();
    return RESULT_OK;
}

int FM_GetTransactionProve(int ReaderID, unsigned char ProveTypeID,
                           unsigned short TranactionOrderNo, unsigned char *LenOfMAC,
                           unsigned char *MAC, unsigned char *LenOfTAC, unsigned char *TAC,
                           unsigned short *ExeStatus)
{
    // The order number goes out as two bytes, least significant first. Le 8 asks for the MAC,
    // which fills the first field, then the TAC.
    Apdu a(0x80, 0x5A, 0x00, ProveTypeID);
    a.lc(2);
    a.put((unsigned char)TranactionOrderNo);
    a.put((unsigned char)(TranactionOrderNo >> 8));
    a.put(0x08);
    return twoFields(ReaderID, a, LenOfMAC, MAC, LenOfTAC, TAC, ExeStatus);
}

int FM_GetBalance(int ReaderID, unsigned char ePursePos, int *Value, unsigned short *ExeStatus)
{
    // There is no Lc: the byte after the header is Le 4, one amount.
    Apdu a(0x80, 0x5C, 0x00, ePursePos);
    a.put(0x04);
    Response r;
    int rc = exchange(ReaderID, a, r);
    if (rc != RESULT_OK)
        return rc;
    // A status-only answer leaves Value untouched.
    if (r.dataLen() > 0) {
        if (r.dataLen() < AMOUNT_SIZE)
            return RESULT_FAIL;
        unsigned int v = 0;
        // Read least significant byte first: data 10 27 00 00 gives 0x2710, that is 10000.
        for (int i = AMOUNT_SIZE - 1; i >= 0; i--)
            v = (v << 8) | r.d[i];
        *Value = (int)v;
    }
    *ExeStatus = r.sw();
    return RESULT_OK;
}
