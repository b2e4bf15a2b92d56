// ccc1A: ISO 14443 A cards on the HF reader: Mifare Classic card number,
// key authentication and download, blocks, value blocks, halt, and Type A
// CPU card activation and APDU exchange. A thin layer over Holvex that
// always addresses the reader the last open learned (cccbase::readerID).
#ifndef CCC1A_H
#define CCC1A_H

#include "cccbase.h"
#include "readertask.h"

class ccc1A : public cccbase {
public:
    enum {
        KEY_LEN = 6,
        KEY_HEX_CHARS = 12,     // a key given as hex text
        BLOCK_LEN = 16,
        UID_MAX = 256,          // room for any UID length the reader can report
        KEY_TYPE_A = 0x60,      // Mifare authentication codes
        KEY_TYPE_B = 0x61,
        CPU_MULTI_MODE = 1,
    };

    ccc1A();
    ~ccc1A() override;

    // Open, search mode 'A', request, anticollision and select. Returns the
    // UID length (0 or more) with the UID in `uid` (UID_MAX bytes), or -1
    // (no reader), -3 (mode switch or request failed), -4 (anticollision).
    // The reader stays open in every case.
    int GetM1CardNo(unsigned char requestCode, unsigned char *uid);
    // The same steps on the reader of any HF card object (the NDEF object
    // finds its tags this way too).
    static int SelectTypeA(cccbase &card, unsigned char requestCode, unsigned char *uid);

    // First block of a sector and its block count, trailer included.
    static int GetFirstBlockID(int sector, int &blockCount);

    bool Halt();
    bool KeyAuth(unsigned char keyType, int block, const unsigned char *key, bool byIndex);
    bool DownKey(int keyIndex, const unsigned char *key);
    bool ReadBlock(int block, unsigned char *data);
    bool WriteBlock(int block, const unsigned char *data);
    bool InitialValue(int block, int value);
    bool ReadValue(int block, int &value);
    bool DecValue(int block, int value);
    bool IncValue(int block, int value);
    // `answer` and `response` must hold RESPONSE_MAX bytes.
    enum { RESPONSE_MAX = 256 };
    bool CPUReset(unsigned char mode, int &answerLen, unsigned char *answer);
    bool CPUCos(int apduLen, const unsigned char *apdu, int &responseLen, unsigned char *response);

    // China resident ID card number (8 bytes into `cardNo`); the library
    // switches the reader to search mode 'B' itself. True when it delivered.
    enum { CHINAID_CARDNO_LEN = 8 };
    bool ChinaIDV2_RequestCardNo(unsigned char &length, unsigned char *cardNo);

    // Block number (parameter 0), key type (KeyMode) and key (KeyString in
    // the form KeyStringMode names) into `key` (KEY_LEN bytes). False for a
    // block that is no number (Params::Number), a key text of the wrong
    // length, in mode 0 one that is not 12 hex digits, or in mode 2 a store
    // index that is no number or lies outside 0 to 255. `keyBytesSet`, when
    // given, receives how many leading key bytes this call wrote (KEY_LEN for
    // a whole key, 1 for a store index, 0 when the buffer was left as it
    // was), so the caller can tell whether stale bytes of an earlier request
    // take part.
    bool DivideKeyParam(ReaderTask task, int &block, unsigned char &keyType,
                        unsigned char *key, int *keyBytesSet = nullptr);

    // NTAG tags (the caller has selected the tag).
    enum {
        NTAG_PWD_LEN = 4,
        NTAG_PACK_LEN = 2,
        NTAG_SIGNATURE_LEN = 32,
        NTAG_PAGE_LEN = 4,
        NTAG_READ_LEN = 16,     // one READ answers four pages
    };
    bool NTAG_Auth(const unsigned char *password, unsigned char *pack);
    bool NTAG_Signature(unsigned char *signature);
    bool NTAG_Counter(int &counter);
    // Four pages per library read from `firstPage` on, and at least one
    // read: `data` must hold NTAG_READ_LEN bytes per started group of four
    // pages, at least NTAG_READ_LEN. The caller keeps the pages within the
    // tag's page numbers (Params::NtagReadPages).
    bool NTAG_Read(int firstPage, int pageCount, unsigned char *data);
    // One library write per page; stops at the first page that fails, and a
    // page count of 0 or less writes nothing. The caller keeps the pages
    // within the tag's page numbers (Params::NtagWritePages).
    bool NTAG_Write(int firstPage, int pageCount, const unsigned char *data);
    // The 4-byte NTAG password from KeyString: exactly 8 hex digits
    // (KeyStringMode 0) or 4 bytes of local 8-bit text (any other mode).
    // False, with `password` untouched, for any other text.
    bool DivideNTAGKeyParam(ReaderTask task, unsigned char *password);

    // Parameter 1 as data in the format parameter 2 names (exactly "0":
    // hex text, else GBK text) into exactly `length` bytes, zero-filled
    // behind the data. False, with `output` untouched, for data that
    // Params::WriteData refuses: longer than `length`, or hex text that is
    // malformed or holds no digit.
    bool DivideDataParam(ReaderTask task, unsigned char *output, int length);
};

#endif
