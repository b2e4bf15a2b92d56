// The vetra card's binary images and the pieces of their text forms: the
// public and holder files, the purse reply of a credit or debit, the
// transaction records and the BCD date a purse change carries. No reader
// state and no library calls here; ccc5vetra01 writes the text forms.
#ifndef KIVOCPU_H
#define KIVOCPU_H

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Date and time as seven BCD bytes: century, year, month, day, hour,
// minute, second.
class TDateToBCDByte {
public:
    static constexpr int LEN = 7;

    explicit TDateToBCDByte(const QDateTime &dateTime);
    void TOBCD();
    QByteArray ToByte();
    // v (0 to 99) as two BCD digits.
    static unsigned char ToHex(unsigned char v);

    unsigned char bytes[LEN] = {};
    QDateTime dateTime;
};

// The 40-byte purse reply; numbers are big-endian on the card.
class TPurseTransBack {
public:
    static constexpr int LEN = 40;

    // `bytes` holds the LEN bytes of the reply.
    explicit TPurseTransBack(const unsigned char *bytes);
    // Up to 4 bytes from `offset`, most significant first; count < 1 gives 0.
    static quint32 GetMSBValue(const unsigned char *bytes, int offset, int count);

    unsigned char Bytes0[8] = {};
    unsigned char Bytes8[7] = {};
    unsigned char Bytes15[6] = {};
    quint32 Value21 = 0;
    quint32 Value25 = 0;
    quint32 Balance = 0;   // the purse balance after the transaction
    unsigned char Byte33 = 0;
    quint16 Word34 = 0;
    quint32 Value36 = 0;
};

// One transaction record of 23 bytes.
struct TTransRecord {
    quint16 a = 0;
    quint32 b = 0;   // 24 bits used
    quint32 c = 0;
    unsigned char d = 0;
    unsigned char e[6] = {};
    unsigned char f[7] = {};
};

// The record sub-function's reply: length / 23 records, at most MAX_RECORDS
// decoded (a frame carries 8).
class TTransRecordsBack {
public:
    static constexpr int RECORD_LEN = 23;
    static constexpr int MAX_RECORDS = 10;

    TTransRecordsBack(const unsigned char *bytes, int length);
    void DataToRecord(int index, const unsigned char *bytes);
    static quint32 GetMSBValue(const unsigned char *bytes, int offset, int count);

    int count = 0;
    TTransRecord records[MAX_RECORDS];
};

// The 50-byte public file and its eight fields, handled by position.
class TPublicInfo {
public:
    static constexpr int LEN = 50;

    TPublicInfo();
    // Parses the text form: parts split at runs of LF, ";" and the full-width
    // semicolon; hex parts for the byte fields, decimal for the two single
    // bytes. Missing parts and bytes no part fills are zero.
    explicit TPublicInfo(const QString &text);
    // The image the library fills; Decode() then copies it into the fields.
    unsigned char *FromPByte() { return image; }
    void Decode();
    QByteArray TOPByte();
    static int Min(int a, int b);

    unsigned char image[LEN] = {};
    unsigned char field1[8] = {};
    unsigned char field2 = 0;
    unsigned char field3 = 0;
    unsigned char field4[10] = {};
    unsigned char field5[4] = {};
    unsigned char field6[4] = {};
    unsigned char field7[20] = {};
    unsigned char field8[2] = {};
    // False when the text gave a hex part an odd number of digits, or a
    // decimal part a number outside 0 to 255: its bytes would be misread, so
    // such a text is not written.
    bool whole = true;
};

// The 100-byte holder file: two bytes, two texts, a byte, a text. Texts are
// in the host's local 8-bit encoding, zero-padded in their fields.
class THolderInfo {
public:
    static constexpr int LEN = 100;

    THolderInfo();
    explicit THolderInfo(const QString &text);
    unsigned char *FromPByte() { return image; }
    void Decode();
    QByteArray TOPByte();

    unsigned char image[LEN] = {};
    unsigned char field1 = 0;
    unsigned char field2 = 0;
    QString text3;
    QString text4;
    unsigned char field5 = 0;
    QString text6;
    // False when the text gave a decimal part a number outside 0 to 255.
    bool whole = true;
};

#endif
