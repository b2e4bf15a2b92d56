// Conversions between card bytes and the texts that travel in requests and
// replies: hex text, GBK text, and plain byte copying helpers.
#ifndef DC_H
#define DC_H

#include <QByteArray>
#include <QString>

class DC {
public:
    // Two lower-case hex digits per byte. The 8-bit length converts at most
    // 255 bytes; longer data goes through the byte-array form.
    static QString HexToStr(const unsigned char *bytes, unsigned char length);
    static QString HexToStr(const QByteArray &bytes);
    // Hex text of either case; other characters are skipped and digits pair
    // up from the end, so "abc" gives 0a bc.
    static QByteArray StrToHex(const QString &text);
    // The same into a caller buffer that must hold every decoded byte;
    // returns the byte count.
    static int StrToHex(const QString &text, unsigned char *buffer);
    static QString ToAnsiString(const QByteArray &bytes);
    static QString ToAnsiString(const unsigned char *bytes, int length);
    static QByteArray FromAnsiString(const QString &text);
};

// Byte copies. No bounds checks: callers size their buffers.
class Array {
public:
    static void Copy(const QByteArray &src, int srcIndex, unsigned char *dst, int dstIndex, int count);
    static void Copy(const unsigned char *src, int srcIndex, unsigned char *dst, int dstIndex, int count);
    // These two grow the destination array when a position lies past its end.
    static void Copy(const unsigned char *src, int srcIndex, QByteArray &dst, int dstIndex, int count);
    static void Copy(const QByteArray &src, int srcIndex, QByteArray &dst, int dstIndex, int count);
    static void Copy(const QByteArray &src, unsigned char *dst);
    static void Clear(unsigned char *bytes, unsigned char value, int count);
    static void Reverse(unsigned char *bytes, int index, int count);
};

class BitConverter {
public:
    // Little-endian: the least significant byte at position index.
    static quint32 ToUInt32(const unsigned char *bytes, int index);
};

#endif
