// The readers of a web request's hex texts (keys, card data, UHF words): a
// text is taken whole, as its digits paired in order, or refused; card data
// may separate its bytes only with blank, tab, ':', '-' and ','. The first
// byte picks the reader; the rest is the parameter as the page sent it.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1),
                                           static_cast<int>(size - 1));
    QByteArray got, want;
    const int odd = inOrder(text, want);
    switch (data[0] % 3) {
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
    default: {  // UHF words: padded with '0' to whole words
        const bool ok = Params::UhfHexWords(text, got);
        if (ok != (!text.isEmpty() && onlyHex(text)))
            abort();
        if (ok) {
            QString padded = text;
            while (padded.size() % 4 != 0)
                padded.append(QLatin1Char('0'));
            inOrder(padded, want);
            if (got != want)
                abort();
        }
        break;
    }
    }
    return 0;
}
