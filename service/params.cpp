/*
 * Checks each parameter of a web request before anything reaches a card. Texts are turned into
 * bytes or ints only once they pass, and positions, counts and sizes are checked against the
 * limits in params.h. Each function that has an output writes it only after every check passes, so
 * on refusal the caller's value is left as it was. The text readers share the hex-digit and
 * separator tests, and the range checks build on FitsWire, SpanFits and WholeWords.
 */
#include "params.h"

#include <algorithm>

#include "ccc1a.h"
#include "dc.h"
#include "untFunction.h"

namespace Params {

namespace {
constexpr int kByteBits = 8;
constexpr int kWordBits = 16;
constexpr int kSectorCount = kMifareLastSector + 1;
// Whole four-page reads of 16 bytes, and pages of 4 bytes, in the buffer.
constexpr int kNtagReadPagesMax =
    kNtagPageBuffer / ccc1A::NTAG_READ_LEN * (ccc1A::NTAG_READ_LEN / ccc1A::NTAG_PAGE_LEN);
// With 4-byte pages a write may take 1000 / 4 = 250 pages, two more than a read. Reads go in whole
// 16-byte groups: 1000 / 16 = 62 groups, times 4, is 248 pages.
constexpr int kNtagWritePagesMax = kNtagPageBuffer / ccc1A::NTAG_PAGE_LEN;
// A user-file write frame carries the sub-function, the SAM slot and the
// two address bytes before the data.
constexpr int kVetraUserDataMax = HID_DATA_MAX - 4;

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool isHexSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char(':') ||
           c == QLatin1Char('-') || c == QLatin1Char(',');
}

int hexDigits(const QString &text)
{
    return static_cast<int>(std::count_if(text.begin(), text.end(), isHexDigit));
}

// A count of 0 or less skips the span check, so such a read is checked only for its first page
// fitting one byte.
bool ntagPages(int first, int count, int countMax)
{
    return FitsWire(first, kByteBits) && count <= countMax &&
           (count <= 0 || SpanFits(first, count, kNtagPages));
}
}  // namespace

bool FixedHex(const QString &text, int chars, QByteArray &bytes)
{
    // Both tests are needed. The length catches separators, and the digit count catches non-hex
    // characters: with chars 4, "0g11" has the right length but only 3 digits.
    if (text.size() != chars || hexDigits(text) != chars)
        return false;
    bytes = DC::StrToHex(text);
    return true;
}

bool TextKey(const QString &text, int bytes, QByteArray &key)
{
    const QByteArray encoded = text.toLocal8Bit();
    // The size is counted after encoding, so a character the local encoding writes as two bytes
    // counts twice.
    if (encoded.size() != bytes)
        return false;
    key = encoded;
    return true;
}

bool Number(const QString &text, int &value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

bool EvenHex(const QString &text, QByteArray &bytes)
{
    const bool allowed = std::all_of(text.begin(), text.end(),
                                     [](QChar c) { return isHexDigit(c) || isHexSeparator(c); });
    // With an even count, pairing from the end (as DC::StrToHex does) and
    // pairing in order give the same bytes.
    if (!allowed || hexDigits(text) % 2 != 0)
        return false;
    bytes = DC::StrToHex(text);
    return true;
}

bool WriteHex(const QString &text, QByteArray &bytes)
{
    QByteArray data;
    if (!EvenHex(text, data) || !WriteBytes(data))
        return false;
    bytes = data;
    return true;
}

bool CardData(const QString &text, bool hex, QByteArray &bytes)
{
    if (hex)
        return EvenHex(text, bytes);
    // The text path never refuses, even for empty text. Callers that write leave the empty case to
    // WriteBytes.
    bytes = DC::FromAnsiString(text);
    return true;
}

bool WriteBytes(const QByteArray &bytes)
{
    return !bytes.isEmpty();
}

bool WriteText(const QString &text)
{
    return !text.isEmpty();
}

bool WriteData(const QString &text, bool hex, int area, QByteArray &bytes)
{
    QByteArray data;
    if (!CardData(text, hex, data) || !WriteBytes(data))
        return false;
    // Data of exactly `area` bytes passes; the caller pads anything shorter.
    if (data.size() > area)
        return false;
    bytes = data;
    return true;
}

bool UhfHexWords(const QString &text, QByteArray &bytes)
{
    // Requiring every character to be a digit means any separator is refused, so "12 34" fails
    // where EvenHex would accept it.
    if (text.isEmpty() || hexDigits(text) != text.size() || text.size() % 2 != 0)
        return false;
    bytes = DC::StrToHex(text);
    if (!WholeWords(bytes.size()))
        bytes.append('\0');
    return true;
}

bool WireByte(int value)
{
    return FitsWire(value, kByteBits);
}

bool MifareSector(int sector)
{
    return SpanFits(sector, 1, kSectorCount);
}

bool UhfWords(int bytes)
{
    return WholeWords(bytes);
}

bool UhfWriteSpan(int start, int bytes)
{
    return WholeWords(start) && WholeWords(bytes) && WriteCountFits(bytes, kUhfWriteMax);
}

bool UhfLockArea(int area)
{
    return SpanFits(area, 1, kUhfLockAreas);
}

bool Amount(int amount)
{
    return amount >= 0;
}

bool NtagReadPages(int first, int count)
{
    return ntagPages(first, count, kNtagReadPagesMax);
}

bool NtagWritePages(int first, int count, int dataBytes)
{
    // ntagPages lets a count below 1 through, so this function adds its own count test. The data
    // size is checked against the whole buffer, not against the page count.
    return count >= 1 && ntagPages(first, count, kNtagWritePagesMax) &&
           dataBytes <= kNtagPageBuffer;
}

bool VetraUserRead(int address, int count)
{
    return FitsWire(address, kWordBits) && FitsWire(count, kWordBits);
}

bool VetraUserWrite(int address, int dataBytes)
{
    return FitsWire(address, kWordBits) && dataBytes >= 1 && dataBytes <= kVetraUserDataMax;
}

}  // namespace Params
