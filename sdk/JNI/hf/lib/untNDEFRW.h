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
};

// Both request and select the tag themselves. Results: NFC_Write 1 written;
// NFC_Read the bytes read. -1 no card, -2 select failed, -3 authentication
// failed, -4 a block/page write or read failed (NFC_Write also: a message
// that is empty or doesn't fit a 1K card's data area), -5 neither tag kind,
// -6 (read) the data area doesn't start with the message TLV.
int NFC_Write(int ReaderID, unsigned char KeyMode, const unsigned char *Key,
              const unsigned char *Buffer, int BufferLen);
// Buffer must hold NFC_READ_BUFFER_MIN bytes.
int NFC_Read(int ReaderID, unsigned char KeyMode, const unsigned char *Key,
             unsigned char *Buffer);

// The holder's message onto the tag / the tag's message into the holder
// (key B and the holder's key); -1 without a holder.
int NDEF_Save(TLV *holder, int ReaderID);
int NDEF_Read(TLV *holder, int ReaderID);

#endif
