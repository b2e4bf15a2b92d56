// Request values end to end, across the card families: a value the card
// cannot hold, or a text that a lenient reading would misread, is refused
// with -101 once the command's prologue has run; nothing else reaches the
// card and the card is as it was. The legitimate values beside them still do
// what they say. Replies, frames and card contents are worked out by hand.
#include "typea_web.h"

using namespace servicetest;

namespace {

using Strings = std::vector<std::string>;

// A card in the field and what a refused request may send it: the steps of
// its command's prologue on each reader, and the contents compared before
// and after.
struct Scene {
    std::string place;    // control command that puts the card in the field ("": none)
    std::string cardNo;   // the card number replies carry
    Strings hfPrologue;
    Strings uhfPrologue;
    Strings contents;     // inspection keys
};

Strings numbered(const std::string &prefix, int count)
{
    Strings keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(prefix + std::to_string(i));
    return keys;
}

// Reader address query, request of idle cards, anticollision and select.
const Strings kTypeA = {"03", "22", "24"};
const char *const kEpc = "300833b2ddd9014000000001";
const Strings kGen2Contents = {"epc",       "pc",       "user",     "reserved",    "killed",
                               "eas",       "lock.user", "lock.tid", "lock.epc",  "lock.access",
                               "lock.kill"};

const Scene kMifare4k = {"place hf 0 mifare4k uid=01020304 value.5=100", "01020304", kTypeA, {},
                         numbered("block.", 256)};
const Scene kNtag213 = {"place hf 0 ntag213", "04010203040506", kTypeA, {}, numbered("page.", 45)};
// The card request is sub-function 0x10 of reader command 0xC4.
const Scene kVetra = {"place hf 0 vetra cardno=112233445566AABB balance=10000", "112233445566aabb",
                      {"03", "c4:10"}, {}, {"balance", "key", "public", "holder", "user.0.2048"}};
// The key download opens the reader and asks its address; no card is involved.
const Scene kReaderOnly = {"", "", {"03"}, {}, {}};
// A SAM in slot 1; an APDU goes to it only after the reader's address query.
const Scene kSam = {"place hf 0 sam slot=1 apdu.0084000008=11223344556677889000", "", {"03"}, {}, {}};
// NDEF records are added to the service's message holder: no reader at all.
const Scene kNoReader = {"", "", {}, {}, {}};
// Open, inventory, select by UID. The reader is already in ISO 15693 mode:
// the accepted write before the refusals put it there.
const Scene kIso15693 = {"place hf 0 iso15693 uid=E004010012345678 blocks=28", "78563412000104e0",
                         {"03", "70", "72"}, {}, {"afi", "dsfid", "afilock", "dsfidlock", "block.4",
                                                  "block.5", "block.6"}};
// A block write asks the tag's system information for its block size.
const Scene kIso15693Write = {kIso15693.place, kIso15693.cardNo, {"03", "70", "72", "7b"}, {},
                              kIso15693.contents};
// The UHF prologue is one inventory, module command 0x22.
const Scene kGen2 = {std::string("place uhf 0 gen2 epc=") + kEpc + " killpw=55667788 user=0102030405060708",
                     kEpc, {}, {"f7:22"}, kGen2Contents};
const Scene kGen2Locked = {std::string("place uhf 0 gen2 epc=") + kEpc + " accesspw=11223344",
                           kEpc, {}, {"f7:22"}, kGen2Contents};

Request req(const char *name, int fid, QStringList params, const QString &key = "FFFFFFFFFFFF")
{
    Request r = typeaweb::tagReq(name, fid, std::move(params));
    r.keyString = key;
    return r;
}

// The key given as the index of a key the reader stores.
Request byIndex(Request r)
{
    r.keyStringMode = 2;
    return r;
}

// The data encrypted with DES (the standard vector's key) before it is written.
Request encrypted(Request r)
{
    r.desDir = 1;
    r.desKey = "133457799BBCDFF1";
    return r;
}

// The data through the doubled DES encryption with the key 0123456789ABCDEF:
// 8 bytes in, 16 on the card: E(data), then E of the data's complement.
const QString kDesDoubled = "e68f791bab16d4e6807cf2859d3ffb53";   // openssl des-ecb, both halves

// The data encrypted with DES under a text key (DesKeyMode 1).
Request textKeyed(const char *key, Request r)
{
    r.desDir = 1;
    r.desKey = QString::fromUtf8(key);
    r.desKeyMode = 1;
    return r;
}

Request desMode(int mode, Request r)
{
    r.desMode = mode;
    return r;
}

Request des(Request r)
{
    r.desDir = 1;
    r.desMode = 2;
    r.desKey = "0123456789ABCDEF";
    return r;
}

// One request: its exact reply ('|' between the fields, '@' for the card
// number). A refusal leaves the card as it was; an accepted value leaves
// `key` starting with `value`.
struct Row {
    const char *what;
    const Scene *scene;
    Request request;
    QString reply;
    std::string key = {};
    std::string value = {};
};

std::vector<Row> rows()
{
    const QString sector = QString("5a").repeated(240);
    const QString fs32 = QString(32, QLatin1Char('f'));
    const QString zeros16 = QString(32, QLatin1Char('0'));
    return {
        // Mifare block and sector numbers: sectors past 39 mapped to blocks
        // from 256 on, which the wire cut to their low byte.
        {"sector 41 (would write blocks 16 to 30, trailer 19 among them)", &kMifare4k,
         req("M1WriteSector", 8, {"41", sector, "0"}), "8|-101|0|0|@||0"},
        {"sector 255", &kMifare4k, req("M1WriteSector", 8, {"255", sector, "0"}), "8|-101|0|0|@||0"},
        {"block 256 (would read block 0)", &kMifare4k, req("M1ReadBlock", 5, {"256", "0"}),
         "5|-101|0|0|@||0"},
        {"block -1 (would write trailer 255)", &kMifare4k,
         req("M1WriteBlock", 6, {"-1", "00", "0"}), "6|-101|0|0|@||0"},
        {"block 259 (would write trailer 3)", &kMifare4k,
         req("M1WriteBlock", 6, {"259", "00", "0"}), "6|-101|0|0|@||0"},
        // Negative steps would move the value the other way.
        {"increase by -1000", &kMifare4k, req("M1IncreaseValue", 11, {"5", "-1000"}),
         "11|-101|0|0|@||0"},
        {"decrease by -1000", &kMifare4k, req("M1DecreaseValue", 12, {"5", "-1000"}),
         "12|-101|0|0|@||0"},
        {"vetra credit of -1", &kVetra, req("vetra_IncreaseValue", 63, {"0", "-1"}), "63|-101|0|0|@||0"},
        {"vetra debit of -1", &kVetra, req("vetra_DecreaseValue", 64, {"0", "-1"}), "64|-101|0|0|@||0"},
        // Places and amounts that are no number: read as 0 they would land
        // on sector, block or bank 0.
        {"sector \"\" (would write sector 0, block 0 first)", &kMifare4k,
         req("M1WriteSector", 8, {"", sector, "0"}), "8|-101|0|0|@||0"},
        {"block \"undefined\"", &kMifare4k, req("M1WriteBlock", 6, {"undefined", "00", "0"}),
         "6|-101|0|0|@||0"},
        {"value block \"4x\"", &kMifare4k, req("M1IntialValue", 9, {"4x", "100"}), "9|-101|0|0|@||0"},
        {"initial value \"4.5\"", &kMifare4k, req("M1IntialValue", 9, {"5", "4.5"}), "9|-101|0|0|@||0"},
        {"read of block \"abc\" (would answer block 0)", &kMifare4k,
         req("M1ReadBlock", 5, {"abc", "0"}), "5|-101|0|0|@||0"},
        {"stored key \"undefined\"", &kMifare4k,
         byIndex(req("M1WriteBlock", 6, {"4", "00", "0"}, "undefined")), "6|-101|0|0|@||0"},
        {"UHF bank \"NaN\" (would write the passwords)", &kGen2,
         req("G2_Write", 25, {"NaN", "0", "0", "1234"}, "00000000"), "25|-101|0|1|@||0"},
        {"UHF erase of bank \"\" (would erase the passwords)", &kGen2,
         req("G2_Earse", 29, {"", "0", "4"}, "00000000"), "29|-101|0|1|@||0"},
        {"ntag_write at page \"undefined\"", &kNtag213,
         req("ntag_write", 48, {"undefined", "1", "ffffffff", "0"}), "48|-101|0|1|@||0"},
        {"downkey into slot \"\"", &kReaderOnly, req("downkey", 45, {"", "A0A1A2A3A4A5"}),
         "45|-101|0|1|||0"},
        {"URI code \"NaN\"", &kNoReader, req("ndef_addrecord", 51, {"NaN", "a.io"}), "51|-101|0|1|||0"},
        {"vetra credit of \"\"", &kVetra, req("vetra_IncreaseValue", 63, {"0", ""}), "63|-101|0|0|@||0"},
        {"vetra SAM slot \"undefined\"", &kVetra,
         req("vetra_DecreaseValue", 64, {"undefined", "1"}), "64|-101|0|0|@||0"},
        {"SAM APDU to slot \"undefined\"", &kSam, req("samcos", 21, {"undefined", "0084000008"}),
         "21|-101|0|1|||0"},
        // Hex texts with characters that are no separators, and hex without
        // a digit.
        {"block data \"0x00 0x11\" (would write 00 00 11)", &kMifare4k,
         req("M1WriteBlock", 6, {"4", "0x00 0x11", "0"}), "6|-101|0|0|@||0"},
        {"block data \"zz\" (would write 16 zero bytes)", &kMifare4k,
         req("M1WriteBlock", 6, {"4", "zz", "0"}), "6|-101|0|0|@||0"},
        {"text sent as hex (would write BA DD AA)", &kMifare4k,
         req("M1WriteBlock", 6, {"4", "Bad data", "0"}), "6|-101|0|0|@||0"},
        {"hex block data without a digit", &kMifare4k, req("M1WriteBlock", 6, {"4", "", "0"}),
         "6|-101|0|0|@||0"},
        {"UHF password \"11.22.33.44\" (would read 11223344)", &kGen2Locked,
         req("G2_Write", 25, {"3", "0", "0", "abcd"}, "11.22.33.44"), "25|-101|0|1|@||0"},
        // Data longer than the area written: a cut would store something else.
        {"20 characters of text to a 16-byte block", &kMifare4k,
         req("M1WriteBlock", 6, {"4", "abcdefghijklmnopqrst", "1"}), "6|-101|0|0|@||0"},
        {"9 bytes to a block through the doubled DES, which takes 8", &kMifare4k,
         des(req("M1WriteBlock", 6, {"4", "010203040506070809", "0"})), "6|-101|0|0|@||0"},
        {"16 bytes to a block through DES mode 3, which doubles like mode 2", &kMifare4k,
         desMode(3, des(req("M1WriteBlock", 6, {"4", QString("01").repeated(16), "0"}))),
         "6|-101|0|0|@||0"},
        {"49 bytes to a 3-block sector", &kMifare4k,
         req("M1WriteSector", 8, {"1", QString("5a").repeated(49), "0"}), "8|-101|0|0|@||0"},
        {"ntag_write of one page with 8 bytes", &kNtag213,
         req("ntag_write", 48, {"4", "1", "0102030405060708", "0"}), "48|-101|0|1|@||0"},
        // Hex texts that would be misread.
        {"trailer text with the letter O for a zero: 31 digits", &kMifare4k,
         req("M1WriteBlock", 6, {"3", "FFFFFFFFFFFFFF078O69FFFFFFFFFFFF", "0"}), "6|-101|0|0|@||0"},
        {"vetra key of 32 characters, one a blank", &kVetra,
         req("vetra_ChangeKey", 66, {fs32, "5a5a5a5a5a5a5a5a 5a5a5a5a5a5a5a5"}), "66|-101|0|0|@||0"},
        {"downkey with a blank", &kReaderOnly, req("downkey", 45, {"3", "A0A1A2A3A4 5"}),
         "45|-101|0|1|||0"},
        {"ntag_auth of 8 characters, one a blank", &kNtag213, req("ntag_auth", 46, {""}, "1122 344"),
         "46|-101|0|1|@||0"},
        {"UHF text data that is empty (would write nothing and answer 1)", &kGen2,
         req("G2_Write", 25, {"3", "0", "1", ""}, "00000000"), "25|-101|0|1|@||0"},
        {"UHF data with a blank", &kGen2, req("G2_Write", 25, {"3", "0", "0", "12 34"}, "00000000"),
         "25|-101|0|1|@||0"},
        {"UHF password of 7 digits", &kGen2, req("G2_Write", 25, {"3", "0", "0", "1234"}, "1122334"),
         "25|-101|0|1|@||0"},
        {"SAM APDU of 9 digits (would send 00 08 40 00 08)", &kSam,
         req("samcos", 21, {"0", "008400008"}), "21|-101|0|1|||0"},
        // One-byte UHF and NTAG values.
        {"UHF length 300 (would be 44)", &kGen2, req("G2_Read", 24, {"3", "0", "300", "0"}, "00000000"),
         "24|-101|0|1|@||0"},
        {"UHF erase of length 300", &kGen2, req("G2_Earse", 29, {"3", "0", "300"}, "00000000"),
         "29|-101|0|1|@||0"},
        {"UHF bank 256 (would write the passwords)", &kGen2,
         req("G2_Write", 25, {"256", "0", "0", "1234"}, "00000000"), "25|-101|0|1|@||0"},
        // UHF tags are addressed in 16-bit words: an odd byte position or
        // length would be taken as the word below it.
        {"UHF write from byte 5 (would write bytes 4 and 5)", &kGen2,
         req("G2_Write", 25, {"3", "5", "0", "CCDD"}, "00000000"), "25|-101|0|1|@||0"},
        {"UHF read from byte 1 (would answer from byte 0)", &kGen2,
         req("G2_Read", 24, {"3", "1", "4", "0"}, "00000000"), "24|-101|0|1|@||0"},
        {"UHF read of 3 bytes (would answer 2)", &kGen2,
         req("G2_Read", 24, {"3", "0", "3", "0"}, "00000000"), "24|-101|0|1|@||0"},
        {"UHF erase from byte 7 (would zero bytes 6 and 7)", &kGen2,
         req("G2_Earse", 29, {"3", "7", "2"}, "00000000"), "29|-101|0|1|@||0"},
        {"UHF erase of 3 bytes (would zero 2)", &kGen2,
         req("G2_Earse", 29, {"3", "2", "3"}, "00000000"), "29|-101|0|1|@||0"},
        {"UHF erase of 1 byte (would erase nothing and answer 1)", &kGen2,
         req("G2_Earse", 29, {"3", "0", "1"}, "00000000"), "29|-101|0|1|@||0"},
        {"UHF erase of 0 bytes", &kGen2, req("G2_Earse", 29, {"3", "0", "0"}, "00000000"),
         "29|-101|0|1|@||0"},
        {"UHF erase of 86 bytes (more than one write carries)", &kGen2,
         req("G2_Earse", 29, {"3", "0", "86"}, "00000000"), "29|-101|0|1|@||0"},
        // Areas past user memory would send a lock that changes nothing.
        {"UHF lock area 5 (would lock nothing and answer 1)", &kGen2,
         req("G2_SetProtected", 28, {"5", "1"}, "00000000"), "28|-101|0|1|@||0"},
        {"UHF lock area 6", &kGen2, req("G2_SetProtected", 28, {"6", "1"}, "00000000"),
         "28|-101|0|1|@||0"},
        {"UHF lock area 255", &kGen2, req("G2_SetProtected", 28, {"255", "1"}, "00000000"),
         "28|-101|0|1|@||0"},
        // An odd number of hex digits would need a 0 digit nobody sent.
        {"UHF data 123 (would write 12 30)", &kGen2,
         req("G2_Write", 25, {"3", "0", "0", "123"}, "00000000"), "25|-101|0|1|@||0"},
        {"UHF EPC ABC (would give the tag the EPC ABC0)", &kGen2,
         req("G2_WriteEPC", 26, {"ABC"}, "00000000"), "26|-101|0|1|@||0"},
        {"ntag_write at page 258 (would set the lock bytes of page 2)", &kNtag213,
         req("ntag_write", 48, {"258", "1", "ffffffff", "0"}), "48|-101|0|1|@||0"},
        // One-byte key store indexes, codes and tag values.
        {"downkey into slot 256 (would replace slot 0)", &kReaderOnly,
         req("downkey", 45, {"256", "A0A1A2A3A4A5"}), "45|-101|0|1|||0"},
        {"downkey into slot -1", &kReaderOnly, req("downkey", 45, {"-1", "A0A1A2A3A4A5"}),
         "45|-101|0|1|||0"},
        {"block write with stored key 256 (would use slot 0)", &kMifare4k,
         byIndex(req("M1WriteBlock", 6, {"4", "00", "0"}, "256")), "6|-101|0|0|@||0"},
        {"URI code 256 (would be code 0, a Text record)", &kNoReader,
         req("ndef_addrecord", 51, {"256", "a.io"}), "51|-604|0|1|||0"},
        // Sector trailers whose access bits are not each stored with their
        // inverse, and value images, would lock the sector for good.
        {"trailer 11 of 16 zero bytes", &kMifare4k, req("M1WriteBlock", 6, {"11", zeros16, "0"}),
         "6|-101|0|0|@||0"},
        {"trailer 11 with one access bit broken (C1 of block 0)", &kMifare4k,
         req("M1WriteBlock", 6, {"11", "FFFFFFFFFFFFFE078069FFFFFFFFFFFF", "0"}), "6|-101|0|0|@||0"},
        {"transport trailer 11 that DES turns into CF AC F0", &kMifare4k,
         encrypted(req("M1WriteBlock", 6, {"11", "FFFFFFFFFFFFFF078069FFFFFFFFFFFF", "0"})), "6|-101|0|0|@||0"},
        {"trailer 143 of a large sector, 16 zero bytes", &kMifare4k,
         req("M1WriteBlock", 6, {"143", zeros16, "0"}), "6|-101|0|0|@||0"},
        {"value init onto trailer 7", &kMifare4k, req("M1IntialValue", 9, {"7", "100"}), "9|-101|0|0|@||0"},
        {"increase onto trailer 7", &kMifare4k, req("M1IncreaseValue", 11, {"7", "1"}), "11|-101|0|0|@||0"},
        {"decrease onto trailer 255", &kMifare4k, req("M1DecreaseValue", 12, {"255", "1"}),
         "12|-101|0|0|@||0"},
        {"vetra public text with 19 digits in a hex part", &kVetra,
         req("vetra_SetPublicInfo", 57, {"0", "1122334455667788;1;2;0102030405060708090"}),
         "57|-101|0|0|@||0"},
        // DES text keys whose 8-bit form is longer than the key: cut to their
        // first bytes, texts that differ after the cut would share a key.
        {"DES text key of 8 characters and 24 bytes", &kMifare4k,
         textKeyed("密码密码密码密码", req("M1WriteBlock", 6, {"4", "0123456789ABCDEF", "0"})),
         "6|-101|0|0|@||0"},
        {"DES text key of 16 characters and 48 bytes", &kMifare4k,
         textKeyed("密码密码密码密码密码密码密码密码",
                   req("M1WriteSector", 8, {"1", "0123456789ABCDEF", "0"})),
         "8|-101|0|0|@||0"},
        // Writes with nothing to write: they answered 1, or wrote zeros that
        // nobody sent.
        {"block write of empty text (would write 16 zero bytes)", &kMifare4k,
         req("M1WriteBlock", 6, {"4", "", "1"}), "6|-101|0|0|@||0"},
        {"sector write of empty text", &kMifare4k, req("M1WriteSector", 8, {"1", "", "1"}),
         "8|-101|0|0|@||0"},
        {"ntag_write of no page and no data (would answer 1)", &kNtag213,
         req("ntag_write", 48, {"4", "0", "", "1"}), "48|-101|0|1|@||0"},
        {"ntag_write of one page and empty text (would write 00 00 00 00)", &kNtag213,
         req("ntag_write", 48, {"4", "1", "", "1"}), "48|-101|0|1|@||0"},
        {"vetra user file write of empty text (would answer 1)", &kVetra,
         req("vetra_WriteUserFile", 61, {"0", "30", "", "1"}), "61|-101|0|0|@||0"},
        {"vetra public file write of empty text (would clear the file)", &kVetra,
         req("vetra_SetPublicInfo", 57, {"0", ""}), "57|-101|0|0|@||0"},
        {"vetra holder file write of empty text (would clear the file)", &kVetra,
         req("vetra_SetHolderInfo", 59, {"0", ""}), "59|-101|0|0|@||0"},
        {"SAM APDU that is empty", &kSam, req("samcos", 21, {"0", ""}), "21|-101|0|1|||0"},
        {"card APDU that is empty", &kReaderOnly, req("cpucos", 19, {""}), "19|-101|0|0|||0"},
        // One-byte fields of the vetra files: the low 8 bits would write
        // another value.
        {"vetra public field 2 of 256 (would write 00)", &kVetra,
         req("vetra_SetPublicInfo", 57, {"0", "1122334455667788;256;2"}), "57|-101|0|0|@||0"},
        {"vetra holder field 1 of -1 (would write ff)", &kVetra,
         req("vetra_SetHolderInfo", 59, {"0", "-1;0;A;B;1;C"}), "59|-101|0|0|@||0"},

        // Legitimate values.
        {"sector 39 of a 4K card", &kMifare4k, req("M1WriteSector", 8, {"39", sector, "0"}),
         "8|1|0|0|@|" + sector + "|0", "block.254", QString("5a").repeated(16).toStdString()},
        {"initial value -5", &kMifare4k, req("M1IntialValue", 9, {"6", "-5"}), "9|1|0|0|@|-5|-5",
         "value.6", "-5"},
        {"block data with ':' separators", &kMifare4k, req("M1WriteBlock", 6, {"4", "00:11:22", "0"}),
         "6|1|0|0|@|00112200000000000000000000000000|0", "block.4", "001122000000"},
        {"block data with '-' separators", &kMifare4k, req("M1WriteBlock", 6, {"4", "00-11-22", "0"}),
         "6|1|0|0|@|00112200000000000000000000000000|0", "block.4", "001122000000"},
        {"block \" 4\" read as 4", &kMifare4k, req("M1WriteBlock", 6, {" 4", "0a0b", "0"}),
         "6|1|0|0|@|0a0b0000000000000000000000000000|0", "block.4", "0a0b0000"},
        {"exactly 16 bytes of text", &kMifare4k,
         req("M1WriteBlock", 6, {"4", "abcdefghijklmnop", "1"}),
         "6|1|0|0|@|6162636465666768696a6b6c6d6e6f70|0", "block.4",
         "6162636465666768696a6b6c6d6e6f70"},
        {"8 bytes to a block through the doubled DES", &kMifare4k,
         des(req("M1WriteBlock", 6, {"4", "0102030405060708", "0"})),
         "6|1|0|0|@|" + kDesDoubled + "|0", "block.4", kDesDoubled.toStdString()},
        {"8 bytes to a block through DES mode 3", &kMifare4k,
         desMode(3, des(req("M1WriteBlock", 6, {"4", "0102030405060708", "0"}))),
         "6|1|0|0|@|" + kDesDoubled + "|0", "block.4", kDesDoubled.toStdString()},
        {"ntag_write with the format \"undefined\" reads hex", &kNtag213,
         req("ntag_write", 48, {"4", "1", "0a0b0c0d", "undefined"}), "48|1|0|1|@||0", "page.4",
         "0a0b0c0d"},
        {"ntag_write of 2 bytes to one page", &kNtag213, req("ntag_write", 48, {"5", "1", "0a0b", "0"}),
         "48|1|0|1|@||0", "page.5", "0a0b0000"},
        {"g2_writeepc with one tag", &kGen2, req("G2_WriteEPC", 26, {"E2003412"}, "00000000"),
         "26|1|0|1|@||0", "epc", "e2003412"},
        {"UHF data 1234", &kGen2, req("G2_Write", 25, {"3", "0", "0", "1234"}, "00000000"),
         "25|1|0|1|@|1234|0", "user", "12340304"},
        {"UHF write from byte 4", &kGen2, req("G2_Write", 25, {"3", "4", "0", "CCDD"}, "00000000"),
         "25|1|0|1|@|ccdd|0", "user", "01020304ccdd0708"},
        {"UHF read of 4 bytes from byte 4", &kGen2,
         req("G2_Read", 24, {"3", "4", "4", "0"}, "00000000"), "24|1|0|1|@|05060708|0", "user",
         "0102030405060708"},
        {"UHF erase of 2 bytes from byte 2", &kGen2, req("G2_Earse", 29, {"3", "2", "2"}, "00000000"),
         "29|1|0|1|@||0", "user", "0102000005060708"},
        {"UHF lock area 4", &kGen2, req("G2_SetProtected", 28, {"4", "2"}, "00000000"),
         "28|1|0|1|@||0", "lock.user", "2"},
        {"UHF password with blanks", &kGen2Locked,
         req("G2_Write", 25, {"3", "0", "0", "abcd"}, "11 22 33 44"), "25|1|0|1|@|abcd|0", "user",
         "abcd0000"},
        {"UHF command with the pages' default 12-digit key text", &kGen2,
         req("G2_Write", 25, {"3", "2", "0", "5678"}, "FFFFFFFFFFFF"), "25|1|0|1|@|5678|0", "user",
         "01025678"},
        // The transport access bytes with keys other than the card's own, so
        // that the block shows the write.
        {"transport access bytes on trailer 11", &kMifare4k,
         req("M1WriteBlock", 6, {"11", "A0A1A2A3A4A5FF078069B0B1B2B3B4B5", "0"}),
         "6|1|0|0|@|a0a1a2a3a4a5ff078069b0b1b2b3b4b5|0", "block.11", "a0a1a2a3a4a5ff078069b0b1b2b3b4b5"},
        {"data that DES turns into transport access bytes", &kMifare4k,
         encrypted(req("M1WriteBlock", 6, {"11", "9563271F5972997E6F9E56E9BCD30EF8", "0"})),
         "6|1|0|0|@|a0a1a2a3a4a5ff078069b0b1b2b3b4b5|0", "block.11", "a0a1a2a3a4a5ff078069b0b1b2b3b4b5"},
        {"restrictive trailer 15 (access bytes 7F 07 88)", &kMifare4k,
         req("M1WriteBlock", 6, {"15", "D3F7D3F7D3F77F078840FFFFFFFFFFFF", "0"}),
         "6|1|0|0|@|d3f7d3f7d3f77f078840ffffffffffff|0", "block.15", "d3f7d3f7d3f77f078840ffffffffffff"},
        {"never-writable trailer 143 (access bytes 00 F0 FF)", &kMifare4k,
         req("M1WriteBlock", 6, {"143", "A0A1A2A3A4A500F0FF69B0B1B2B3B4B5", "0"}),
         "6|1|0|0|@|a0a1a2a3a4a500f0ff69b0b1b2b3b4b5|0", "block.143", "a0a1a2a3a4a500f0ff69b0b1b2b3b4b5"},
        {"block 131, a data block of a large sector", &kMifare4k,
         req("M1WriteBlock", 6, {"131", "00112233445566778899AABBCCDDEEFF", "0"}),
         "6|1|0|0|@|00112233445566778899aabbccddeeff|0", "block.131", "00112233445566778899aabbccddeeff"},
        {"URI code 255", &kNoReader, req("ndef_addrecord", 51, {"255", "a.io"}), "51|1|0|1||a.io|255"},
        {"DES text key of 8 ASCII characters", &kMifare4k,
         textKeyed("12345678", req("M1WriteBlock", 6, {"4", "0123456789ABCDEF", "0"})),
         "6|1|0|0|@|46a7ce2d647f39f53d7595a98bff809d|0", "block.4", "46a7ce2d647f39f53d7595a98bff809d"},
        {"ntag_write of one page of 4 text bytes", &kNtag213,
         req("ntag_write", 48, {"6", "1", "abcd", "1"}), "48|1|0|1|@||0", "page.6", "61626364"},
        {"vetra user file write of one text byte", &kVetra,
         req("vetra_WriteUserFile", 61, {"0", "30", "A", "1"}), "61|1|0|0|@||0", "user.30.1", "41"},
        {"vetra public fields 255 and 0", &kVetra,
         req("vetra_SetPublicInfo", 57, {"0", "1122334455667788;255;0"}), "57|1|0|0|@||0", "public",
         "1122334455667788ff00"},
        {"vetra holder fields 255 and 0", &kVetra, req("vetra_SetHolderInfo", 59, {"0", "255;0;A"}),
         "59|1|0|0|@||0", "holder", "ff0041"},
        {"vetra public text with blanks between the bytes", &kVetra,
         req("vetra_SetPublicInfo", 57, {"0", "11 22 33 44 55 66 77 88;1;2"}), "57|1|0|0|@||0", "public",
         "11223344556677880102"},

        // ISO 15693 last, the accepted write first: it switches the reader
        // to the tag's search mode, which the refusals' prologue then keeps.
        {"AFI 255", &kIso15693, req("ISO15693WriteAFI", 40, {"255"}), "40|1|0|1|@||0", "afi", "ff"},
        {"AFI 256 (would write 00)", &kIso15693, req("ISO15693WriteAFI", 40, {"256"}),
         "40|-101|0|1|@||0"},
        {"DSFID -1 (would write ff)", &kIso15693, req("ISO15693WriteDSFID", 42, {"-1"}),
         "42|-101|0|1|@||0"},
        {"AFI \"NaN\"", &kIso15693, req("ISO15693WriteAFI", 40, {"NaN"}), "40|-101|0|1|@||0"},
        {"ISO 15693 block \"4.5\"", &kIso15693Write, req("ISO15693WriteBlock", 38, {"4.5", "01020304", "0"}),
         "38|-101|0|1|@||0"},
        {"8 bytes to a 4-byte ISO 15693 block", &kIso15693Write,
         req("ISO15693WriteBlock", 38, {"5", "0102030405060708", "0"}), "38|-101|0|1|@||0"},
        {"4 bytes to a 4-byte ISO 15693 block, format \"undefined\" reading hex", &kIso15693Write,
         req("ISO15693WriteBlock", 38, {"6", "0a0b0c0d", "undefined"}), "38|1|0|1|@|0a0b0c0d|0",
         "block.6", "0a0b0c0d"},
    };
}

class ParamWeb : public ConnectedServiceFixture {
protected:
    void SetUp() override
    {
        ConnectedServiceFixture::SetUp();
        if (!HasFatalFailure())
            ctl("reader add uhf 1");
    }

