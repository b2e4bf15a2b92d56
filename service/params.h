// Readers of the values a web request carries. Any page can send requests,
// so every parameter is outside input: these functions are the one check of
// each kind, and every command runs its values through them before it sends
// anything to a card after its prologue. Pure functions: no reader, no
// socket, nothing kept between calls.
#ifndef PARAMS_H
#define PARAMS_H

#include <QByteArray>
#include <QString>

namespace Params {

// Limits of the values the cards and buffers can hold.
constexpr int kMifareLastSector = 39;        // a 4K card's last sector
constexpr int kNtagPages = 256;              // page numbers travel as one byte
constexpr int kNtagPageBuffer = 1000;        // the NTAG commands' page buffers

// Hex text whose length the command fixes in characters (keys, passwords):
// exactly `chars` characters, every one a hex digit. A stray or missing
// character would shift every byte after it.
bool FixedHex(const QString &text, int chars, QByteArray &bytes);

// Hex text of data for a card or tag, and of UHF passwords in key mode 0:
// the hex digits pair up in order and any other character only separates
// them ("00 11 22", "00:11:22"); an odd number of digits is refused, since
// the pairing would then shift every byte.
bool EvenHex(const QString &text, QByteArray &bytes);

// Card data in the form a format parameter names: hex text (EvenHex) or the
// text's GBK bytes.
bool CardData(const QString &text, bool hex, QByteArray &bytes);

// UHF tag data in format 0: hex digits and nothing else, then padded with
// '0' to whole 16-bit words ("123" gives 12 30). Any other character would
// move the padding into the middle of the data.
bool UhfHexWords(const QString &text, QByteArray &bytes);

// Numbers the wire carries in fewer bits than the request's int.
bool MifareBlock(int block);     // 0 to 255
bool MifareSector(int sector);   // 0 to kMifareLastSector
bool UhfByte(int value);         // banks, positions, lengths, lock values: 0 to 255
// The amount of an increase, decrease, credit or debit: never negative,
// since the card would take it as a huge value or the opposite operation.
bool Amount(int amount);
// `count` pages from `first`: no page past 255 and no more than the page
// buffer holds. A count of 0 or less still reads once at `first`, and
// writes nothing.
bool NtagReadPages(int first, int count);
bool NtagWritePages(int first, int count, int dataBytes);
// vetra user file: 16-bit address and count; a write carries what one
// reader frame holds.
bool VetraUserRead(int address, int count);
bool VetraUserWrite(int address, int dataBytes);

}  // namespace Params

#endif
