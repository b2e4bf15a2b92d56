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
constexpr int kUhfWriteMax = 84;             // one UHF write carries 42 words
constexpr int kUhfLockAreas = 5;             // kill and access passwords, EPC, TID, user

// Hex text whose length the command fixes in characters (keys, passwords):
// exactly `chars` characters, every one a hex digit. A stray or missing
// character would shift every byte after it.
bool FixedHex(const QString &text, int chars, QByteArray &bytes);

// Key text in the host's local 8-bit form (a Mifare or NTAG key in a
// KeyStringMode other than 0, a DES key in DesKeyMode other than 0): its
// encoding must be exactly `bytes` bytes. A longer one would be cut to a key
// that texts differing after the cut share; a shorter one is no key.
bool TextKey(const QString &text, int bytes, QByteArray &key);

// A request number that says where on a card or tag something goes, or
// how much: a decimal number that QString::toInt takes, blanks around it
// allowed. Anything else ("", "undefined", "NaN", "4x", "4.5") is refused:
// read as 0 it would land on block, page or bank 0. Format and order
// numbers and the request header keep the lenient reading (TryParse).
bool Number(const QString &text, int &value);

// Hex text of data for a card or tag, and of UHF passwords in key mode 0:
// the hex digits pair up in order, and blank, tab, ':', '-' and ',' only
// separate them ("00 11 22", "00:11:22"). Any other character is refused
// ("0x00", "zz", a text sent as hex), and so is an odd number of digits,
// since the pairing would then shift every byte.
bool EvenHex(const QString &text, QByteArray &bytes);

// Hex text of data to be written, and of APDUs: EvenHex with at least one
// byte (WriteBytes), since a text without any is nothing the caller meant
// to send.
bool WriteHex(const QString &text, QByteArray &bytes);

// Card data in the form a format parameter names: hex text (EvenHex) or the
// text's GBK bytes.
bool CardData(const QString &text, bool hex, QByteArray &bytes);

// Data bytes that a write sends: at least one. A write of nothing would
// answer success with the card unchanged, or pad zeros the caller never
// named.
bool WriteBytes(const QByteArray &bytes);

// The text form of a whole file that a write builds (the vetra public and
// holder files): at least one character, since an empty one would clear
// the file.
bool WriteText(const QString &text);

// Card data for a write of `area` bytes (WriteHex or GBK text): refused when
// empty (WriteBytes) or longer than the area, since a cut would store
// something else than was sent. The caller pads shorter data with zeros.
bool WriteData(const QString &text, bool hex, int area, QByteArray &bytes);

// UHF tag data in format 0: hex digits and nothing else, an even number of
// them and at least two, then a 00 byte added to an odd byte count to make
// whole 16-bit words ("123456" gives 12 34 56 00). Any other character would
// move the padding into the middle of the data, and an odd digit count
// would need a 0 digit the caller never sent ("123" is no 12 30).
bool UhfHexWords(const QString &text, QByteArray &bytes);

// Numbers the wire carries in fewer bits than the request's int.
// One byte, 0 to 255: Mifare block numbers, key store indexes, ISO 15693 AFI
// and DSFID, NDEF URI identifier codes, UHF banks, positions, lengths and
// lock values. A wrapped value would name another block, slot or code.
bool WireByte(int value);
bool MifareSector(int sector);   // 0 to kMifareLastSector
// UHF tag memory is addressed in 16-bit words and its positions and lengths
// travel as bytes: an odd one would reach the word below it, touching a
// byte the caller never named and leaving out one it did.
bool UhfWords(int bytes);
// A UHF write or erase of `bytes` from `start`: whole words, at least one,
// since a write of nothing would answer success with the tag untouched, and
// no more than one write carries (kUhfWriteMax bytes).
bool UhfWriteSpan(int start, int bytes);
bool UhfLockArea(int area);     // 0 to kUhfLockAreas - 1
// The amount of an increase, decrease, credit or debit: never negative,
// since the card would take it as a huge value or the opposite operation.
bool Amount(int amount);
// `count` pages from `first`: no page past 255 and no more than the page
// buffer holds. A count of 0 or less still reads once at `first`; a write
// takes at least one page.
bool NtagReadPages(int first, int count);
bool NtagWritePages(int first, int count, int dataBytes);
// vetra user file: 16-bit address and count; a write carries at least one
// byte and no more than one reader frame holds.
bool VetraUserRead(int address, int count);
bool VetraUserWrite(int address, int dataBytes);

}  // namespace Params

#endif
