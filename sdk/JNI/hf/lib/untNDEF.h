// The NDEF message model: up to five Text ("en") or URI records, and the
// NDEF message TLV that carries them on a tag. A record read from a tag is
// written back as it came (its status byte and language code, a URI record
// whatever its identifier code or an empty payload, its type and ID), so a
// read-then-save round trip leaves the tag's message as it was.
#ifndef UNTNDEF_H
#define UNTNDEF_H

enum {
    NDEF_MAX_RECORDS = 5,
    NDEF_FIELD_SIZE = 255,
    NDEF_TEXT_MAX = 252,       // payload: status byte, "en", text
    NDEF_URI_MAX = 254,        // payload: identifier code, text
    NDEF_MESSAGE_MAX = 254,    // encoded records under a one-byte TLV length
    // The length byte as the decoder reads it (0xFF too): a message read
    // from a tag re-encodes up to this, records added up to NDEF_MESSAGE_MAX.
    NDEF_LENGTH_MAX = 255,
    NDEF_RECORD_OVERHEAD = 4,  // header, type length, payload length, type
    NDEF_TLV_OVERHEAD = 3,     // tag, length, terminator
};

// The record header byte, whole or by field.
union NDEFHeader {
    unsigned char Value;
    struct {
        unsigned char TNF : 3;
        unsigned char IL : 1;
        unsigned char SR : 1;
        unsigned char CF : 1;
        unsigned char ME : 1;
        unsigned char MB : 1;
    };
};

class NDEFRecord {
public:
    NDEFRecord(unsigned char uri, int Len, const unsigned char *s);
    NDEFRecord();

    // Writes the record; returns its size, or -1 (nothing written) when it
    // cannot be encoded whole. A record made from (uri, Len, s) becomes a
    // short well-known record (payload + 4 bytes); a decoded record keeps
    // its TNF, type, ID and payload.
    int EncodeTo(unsigned char *Buffer);
    // The bytes EncodeTo would write, or -1.
    int EncodedSize() const;
    // Decodes the record at Buffer, of which Avail bytes may be read.
    // Returns the bytes it takes, or 0 when it is not a Text or URI record
    // or doesn't fit in Avail bytes or the model's 255-byte fields.
    int DecodeFrom(const unsigned char *Buffer, int Avail);

    NDEFHeader Header;
    unsigned char TypeLength;
    unsigned char PayloadLength;
    unsigned char IDLength;
    char Type[NDEF_FIELD_SIZE];
    unsigned char ID[NDEF_FIELD_SIZE];
    unsigned char Payload[NDEF_FIELD_SIZE];
    unsigned char MB;
    unsigned char ME;
    unsigned char URI;             // URI identifier code; 0 for a Text record
    char string[NDEF_FIELD_SIZE];  // the text, without status/language or code
    int strLen;
    bool NDEFFormat;
};

class TLV {
public:
    TLV();
    ~TLV();
    TLV(const TLV &) = delete;
    TLV &operator=(const TLV &) = delete;

    // The new record count, or -1: five records held, a length out of range,
    // or a record that would take the message past 254 encoded bytes.
    int AddReacord(unsigned char uri, int Len, const unsigned char *s);
    void ClearAllRecord();
    // The records decoded (at most five), or -1 without a valid message TLV.
    int DecodeAllBuffer(const unsigned char *Buffer, int BufferLen);
    // s receives up to 254 bytes. 1, or 0 for a bad Index.
    int GetRecord(int Index, unsigned char *uri, int *Len, unsigned char *s);
    // Buffer must hold NDEF_LENGTH_MAX + 3 bytes; returns the bytes written,
    // or -1 when the records cannot all be encoded whole under the one-byte
    // length (the message is refused, never cut).
    int CreateAllBuffer(unsigned char *Buffer);

    unsigned char TLVBlank;
    unsigned char TLVHeader;
    unsigned char TLVTeminate;
    int RecordCount;
    NDEFRecord *NFCRecord[NDEF_MAX_RECORDS];
    unsigned char Key[6];

private:
    int encodedSize() const;
};

// The library-wide message holder (null when none).
extern TLV *tlv;

// Holder operations, on the library's holder or on another (the Java
// binding keeps its own). Each returns -1 when there is no holder.
int NDEF_Initial(TLV *&holder);   // 1 made, 0 one existed
int NDEF_Free(TLV *&holder);      // 1 always
int NDEF_SetKey(TLV *holder, const unsigned char *Key);
int NDEF_AddRecord(TLV *holder, unsigned char uri, int sLen, const unsigned char *s);
int NDEF_GetRecord(TLV *holder, int Index, unsigned char *uri, int *Len, unsigned char *s);
int NDEF_ClearRecords(TLV *holder);

#endif
