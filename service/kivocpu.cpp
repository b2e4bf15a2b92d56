#include "kivocpu.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <cstring>

#include "dc.h"
#include "params.h"

namespace {

// Where each field of the two files sits in its image.
constexpr int kPubOff1 = 0, kPubOff2 = 8, kPubOff3 = 9, kPubOff4 = 10, kPubOff5 = 20,
              kPubOff6 = 24, kPubOff7 = 28, kPubOff8 = 48;
constexpr int kHolOff1 = 0, kHolOff2 = 1, kHolOff3 = 2, kHolLen3 = 20, kHolOff4 = 22,
              kHolLen4 = 32, kHolOff5 = 54, kHolOff6 = 55, kHolLen6 = 45;

// Purse reply offsets.
constexpr int kPurse8 = 8, kPurse15 = 15, kPurse21 = 21, kPurse25 = 25, kPurseBalance = 29,
              kPurse33 = 33, kPurse34 = 34, kPurse36 = 36;

// Record offsets.
constexpr int kRecB = 2, kRecC = 5, kRecD = 9, kRecE = 10, kRecF = 16;

// Separators of the text forms a page sends: line feed, ";" and the
// full-width semicolon, any run of them counting as one.
QStringList textParts(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\n;\uFF1B]+"));
    return text.split(separators);
}

QString part(const QStringList &parts, int index)
{
    return index < parts.size() ? parts.at(index) : QString();
}

// A hex part fills its field from the start, at most the field's size.
// False, with the field untouched, for hex text that Params::EvenHex
// refuses. The ends of a line ("\r" of the "\r\n" that the read form puts
// between the parts) are no part of it.
bool hexInto(const QString &text, unsigned char *field, int size)
{
    QByteArray bytes;
    if (!Params::EvenHex(text.trimmed(), bytes))
        return false;
    const int n = std::min(static_cast<int>(bytes.size()), size);
    if (n > 0)
        memcpy(field, bytes.constData(), static_cast<size_t>(n));
    return true;
}

// A decimal part gives its byte; anything else gives 0. A number outside 0
// to 255 clears `fits`: its low 8 bits would put another value on the card.
unsigned char decimalByte(const QString &text, bool &fits)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return 0;
    fits &= Params::WireByte(v);
    return static_cast<unsigned char>(v);
}

// A text field: the local 8-bit encoding, cut to the field, zero-padded.
void textInto(const QString &text, unsigned char *field, int size)
{
    memset(field, 0, static_cast<size_t>(size));
    const QByteArray bytes = text.toLocal8Bit();
    const int n = std::min(static_cast<int>(bytes.size()), size);
    if (n > 0)
        memcpy(field, bytes.constData(), static_cast<size_t>(n));
}

// The bytes of a text field up to its first zero byte.
QString textFrom(const unsigned char *field, int size)
{
    const void *zero = memchr(field, 0, static_cast<size_t>(size));
    const int n = zero ? static_cast<int>(static_cast<const unsigned char *>(zero) - field) : size;
    return QString::fromLocal8Bit(reinterpret_cast<const char *>(field), n);
}

quint32 msbValue(const unsigned char *bytes, int offset, int count)
{
    if (count < 1)
        return 0;
    count = std::min(count, 4);
    quint32 v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | bytes[offset + i];
    return v;
}

}  // namespace

// ---- TDateToBCDByte ----

TDateToBCDByte::TDateToBCDByte(const QDateTime &dt) : dateTime(dt) {}

unsigned char TDateToBCDByte::ToHex(unsigned char v)
{
    return static_cast<unsigned char>(v + (v / 10) * 6);
}

void TDateToBCDByte::TOBCD()
{
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    const int values[LEN] = {d.year() / 100, d.year() % 100, d.month(), d.day(),
                             t.hour(),       t.minute(),     t.second()};
    for (int i = 0; i < LEN; ++i)
        bytes[i] = ToHex(static_cast<unsigned char>(values[i]));
}

QByteArray TDateToBCDByte::ToByte()
{
    TOBCD();
    return QByteArray(reinterpret_cast<const char *>(bytes), LEN);
}

// ---- TPurseTransBack ----

TPurseTransBack::TPurseTransBack(const unsigned char *bytes)
{
    memcpy(Bytes0, bytes, sizeof Bytes0);
    memcpy(Bytes8, bytes + kPurse8, sizeof Bytes8);
    memcpy(Bytes15, bytes + kPurse15, sizeof Bytes15);
    Value21 = GetMSBValue(bytes, kPurse21, 4);
    Value25 = GetMSBValue(bytes, kPurse25, 4);
    Balance = GetMSBValue(bytes, kPurseBalance, 4);
    Byte33 = bytes[kPurse33];
    Word34 = static_cast<quint16>(GetMSBValue(bytes, kPurse34, 2));
    Value36 = GetMSBValue(bytes, kPurse36, 4);
}

