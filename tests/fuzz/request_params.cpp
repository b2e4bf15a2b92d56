// The readers of a web request's values. Hex texts (keys, card data, UHF
// words) are taken whole, as their digits paired in order, or refused; card
// data may separate its bytes only with blank, tab, ':', '-' and ','; the
// numbers (wire bytes, sectors, amounts, NTAG page runs, vetra user-file
// ranges, UHF word positions and lock areas) are never accepted outside what
// the wire, the tag and the buffers hold.
// The first byte picks the reader; the rest is the parameter as the page
// sent it (text), or three numbers as the request's ints.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "params.h"

namespace {

bool isHexDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

int nibble(QChar c)
{
    const ushort u = c.unicode();
    return u <= '9' ? u - '0' : (u | 0x20) - 'a' + 10;
}

// The bytes a careful reader sees: hex digits paired from the first, other
// characters skipped. -1 for an odd count.
int inOrder(const QString &text, QByteArray &bytes)
{
    bytes.clear();
    int pending = -1;
    for (QChar c : text) {
        if (!isHexDigit(c))
            continue;
        if (pending < 0) {
            pending = nibble(c);
        } else {
            bytes.append(static_cast<char>(pending << 4 | nibble(c)));
            pending = -1;
        }
    }
    return pending < 0 ? 0 : -1;
}

bool onlyHex(const QString &text)
{
    for (QChar c : text)
        if (!isHexDigit(c))
            return false;
    return true;
}

// Hex digits and the separators a page may put between bytes, nothing else.
bool hexAndSeparators(const QString &text)
{
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (!isHexDigit(c) && u != ' ' && u != '\t' && u != ':' && u != '-' && u != ',')
            return false;
    }
    return true;
}

// The i-th 4-byte int of the input after the picking byte (0 past its end).
int IntAt(const uint8_t *data, size_t size, size_t i)
{
    uint32_t v = 0;
    for (size_t k = 0; k < 4; k++) {
        const size_t at = 1 + 4 * i + k;
        v |= static_cast<uint32_t>(at < size ? data[at] : 0) << (8 * k);
    }
    return static_cast<int>(v);
}

bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The number readers: what each accepts lies within its documented range.
void Numbers(const uint8_t *data, size_t size)
{
    const int a = IntAt(data, size, 0), b = IntAt(data, size, 1), c = IntAt(data, size, 2);
    if (Params::WireByte(a) && !In(a, 0, 255))
        abort();
    if (Params::MifareSector(a) && !In(a, 0, Params::kMifareLastSector))
        abort();
    if (Params::Amount(a) && a < 0)
        abort();
    // A run of pages: the first on the wire, none past 255.
    if (Params::NtagReadPages(a, b) && (!In(a, 0, 255) || (b > 0 && b > Params::kNtagPages - a)))
        abort();
    if (Params::NtagWritePages(a, b, c) &&
        (!In(a, 0, 255) || (b > 0 && b > Params::kNtagPages - a) || c > Params::kNtagPageBuffer))
        abort();
    if (Params::VetraUserRead(a, b) && (!In(a, 0, 0xFFFF) || !In(b, 0, 0xFFFF)))
        abort();
    if (Params::VetraUserWrite(a, b) && !In(a, 0, 0xFFFF))
        abort();
    // UHF tag memory in whole words, at least one to write; lock areas 0 to 4.
    if (Params::UhfWords(a) && a % 2 != 0)
        abort();
    if (Params::UhfWriteSpan(a, b) && (a % 2 != 0 || b % 2 != 0 || b <= 0))
        abort();
    if (Params::UhfLockArea(a) && !In(a, 0, Params::kUhfLockAreas - 1))
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 5 == 4) {
        Numbers(data, size);
        return 0;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1),
                                           static_cast<int>(size - 1));
    QByteArray got, want;
    const int odd = inOrder(text, want);
    switch (data[0] % 5) {
    case 0: {   // a key of 12 hex characters
        const bool ok = Params::FixedHex(text, 12, got);
        if (ok != (text.size() == 12 && onlyHex(text)) || (ok && got != want))
            abort();
        break;
    }
    case 1: {   // card data
        const bool ok = Params::EvenHex(text, got);
        if (ok != (odd == 0 && hexAndSeparators(text)) || (ok && got != want))
            abort();
        break;
    }
    case 3: {   // card data as hex text, or as the text's own bytes
        const bool ok = Params::CardData(text, true, got);
        if (ok != (odd == 0 && hexAndSeparators(text)) || (ok && got != want))
            abort();
        // As text it takes any bytes: run for what it may crash on.
        Params::CardData(text, false, got);
        break;
    }
    default: {  // UHF words: whole bytes, a 00 byte added to make whole words
        const bool ok = Params::UhfHexWords(text, got);
        if (ok != (!text.isEmpty() && onlyHex(text) && odd == 0))
            abort();
        if (ok) {
            if (want.size() % 2 != 0)
                want.append('\0');
            if (got != want)
                abort();
        }
        break;
    }
    }
    return 0;
}
