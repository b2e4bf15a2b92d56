// NDEF records and the message TLV.
#include "untNDEF.h"

#include <string.h>

// Null until NDEF_Initial makes a holder; NDEF_Free deletes it and sets it back to null.
TLV *tlv = nullptr;

namespace {

enum : unsigned char {
    TNF_WELL_KNOWN = 0x01,
    HEADER_MB = 0x80,
    HEADER_ME = 0x40,
    HEADER_SR = 0x10,
    HEADER_KEPT = 0x1F,      // TNF, IL and SR of a decoded record
    TYPE_TEXT = 'T',
    TYPE_URI = 'U',
    TEXT_STATUS_EN = 0x02,   // UTF-8, language code of 2 bytes
    LANG_LENGTH_MASK = 0x3F,
    TLV_NULL = 0x00,
    TLV_NDEF = 0x03,
    TLV_TERMINATOR = 0xFE,
};

// Payload bytes before the text: a Text record's status byte and "en", a URI record's identifier
// code. A long record's payload length takes four bytes instead of one.
enum { TEXT_PREFIX = 3, URI_PREFIX = 1, LONG_LENGTH_SIZE = 4 };

// A uri of 0 means a Text record throughout this model, so a URI record with identifier code 0
// cannot be added.
int textLimit(unsigned char uri)
{
    return uri ? NDEF_URI_MAX : NDEF_TEXT_MAX;
}

// Example: a Text record of "hi" takes 4 + 3 + 2 = 9 bytes, and a URI record with 10 bytes of text
// takes 4 + 1 + 10 = 15.
int encodedRecordSize(unsigned char uri, int len)
{
    return NDEF_RECORD_OVERHEAD + (uri ? URI_PREFIX : TEXT_PREFIX) + len;
}

// Cursor over the bytes of one record: every take is checked against the
// bytes available, so a length field can't send us past them.
struct Cursor {
    const unsigned char *p;
    int avail;
    int pos;
    bool take(int n, const unsigned char **out)
    {
        // Comparing n with avail - pos, rather than pos + n with avail, keeps a large n from
        // overflowing. A refused take leaves pos unchanged.
        if (n < 0 || n > avail - pos)
            return false;
        *out = p + pos;
        pos += n;
        return true;
    }
};

}  // namespace

// ---- NDEFRecord ----

NDEFRecord::NDEFRecord(unsigned char uri, int Len, const unsigned char *s)
    : TypeLength(0), PayloadLength(0), IDLength(0), MB(0), ME(0), URI(uri), strLen(Len),
      NDEFFormat(false)
{
    Header.Value = 0;
    if (Len > 0)
        memcpy(string, s, Len);
}

NDEFRecord::NDEFRecord()
    : TypeLength(0), PayloadLength(0), IDLength(0), MB(0), ME(0), URI(0), strLen(0),
      NDEFFormat(false)
{
    Header.Value = 0;
    memset(Type, 0, sizeof Type);
    memset(ID, 0, sizeof ID);
    memset(Payload, 0, sizeof Payload);
    memset(string, 0, sizeof string);
}

int NDEFRecord::EncodedSize() const
{
    if (NDEFFormat) {
        // The header and type length bytes come first, then a one- or four-byte payload length,
        // then the type and payload. An ID adds its length byte and its bytes.
        int size = 2 + (Header.SR ? 1 : LONG_LENGTH_SIZE) + TypeLength + PayloadLength;
        if (Header.IL)
            size += 1 + IDLength;
        return size;
    }
    if (strLen < 0 || strLen > textLimit(URI))
        return -1;
    return encodedRecordSize(URI, strLen);
}

int NDEFRecord::EncodeTo(unsigned char *Buffer)
{
    const int size = EncodedSize();
    if (size < 0)
        return -1;
    // CreateAllBuffer sets MB and ME before each call, so the first record carries 0x80 and the
    // last 0x40. A lone record carries both.
    const unsigned char flags = (unsigned char)((MB ? HEADER_MB : 0) | (ME ? HEADER_ME : 0));
    if (NDEFFormat) {
        // As it was read: only the message begin/end bits follow its place
        // in this message (and a chunk flag is not carried on).
        Header.Value = (unsigned char)(flags | (Header.Value & HEADER_KEPT));
        int p = 0;
        Buffer[p++] = Header.Value;
        Buffer[p++] = TypeLength;
        // A long record's length goes out high byte first: three zero bytes, then PayloadLength,
        // which DecodeFrom has kept to 255 or less.
        if (!Header.SR) {
            Buffer[p++] = 0;
            Buffer[p++] = 0;
            Buffer[p++] = 0;
        }
        Buffer[p++] = PayloadLength;
        if (Header.IL)
            Buffer[p++] = IDLength;
        memcpy(Buffer + p, Type, TypeLength);
        p += TypeLength;
        if (Header.IL) {
            memcpy(Buffer + p, ID, IDLength);
            p += IDLength;
        }
        memcpy(Buffer + p, Payload, PayloadLength);
        return p + PayloadLength;
    }

    // Example: a lone Text record of "hi" gives header 0xD1 (0x80|0x40|0x10|0x01), type length 1,
    // payload length 5 and type 'T', then the status byte 0x02, "en" and "hi": 9 bytes.
    Header.Value = (unsigned char)(flags | HEADER_SR | TNF_WELL_KNOWN);
    TypeLength = 1;
    int p = 0;
    if (URI) {
        Type[0] = TYPE_URI;
        Payload[p++] = URI;
    } else {
        Type[0] = TYPE_TEXT;
        Payload[p++] = TEXT_STATUS_EN;
        Payload[p++] = 'e';
        Payload[p++] = 'n';
    }
    memcpy(Payload + p, string, strLen);
    p += strLen;
    PayloadLength = (unsigned char)p;

    Buffer[0] = Header.Value;
    Buffer[1] = TypeLength;
    Buffer[2] = PayloadLength;
    Buffer[3] = (unsigned char)Type[0];
    memcpy(Buffer + NDEF_RECORD_OVERHEAD, Payload, p);
    return size;
}

