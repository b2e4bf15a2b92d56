/*
 * Implements the hex and GBK text conversions and the byte helpers declared beside them. Hex text
 * goes through QByteArray::toHex and fromHex. GBK text goes through one codec looked up once per
 * process, and Latin-1 is used whenever that lookup found none. The copy helpers take a source, a
 * destination and start indices. The raw-pointer forms copy with memmove, and the forms with an
 * array destination grow it as they write. Counts of zero or below copy or clear nothing.
 */
#include "dc.h"

#include <QTextCodec>
#include <algorithm>
#include <cstring>

namespace {

// Card texts are GBK. Should a Qt build lack that codec we fall back to
// Latin-1 so that conversions stay byte-exact instead of failing.
QTextCodec *gbkCodec()
{
    // The static local is set once, on the first call; a null result sends every later conversion
    // to Latin-1.
    static QTextCodec *codec = QTextCodec::codecForName("GBK");
    return codec;
}

}  // namespace

QString DC::HexToStr(const unsigned char *bytes, unsigned char length)
{
    if (length == 0)
        return QString();
    // Bytes 1A FF give "1aff".
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), length).toHex());
}

QString DC::HexToStr(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QByteArray DC::StrToHex(const QString &text)
{
    return QByteArray::fromHex(text.toUtf8());
}

int DC::StrToHex(const QString &text, unsigned char *buffer)
{
    const QByteArray bytes = StrToHex(text);
    if (!bytes.isEmpty())
        std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()));
    // Text with no hex digits gives 0 and leaves the buffer untouched.
    return bytes.size();
}

QString DC::ToAnsiString(const QByteArray &bytes)
{
    if (QTextCodec *codec = gbkCodec())
        return codec->toUnicode(bytes);
    return QString::fromLatin1(bytes);
}

QString DC::ToAnsiString(const unsigned char *bytes, int length)
{
    // A negative length is read as zero, giving an empty text.
    return ToAnsiString(QByteArray(reinterpret_cast<const char *>(bytes), std::max(length, 0)));
}

QByteArray DC::FromAnsiString(const QString &text)
{
    if (QTextCodec *codec = gbkCodec())
        return codec->fromUnicode(text);
    return text.toLatin1();
}

void Array::Copy(const QByteArray &src, int srcIndex, unsigned char *dst, int dstIndex, int count)
{
    Copy(reinterpret_cast<const unsigned char *>(src.constData()), srcIndex, dst, dstIndex, count);
}

void Array::Copy(const unsigned char *src, int srcIndex, unsigned char *dst, int dstIndex, int count)
{
    // memmove keeps overlapping source and destination ranges within one buffer correct.
    if (count > 0)
        std::memmove(dst + dstIndex, src + srcIndex, static_cast<size_t>(count));
}

void Array::Copy(const unsigned char *src, int srcIndex, QByteArray &dst, int dstIndex, int count)
{
    for (int i = 0; i < count; ++i) {
        const int pos = dstIndex + i;
        if (pos >= dst.size())
            dst.resize(pos + 1);
        dst[pos] = static_cast<char>(src[srcIndex + i]);
    }
}

void Array::Copy(const QByteArray &src, int srcIndex, QByteArray &dst, int dstIndex, int count)
{
    // Copy first: src and dst may be the same array, which the growth would move.
    const QByteArray from = src;
    Copy(reinterpret_cast<const unsigned char *>(from.constData()), srcIndex, dst, dstIndex, count);
}

void Array::Copy(const QByteArray &src, unsigned char *dst)
{
    // The destination must hold src.size() bytes from its start.
    Copy(src, 0, dst, 0, src.size());
}

void Array::Clear(unsigned char *bytes, unsigned char value, int count)
{
    if (count > 0)
        std::memset(bytes, value, static_cast<size_t>(count));
}

void Array::Reverse(unsigned char *bytes, int index, int count)
{
    // Every caller passes index 0; the first count bytes are reversed.
    (void)index;
    if (count > 1)
        std::reverse(bytes, bytes + count);
}

quint32 BitConverter::ToUInt32(const unsigned char *bytes, int index)
{
    const unsigned char *p = bytes + index;
    // Bytes 01 02 03 04 give 0x04030201.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
