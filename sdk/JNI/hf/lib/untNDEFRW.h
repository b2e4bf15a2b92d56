// The NDEF message TLV on tags: MIFARE Classic 1K with the application
// directory in sector 0 and the message from block 4 on, and NFC Forum
// Type 2 tags (NTAG, Ultralight) with the message from page 4 on.
#ifndef UNTNDEFRW_H
#define UNTNDEFRW_H

class TLV;

enum {
    NFC_READ_BUFFER_MIN = 272,   // the most NFC_Read places: 17 blocks or 17 page reads
    NFC_CLASSIC_DATA_MAX = 718,  // message bytes that blocks 4 to 62 of a 1K card hold
    NDEF_TAG_BUFFER = 1000,
    // A message refused whole, with nothing written: it does not fit the
    // tag's data area (or that area is unknown), or the holder's records
    // cannot be encoded whole.
    NFC_MESSAGE_REFUSED = -6,
};

// Both request and select the tag themselves. Results: NFC_Write 1 written;
// NFC_Read the bytes read. -1 no card, -2 select failed, -3 authentication
// failed, -4 a block/page write or read failed (NFC_Write also: an empty
// message, or a Type 2 tag whose capability container can't be read),
// -5 neither tag kind; -6 NFC_Write: NFC_MESSAGE_REFUSED, the message is
// larger than the tag's data area (a 1K card's blocks 4 to 62, a Type 2
// tag's area from its capability container or GET_VERSION) or that area is
// unknown, nothing written; NFC_Read: the data area doesn't start with the
// message TLV.
int NFC_Write(int ReaderID, unsigned char KeyMode, const unsigned char *Key,
              const unsigned char *Buffer, int BufferLen);
// Buffer must hold NFC_READ_BUFFER_MIN bytes.
int NFC_Read(int ReaderID, unsigned char KeyMode, const unsigned char *Key,
             unsigned char *Buffer);

// The holder's message onto the tag / the tag's message into the holder
// (key B and the holder's key); -1 without a holder. NDEF_Save gives -6
// without touching the tag when the records cannot be encoded whole.
int NDEF_Save(TLV *holder, int ReaderID);
int NDEF_Read(TLV *holder, int ReaderID);

#endif