int NDEFRecord::DecodeFrom(const unsigned char *Buffer, int Avail)
{
    NDEFFormat = false;
    // Each field is taken through the cursor before it is used, so a truncated record returns 0
    // instead of reading past Avail.
    Cursor c = {Buffer, Avail, 0};
    const unsigned char *b = nullptr;
    if (!c.take(2, &b))
        return 0;
    Header.Value = b[0];
    TypeLength = b[1];

    int payloadLen = 0;
    if (Header.SR) {
        if (!c.take(1, &b))
            return 0;
        payloadLen = b[0];
    } else {
        if (!c.take(LONG_LENGTH_SIZE, &b))
            return 0;
        unsigned long v = (unsigned long)b[0] << 24 | (unsigned long)b[1] << 16 |
                          (unsigned long)b[2] << 8 | b[3];
        if (v > NDEF_FIELD_SIZE)   // more than the record model holds
            return 0;
        payloadLen = (int)v;
    }
    IDLength = 0;
    if (Header.IL) {
        if (!c.take(1, &b))
            return 0;
        IDLength = b[0];
    }
    const unsigned char *type = nullptr, *id = nullptr, *payload = nullptr;
    // All three takes run before the zero type length check, so every length is known to fit
    // within Avail. A record that needs more than Avail is refused whole.
    if (!c.take(TypeLength, &type) || !c.take(IDLength, &id) || !c.take(payloadLen, &payload))
        return 0;
    if (TypeLength == 0)   // no type byte to tell Text from URI
        return 0;
    memcpy(Type, type, TypeLength);
    memcpy(ID, id, IDLength);
    memcpy(Payload, payload, payloadLen);
    PayloadLength = (unsigned char)payloadLen;
    MB = Header.MB;
    ME = Header.ME;

    // Example: a Text payload 02 'e' 'n' 'h' 'i' has language length 2, so the text starts at 3
    // and strLen is 2. A language length that runs past the payload leaves textAt at payloadLen
    // and the text empty.
    int textAt = payloadLen;   // an empty text unless the payload holds one
    if (type[0] == TYPE_TEXT) {
        URI = 0;
        if (payloadLen >= 1 && 1 + (payload[0] & LANG_LENGTH_MASK) <= payloadLen)
            textAt = 1 + (payload[0] & LANG_LENGTH_MASK);
    } else if (type[0] == TYPE_URI) {
        // An empty URI payload gives code 0 and an empty text. Because NDEFFormat is set, EncodeTo
        // still writes that record back with its empty payload.
        URI = payloadLen >= 1 ? payload[0] : 0;
        if (payloadLen >= 1)
            textAt = 1;
    } else {
        return 0;
    }
    NDEFFormat = true;
    strLen = payloadLen - textAt;
    memcpy(string, payload + textAt, strLen);
    // c.pos is the record's full encoded length, which DecodeAllBuffer adds to reach the next
    // record.
    return c.pos;
}

// ---- TLV ----

TLV::TLV()
    : TLVBlank(TLV_NULL), TLVHeader(TLV_NDEF), TLVTeminate(TLV_TERMINATOR), RecordCount(0)
{
    // Every slot starts null, so ClearAllRecord can delete each one whether or not it was used.
    for (int i = 0; i < NDEF_MAX_RECORDS; ++i)
        NFCRecord[i] = nullptr;
    memset(Key, 0xFF, sizeof Key);   // the transport key
}

TLV::~TLV()
{
    ClearAllRecord();
}

// The encoded records' total, or -1 when one of them cannot be encoded.
int TLV::encodedSize() const
{
    int total = 0;
    for (int i = 0; i < RecordCount; ++i) {
        const int size = NFCRecord[i]->EncodedSize();
        if (size < 0)
            return -1;
        total += size;
    }
    return total;
}