quint32 TPurseTransBack::GetMSBValue(const unsigned char *bytes, int offset, int count)
{
    return msbValue(bytes, offset, count);
}

// ---- TTransRecordsBack ----

TTransRecordsBack::TTransRecordsBack(const unsigned char *bytes, int length)
{
    // More records than the room is not what one reply frame can hold.
    count = std::clamp(length / RECORD_LEN, 0, MAX_RECORDS);
    for (int i = 0; i < count; ++i)
        DataToRecord(i, bytes + i * RECORD_LEN);
}

void TTransRecordsBack::DataToRecord(int index, const unsigned char *bytes)
{
    TTransRecord &r = records[index];
    r.a = static_cast<quint16>(GetMSBValue(bytes, 0, 2));
    r.b = GetMSBValue(bytes, kRecB, 3);
    r.c = GetMSBValue(bytes, kRecC, 4);
    r.d = bytes[kRecD];
    memcpy(r.e, bytes + kRecE, sizeof r.e);
    memcpy(r.f, bytes + kRecF, sizeof r.f);
}

quint32 TTransRecordsBack::GetMSBValue(const unsigned char *bytes, int offset, int count)
{
    return msbValue(bytes, offset, count);
}

// ---- TPublicInfo ----

TPublicInfo::TPublicInfo() = default;

TPublicInfo::TPublicInfo(const QString &text)
{
    const QStringList parts = textParts(text);
    whole &= hexInto(part(parts, 0), field1, sizeof field1);
    field2 = decimalByte(part(parts, 1), whole);
    field3 = decimalByte(part(parts, 2), whole);
    whole &= hexInto(part(parts, 3), field4, sizeof field4);
    whole &= hexInto(part(parts, 4), field5, sizeof field5);
    whole &= hexInto(part(parts, 5), field6, sizeof field6);
    whole &= hexInto(part(parts, 6), field7, sizeof field7);
    whole &= hexInto(part(parts, 7), field8, sizeof field8);
}

void TPublicInfo::Decode()
{
    memcpy(field1, image + kPubOff1, sizeof field1);
    field2 = image[kPubOff2];
    field3 = image[kPubOff3];
    memcpy(field4, image + kPubOff4, sizeof field4);
    memcpy(field5, image + kPubOff5, sizeof field5);
    memcpy(field6, image + kPubOff6, sizeof field6);
    memcpy(field7, image + kPubOff7, sizeof field7);
    memcpy(field8, image + kPubOff8, sizeof field8);
}

QByteArray TPublicInfo::TOPByte()
{
    memcpy(image + kPubOff1, field1, sizeof field1);
    image[kPubOff2] = field2;
    image[kPubOff3] = field3;
    memcpy(image + kPubOff4, field4, sizeof field4);
    memcpy(image + kPubOff5, field5, sizeof field5);
    memcpy(image + kPubOff6, field6, sizeof field6);
    memcpy(image + kPubOff7, field7, sizeof field7);
    memcpy(image + kPubOff8, field8, sizeof field8);
    return QByteArray(reinterpret_cast<const char *>(image), LEN);
}

int TPublicInfo::Min(int a, int b)
{
    return a < b ? a : b;
}

// ---- THolderInfo ----

THolderInfo::THolderInfo() = default;

THolderInfo::THolderInfo(const QString &text)
{
    const QStringList parts = textParts(text);
    field1 = decimalByte(part(parts, 0), whole);
    field2 = decimalByte(part(parts, 1), whole);
    text3 = part(parts, 2);
    text4 = part(parts, 3);
    field5 = decimalByte(part(parts, 4), whole);
    text6 = part(parts, 5);
}

void THolderInfo::Decode()
{
    field1 = image[kHolOff1];
    field2 = image[kHolOff2];
    text3 = textFrom(image + kHolOff3, kHolLen3);
    text4 = textFrom(image + kHolOff4, kHolLen4);
    field5 = image[kHolOff5];
    text6 = textFrom(image + kHolOff6, kHolLen6);
}

QByteArray THolderInfo::TOPByte()
{
    image[kHolOff1] = field1;
    image[kHolOff2] = field2;
    textInto(text3, image + kHolOff3, kHolLen3);
    textInto(text4, image + kHolOff4, kHolLen4);
    image[kHolOff5] = field5;
    textInto(text6, image + kHolOff6, kHolLen6);
    return QByteArray(reinterpret_cast<const char *>(image), LEN);
}