    // The readers' fields hold the scene's card alone.
    void setScene(const Scene &scene)
    {
        ctl("remove hf 0");
        ctl("remove uhf 0");
        if (!scene.place.empty())
            ctl(scene.place);
    }

    const char *cardReader(const Scene &scene) const
    {
        return scene.uhfPrologue.empty() ? "hf 0" : "uhf 0";
    }

    Strings contents(const Scene &scene)
    {
        Strings out;
        for (const auto &key : scene.contents)
            out.push_back(inspect(cardReader(scene), 0, key));
        return out;
    }

    // The command byte of each request frame, with the sub-function of the
    // shared command 0xC4 and the module command of a UHF module packet.
    Strings steps(const std::string &reader)
    {
        Strings out;
        for (const auto &f : requestFrames(reader)) {
            std::string step = f.substr(8, 2);
            if (step == "c4" && f.size() >= 12)
                step += ":" + f.substr(10, 2);
            else if (step == "f7" && f.size() >= 16)
                step += ":" + f.substr(14, 2);
            out.push_back(step);
        }
        return out;
    }
};

TEST_F(ParamWeb, ValuesAreCheckedBeforeTheyReachTheCard)
{
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.what);
        const Scene &scene = *row.scene;
        setScene(scene);
        const Strings before = contents(scene);
        ctl("log clear");
        const QString reply =
            fields(QString(row.reply).replace(QLatin1Char('@'), QString::fromStdString(scene.cardNo)));
        EXPECT_EQ(show(sendText(row.request.message())), show(reply));
        if (!row.key.empty()) {
            EXPECT_EQ(inspect(cardReader(scene), 0, row.key).substr(0, row.value.size()), row.value);
            continue;
        }
        EXPECT_EQ(steps("hf 0"), scene.hfPrologue);
        EXPECT_EQ(steps("uhf 0"), scene.uhfPrologue);
        EXPECT_EQ(contents(scene), before);
    }
}

// Two tags in the field, which the emulated module answers in turn. An
// inventory first, so that the command's own finds the second tag: an EPC
// write that ran an inventory of its own, or that selected no tag, would
// reach the first one instead of the one its reply names.
TEST_F(ParamWeb, EpcWriteGoesToTheTagItsReplyNames)
{
    const std::string epcs[] = {kEpc, "e20000000000000000000002"};
    setScene(kNoReader);
    for (const auto &epc : epcs)
        ctl("place uhf 0 gen2 epc=" + epc);
    sendText(req("G2_Inventory", 23, {"0"}).message());
    const QStringList reply =
        sendText(req("G2_WriteEPC", 26, {"E2003412"}, "00000000").message()).split(QChar(0xFFFA));
    ASSERT_EQ(reply.size(), 7) << reply.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(reply.at(1), "1");
    EXPECT_EQ(reply.at(4).toStdString(), epcs[1]);
    EXPECT_EQ(inspect("uhf 0", 1, "epc"), "e2003412");
    EXPECT_EQ(inspect("uhf 0", 0, "epc"), epcs[0]);
}

}  // namespace