int TLV::AddReacord(unsigned char uri, int Len, const unsigned char *s)
{
    if (RecordCount >= NDEF_MAX_RECORDS)
        return -1;
    // Beyond these the record or the one-byte TLV length would overflow.
    if (Len < 0 || Len > textLimit(uri) || (Len > 0 && !s))
        return -1;
    // Example: with nothing held, a Text of 247 bytes encodes to 4 + 3 + 247 = 254 and is the
    // longest accepted. 248 bytes is refused, even though it is within NDEF_TEXT_MAX.
    const int held = encodedSize();
    if (held < 0 || held + encodedRecordSize(uri, Len) > NDEF_MESSAGE_MAX)
        return -1;
    NFCRecord[RecordCount++] = new NDEFRecord(uri, Len, s);
    return RecordCount;
}

void TLV::ClearAllRecord()
{
    // Walks all five slots, not just RecordCount. Slots past the count are null, and deleting null
    // does nothing.
    for (int i = 0; i < NDEF_MAX_RECORDS; ++i) {
        delete NFCRecord[i];
        NFCRecord[i] = nullptr;
    }
    RecordCount = 0;
}

int TLV::DecodeAllBuffer(const unsigned char *Buffer, int BufferLen)
{
    // Earlier records are freed first, so a -1 result leaves the holder empty.
    ClearAllRecord();
    if (BufferLen <= 0)
        return -1;
    int start = 0;
    // Bytes before the first 0x03 are skipped, such as the NULL TLVs in front of the message on a
    // 1K card.
    while (start < BufferLen && Buffer[start] != TLV_NDEF)
        ++start;
    if (start + 1 >= BufferLen)
        return -1;
    // Example: 00 00 03 09, then 9 record bytes, then FE gives start 2 and end 13, where the FE
    // must stand.
    const int end = start + 2 + Buffer[start + 1];   // the terminator's place
    if (end >= BufferLen || Buffer[end] != TLV_TERMINATOR)
        return -1;

    // The holder has room for five records; any after them are not read.
    int pos = start + 2;
    while (pos < end && RecordCount < NDEF_MAX_RECORDS) {
        NDEFRecord *r = new NDEFRecord();
        // Each record may read only up to the terminator. A record that fails to decode ends the
        // loop, but the records before it are kept.
        int n = r->DecodeFrom(Buffer + pos, end - pos);
        if (n == 0) {
            delete r;
            break;
        }
        NFCRecord[RecordCount++] = r;
        pos += n;
    }
    return RecordCount;
}

int TLV::GetRecord(int Index, unsigned char *uri, int *Len, unsigned char *s)
{
    if (Index < 0 || Index >= RecordCount)
        return 0;
    const NDEFRecord *r = NFCRecord[Index];
    *uri = r->URI;
    *Len = r->strLen;
    memcpy(s, r->string, r->strLen);
    return 1;
}

int TLV::CreateAllBuffer(unsigned char *Buffer)
{
    // A message that does not fit whole is refused: saving part of it would
    // lose the rest on the tag without a word.
    const int total = encodedSize();
    if (total < 0 || total > NDEF_LENGTH_MAX)
        return -1;
    Buffer[0] = TLVHeader;
    // total is at most 255 here. The bytes written come to total + 3: tag, length and terminator.
    Buffer[1] = (unsigned char)total;
    int pos = 2;
    for (int i = 0; i < RecordCount; ++i) {
        NDEFRecord *r = NFCRecord[i];
        // The flags are set again on every call, so they follow the current order even for records
        // that were decoded with other flags.
        r->MB = i == 0 ? 1 : 0;
        r->ME = i == RecordCount - 1 ? 1 : 0;
        pos += r->EncodeTo(Buffer + pos);
    }
    Buffer[pos++] = TLVTeminate;
    return pos;
}

// ---- holder operations ----

int NDEF_Initial(TLV *&holder)
{
    // An existing holder is kept as it is, with its records and key.
    if (holder)
        return 0;
    holder = new TLV();
    return 1;
}

int NDEF_Free(TLV *&holder)
{
    // Deleting null does nothing, so a second free also returns 1.
    delete holder;
    holder = nullptr;
    return 1;
}

int NDEF_SetKey(TLV *holder, const unsigned char *Key)
{
    if (!holder)
        return -1;
    // Copies six bytes. NDEF_Save and NDEF_Read use this key as key B.
    memcpy(holder->Key, Key, sizeof holder->Key);
    return 1;
}

int NDEF_AddRecord(TLV *holder, unsigned char uri, int sLen, const unsigned char *s)
{
    if (!holder)
        return -1;
    return holder->AddReacord(uri, sLen, s);
}

int NDEF_GetRecord(TLV *holder, int Index, unsigned char *uri, int *Len, unsigned char *s)
{
    if (!holder)
        return -1;
    return holder->GetRecord(Index, uri, Len, s);
}

int NDEF_ClearRecords(TLV *holder)
{
    if (!holder)
        return -1;
    holder->ClearAllRecord();
    return 1;
}
